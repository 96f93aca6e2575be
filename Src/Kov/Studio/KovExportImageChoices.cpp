// KovExportImageChoices - the image export dialog's plain choices: stored options, sizes kept in
// the screen's aspect, the slide range of each choice and the file names' prefix.
#include "KovExportToImageFrame.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace kov {

namespace {

// Holds the rules behind the image export dialog, apart from any window. The stored options keep
// sizes and quality as typed text, which becomes a number in range only when an export or a locked
// size needs it. For the run itself, the chosen range is turned into slide indexes, wishes that do
// not fit the range or the format are dropped, and folder and name are joined into a path prefix.
constexpr const char16_t* kOptionsSection = u"ExportImageOptions";

// A whole number of the text, or def.
int32_t WholeNumberOr(const UnicodeString& text, int32_t def)
{
    constexpr int32_t kNotANumber = INT32_MIN;
    const int32_t v = StrToIntDef(text, kNotANumber);
    return v == kNotANumber ? def : v;
}

int32_t ClampSide(double v)
{
    // NaN fails every ordered comparison, so the negated test catches it; v < 1 would let it reach
    // the integer cast, which is undefined for NaN.
    if (!(v >= 1))  // also NaN
        return 1;
    // The limit is applied while the value is still a double, because a tiny aspect can give a
    // quotient beyond int32_t.
    return int32_t(std::min<double>(v, kMaxExportImageSide));
}

}  // namespace

TExportImageOptions ReadExportImageOptions(TIniFile* settings)
{
    TExportImageOptions o;
    if (!settings)
        return o;
    o.SizeLock = settings->ReadBool(kOptionsSection, u"SizeLock", o.SizeLock);
    o.Width = settings->ReadString(kOptionsSection, u"Width", o.Width);
    o.Height = settings->ReadString(kOptionsSection, u"Height", o.Height);
    o.Quality = settings->ReadString(kOptionsSection, u"Quality", o.Quality);
    o.Format = settings->ReadInteger(kOptionsSection, u"Format", o.Format);
    if (o.Format != kImageFormatPng && o.Format != kImageFormatJpeg)
        o.Format = kImageFormatPng;
    o.Which = settings->ReadInteger(kOptionsSection, u"Which", o.Which);
    if (o.Which < 0 || o.Which > 2)
        o.Which = 1;
    o.Transp = settings->ReadBool(kOptionsSection, u"Transp", o.Transp);
    o.ShowEff = settings->ReadBool(kOptionsSection, u"ShowEff", o.ShowEff);
    return o;
}

void WriteExportImageOptions(TIniFile* settings, const TExportImageOptions& o)
{
    if (!settings)
        return;
    settings->WriteBool(kOptionsSection, u"SizeLock", o.SizeLock);
    settings->WriteString(kOptionsSection, u"Width", o.Width);
    settings->WriteString(kOptionsSection, u"Height", o.Height);
    settings->WriteString(kOptionsSection, u"Quality", o.Quality);
    settings->WriteInteger(kOptionsSection, u"Format", o.Format);
    settings->WriteInteger(kOptionsSection, u"Which", o.Which);
    settings->WriteBool(kOptionsSection, u"Transp", o.Transp);
    settings->WriteBool(kOptionsSection, u"ShowEff", o.ShowEff);
}

int32_t ExportWidthOf(const UnicodeString& text)
{
    return ClampSide(WholeNumberOr(text, 1920));
}

int32_t ExportHeightOf(const UnicodeString& text)
{
    return ClampSide(WholeNumberOr(text, 1080));
}

// Text that is no number gives 80, while "150" becomes 100 and "-5" becomes 0.
int32_t ExportQualityOf(const UnicodeString& text)
{
    return std::clamp(WholeNumberOr(text, 80), 0, 100);
}

int32_t LockedHeightFor(int32_t width, double aspect)
{
    if (!(aspect > 0))
        return ClampSide(width);
    return ClampSide(std::nearbyint(width / aspect));
}

// Not an exact inverse of LockedHeightFor: at 16:9 a width of 1366 gives 768, but 768 gives back
// 1365.
int32_t LockedWidthFor(int32_t height, double aspect)
{
    if (!(aspect > 0))
        return ClampSide(height);
    return ClampSide(std::nearbyint(height * aspect));
}

bool ImageExportRange(TKovProject* project, int32_t which, int32_t& first, int32_t& last,
                      int32_t& position)
{
    TSlides* slides = project->Slides;
    const int32_t count = slides->GetCount();
    // These values describe an empty range, and they are what the caller gets when the project has
    // no slides.
    position = -1;
    first = 0;
    last = -1;
    if (count == 0)
        return false;
    switch (which) {
    case 0:
        last = count - 1;
        return true;
    case 2: {
        const int32_t t = slides->GetCurrentTime();
        // With slides starting at 0, 5000 and 9000, a time of 5000 stays on slide 0 and 5001 moves
        // to slide 1. The last slide takes every time after its start.
        int32_t i = 0;
        // At a slide's very start the show still shows the slide before it.
        while (i < count - 1 && slides->GetStartOrEnd(i + 1) < t)
            ++i;
        first = last = i;
        position = t;
        return true;
    }
    default:
        first = slides->GetFirstSelected();
        last = slides->GetLastSelected();
        return first >= 0 && last >= first;
    }
}

bool ImageExportSaverOptions(TKovProject* project, int32_t which, TSlideSaverOptions& o)
{
    const bool any = ImageExportRange(project, which, o.First, o.Last, o.Position);
    // Only the selected-slides choice clears this; the cursor position sets it too.
    o.AllSlides = which != 1;
    o.Effects = o.Effects && which == 2;
    o.Transparent = o.Transparent && o.Format == kImageFormatPng;
    return any;
}

bool ImageExportPathPrefix(const UnicodeString& folder, const UnicodeString& name,
                           UnicodeString& prefix, UnicodeString& error)
{
    prefix.clear();
    error.clear();
    if (folder.empty()) {
        error = u"Choose the folder the pictures go to.";
        return false;
    }
    const bool separator = std::any_of(name.begin(), name.end(), IsPathDelimiter);
    // The two dots are refused anywhere in the name, so "a..b" fails as well. An empty name
    // passes.
    if (separator || name.find(u"..") != UnicodeString::npos) {
        error = u"The file name \"" + name +
                u"\" may not hold a folder separator or \"..\": the pictures are written "
                u"only into the chosen folder.";
        return false;
    }
    prefix = IncludeTrailingBackslash(folder) + name;
    return true;
}

}  // namespace kov
