// The program's clipboard under a real X server (RunOnXvfb.sh), met by another program: xclip
// reads the text we put and puts text we then find. Runs only where the test command set
// KOV_XVFB_TEST (the CTest case Xvfb.Clipboard).
#include "ClipbrdTestScope.h"
#include "KovTest.h"
#include "SDLClipbrd.h"
#include <SDL2/SDL.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

extern char** environ;

namespace kov {
namespace {

class TXvfbClipChanges : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Changes; }
    int Changes = 0;
};

// Upper bound of the waits for the other program: a stuck one fails the test, it never hangs.
constexpr int kXclipWaitSteps = 1000;  // of 10 ms

// Runs "xclip -o -selection clipboard" and gives what it printed. SDL answers the X server's
// requests for our selection while its events are pumped, so they are pumped while xclip runs.
bool ReadWithXclip(std::string& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char a0[] = "xclip", a1[] = "-o", a2[] = "-selection", a3[] = "clipboard";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    bool open = true;
    for (int step = 0; step < kXclipWaitSteps && open; ++step) {
        SDL_PumpEvents();
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[256];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0)
                out.append(buf, size_t(n));
            else
                open = false;
        }
    }
    close(fds[0]);
    if (open)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return !open && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits for SDL's clipboard-update event (another program took the clipboard).
bool WaitForClipboardUpdate()
{
    for (int step = 0; step < kXclipWaitSteps; ++step) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 10) && e.type == SDL_CLIPBOARDUPDATE)
            return true;
    }
    return false;
}

TEST(XvfbClipbrd, AnotherProgramReadsOurTextAndPutsItsOwn)
{
    KOV_SKIP_WITHOUT_XVFB();
    test::TLeakCheck leaks;
    auto clip = New<TSDLClipbrd>();
    test::TClipbrdScope scope(clip);
    auto changes = New<TXvfbClipChanges>();
    clip->Add(kClipboardChanged, changes.Get());

    clip->SetText(u"put by Kov \u00E9\u20AC");
    std::string read;
    ASSERT_TRUE(ReadWithXclip(read));
    EXPECT_EQ(read, "put by Kov \xC3\xA9\xE2\x82\xAC");
    clip->CheckChanged();
    changes->Changes = 0;

    // xclip keeps serving its text from the background; its output goes nowhere, so the test
    // command does not wait for it.
    ASSERT_EQ(std::system("printf 'set by xclip \\303\\274' | "
                          "xclip -i -selection clipboard >/dev/null 2>&1"),
              0);
    ASSERT_TRUE(WaitForClipboardUpdate());
    // What the window layer does with the update event.
    EXPECT_TRUE(clip->CheckChanged());
    EXPECT_EQ(changes->Changes, 1);
    EXPECT_EQ(clip->GetText(), u"set by xclip \u00FC");
    EXPECT_TRUE(clip->HasTextPrefix(u"SET BY", true));
    EXPECT_FALSE(clip->CheckChanged());
    EXPECT_EQ(changes->Changes, 1);
    clip->RemoveHandler(changes.Get());
}

}  // namespace
}  // namespace kov
