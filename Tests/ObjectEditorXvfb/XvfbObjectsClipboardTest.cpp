// Slide objects copied in one process and pasted in another through a real X server's
// clipboard (RunOnXvfb.sh). The copying process is this test program again, started with
// KOV_OBJECTS_COPIER set: it copies three objects, says "ready" and keeps serving the selection
// until its input closes. The pasting side puts them into a slide of another project, saves
// that project and opens it again. Runs only where the test command set KOV_XVFB_TEST.
#include "ClipbrdTestScope.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "OpenKovProjectFile.h"
#include "ProjectTestSupport.h"
#include "SDLClipbrd.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectPropsExt.h"
#include "qyTypes.h"
#include <SDL2/SDL.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

extern char** environ;

namespace kov::test {
namespace {

// Upper bound of the waits for the other process (of 10 ms): a stuck one fails, never hangs.
constexpr int kWaitSteps = 6000;

// The props of slide index's root container (loaded with its timing left at zero).
TRef<TKovObjectProps> RootPropsOf(TKovProject* p, int32_t index)
{
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(p->Slides->GetItem(index)->GetRootContainer(), TKovSlideTimes{});
    return props;
}

TEST(XvfbObjectsClipboard, CopierServesTheObjects)
{
    if (!std::getenv("KOV_OBJECTS_COPIER"))
        GTEST_SKIP() << "the copying half, started by the pasting test";
    TProgramEnv env;
    TClipbrdScope scope(New<TSDLClipbrd>());
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    TIniObject* root = p->Slides->AddNew(false)->GetRootContainer();
    for (const char16_t* name : {u"Photo", u"Caption", u"Frame", u"Unselected"}) {
        TIniObject* o = TIniObject::Create(root, name, name == UnicodeString(u"Caption")
                                                           ? u"Text" : u"Box");
        TIniList::WriteString(o, u"GUID", u"{" + UnicodeString(name) + u"}");
        TIniList::WriteString(o, u"Note", u"from the other program: " + UnicodeString(name));
        if (name != UnicodeString(u"Unselected"))
            TIniList::WriteString(o, u"TreeNode", u"3");
        TIniObject* key = TIniObject::Create(o, u"KeyPoint", u"KeyPoint");
        TIniList::WriteString(key, u"Time", u"0");
        TIniList::WriteString(key, u"Position", u"10,20");
    }
    TRef<TKovObjectProps> props = RootPropsOf(p.Get(), 0);
    ASSERT_TRUE(CopySelectedObjects(props.Get()));
    ASSERT_EQ(write(1, "ready\n", 6), 6);
    // SDL answers the X server's requests for the selection while events are pumped.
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

TEST(XvfbObjectsClipboard, ThreeObjectsPasteInAnotherProcessAndSurviveASave)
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
    std::string filter = "--gtest_filter=XvfbObjectsClipboard.CopierServesTheObjects";
    char* argv[] = {self.data(), filter.data(), nullptr};
    setenv("KOV_OBJECTS_COPIER", "1", 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    unsetenv("KOV_OBJECTS_COPIER");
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
    target->Slides->AddNew(false)->SetDuration(2000);
    target->Slides->AddNew(false)->SetDuration(3000);
    TRef<TKovObjectProps> root = RootPropsOf(target.Get(), 1);
    UnicodeString last;
    const bool pasted = PasteObjects(root.Get(), last);
    close(toChild[1]);  // the copier may go
    int status = 0;
    waitpid(pid, &status, 0);
    close(fromChild[0]);
    ASSERT_TRUE(pasted) << "the other process's objects came through the X server";
    EXPECT_FALSE(last.empty());
    EXPECT_NE(last, u"{Frame}") << "pasted objects get GUIDs of their own";

    const UnicodeString file = (env.Folder().Path() / "pasted.kov").u16string();
    ASSERT_TRUE(SaveProject(file, u"Save", 5, target.Get(), u""));
    bool newer = false, converted = false;
    TRef<TIniFile> doc = OpenProjectFile(file, u"", u"12.04", false, newer, converted, false,
                                         nullptr);
    ASSERT_TRUE(doc);
    GetKovProgram()->CurrentProjectFile = file;
    auto reopened = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), reopened.Get()));
    ASSERT_EQ(reopened->Slides->GetCount(), 2);
    TIniObject* slideRoot = reopened->Slides->GetItem(1)->GetRootContainer();
    for (const char16_t* name : {u"Photo", u"Caption", u"Frame"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        TIniObject* o = slideRoot->FindObject(name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(TIniList::ReadString(o, u"Note", u""),
                  u"from the other program: " + UnicodeString(name));
        TIniObject* key = o->FindObject(u"KeyPoint");
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(TIniList::ReadString(key, u"Position", u""), u"10,20");
    }
    EXPECT_EQ(slideRoot->FindObject(u"Unselected"), nullptr);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kov::test
