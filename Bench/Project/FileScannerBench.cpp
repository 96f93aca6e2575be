// The file-key walker over a project of 5,000 slides of 20 objects each (pictures with
// keyframes, texts, clip videos, sounds), as a project open runs it: every slide section walked
// with the clip store and a callback that counts the files, against a raw recursive walk over
// the same parsed document that reads the same keys and counts the same files.
#include "qxIni.h"
#include "qxKovUtils.h"
#include "qxStream.h"
#include "qxVideoSourceFactory.h"
#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kov {
namespace {

// Generates the text of a large project, parses it once into a document that both benchmarks
// share, and times two walks over it. EachSlide hands every slide section, together with the
// Tracks section that holds the clips, either to the TKovFileScanner or to the hand-written
// RawWalk. Both count files and add up name lengths and flags. A benchmark reports an error unless
// its last pass counted kScanFiles, so the two timings stand for the same work.
constexpr int32_t kScanSlides = 5000;
constexpr int32_t kScanObjects = 20;
// The files the document names: 14 pictures, 1 rasterised text, 2 clips, 1 sound per slide.
constexpr int64_t kScanFiles = int64_t(kScanSlides) * 18;

// Writes the project as ini text: first 50 clips in Tracks, then the slides, each with a Container
// of 20 objects. The nesting is made by hand, so every object line needs its matching end.
std::string MakeScanProject()
{
    std::string t = "[Main]\r\nminorversion=34\r\n[Tracks]\r\n";
    char line[512];
    // snprintf returns the length the full text would have, so each piece must stay below the 512
    // bytes of line, or append would read past it.
    auto add = [&](int n) { t.append(line, size_t(n)); };
    // The clips are numbered 0 to 49, and the videos pick theirs by (s + o) % 50, so every
    // reference finds a clip. Object 17 of slide 1 refers to clip 18.
    for (int c = 0; c < 50; ++c)
        add(std::snprintf(line, sizeof line,
                          "object VidClip_%d:VideoClip\r\n  ClipGUID={C11D0000-0000-4000-8000-%012d}"
                          "\r\n  FileName=/home/me/Videos/clip%d.mp4\r\n  LoadFromDisk=0\r\n"
                          "  Duration=4000\r\nend\r\n",
                          c, c, c));
    for (int32_t s = 1; s <= kScanSlides; ++s) {
        add(std::snprintf(line, sizeof line,
                          "[Slide%d]\r\nobject TheEffect:AnEffect\r\n  ref=default\r\nend\r\n"
                          "object Container:Root\r\n",
                          s));
        // Objects 1 to 14 are pictures, 15 and 16 texts, 17 and 18 videos, 19 a sound and 20 a
        // mask. Text 16 has Rasterize=0 and the mask's name is a preset, so these two are not
        // counted, which leaves 18 files a slide. Picture names repeat: object 8 of slide 1 and
        // object 1 of slide 2 both give IMG_0015. The count is of references, not of different
        // files.
        for (int o = 1; o <= kScanObjects; ++o) {
            if (o <= 14)
                add(std::snprintf(line, sizeof line,
                                  "  object IMG_%04d:Image\r\n    ImageName=/home/me/Pictures/"
                                  "IMG_%04d.jpg\r\n    ImageIndex=%d\r\n    FitMode=PlaceInto\r\n",
                                  (s * 7 + o) % 9000, (s * 7 + o) % 9000, o));
            else if (o <= 16)
                add(std::snprintf(line, sizeof line,
                                  "  object Text%d:Text\r\n    Text=Day %d\r\n"
                                  "    ImageName=/home/me/Texts/t%d.png\r\n    Rasterize=%d\r\n",
                                  o, s, o, o == 15 ? 1 : 0));
            else if (o <= 18)
                add(std::snprintf(line, sizeof line,
                                  "  object V%d:Video\r\n    FileName=/home/me/Videos/own.mp4\r\n"
                                  "    ClipGUID={C11D0000-0000-4000-8000-%012d}\r\n"
                                  "    ImageIndex=%d\r\n",
                                  o, (s + o) % 50, o));
            else if (o == 19)
                add(std::snprintf(line, sizeof line,
                                  "  object A%d:Audio\r\n    FileName=/home/me/Music/s%d.mp3\r\n"
                                  "    LoadFromDisk=0\r\n",
                                  o, s % 100));
            else
                add(std::snprintf(line, sizeof line,
                                  "  object Mask%d:Image\r\n    ImageName=PresetedMask:Circle,%d\r\n",
                                  o, s % 10));
            // Two keyframes go inside each object, before its end. They name no file, but a walk
            // still has to visit these 200,000 children.
            for (int k = 1; k <= 2; ++k)
                add(std::snprintf(line, sizeof line,
                                  "    object KeyPoint%d:KeyPoint\r\n      Time=%d\r\n"
                                  "      Opacity=100\r\n      Position=0.5,0.5\r\n    end\r\n",
                                  k, k * 1000));
            t += "  end\r\n";
        }
        // Closes the Container opened at the start of the slide.
        t += "end\r\n";
    }
    add(std::snprintf(line, sizeof line, "[Times]\r\nopt_slidescount=%d\r\n", kScanSlides));
    return t;
}

TIniFile* ScanDocument()
{
    // Built on the first call and kept until the process ends, since Detach hands the reference to
    // this plain pointer. Both benchmarks call this before their loops, so generating and parsing
    // are not timed.
    static TIniFile* doc = [] {
        const std::string text = MakeScanProject();
        auto s = New<TMemoryStream>();
        s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                 int32_t(text.size()));
        // Writing leaves the stream at its end; loading has to begin at the first byte.
        s->SetPosition(0);
        auto d = New<TIniFile>();
        if (!d->LoadFromStream(s.Get()))
            std::abort();
        // Both walks find every block made: neither pays for the first look into the text.
        d->MakeAllItems();
        return d.Detach();
    }();
    return doc;
}

// The same keys the walker reads, names made once, values read where they are stored.
struct TRawNames {
    const UnicodeString ImageName = u"ImageName", FileName = u"FileName", Text = u"Text",
                        Rasterize = u"Rasterize", Replace = u"ReplaceWithEffectBuffer",
                        MusicItem = u"TMusicItem", Video = u"Video", Audio = u"Audio",
                        ClipGUID = u"ClipGUID", LoadFromDisk = u"LoadFromDisk",
                        ImageIndex = u"ImageIndex";
};

// Compares without regard to ASCII case. The length is checked first, so no byte past the end of a
// short value is read.
bool RawStartsWith(const TByteString& v, const char* prefix)
{
    const int32_t n = int32_t(std::strlen(prefix));
    if (v.Length() < n)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (std::tolower(v.GetByte(i)) != std::tolower(uint8_t(prefix[i])))
            return false;
    return true;
}

// Counts the files named by the objects of list and, by recursion, of everything nested in them.
// An object with an ImageName is judged by that alone; its FileName is not looked at, even when
// the image is not counted.
void RawWalk(TIniList* list, TIniList* tracks, const TRawNames& k, int64_t& files, int64_t& bytes)
{
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (TIniItem* image = TIniList::FindKey(obj, k.ImageName)) {
            const TByteString& v = image->Value();
            // A text object counts only when it is rasterised. Any other object counts unless its
            // name starts with one of the two prefixes or ReplaceWithEffectBuffer is not 0. So
            // Text15 counts, while Text16 and Mask20 don't.
            const bool report =
                TIniItem::ValueEquals(obj, k.Text, false)
                    ? TIniItem::GetBool(TIniList::FindKey(obj, k.Rasterize), false)
                    : !RawStartsWith(v, "PresetedMask:") && !RawStartsWith(v, "TextWithSize:") &&
                          TIniItem::GetInteger(TIniList::FindKey(obj, k.Replace), 0) == 0;
            if (report) {
                ++files;
                bytes += v.Length();
            }
        } else if (TIniItem* file = TIniList::FindKey(obj, k.FileName)) {
            if (TIniItem::ValueEquals(obj, k.MusicItem, false)) {
                ++files;
                bytes += file->Value().Length();
            } else if (TIniItem::ValueEquals(obj, k.Video, false) ||
                       TIniItem::ValueEquals(obj, k.Audio, false)) {
                TIniItem* clipId = TIniList::FindKey(obj, k.ClipGUID);
                // Without a clip GUID the object's own file counts, as for the generated sounds.
                // With one, the clip's FileName is taken instead: object 17 of slide 1 adds the
                // length of /home/me/Videos/clip18.mp4, not that of own.mp4. A GUID that finds no
                // clip adds nothing.
                if (!clipId || clipId->Value().IsEmpty()) {
                    bytes += TIniItem::GetBool(TIniList::FindKey(obj, k.LoadFromDisk), false);
                    ++files;
                    bytes += file->Value().Length();
                } else if (TIniList* clip = FindVideoClip(tracks, TIniItem::GetValue(clipId))) {
                    if (TIniItem* clipFile = TIniList::FindKey(clip, k.FileName)) {
                        bytes += TIniItem::GetBool(TIniList::FindKey(clip, k.LoadFromDisk), false);
                        // The flags are added as 0 or 1 so that their lookups have a used result,
                        // as fromDisk and hasIndex do in the scanner's callback.
                        bytes += TIniList::FindKey(obj, k.ImageIndex) != nullptr;
                        ++files;
                        bytes += clipFile->Value().Length();
                    }
                }
            }
        }
        // Runs for every object, counted or not, since a container without a file of its own may
        // hold objects that have one.
        RawWalk(obj, tracks, k, files, bytes);
    }
}

// Looks up Tracks once per pass and each slide by its number, counting from 1. Both benchmarks go
// through here, so the cost of these lookups is in both timings.
template <class F>
void EachSlide(TIniFile* doc, F&& f)
{
    TIniSection* tracks = TIniFile::FindSection(doc, u"Tracks");
    for (int32_t n = 1; n <= kScanSlides; ++n)
        f(doc->FindSectionNumbered(u"Slide", n), tracks);
}

void BM_ScanObjects(benchmark::State& state)
{
    TIniFile* doc = ScanDocument();
    int64_t files = 0, bytes = 0;
    auto scanner = New<TKovFileScanner>();
    // The name and one flag come in by reference, but the callback changes neither; it only
    // counts.
    scanner->OnFile = [&files, &bytes](TKovFileScanner*, TIniObject*, UnicodeString& name,
                                       bool&, bool fromDisk, bool hasIndex) {
        ++files;
        bytes += int64_t(name.size()) + fromDisk + hasIndex;
    };
    for (auto _ : state) {
        // files starts anew in each pass, so the check after the loop concerns the last pass
        // alone. bytes runs on over all passes and only keeps the work from being optimised away.
        files = 0;
        EachSlide(doc, [&](TIniList* slide, TIniList* tracks) {
            scanner->ScanObjects(slide, tracks, true);
        });
        benchmark::DoNotOptimize(bytes);
    }
    // A walk that missed files would look faster than it is, so a wrong count turns the row into
    // an error.
    if (files != kScanFiles)
        state.SkipWithError("the walker found another number of files");
    state.counters["files"] = double(files);
}
// With no fixed iteration count, the library may call the function several times to find one. Each
// call makes a new scanner but reuses the parsed document.
BENCHMARK(BM_ScanObjects)->Unit(benchmark::kMillisecond);

void BM_ScanObjectsRawWalkFloor(benchmark::State& state)
{
    TIniFile* doc = ScanDocument();
    const TRawNames names;
    int64_t files = 0, bytes = 0;
    for (auto _ : state) {
        files = 0;
        EachSlide(doc, [&](TIniList* slide, TIniList* tracks) {
            // Called directly, with no scanner object and no callback, so the gap to
            // BM_ScanObjects is what the walker adds to plain key lookups.
            RawWalk(slide, tracks, names, files, bytes);
        });
        benchmark::DoNotOptimize(bytes);
    }
    if (files != kScanFiles)
        state.SkipWithError("the raw walk found another number of files");
    state.counters["files"] = double(files);
}
BENCHMARK(BM_ScanObjectsRawWalkFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
