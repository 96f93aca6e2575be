// KovDialogFilters - the filter texts of the program's open and save dialogs.
#include "KovDialogFilters.h"
#include "qxLocal.h"

namespace kov {

namespace {

// One filter: a title to look up and the source of its mask. DialogFilterOfKind turns a row into
// text.
struct TFilterRow {
    const char16_t* Key;
    // The default handed to the translation lookup.
    const char16_t* Title;
    // Either the lists whose masks are joined by ";", or a literal that starts with "|".
    std::u16string_view Lists[3];
    const char16_t* Literal;
};

// Indexed by the TDialogFilterKind value, so the order must match that enum: 14 rows for kinds 0
// to 13. A row added at the end also needs the upper bound in DialogFilterOfKind raised. Rows may
// share a key, as 5 and 7 do, and then share the translated title.
const TFilterRow kFilterRows[] = {
    {u"OpenDialogAllFiles", u"All Files", {}, u"|*.*"},
    {u"OpenDialogImages", u"Graphic Files", {ImageFileExts}, nullptr},
    {u"OpenDialogAudio", u"Audio Files", {AudioFileExts}, nullptr},
    {u"OpenDialogVideo", u"Video Files", {VideoFileExts}, nullptr},
    {u"OpenDialogAllFormats", u"All Supported", {ImageFileExts, VideoFileExts}, nullptr},
    {u"OpenDialogEffects", u"Effect Files", {EffectFileExts}, nullptr},
    {u"SaveDialogZip", u"Zip archives", {}, u"|*.zip"},
    {u"OpenDialogEffects", u"Effect Files", {EffectFileExts2}, nullptr},
    {u"OpenDialogAllFormats", u"All Supported", {ZipFileExts, EffectFileExts, EffectFileExts2},
     nullptr},
    {u"OpenDialogApplicationFiles", u"Applications", {ApplicationFileExts}, nullptr},
    {u"SaveDialogKov", u"Kovalite Projects", {}, u"|*.kov"},
    {u"SaveDialogScr", u"ScreenSavers", {}, u"|*.scr"},
    {u"OpenDialogColorProfiles", u"Color Profiles", {ColorProfileFileExts}, nullptr},
    {u"SaveDialogKovshow", u"KOV Vantor Show", {ShowFileExts}, nullptr},
};

}  // namespace

// Characters up to code 32 separate the words, so tabs and repeated blanks are accepted. "icc icm"
// becomes "*.icc;*.icm".
UnicodeString ExtListToMask(std::u16string_view list)
{
    UnicodeString mask;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] <= 32)
            ++i;
        const size_t start = i;
        while (i < list.size() && list[i] > 32)
            ++i;
        // Trailing blanks end the list without a word; going on would append a bare "*.".
        if (i == start)
            break;
        mask += mask.empty() ? u"*." : u";*.";
        mask.append(list.substr(start, i - start));
    }
    return mask;
}

UnicodeString DialogFilterOfKind(TDialogFilterKind kind)
{
    // The range is tested before the cast, as a negative code would become a huge index.
    const size_t index = kind >= dfImages && kind <= dfShows ? size_t(kind) : 0;
    const TFilterRow& row = kFilterRows[index];
    UnicodeString text = GetTranslation(u"Messages", row.Key, row.Title);
    // The literal brings its own "|", so none is added.
    if (row.Literal)
        return text + row.Literal;
    text += u"|";
    bool first = true;
    // Unused places in the array are empty views and are skipped, so no stray ";" appears. Kind 8
    // gives "*.zip;*.kovf;*.koveff".
    for (std::u16string_view list : row.Lists) {
        if (list.empty())
            continue;
        if (!first)
            text += u";";
        text += ExtListToMask(list);
        first = false;
    }
    return text;
}

UnicodeString BuildDialogFilter(std::span<const TDialogFilterKind> kinds)
{
    if (kinds.empty())
        return DialogFilterOfKind(dfAllFiles);
    UnicodeString text;
    // The filters keep the order of kinds: dfZipArchive and dfAllFiles give "Zip
    // archives|*.zip|All Files|*.*" with the default titles.
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0)
            text += u"|";
        text += DialogFilterOfKind(kinds[i]);
    }
    return text;
}

}  // namespace kov
