// Back up of a generated project (100 pictures of 2 MB, a 50 MB video, a 10 MB WAV) against
// Info-ZIP packing the same files as the archive does (zip -q -6 -n .jpg:.mp4: pictures and
// video stored, the rest deflated at level 6), and the floor: the same bytes read and written
// once (cat). Each iteration writes a new archive; the files are made once, outside the timing.
#include "ProjectHostSeam.h"
#include "KovBackupProject.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kov {
namespace {

namespace bfs = std::filesystem;

// Times one job three ways over a single fixture: files in a scratch media folder and an in-memory
// project whose objects name them by full path. The fixture is built by whichever benchmark calls
// Fixture() first, ahead of its timed loop, and is shared by the others. BM_BackupOurs starts a
// worker and pumps the application's messages until a callback reports the end. The other two hand
// the same media folder to shell commands.
constexpr int kBackupPictures = 100;
// The shift is done in int: 2 << 20 is 2,097,152 bytes. All three sizes are multiples of 8, so the
// writers below fill them to the last byte.
constexpr size_t kPictureBytes = 2 << 20;
constexpr size_t kVideoBytes = 50 << 20;
constexpr size_t kWaveBytes = 10 << 20;

// Out lies beside the media folder, not in it, so the wildcards in the shell commands never take
// an earlier archive as input.
struct TBackupFixture {
    std::string Folder;
    std::string Out;
    TRef<TKovProject> Project;
};

// Fills the file with generator output, which deflate can't shrink, as with real pictures and
// video. A rest of fewer than 8 bytes would stay zero. The generator is passed by reference, so
// each file continues its sequence and differs from the one before.
void WriteRandomFile(const bfs::path& p, size_t bytes, std::mt19937_64& rng)
{
    std::string data(bytes, '\0');
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        const uint64_t v = rng();
        std::memcpy(&data[i], &v, 8);
    }
    std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// A WAV-like file: a slowly varying 16-bit wave with a little noise (it deflates, as sound does).
void WriteWaveFile(const bfs::path& p, size_t bytes, std::mt19937_64& rng)
{
    std::string data(bytes, '\0');
    for (size_t i = 0; i + 2 <= bytes; i += 2) {
        // The sum stays within -8000 to 8063, so it fits 16 bits. i counts bytes and moves by 2,
        // so one wave takes about 1,047 samples. No WAV header is written.
        const int16_t s = int16_t(8000.0 * std::sin(double(i) * 0.003) + int(rng() % 64));
        std::memcpy(&data[i], &s, 2);
    }
    std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

TBackupFixture& Fixture()
{
    static TBackupFixture f = [] {
        TBackupFixture r;
        char tmpl[] = "/tmp/kovbackupbench-XXXXXX";
        r.Folder = mkdtemp(tmpl);
        // The exit handler can't capture, so the path needs static storage. It is constructed
        // before the handler is registered and therefore destroyed after it has run. The fixture
        // itself is finished later still, so its project is released before the folder goes.
        static std::string removeAtExit = r.Folder;
        std::atexit([] {
            std::error_code ec;
            bfs::remove_all(removeAtExit, ec);
        });
        r.Out = r.Folder + "/out";
        bfs::create_directories(r.Folder + "/media");
        bfs::create_directories(r.Out);
        // The last argument 1 overwrites values already set, so later lookups of these variables
        // lead into the scratch folder and not to the user's own settings.
        setenv("XDG_CONFIG_HOME", (r.Folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (r.Folder + "/data").c_str(), 1);
        setenv("HOME", (r.Folder + "/home").c_str(), 1);
        FreeKovProgram();
        // The fixed seed gives the same file contents in every run, which keeps figures comparable
        // between runs.
        std::mt19937_64 rng(80);
        auto p = New<TKovProject>();
        SetDefaults(p.Get(), false);
        p->WriteString(u"::opt_fcp:1", u"0");  // no navigation bar: its scheme is the program's
        for (int i = 0; i < kBackupPictures; ++i) {
            const std::string name = r.Folder + "/media/p" + std::to_string(i) + ".jpg";
            WriteRandomFile(name, kPictureBytes, rng);
            TSlide* s = p->Slides->AddNew(false);
            s->SetDuration(3000);
            TIniObject* image = TIniObject::Create(s->GetRootContainer(), u"Image1", u"Image");
            TIniList::WriteString(image, u"ImageName", UTF8ToUnicode(name));
        }
        WriteRandomFile(r.Folder + "/media/film.mp4", kVideoBytes, rng);
        TIniObject* video = TIniObject::Create(p->Slides->GetItem(0)->GetRootContainer(),
                                               u"Video1", u"Video");
        TIniList::WriteString(video, u"FileName", UTF8ToUnicode(r.Folder + "/media/film.mp4"));
        WriteWaveFile(r.Folder + "/media/song.wav", kWaveBytes, rng);
        TIniObject* track = TIniObject::Create(p->GetMusicObject(), u"Track1", u"TMusicTrack");
        TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
        TIniList::WriteString(item, u"FileName", UTF8ToUnicode(r.Folder + "/media/song.wav"));
        TIniList::WriteString(item, u"GUID", u"{1}");
        p->SetFileName(UTF8ToUnicode(r.Folder + "/Show.kov"));
        // The project text the archive holds, for Info-ZIP's run and the floor.
        std::ofstream(r.Folder + "/media/Show.kov") << std::string(200000, 'k');
        r.Project = p;
        return r;
    }();
    return f;
}

void BM_BackupOurs(benchmark::State& state)
{
    TBackupFixture& f = Fixture();
    CreateApplication();
    const UnicodeString target = UTF8ToUnicode(f.Out + "/ours.zip");
    std::string why;
    TProjectHostSeam host;
    // Answers in place of the dialogs, so that nothing waits for a user: the save dialog is
    // accepted with a fixed path, and the two notices leave their text in why for the error
    // report. The lambdas hold references to target and why, which must outlive the seam scope;
    // being declared earlier, they do.
    host.SaveDialog = [&](TFormComponent*, TProjectSaveDialog& d) {
        d.FileName = target;
        return true;
    };
    host.ShowMissingFiles = [&](TFormComponent*, const std::vector<UnicodeString>& names) {
        why = "missing files, the first " + UnicodeToUTF8(names[0]);
    };
    host.ShowMessage = [&](const UnicodeString&, const UnicodeString& text) {
        why = UnicodeToUTF8(text);
    };
    const TSeamScope<TProjectHostSeam> seam(ProjectHostSeam(), std::move(host));
    auto worker = New<TKovBackupProject>();
    bool failed = false, finished = false;
    // A failure in one iteration sticks through the later ones, and a null info counts as a
    // failure.
    worker->OnFinished = [&](TKovBackupProject*, TKovBackupProject::TCreateInfo* info) {
        failed = failed || !info || info->Failed;
        finished = true;
    };
    // Called once before the timing; the overload that takes the project then begins each backup.
    worker->Start();
    for (auto _ : state) {
        if (!worker->Start(nullptr, f.Project.Get(), nullptr)) {
            // Leaves the loop with break rather than return, so the worker and the application are
            // still freed below.
            state.SkipWithError(("the backup did not start: " + why).c_str());
            break;
        }
        // The main thread's loop, as the editor runs it (an application that ended its Run
        // does not run again).
        finished = false;
        // The flag is cleared only after Start has returned, so the callback has to arrive during
        // this pumping. One coming from within Start would be lost and the loop would not end.
        while (!finished) {
            Application->ProcessMessages(0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (failed)
        state.SkipWithError(("a backup failed: " + why).c_str());
    // Detach gives up the reference held here, leaving the worker to this call. It goes before the
    // application whose messages it was served by.
    StopAndFreeMonitor(worker.Detach());
    Free(Application);
}
// Real time is reported because the main thread mostly sleeps while it waits, so its CPU time
// would say little.
BENCHMARK(BM_BackupOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BackupInfoZip(benchmark::State& state)
{
    TBackupFixture& f = Fixture();
    const std::string zip = f.Out + "/infozip.zip";
    for (auto _ : state) {
        // zip updates an archive that already exists, so without the removal the second iteration
        // would measure an update instead of a fresh pack.
        bfs::remove(zip);
        if (std::system(("cd '" + f.Folder + "/media' && zip -q -6 -n .jpg:.mp4 '" + zip + "' *")
                            .c_str()) != 0) {
            state.SkipWithError("zip failed");
            break;
        }
    }
}
BENCHMARK(BM_BackupInfoZip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BackupFloor(benchmark::State& state)
{
    TBackupFixture& f = Fixture();
    for (auto _ : state) {
        // The quote closes before the asterisk so that the shell expands it. The output is 260 MiB
        // plus the 200,000 bytes of project text.
        if (std::system(("cat '" + f.Folder + "/media/'* > '" + f.Out + "/floor.bin'").c_str()) != 0) {
            state.SkipWithError("cat failed");
            break;
        }
    }
}
BENCHMARK(BM_BackupFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace kov
