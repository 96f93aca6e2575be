// KovSlideInfo - the slide information texts of the status and tool bars.
#include "KovSlideInfo.h"
#include "GetImageSizeThread.h"
#include "qxFileExts.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kov {

namespace {

// Turns the state of the current slide and selection into display texts. ReadSlideInfoState takes
// a snapshot of the project, and SlideInfoTexts maps that snapshot to pairs of item key and text
// without touching the project again. The small formatters handle seconds, durations and pixel
// sizes, and return an empty text for values that can't be shown.
UnicodeString SlideInfoMsg(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Messages", key, def);
}

}  // namespace

UnicodeString FormatSlideSeconds(int32_t ms)
{
    const bool negative = ms < 0;
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t v = negative ? -int64_t(ms) : ms;
    UnicodeString frac = IntToStrPad(int32_t(v % 1000), 3, u'0');
    // Drops trailing zeros but keeps one digit: 2050 gives "2.05", 2000 gives "2.0" and -1500
    // gives "-1.5". The padding to three digits is what keeps 2050 from reading as "2.5".
    while (frac.size() > 1 && frac.back() == u'0')
        frac.pop_back();
    return (negative ? u"-" : u"") + IntToStr(int32_t(v / 1000)) + u"." + frac;
}

UnicodeString SlideDurationText(bool full, int32_t ms)
{
    if (ms < 0)
        return {};
    const UnicodeString label =
        full ? SlideInfoMsg(u"Statusbar_FullDuration", u"Duration with transition")
             : SlideInfoMsg(u"Statusbar_Duration", u"Duration");
    // With the default texts, 5500 ms reads "Duration: 5.5 s".
    return label + u": " + FormatSlideSeconds(ms) + u" " +
           GetLangText(u"Common", u"Seconds1", u"s");
}

UnicodeString MediaSizeText(int32_t width, int32_t height)
{
    if (width == 0 || height == 0)
        return {};
    return IntToStr(width) + u" x " + IntToStr(height);
}

// Returns the pixel dimensions of a picture or video, not its size in bytes; sounds and unreadable
// files give an empty text.
UnicodeString MediaFileSizeText(const UnicodeString& file)
{
    int32_t w = 0, h = 0, ms = 0;
    if (file.empty() || IsAudioFile(file))
        return {};
    if (IsVideoFile(file)) {
        // The size from the media layer when it is there.
        if (!SeamVideoFileInfo(file, w, h, ms))
            return {};
    } else if (!GetImageFileSize(file, w, h)) {
        return {};
    }
    return MediaSizeText(w, h);
}

TSlideInfoState ReadSlideInfoState(TKovProject* project)
{
    TSlideInfoState s;
    if (!project || !project->Slides)
        return s;
    TSlides* slides = project->Slides;
    s.SlideCount = slides->GetCount();
    s.SelectedCount = slides->GetSelectedCount();
    if (s.SlideCount == 0)
        return s;
    // An index of -1, with no current slide, becomes 0, so the state describes the first slide.
    // The clamp needs at least one slide, which the return above ensures.
    s.CurrentIndex = std::clamp(slides->GetCurrentIndex(), 0, s.SlideCount - 1);
    TSlide* slide = slides->GetItem(s.CurrentIndex);
    s.MainFile = slide->GetMainFileName();
    s.MainIsVideo = !s.MainFile.empty() && IsVideoFile(s.MainFile);
    if (!s.MainFile.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(UnicodeToUTF8(s.MainFile), ec);
        // The error_code overload doesn't throw for a missing file; -1 marks the size as unknown.
        s.FileSize = ec ? -1 : int64_t(size);
    }
    s.FullDuration = slide->GetFullDuration();
    s.Duration = slide->GetDuration();
    return s;
}

std::vector<std::pair<std::string, UnicodeString>> SlideInfoTexts(const TSlideInfoState& s)
{
    std::vector<std::pair<std::string, UnicodeString>> t;
    if (s.SlideCount <= 0)
        return t;
    // Without a selection the slide's details are blanked, and only the sound button gets a text.
    if (s.SelectedCount == 0) {
        t.push_back({"mediafilesize", {}});
        t.push_back({"mediasize", {}});
        t.push_back({"mediafilename", {}});
        t.push_back({"addsound", GetLangText(u"MainForm", u"Button_AddSound", u"Add sound")});
        t.push_back({"fullslideduration", {}});
        t.push_back({"slideduration", {}});
        return t;
    }
    // Several selected slides share no single duration or size, so those are blanked and the file
    // name item shows the count instead.
    if (s.SelectedCount >= 2) {
        t.push_back({"mediasize", {}});
        t.push_back({"fullslideduration", {}});
        t.push_back({"slideduration", {}});
        t.push_back({"mediafilename", SlideInfoMsg(u"SelSlides", u"Selected slides") + u" " +
                                          IntToStr(s.SelectedCount)});
        t.push_back({"mediafilesize", {}});
        return t;
    }
    // The index is 0-based and the label 1-based: index 0 of 12 reads "Slide 1 of 12".
    t.push_back({"slidelabelinbar", SlideInfoMsg(u"slide", u"Slide") + u" " + IntToStr(s.CurrentIndex + 1) +
                                        u" " + SlideInfoMsg(u"of", u"of") + u" " + IntToStr(s.SlideCount)});
    // The state holds no pixel size, so with a main file no "mediasize" entry is produced here.
    if (s.MainFile.empty())
        t.push_back({"mediasize", {}});
    t.push_back({"fullslideduration", SlideDurationText(true, s.FullDuration)});
    t.push_back({"slideduration", SlideDurationText(false, s.Duration)});
    t.push_back({"mediafilename", s.MainFile});
    t.push_back({"changepicture",
                 s.MainIsVideo ? GetLangText(u"MainForm", u"Button_Video", u"Replace &Video...")
                               : GetLangText(u"MainForm", u"Button_Picture",
                                             u"Replace &Picture...")});
    // Sizes below 1024 bytes show nothing, which also covers the -1 of an unreadable file.
    t.push_back({"mediafilesize",
                 !s.MainFile.empty() && s.FileSize >= 1024 ? FormatByteSize(s.FileSize) : u""});
    return t;
}

}  // namespace kov
