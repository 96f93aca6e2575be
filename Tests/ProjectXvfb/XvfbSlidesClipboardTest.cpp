// Slides copied in one process and pasted in another through a real X server's clipboard
// (RunOnXvfb.sh): 200 slides, about 2 MiB of clipboard text. The copying process is this test
// program again, started with KOV_SLIDES_COPIER set: it copies, says "ready" and keeps serving
// the selection until its input closes. Runs only where the test command set KOV_XVFB_TEST.
#include "ClipbrdTestScope.h"
#include "KovProjectHeader.h"
#include "KovSlidesClipboard.h"
#include "ProjectTestSupport.h"
#include "SDLClipbrd.h"
#include "qyTypes.h"
#include <SDL2/SDL.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

extern char** environ;

namespace kov::test {
namespace {

constexpr int kCopiedSlides = 200;
constexpr int kSlideTextChars = 10000;  // 200 of them: about 2 MiB of clipboard text
// Upper bound of the waits for the other process (of 10 ms): a stuck one fails, never hangs.
constexpr int kWaitSteps = 6000;

// A project of kCopiedSlides slides, each with a long text key, all selected.
TRef<TKovProject> BigProject()
{
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    for (int i = 0; i < kCopiedSlides; ++i) {
        TSlide* s = p->Slides->AddNew(false);
        s->SetDuration(1000 + i);
        TIniObject* text = TIniObject::Create(s->GetRootContainer(), u"Text1", u"Text");
        TIniList::WriteString(text, u"Text", u"Slide " + IntToStr(i) + u" " +
                                               UnicodeString(size_t(kSlideTextChars), u'x'));
        s->SetSelected(true);
    }
    return p;
}

TEST(XvfbSlidesClipboard, CopierServesTheSlides)
{
    if (!std::getenv("KOV_SLIDES_COPIER"))
        GTEST_SKIP() << "the copying half, started by the pasting test";
    TProgramEnv env;
    TClipbrdScope scope(New<TSDLClipbrd>());
    TRef<TKovProject> p = BigProject();
    ASSERT_TRUE(CopySlides(p.Get(), nullptr));
    ASSERT_EQ(write(1, "ready\n", 6), 6);
    // The X server asks the selection's owner for the text: SDL answers while events are
    // pumped, so they are pumped until the pasting side closes our input.
    for (int step = 0; step < kWaitSteps; ++step) {
        SDL_PumpEvents();
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 10) > 0) {
            char c;
            if (read(0, &c, 1) <= 0)
                break;
        }
    }
}

TEST(XvfbSlidesClipboard, TwoHundredSlidesPasteInAnotherProcess)
{
    KOV_SKIP_WITHOUT_XVFB();
    TProgramEnv env;
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::string self(4096, '\0');
    self.resize(size_t(std::max<ssize_t>(0, readlink("/proc/self/exe", self.data(), self.size()))));
    std::string filter = "--gtest_filter=XvfbSlidesClipboard.CopierServesTheSlides";
    char* argv[] = {self.data(), filter.data(), nullptr};
    setenv("KOV_SLIDES_COPIER", "1", 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    unsetenv("KOV_SLIDES_COPIER");
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    ASSERT_EQ(spawned, 0);

    std::string said;
    for (int step = 0; step < kWaitSteps && said.find("ready\n") == std::string::npos; ++step) {
        pollfd p{fromChild[0], POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[256];
            const ssize_t n = read(fromChild[0], buf, sizeof buf);
            if (n <= 0)
                break;
            said.append(buf, size_t(n));
        }
    }
    ASSERT_NE(said.find("ready\n"), std::string::npos) << said;

    TClipbrdScope scope(New<TSDLClipbrd>());
    auto target = New<TKovProject>();
    SetDefaults(target.Get(), false);
    target->Slides->AddNew(false)->SetDuration(500);
    const bool pasted = PasteSlides(target.Get());
    close(toChild[1]);  // the copier may go
    int status = 0;
    waitpid(pid, &status, 0);
    close(fromChild[0]);
    ASSERT_TRUE(pasted) << "the other process's slides came through the X server";
    ASSERT_EQ(target->Slides->GetCount(), kCopiedSlides + 1);
    for (int i = 0; i < kCopiedSlides; i += 37) {
        TSlide* s = target->Slides->GetItem(1 + i);
        EXPECT_EQ(s->GetDuration(), 1000 + i);
        TIniObject* text = s->GetRootContainer()->FindObject(u"Text1");
        ASSERT_NE(text, nullptr);
        const UnicodeString t = TIniList::ReadString(text, u"Text", u"");
        EXPECT_EQ(t.size(), size_t(kSlideTextChars) + 7 + IntToStr(i).size());
        EXPECT_EQ(t.substr(0, 6), u"Slide ");
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kov::test
