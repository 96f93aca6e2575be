// Generated shows for the engine, player, publishing and export tests: a builder that writes a
// plain project (".kov" INI text, as our loader reads it) and its media into a folder.
//
//   TShowFixture fx(dir);
//   fx.Size(1280, 720).Solid(0xFF0000, 2000).Dissolve(1000).Photo(1280, 720, 0x0000FF, 3000)
//     .Music(440, 5000);
//   const std::filesystem::path show = fx.Write("Show.kov");  // empty on failure: fx.Error()
//
// Slides follow each other in the order they are added; each lasts its ms (its end is the sum
// of the durations so far). Dissolve(ms) makes the next slide dissolve in over its first ms; a
// slide without one cuts in (before the first slide: its way in when a repeating show comes
// round again). Modifiers (EndAction, RunProgram, Beep, Line) act on the slide
// added last, or on the one chosen with At(index).
//
// Colours are 0xRRGGBB. Photos are JPEGs made with ImageMagick's `convert`, music and beeps WAV
// files made with `sox` (44.1 kHz, 16-bit stereo sine). Media are made once per parameters in a
// cache folder shared by the processes of the machine ($KOV_SHOW_FIXTURE_CACHE, else a folder
// under the temporary folder), then copied beside the project; the project names them relative
// to its folder (AbsoluteNames(true): by full path, for readers that open names as they stand).
//
// Header only and over the standard library alone: any test program or benchmark can use it.
// In a GoogleTest body, KOV_SHOW_FIXTURE_OR_SKIP(path, fx, "Show.kov") writes the show (path
// names it) or skips the test with the reason (a tool missing) or fails it (any other error).
#pragma once
#include <unistd.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace kov::test {

class TShowFixture {
public:
    // A slide of the show; Kind tells which fields count.
    enum class TKind { Solid, Photo, Text };
    struct TSlide {
        TKind Kind = TKind::Solid;
        uint32_t Color = 0;      // Solid: the background; Photo: the top (flat: the whole)
        uint32_t Color2 = 0;     // Photo: the bottom of a gradient; Text: the text colour
        int32_t PhotoW = 0, PhotoH = 0;
        int32_t Orientation = 0;  // Photo: the EXIF orientation tag its file carries; 0 none
        int32_t PatternSeed = -1;  // Photo: >= 0 a plasma pattern of this seed, not a gradient
        // Photo: a Ken Burns move when ZoomTo > 0: the picture's frame zooms (percent) and pans
        // (frame offsets) from the slide's start to the end of its way out.
        double ZoomFrom = 100, ZoomTo = 0, PanX = 0, PanY = 0;
        std::string Text;        // Text: the words (one line)
        int32_t Ms = 0;          // duration
        int32_t DissolveIn = 0;  // ms of the dissolve from the previous slide; 0 cuts
        std::string EndAction;   // "pause", "loop", "timer" or empty
        std::string RunProgram;  // a program run 1 ms after the slide starts (when actions act)
        int32_t BeepHz = 0, BeepMs = 0;  // a slide sound from the slide's start
        std::vector<std::string> Lines;  // further lines of the slide's section
        std::vector<std::string> TextLines;  // Text: further lines of the text object
    };

    explicit TShowFixture(std::filesystem::path dir) : FDir(std::move(dir)) {}

    // The show's native size (opt_scr_width/height); 1280 x 720 unless set.
    TShowFixture& Size(int32_t w, int32_t h)
    {
        FW = w;
        FH = h;
        return *this;
    }
    // A slide of one colour.
    TShowFixture& Solid(uint32_t rgb, int32_t ms)
    {
        TSlide s;
        s.Kind = TKind::Solid;
        s.Color = rgb;
        return Add(std::move(s), ms);
    }
    // A slide showing a w x h JPEG of one colour (a picture object filling the slide when the
    // picture has the show's shape).
    TShowFixture& Photo(int32_t w, int32_t h, uint32_t rgb, int32_t ms)
    {
        return PhotoGradient(w, h, rgb, rgb, ms);
    }
    // The same with a vertical gradient from top to bottom.
    TShowFixture& PhotoGradient(int32_t w, int32_t h, uint32_t top, uint32_t bottom, int32_t ms)
    {
        TSlide s;
        s.Kind = TKind::Photo;
        s.Color = top;
        s.Color2 = bottom;
        s.PhotoW = w;
        s.PhotoH = h;
        return Add(std::move(s), ms);
    }
    // A slide showing a w x h JPEG of ImageMagick's plasma pattern from seed (a photo's detail).
    TShowFixture& PatternPhoto(int32_t w, int32_t h, int32_t seed, int32_t ms)
    {
        TSlide s;
        s.Kind = TKind::Photo;
        s.PhotoW = w;
        s.PhotoH = h;
        s.PatternSeed = seed;
        return Add(std::move(s), ms);
    }
    // A slide of background colour back with one line of text in textRgb (DejaVu Sans).
    TShowFixture& Text(const std::string& text, uint32_t textRgb, uint32_t back, int32_t ms)
    {
        TSlide s;
        s.Kind = TKind::Text;
        s.Color = back;
        s.Color2 = textRgb;
        s.Text = text;
        return Add(std::move(s), ms);
    }
    // The next slide added dissolves in over its first ms.
    TShowFixture& Dissolve(int32_t ms)
    {
        FNextDissolve = ms;
        return *this;
    }
    // Later modifiers act on slide index (0-based).
    TShowFixture& At(size_t index)
    {
        FCurrent = index;
        return *this;
    }
    // "pause" or "loop" (or "timer", the plain default) at the end of the current slide;
    // "close", "stop" or "repeat": what the show does after its last slide (the loader's
    // default is "repeat").
    TShowFixture& EndAction(const std::string& action)
    {
        if (action == "close" || action == "stop" || action == "repeat")
            FRepeat = action;
        else if (TSlide* s = Current())
            s->EndAction = action;
        return *this;
    }
    TShowFixture& Repeat(const std::string& mode)
    {
        FRepeat = mode;
        return *this;
    }
    // The current slide runs program (its file name as written) 1 ms after it starts.
    TShowFixture& RunProgram(const std::string& program)
    {
        if (TSlide* s = Current())
            s->RunProgram = program;
        return *this;
    }
    // A sine of hz for ms as the current slide's sound.
    TShowFixture& Beep(int32_t hz, int32_t ms)
    {
        if (TSlide* s = Current()) {
            s->BeepHz = hz;
            s->BeepMs = ms;
        }
        return *this;
    }
    // A sine of hz for ms as the show's soundtrack.
    TShowFixture& Music(int32_t hz, int32_t ms)
    {
        FMusicHz = hz;
        FMusicMs = ms;
        return *this;
    }
    // The help dialog (the one the engine shows for "help"): one line of text in textRgb on a
    // box of colour back as large as the show; pausing: the show waits while it is open.
    TShowFixture& HelpDialog(const std::string& text, uint32_t textRgb = 0xFFFFFF,
                             uint32_t back = 0x202020, bool pausing = true)
    {
        FHelp = true;
        FHelpText = text;
        FHelpTextColor = textRgb;
        FHelpBack = back;
        FHelpPausing = pausing;
        return *this;
    }
    // A further line of [Main] (for example "opt_scr_full=0").
    TShowFixture& MainLine(const std::string& line)
    {
        FMainLines.push_back(line);
        return *this;
    }
    // A further line of the current slide's section.
    TShowFixture& Line(const std::string& line)
    {
        if (TSlide* s = Current())
            s->Lines.push_back(line);
        return *this;
    }
    // A further line of the current (text) slide's text object (for example "TextTransform=1").
    TShowFixture& TextLine(const std::string& line)
    {
        if (TSlide* s = Current())
            s->TextLines.push_back(line);
        return *this;
    }
    // The current (photo) slide's file carries an EXIF orientation tag of this value (1..8).
    TShowFixture& Orientation(int32_t orientation)
    {
        if (TSlide* s = Current())
            s->Orientation = orientation;
        return *this;
    }
    // The current (photo) slide moves: its picture zooms from zoomFrom to zoomTo percent and
    // its frame pans by (panX, panY) from the slide's start to the end of its way out.
    TShowFixture& KenBurns(double zoomFrom, double zoomTo, double panX, double panY)
    {
        if (TSlide* s = Current()) {
            s->ZoomFrom = zoomFrom;
            s->ZoomTo = zoomTo;
            s->PanX = panX;
            s->PanY = panY;
        }
        return *this;
    }
    TShowFixture& AbsoluteNames(bool on = true)
    {
        FAbsolute = on;
        return *this;
    }

    // Makes the media, copies them into the folder and writes the project as name there; its
    // path, or empty with Error() saying why.
    std::filesystem::path Write(const std::string& name)
    {
        FError.clear();
        FMissingTool = false;
        std::error_code ec;
        std::filesystem::create_directories(FDir, ec);
        if (ec)
            return Fail("cannot make the folder " + FDir.string() + ": " + ec.message());
        std::string text;
        if (!BuildText(text))
            return {};
        const std::filesystem::path path = FDir / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            return Fail("cannot write " + path.string());
        FText = std::move(text);
        return path;
    }

    // Why the last Write failed; empty after a success.
    const std::string& Error() const { return FError; }
    // The last failure was a tool that is not installed (a test skips rather than fails).
    bool MissingTool() const { return FMissingTool; }
    // The project text of the last successful Write.
    const std::string& IniText() const { return FText; }

    // Timing of the show as written: slide i starts and ends at (ms), the show's length.
    int32_t SlideStart(size_t i) const { return i == 0 ? 0 : SlideEnd(i - 1); }
    int32_t SlideEnd(size_t i) const
    {
        int32_t end = 0;
        for (size_t k = 0; k <= i && k < FSlides.size(); ++k)
            end += FSlides[k].Ms;
        return end;
    }
    int32_t Length() const { return FSlides.empty() ? 0 : SlideEnd(FSlides.size() - 1); }
    size_t SlideCount() const { return FSlides.size(); }
    const TSlide& Slide(size_t i) const { return FSlides.at(i); }

    // The folder's media file names of a photo, a sine (made on demand into the cache); empty
    // with Error() on failure. Tests may use them alone.
    std::filesystem::path PhotoFile(int32_t w, int32_t h, uint32_t top, uint32_t bottom)
    {
        const std::string name = "photo_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                 Hex(top) + "_" + Hex(bottom) + ".jpg";
        // 4:4:4 and high quality: a flat colour decodes within a level or two of itself.
        const std::string fill = top == bottom ? "xc:#" + Hex(top)
                                               : "gradient:#" + Hex(top) + "-#" + Hex(bottom);
        return CachedMedia(name, "convert",
                           "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " '" +
                               fill + "' -sampling-factor 1x1 -quality 95 -strip");
    }
    // The photo with an EXIF block holding only the orientation tag, beside it in the folder
    // ("<name>_o<orientation>.jpg").
    std::filesystem::path OrientedPhotoFile(int32_t w, int32_t h, uint32_t top, uint32_t bottom,
                                            int32_t orientation)
    {
        const std::filesystem::path plain = PhotoFile(w, h, top, bottom);
        if (plain.empty())
            return {};
        std::ifstream in(plain, std::ios::binary);
        const std::string jpeg((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (jpeg.size() < 2)
            return Fail("cannot read " + plain.string());
        // APP1 "Exif": a little-endian TIFF header and one directory of one SHORT entry (274).
        const unsigned char o = static_cast<unsigned char>(orientation);
        const unsigned char app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I',
                                      42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                      o, 0, 0, 0, 0, 0, 0, 0};
        const std::filesystem::path out = FDir / (plain.stem().string() + "_o" +
                                                  std::to_string(orientation) + ".jpg");
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f.write(jpeg.data(), 2);
        f.write(reinterpret_cast<const char*>(app1), sizeof app1);
        f.write(jpeg.data() + 2, std::streamsize(jpeg.size() - 2));
        f.close();
        if (!f)
            return Fail("cannot write " + out.string());
        return out;
    }
    std::filesystem::path PatternFile(int32_t w, int32_t h, int32_t seed)
    {
        const std::string name = "plasma_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                 std::to_string(seed) + ".jpg";
        return CachedMedia(name, "convert",
                           "convert -seed " + std::to_string(seed) + " -size " +
                               std::to_string(w) + "x" + std::to_string(h) +
                               " plasma:fractal -blur 0x1 -quality 90 -strip");
    }
    std::filesystem::path SineFile(int32_t hz, int32_t ms)
    {
        const std::string name = "sine_" + std::to_string(hz) + "hz_" + std::to_string(ms) +
                                 "ms.wav";
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", ms / 1000.0);
        return CachedMedia(name, "sox",
                           "sox -n -r 44100 -c 2 -b 16 -e signed-integer",
                           std::string(" synth ") + seconds + " sine " + std::to_string(hz) +
                               " vol 0.3");
    }

    // The reason a tool is missing ("ImageMagick's convert is not installed"), or empty.
    static std::string ToolMissing(const std::string& tool)
    {
        static std::mutex lock;
        static std::map<std::string, std::string> known;
        std::lock_guard<std::mutex> g(lock);
        auto it = known.find(tool);
        if (it != known.end())
            return it->second;
        const std::string probe = tool == "sox" ? "sox --version" : "convert -version";
        const std::string want = tool == "sox" ? "SoX" : "ImageMagick";
        std::string out;
        if (FILE* p = popen((probe + " 2>/dev/null").c_str(), "r")) {
            char buf[256];
            size_t n = 0;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        std::string why;
        if (out.find(want) == std::string::npos)
            why = tool == "sox" ? "sox is not installed (Debian package sox)"
                                : "ImageMagick's convert is not installed (Debian package "
                                  "imagemagick)";
        known[tool] = why;
        return why;
    }

private:
    TShowFixture& Add(TSlide s, int32_t ms)
    {
        s.Ms = ms;
        s.DissolveIn = FNextDissolve;
        FNextDissolve = 0;
        FSlides.push_back(std::move(s));
        FCurrent = FSlides.size() - 1;
        return *this;
    }
    TSlide* Current() { return FCurrent < FSlides.size() ? &FSlides[FCurrent] : nullptr; }

    std::filesystem::path Fail(const std::string& why, bool missingTool = false)
    {
        if (FError.empty()) {
            FError = why;
            FMissingTool = missingTool;
        }
        return {};
    }

    static std::string Hex(uint32_t rgb)
    {
        char s[8];
        std::snprintf(s, sizeof s, "%06x", unsigned(rgb & 0xFFFFFF));
        return s;
    }
    // A COLORREF as the project stores background colours: red in the low byte.
    static std::string ColorRef(uint32_t rgb)
    {
        return std::to_string(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
    static std::string Num(double v)
    {
        char s[32];
        std::snprintf(s, sizeof s, "%g", v);
        return s;
    }
    static std::string Rgb3(uint32_t rgb)
    {
        return std::to_string((rgb >> 16) & 0xFF) + "," + std::to_string((rgb >> 8) & 0xFF) +
               "," + std::to_string(rgb & 0xFF);
    }
    static std::filesystem::path CacheFolder()
    {
        if (const char* env = std::getenv("KOV_SHOW_FIXTURE_CACHE"); env && *env)
            return env;
        return std::filesystem::temp_directory_path() /
               ("kov-show-fixtures-" + std::to_string(getuid()));
    }

    // The media file name in the cache made by "<head> '<file>'<tail>" when it is not there
    // (written under a private name, then renamed: processes racing for it are safe), copied
    // into the show's folder; the name the project uses.
    std::filesystem::path CachedMedia(const std::string& name, const std::string& tool,
                                      const std::string& head, const std::string& tail = {})
    {
        const std::filesystem::path cache = CacheFolder();
        const std::filesystem::path cached = cache / ("v1_" + name);
        std::error_code ec;
        if (!std::filesystem::exists(cached, ec)) {
            if (std::string why = ToolMissing(tool); !why.empty())
                return Fail(why, true);
            std::filesystem::create_directories(cache, ec);
            static std::atomic<int> serial{0};
            const std::filesystem::path tmp =
                cache / ("tmp" + std::to_string(getpid()) + "_" + std::to_string(++serial) + "_" +
                         name);
            // The extension tells the tools the format.
            const std::string cmd = head + " '" + tmp.string() + "'" + tail + " 2>&1";
            std::string out;
            int status = -1;
            if (FILE* p = popen(cmd.c_str(), "r")) {
                char buf[256];
                size_t n = 0;
                while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                    out.append(buf, n);
                status = pclose(p);
            }
            if (status != 0 || !std::filesystem::exists(tmp, ec)) {
                std::filesystem::remove(tmp, ec);
                return Fail("making " + name + " failed: " + cmd + ": " + out);
            }
            std::filesystem::rename(tmp, cached, ec);
            if (ec) {
                std::filesystem::remove(tmp, ec);
                return Fail("cannot store " + cached.string() + ": " + ec.message());
            }
        }
        const std::filesystem::path target = FDir / name;
        std::filesystem::create_directories(FDir, ec);
        std::filesystem::copy_file(cached, target,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            return Fail("cannot copy " + cached.string() + " to " + target.string() + ": " +
                        ec.message());
        return target;
    }

    std::string MediaName(const std::filesystem::path& file) const
    {
        return FAbsolute ? file.string() : file.filename().string();
    }

    bool BuildText(std::string& t)
    {
        const char* nl = "\r\n";
        t = std::string("[Main]") + nl + "minorversion=34" + nl;
        t += "opt_scr_width=" + std::to_string(FW) + nl;
        t += "opt_scr_height=" + std::to_string(FH) + nl;
        if (!FRepeat.empty())
            t += "opt_repeat=" + FRepeat + nl;
        for (const std::string& l : FMainLines)
            t += l + nl;
        // The transition catalogue: one dissolve, referred to by the slides.
        t += std::string("object TheEffect:AnEffect") + nl + "  time=1000" + nl +
             "  object dissolve:dissolve" + nl + "    stdidx=2" + nl + "  end" + nl + "end" + nl;
        if (FMusicHz > 0) {
            const std::filesystem::path music = SineFile(FMusicHz, FMusicMs);
            if (music.empty())
                return false;
            t += std::string("object Music:Music") + nl + " object T:TMusicTrack" + nl +
                 "  object I:TMusicItem" + nl + "   FileName=" + MediaName(music) + nl +
                 "   Duration=" + std::to_string(FMusicMs) + nl + "  end" + nl + " end" + nl +
                 "end" + nl;
        }
        t += std::string("[Times]") + nl;
        t += "opt_slidescount=" + std::to_string(FSlides.size()) + nl;
        for (size_t i = 0; i < FSlides.size(); ++i)
            t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(SlideEnd(i)) + nl;
        for (size_t i = 0; i < FSlides.size(); ++i) {
            const TSlide& s = FSlides[i];
            t += "[Slide" + std::to_string(i + 1) + "]" + nl;
            t += std::string("bstyle=1") + nl;
            t += "bcolor=" + ColorRef(s.Kind == TKind::Photo ? 0 : s.Color) + nl;
            if (!s.EndAction.empty())
                t += "Pers_EndAction=" + s.EndAction + nl;
            if (!s.RunProgram.empty())
                t += std::string("Pers_RunApp=1") + nl + "RunAppFN=" + s.RunProgram + nl;
            for (const std::string& l : s.Lines)
                t += l + nl;
            if (s.DissolveIn > 0)
                t += std::string("object TheEffect:AnEffect") + nl + "  ref=dissolve" + nl +
                     "  time=" + std::to_string(s.DissolveIn) + nl + "end" + nl;
            else
                t += std::string("object TheEffect:AnEffect") + nl + "  ref=quick" + nl + "end" +
                     nl;
            if (s.Kind == TKind::Photo) {
                const std::filesystem::path photo =
                    s.PatternSeed >= 0 ? PatternFile(s.PhotoW, s.PhotoH, s.PatternSeed)
                    : s.Orientation    ? OrientedPhotoFile(s.PhotoW, s.PhotoH, s.Color,
                                                           s.Color2, s.Orientation)
                                       : PhotoFile(s.PhotoW, s.PhotoH, s.Color, s.Color2);
                if (photo.empty())
                    return false;
                t += std::string("object Container:Root") + nl + " object P:Image" + nl +
                     "  ImageName=" + MediaName(photo) + nl + "  ImageIndex=1" + nl +
                     "  ShadowEnable=0" + nl;
                if (s.ZoomTo > 0) {
                    // Frame keys (group 7): from the start to the end of the way out.
                    const int32_t out = i + 1 < FSlides.size() ? FSlides[i + 1].DissolveIn : 0;
                    auto key = [&](int32_t n, int32_t ms, double zoom, double x, double y) {
                        return "  object KeyPoint" + std::to_string(n) + ":KeyPoint" + nl +
                               "   Time=" + std::to_string(ms) + nl + "   grps=128" + nl +
                               "   Zoom=" + Num(zoom) + nl + "   OffsX=" + Num(x) + nl +
                               "   OffsY=" + Num(y) + nl + "  end" + nl;
                    };
                    t += key(1, 0, s.ZoomFrom, 0, 0) +
                         key(2, s.Ms + out, s.ZoomTo, s.PanX, s.PanY);
                }
                t += std::string(" end") + nl + "end" + nl;
            } else if (s.Kind == TKind::Text) {
                t += std::string("object Container:Root") + nl + TextObject(s.Text, s.Color2, s.TextLines) +
                     "end" + nl;
            }
            if (s.BeepHz > 0) {
                const std::filesystem::path beep = SineFile(s.BeepHz, s.BeepMs);
                if (beep.empty())
                    return false;
                t += std::string("object Music:Music") + nl + " object C:TSoundComment" + nl +
                     "  FileName=" + MediaName(beep) + nl + "  Duration=" +
                     std::to_string(s.BeepMs) + nl + " end" + nl + "end" + nl;
            }
        }
        if (FHelp) {
            // A dialog draws its objects only, over the show: its colour is a box of the
            // show's size.
            t += std::string("[dialog_1_]") + nl + "help=1" + nl + "DialogPause=" +
                 (FHelpPausing ? "1" : "0") + nl + "object Container:Root" + nl +
                 " object B:Box" + nl + "  Size=" + std::to_string(FW) + "," +
                 std::to_string(FH) + nl + "  Color1=" + Rgb3(FHelpBack) + nl +
                 "  ShadowEnable=0" + nl + " end" + nl + TextObject(FHelpText, FHelpTextColor) +
                 "end" + nl;
        }
        return true;
    }

    static std::string TextObject(const std::string& text, uint32_t rgb,
                                  const std::vector<std::string>& extra = {})
    {
        const char* nl = "\r\n";
        std::string t = std::string(" object T:Text") + nl + "  Text=" + text + nl +
                        "  FontName=DejaVu Sans" + nl + "  TextColor=" + Rgb3(rgb) + nl +
                        "  ShadowEnable=0" + nl;
        for (const std::string& l : extra)
            t += "  " + l + nl;
        return t + " end" + nl;
    }

    std::filesystem::path FDir;
    int32_t FW = 1280, FH = 720;
    std::vector<TSlide> FSlides;
    size_t FCurrent = 0;
    int32_t FNextDissolve = 0;
    std::string FRepeat;
    std::vector<std::string> FMainLines;
    int32_t FMusicHz = 0, FMusicMs = 0;
    bool FHelp = false;
    std::string FHelpText;
    uint32_t FHelpTextColor = 0xFFFFFF, FHelpBack = 0x202020;
    bool FHelpPausing = true;
    bool FAbsolute = false;
    std::string FError;
    bool FMissingTool = false;
    std::string FText;
};

}  // namespace kov::test

// In a GoogleTest body: declares std::filesystem::path var, the show fx writes as name; skips
// the test when a tool is missing, fails it on any other error.
#define KOV_SHOW_FIXTURE_OR_SKIP(var, fx, name)                        \
    const std::filesystem::path var = (fx).Write(name);                \
    if (var.empty()) {                                                 \
        if ((fx).MissingTool())                                        \
            GTEST_SKIP() << (fx).Error();                              \
        FAIL() << (fx).Error();                                        \
    }
