// qxKovTextMacros - the text object's answers to the macros of its lines.
#include "qxKovTextMacros.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovText.h"
#include "JpegExif.h"
#include "Kov_MacrosToTextParser.h"
#include "VumExifIPTC.h"
#include "qxStream.h"
#include "qxStringUtils.h"
#include <string>

namespace kov {

namespace {

UnicodeString DecimalText(int64_t v)
{
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

// The plain image objects of the tree in drawing order (texts and other kinds left out).
void CollectImages(TKovObject* o, std::vector<TKovImage*>& out)
{
    // A parent is listed before its descendants, and siblings keep their child order. That order
    // is what gives the images their macro numbers, so changing the walk would make existing texts
    // point at other images.
    for (int32_t i = 0; i < o->GetChildCount(); ++i) {
        TKovObject* c = o->GetChild(i);
        // TKovText derives from TKovImage, so the cast alone would let texts in. The exact typeid
        // check keeps out every derived kind.
        if (auto* img = dynamic_cast<TKovImage*>(c); img && typeid(*img) == typeid(TKovImage))
            out.push_back(img);
        CollectImages(c, out);
    }
}

}  // namespace

// out is cleared before lines is read, so the two must not be the same object. The parser lives
// just for this call, which is why its callback may hold text by reference.
void ExpandTextMacros(TKovText& text, const TTextLines& lines, TTextLines& out)
{
    auto parser = New<TMTParser>();
    parser->OnGetValue = [&text](const UnicodeString& m, int32_t n, UnicodeString& v) {
        GetMacroValue(text, m, n, v);
    };
    out.clear();
    for (const UnicodeString& line : lines)
        out.push_back(line.find(u"<%") == UnicodeString::npos ? line : parser->Parse(line));
}

void GetMacroValue(TKovText& text, const UnicodeString& macro, int32_t number,
                   UnicodeString& value)
{
    value.clear();
    TKovSlide* slide = text.RootSlide();
    TKovSlideHost* host = text.GetSlideHost();
    if (macro == u"<%SlideIndex%>") {
        if (slide)
            value = DecimalText(int64_t(slide->Index) + 1);
        return;
    }
    if (macro == u"<%SlidesCount%>") {
        if (host)
            value = DecimalText(host->SlideCount);
        return;
    }
    // The slide count above needs the host alone; from here on there must be a slide to search for
    // images.
    if (!slide)
        return;
    std::vector<TKovImage*> images;
    CollectImages(slide, images);
    // Numbers 0 and 1 both mean the first image, and 3 means images[2]. A number past the end
    // leaves value empty.
    const int64_t at = number < 1 ? 0 : int64_t(number) - 1;
    if (at >= int64_t(images.size()))
        return;
    TKovImage* image = images[size_t(at)];
    // This parser is made for its Suffixes table: the position of the macro in it is compared with
    // the mt constants below, so table and constants must keep the same order. An unknown macro
    // keeps -1 and gets no value.
    auto parser = New<TMTParser>();
    int32_t index = -1;
    for (size_t i = 0; i < parser->Suffixes.size(); ++i)
        if (parser->Suffixes[i] == macro)
            index = int32_t(i);
    switch (index) {
    case mtPathNameExt:
        value = image->ImageName;
        return;
    case mtWidth:
        value = DecimalText(image->ImagePixelSize.Width);
        return;
    case mtHeight:
        value = DecimalText(image->ImagePixelSize.Height);
        return;
    default:
        break;
    }
    if (index < mtExifDate || !host || !host->Accessor)
        return;
    TRef<TStream> stream;
    // A file that cannot be opened gives an empty value instead of breaking the whole text.
    try {
        stream = host->Accessor->OpenStream(image->ImageName);
    } catch (const TCommonException&) {
        return;
    }
    if (!stream)
        return;
    // The range test relies on the EXIF constants standing together, before the IPTC ones.
    if (index <= mtExifDescription) {
        TExif exif;
        exif.LoadFromStream(*stream);
        switch (index) {
        case mtExifComment:
            value = exif.UserComment;
            break;
        case mtExifDescription:
            value = exif.ImageDescription;
            break;
        default:
            // The first date that is not empty wins: original, then digitized, then the plain one.
            value = !exif.DateTimeOriginal.empty()   ? exif.DateTimeOriginal
                    : !exif.DateTimeDigitized.empty() ? exif.DateTimeDigitized
                                                      : exif.DateTime;
            break;
        }
        return;
    }
    auto iptc = New<TIPTCData>();
    try {
        stream->SetPosition(0);
        iptc->LoadFromJPEG(*stream);
    } catch (const TCommonException&) {
        // A damaged block gives what was read before it.
    }
    const uint8_t dataset = MacroIPTCDataset(index);
    if (dataset == 80 || dataset == 85 || dataset == 122)
        value = TIPTCData::FirstTrimmed(iptc->GetRepeated(dataset));
    else
        value = Trim(iptc->GetString(dataset));
}

}  // namespace kov
