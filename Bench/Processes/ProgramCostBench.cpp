// What the programs cost as whole processes, each run in a process of its own and measured by
// the system's accounting of the finished child (CPU seconds, user plus system; peak resident
// size):
// - EditorSample/N: KovVantorStudio opens a copy of the sample project in a window (on a
//   private Xvfb server) and is ended after N seconds: its start, the first paint, the
//   thumbnails, then nothing. The 30 s row also gives the idle share of a core over its last
//   20 s (idle_core: the difference to the 10 s row). The floor: the same start without a
//   project (EditorEmpty/10).
// - PublishSample: KovVantorStudio --publish of a copy of the sample project with a warm
//   converted-images cache (the first run fills it), against cat writing the player and every
//   file of the sample into one file (the floor).
// The peer of both: the same runs of the build before (its KovVantorStudio named by
// $KOV_PEER_STUDIO; the rows are skipped without it), in the same program run; its rows give
// ours over the peer's (cpu_x, peak_x).
// Everything lives in a folder below $TMPDIR (or /tmp) removed when the program ends.
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TChildCost {
    bool Ok = false;
    double CpuS = 0;
    double PeakMB = 0;
};

// The scratch folder, removed at exit.
const fs::path& Scratch()
{
    static const fs::path root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovprogramcostXXXXXX";
        if (!mkdtemp(t.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Scratch(), ignored);
        });
        return fs::path(t);
    }();
    return root;
}

// A copy of the sample project below the scratch folder, made once.
fs::path SampleCopy(const char* name)
{
    const fs::path to = Scratch() / name;
    if (!fs::exists(to)) {
        fs::create_directories(to);
        fs::copy(fs::u8path(KOV_SAMPLE_PROJECT_FOLDER), to / "Sample Project",
                 fs::copy_options::recursive);
    }
    return to / "Sample Project" / "Sample Project.kov";
}

// Runs argv with env added to the environment, stdin and stdout on /dev/null (stdout to
// outFile when given), ended by SIGTERM after stopAfterS seconds when positive.
TChildCost RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    double stopAfterS, const std::string& outFile = {})
{
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envText)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&io);
    TChildCost cost;
    if (rc != 0)
        return cost;
    if (stopAfterS > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfterS));
        kill(pid, SIGTERM);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.CpuS = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
                double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
    cost.PeakMB = double(usage.ru_maxrss) / 1024.0;
    cost.Ok = stopAfterS > 0 ? (WIFEXITED(status) || WIFSIGNALED(status))
                             : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// A private Xvfb for the whole program (no window manager: the editor needs none to paint);
// its DISPLAY value, empty when none could start.
const std::string& Display()
{
    static pid_t server = 0;
    static const std::string display = []() -> std::string {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        server = fork();
        if (server == 0) {
            close(fds[0]);
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                   "1600x1000x24", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return {};
        std::atexit([] {
            if (server > 0) {
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
            }
        });
        return ":" + number;
    }();
    return display;
}

std::vector<std::string> EditorEnv(const fs::path& home)
{
    return {"DISPLAY=" + Display(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(),
            "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy",
            "LP_NUM_THREADS=2",
            "LC_ALL=C.UTF-8"};
}

// The build before's editor, empty when $KOV_PEER_STUDIO names none.
std::string PeerStudio()
{
    const char* peer = std::getenv("KOV_PEER_STUDIO");
    return peer && *peer && fs::exists(peer) ? std::string(peer) : std::string();
}

// Our figures by row, for the peer's rows to compare with.
struct TOurs {
    double Cpu = -1, Peak = -1;
};
TOurs gEditorOurs[2], gPublishOurs;
double gEditorTenSecondsCpu[2] = {-1, -1};

void CompareWithOurs(benchmark::State& state, const TOurs& ours, double cpu, double peak)
{
    if (ours.Cpu > 0 && cpu > 0)
        state.counters["cpu_x"] = ours.Cpu / cpu;
    if (ours.Peak > 0 && peak > 0)
        state.counters["peak_x"] = ours.Peak / peak;
}

void RunEditor(benchmark::State& state, bool withProject, bool peer = false)
{
    if (Display().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::string studio = peer ? PeerStudio() : std::string(KOV_STUDIO_EXE);
    if (studio.empty()) {
        state.SkipWithError("no peer: set KOV_PEER_STUDIO to the build before's editor");
        return;
    }
    const double seconds = double(state.range(0));
    const fs::path project = SampleCopy(peer ? "editor-peer" : "editor");
    const fs::path home = project.parent_path().parent_path();
    TChildCost last;
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        std::vector<std::string> args{studio};
        if (withProject)
            args.push_back(project.string());
        last = RunChild(args, EditorEnv(home), seconds);
        if (!last.Ok) {
            state.SkipWithError("the editor did not run");
            return;
        }
        cpu += last.CpuS;
        peak = std::max(peak, last.PeakMB);
    }
    cpu /= double(state.iterations());
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = peak;
    if (!withProject)
        return;
    const int row = seconds == 10 ? 0 : 1;
    if (peer)
        CompareWithOurs(state, gEditorOurs[row], cpu, peak);
    else
        gEditorOurs[row] = {cpu, peak};
    double& tenSeconds = gEditorTenSecondsCpu[peer ? 1 : 0];
    if (seconds == 10)
        tenSeconds = cpu;
    if (seconds > 10 && tenSeconds >= 0)
        state.counters["idle_core"] = (cpu - tenSeconds) / (seconds - 10);
}

void BM_EditorSample(benchmark::State& state) { RunEditor(state, true); }
void BM_EditorSamplePeer(benchmark::State& state) { RunEditor(state, true, true); }
void BM_EditorEmpty(benchmark::State& state) { RunEditor(state, false); }

BENCHMARK(BM_EditorSample)->Arg(10)->Arg(30)->Unit(benchmark::kSecond)->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_EditorSamplePeer)->Arg(10)->Arg(30)->Unit(benchmark::kSecond)->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_EditorEmpty)->Arg(10)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void RunPublish(benchmark::State& state, bool peer)
{
    const std::string studio = peer ? PeerStudio() : std::string(KOV_STUDIO_EXE);
    if (studio.empty()) {
        state.SkipWithError("no peer: set KOV_PEER_STUDIO to the build before's editor");
        return;
    }
    const fs::path project = SampleCopy(peer ? "publish-peer" : "publish");
    const fs::path home = project.parent_path().parent_path();
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (home / "config").string(),
                                       "XDG_DATA_HOME=" + (home / "data").string(),
                                       "XDG_CACHE_HOME=" + (home / "cache").string(),
                                       "LC_ALL=C.UTF-8"};
    const std::vector<std::string> args{studio, "--publish", project.string(),
                                        (home / "SampleShow").string()};
    if (!RunChild(args, env, 0).Ok) {  // fills the converted-images cache
        state.SkipWithError("the publish failed");
        return;
    }
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        const TChildCost c = RunChild(args, env, 0);
        if (!c.Ok) {
            state.SkipWithError("the publish failed");
            return;
        }
        cpu += c.CpuS;
        peak = std::max(peak, c.PeakMB);
    }
    cpu /= double(state.iterations());
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = peak;
    if (peer)
        CompareWithOurs(state, gPublishOurs, cpu, peak);
    else
        gPublishOurs = {cpu, peak};
}

void BM_PublishSample(benchmark::State& state) { RunPublish(state, false); }
void BM_PublishSamplePeer(benchmark::State& state) { RunPublish(state, true); }
BENCHMARK(BM_PublishSample)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PublishSamplePeer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PublishSampleFloorCat(benchmark::State& state)
{
    const fs::path project = SampleCopy("publish");
    std::vector<std::string> args{"cat", KOV_VIEWER_EXE};
    for (const auto& e : fs::recursive_directory_iterator(project.parent_path()))
        if (e.is_regular_file())
            args.push_back(e.path().string());
    const std::string out = (Scratch() / "cat.out").string();
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        const TChildCost c = RunChild(args, {}, 0, out);
        if (!c.Ok) {
            state.SkipWithError("cat failed");
            return;
        }
        cpu += c.CpuS;
        peak = std::max(peak, c.PeakMB);
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PublishSampleFloorCat)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
