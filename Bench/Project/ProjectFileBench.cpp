// Opening and saving a 20 MB project of 2,000 slides against plain peers on the same file in
// the same run:
// - opening it as the editor does (converter chain, checks, the project built with its slides,
//   every file name resolved on the disk) against libinih parsing the file;
// - saving it (the stored form written through a new temporary file, flushed and renamed over
//   the old one) against writing the same bytes to a new file, fsync, rename and fsync of the
//   folder.
// The pictures the project names exist (empty files), as in a project on its own disk. Files
// live in a folder below $TMPDIR (or /tmp) that is removed when the program ends.
#include "KovProject.h"
#include "KovProjectFile.h"
#include "OpenKovProjectFile.h"
#include "OsText.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include <benchmark/benchmark.h>
#include <ini.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kov {
namespace {

constexpr int32_t kFileSlides = 2000;
constexpr size_t kFileBytes = size_t(20) << 20;
constexpr int32_t kFilePhotos = 500;

const std::string* gFileBenchRoot = nullptr;

void RemoveFileBenchRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(*gFileBenchRoot, ignored);
}

// A project as the editor saves it: header, soundtrack, slides with a transition and a root of
// pictures and texts, each with keyframes, and "Times" last.
std::string MakeProjectFile(const std::string& folder)
{
    std::string t;
    t.reserve(kFileBytes + 65536);
    uint32_t seed = 4711;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    char line[512];
    auto add = [&](int n) { t.append(line, size_t(n)); };
    t += "\xEF\xBB\xBF[Main]\r\nfiletype=Project file of KOV Vantor Studio\r\nglobalversion=1\r\n"
         "minorversion=34\r\ntype=save\r\nPlatform=Win\r\nDefDuration=5000\r\n";
    add(std::snprintf(line, sizeof line, "ProjectFilePath=%s/Bench.kov\r\n", folder.c_str()));
    t += "object TheEffect:AnEffect\r\n  time=1000\r\nend\r\nobject Music:Music\r\n"
         "  object Track1:TMusicTrack\r\n    object Item1:TMusicItem\r\n";
    add(std::snprintf(line, sizeof line, "      FileName=%s/photos/IMG_0001.jpg\r\n",
                      folder.c_str()));
    t += "      GUID={6F9619FF-8B86-D011-B42D-00C04FC964FF}\r\n    end\r\n  end\r\nend\r\n"
         "[Tracks]\r\n";
    const size_t perSlide = kFileBytes / kFileSlides;
    for (int32_t slide = 1; slide <= kFileSlides; ++slide) {
        const size_t start = t.size();
        add(std::snprintf(line, sizeof line,
                          "[Slide%d]\r\nSlideID=%u\r\nKFSD=0\r\nScaleMode=0\r\n"
                          "object TheEffect:AnEffect\r\n  ref=default\r\nend\r\n"
                          "object Container:Root\r\n",
                          slide, next(1000000)));
        for (int o = 1; t.size() - start < perSlide - 600; ++o) {
            const bool text = o % 5 == 0;
            add(std::snprintf(line, sizeof line,
                              "  object %s%d:%s\r\n    GUID={%08X-%04X-%04X-%04X-%08X%04X}\r\n"
                              "    ImageIndex=%d\r\n",
                              text ? "Text" : "Image", o, text ? "Text" : "Image",
                              next(0xFFFFFFFu), next(0xFFFF), next(0xFFFF), next(0xFFFF),
                              next(0xFFFFFFFu), next(0xFFFF), o));
            if (text)
                add(std::snprintf(line, sizeof line,
                                  "    Text=Day %u at the lake\\nWith friends\r\n"
                                  "    FontName=DejaVu Sans\r\n    FontSize=%u\r\n",
                                  next(30), 20 + next(40)));
            else
                add(std::snprintf(line, sizeof line,
                                  "    ImageName=%s/photos/IMG_%04u.jpg\r\n    EnableAspect=1\r\n",
                                  folder.c_str(), 1 + next(kFilePhotos)));
            for (int k = 1; k <= 3; ++k)
                add(std::snprintf(line, sizeof line,
                                  "    object KeyPoint%d:KeyPoint\r\n      grps=255\r\n"
                                  "      Origin=SlideBegin\r\n      Time=%u\r\n      Opacity=100\r\n"
                                  "      Position=0.%08u,0.5\r\n      ScaleX=%u\r\n"
                                  "      ScaleY=%u\r\n    end\r\n",
                                  k, next(5000), next(100000000), 80 + next(40), 80 + next(40)));
            t += "  end\r\n";
        }
        t += "end\r\n";
    }
    t += "[Times]\r\n";
    for (int32_t k = 1; k <= kFileSlides; ++k)
        add(std::snprintf(line, sizeof line, "opt_synchpos%d=%d\r\n", k, k * 4000));
    add(std::snprintf(line, sizeof line, "opt_slidescount=%d\r\n", kFileSlides));
    return t;
}

class TProjectBenchFiles {
public:
    static TProjectBenchFiles& Get()
    {
        static TProjectBenchFiles files;
        return files;
    }
    std::string Folder, Project, Moved, Saved, Peer;
    int64_t Size = 0;
    UnicodeString Project16() const { return FromOsText(Project); }

private:
    TProjectBenchFiles()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovprjbenchXXXXXX";
        if (!mkdtemp(root.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        gFileBenchRoot = new std::string(root);
        std::atexit(RemoveFileBenchRoot);
        Folder = root;
        std::filesystem::create_directories(root + "/photos");
        char name[64];
        for (int32_t i = 1; i <= kFilePhotos; ++i) {
            std::snprintf(name, sizeof name, "/photos/IMG_%04d.jpg", i);
            std::ofstream(root + name).put('x');
        }
        Project = root + "/Bench.kov";
        Moved = root + "/Moved.kov";
        Saved = root + "/Saved.kov";
        Peer = root + "/Peer.kov";
        const std::string text = MakeProjectFile(root);
        std::ofstream(Project, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        Size = int64_t(text.size());
        // The same project as if it had been saved in another folder: every name it holds is
        // looked for.
        std::string moved = text;
        const std::string from = "ProjectFilePath=" + root + "/Bench.kov";
        moved.replace(moved.find(from), from.size(), "ProjectFilePath=/elsewhere/Bench.kov");
        std::ofstream(Moved, std::ios::binary).write(moved.data(), std::streamsize(moved.size()));
    }
};

// Opens and loads the project as the editor does; empty when either step refused it.
TRef<TKovProject> OpenBenchProject(const TProjectBenchFiles& files, bool moved = false)
{
    bool newer = false, converted = false;
    const UnicodeString path = FromOsText(moved ? files.Moved : files.Project);
    TRef<TIniFile> doc = OpenProjectFile(path, u"", u"12.04", false, newer, converted, false);
    if (!doc)
        return {};
    GetKovProgram()->CurrentProjectFile = path;
    auto project = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), project.Get()))
        return {};
    return project;
}

class TLiveListOff {
public:
    TLiveListOff() : FWas(LiveObjectListOn()) { SetLiveObjectList(false); }
    ~TLiveListOff() { SetLiveObjectList(FWas); }

private:
    bool FWas;
};

// Argument 0: opened where it was saved; 1: as if moved from another folder.
void BM_ProjectOpenAndLoad(benchmark::State& state)
{
    const TLiveListOff liveListOff;
    const TProjectBenchFiles& files = TProjectBenchFiles::Get();
    for (auto _ : state) {
        TRef<TKovProject> project = OpenBenchProject(files, state.range(0) != 0);
        if (!project || project->Slides->GetCount() != kFileSlides)
            state.SkipWithError("the project did not load");
        state.PauseTiming();  // freeing the project is not opening it
        project.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * files.Size);
    state.counters["FileMB"] = double(files.Size) / (1 << 20);
}
BENCHMARK(BM_ProjectOpenAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

int CountInihKeys(void* user, const char*, const char*, const char*)
{
    ++*static_cast<size_t*>(user);
    return 1;
}

void BM_ProjectOpenPeerInih(benchmark::State& state)
{
    const TProjectBenchFiles& files = TProjectBenchFiles::Get();
    for (auto _ : state) {
        size_t keys = 0;
        ini_parse(files.Project.c_str(), &CountInihKeys, &keys);
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(state.iterations() * files.Size);
}
BENCHMARK(BM_ProjectOpenPeerInih)->Unit(benchmark::kMillisecond)->Iterations(10);

// The project saved by the benchmarks, loaded once.
TKovProject* SaveBenchProject()
{
    static TKovProject* project = [] {
        const TLiveListOff liveListOff;
        TRef<TKovProject> p = OpenBenchProject(TProjectBenchFiles::Get());
        if (!p) {
            std::fprintf(stderr, "the benchmark project did not load\n");
            std::exit(1);
        }
        return p.Detach();
    }();
    return project;
}

void BM_ProjectSave(benchmark::State& state)
{
    const TLiveListOff liveListOff;
    const TProjectBenchFiles& files = TProjectBenchFiles::Get();
    TKovProject* project = SaveBenchProject();
    const UnicodeString target = FromOsText(files.Saved);
    for (auto _ : state)
        if (!SaveProject(target, u"Save", 5, project, u""))
            state.SkipWithError("the save failed");
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(files.Saved)));
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same bytes the save writes, from memory: a new file, write, fsync, rename, fsync folder.
void BM_ProjectSavePeerWriteFsyncRename(benchmark::State& state)
{
    const TProjectBenchFiles& files = TProjectBenchFiles::Get();
    SaveProject(FromOsText(files.Saved), u"Save", 5, SaveBenchProject(), u"");
    std::string bytes;
    {
        std::ifstream in(files.Saved, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string temp = files.Peer + ".tmp";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (size_t done = 0; ok && done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
        ok = ok && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        ok = ok && rename(temp.c_str(), files.Peer.c_str()) == 0;
        const int dir = open(files.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        if (!ok)
            state.SkipWithError("the plain write failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_ProjectSavePeerWriteFsyncRename)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace kov
