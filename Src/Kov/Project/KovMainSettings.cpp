// KovMainSettings - the main window's settings record and its keys in "apr.ini".
#include "KovMainSettings.h"
#include "ProgramTypes.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "winShellFolders.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kov {

namespace {

// Moves the main window's settings between a TMainSettings record and an INI document.
// LoadMainSettings reads its keys through TSettingsReader, which replaces missing or damaged
// values by defaults, and then corrects what the reader cannot judge, such as folders that are
// gone. SaveMainSettings writes the record back and leaves the recent projects to
// SaveProjectHistory, which can also be called alone. Section names are shared constants, but key
// names are spelled out once for loading and once for saving, so a key must be changed in both
// places.
constexpr const char16_t* kOptions = u"Options";
constexpr const char16_t* kMain = u"Main";
constexpr const char16_t* kMainForm = u"MainForm";
constexpr const char16_t* kViews = u"FileViewAndSlideView";
constexpr const char16_t* kRecent = u"RecentProjects";
constexpr const char16_t* kRoots = u"LinkedRoots";

// Numbered(u"Path", 2) gives "Path2". Callers pass the c_str() of this temporary straight into a
// call; the pointer ends with that statement and must not be kept.
UnicodeString Numbered(const char16_t* prefix, int32_t i) { return prefix + IntToStr(i); }

// Reads through one document; a key that is missing or does not parse gives the default.
struct TSettingsReader {
    // Borrowed, and used without a null check: LoadMainSettings puts an empty document in place of
    // a null one before it builds the reader.
    TIniFile* Ini;

    UnicodeString Text(const char16_t* section, const char16_t* key, const UnicodeString& def)
    {
        return Ini->ReadString(section, key, def);
    }
    int32_t Int(const char16_t* section, const char16_t* key, int32_t def)
    {
        return Ini->ReadInteger(section, key, def);
    }
    // A width or height: a negative one is damage and gives the default.
    int32_t Size(const char16_t* section, const char16_t* key, int32_t def)
    {
        const int32_t v = Ini->ReadInteger(section, key, def);
        // Zero is let through, because it can carry a meaning: LoadMainSettings computes a width
        // of its own for a TreeView_Width of 0.
        return v < 0 ? def : v;
    }
    bool Bool(const char16_t* section, const char16_t* key, bool def)
    {
        return Ini->ReadBool(section, key, def);
    }
    double Number(const char16_t* section, const char16_t* key, double def)
    {
        const double v = Ini->ReadFloat(section, key, def);
        // An infinity or NaN would carry on into each calculation made with the value, so it
        // counts as damage.
        return std::isfinite(v) ? v : def;
    }
    // def is itself a color text and is parsed first, so that both an absent or empty value and an
    // unreadable one can fall back to it.
    uint32_t Color(const char16_t* section, const char16_t* key, const char16_t* def)
    {
        const TColor32 fallback = StrToColor32(def);
        TByteString bytes;
        bytes.SetUnicode(Ini->ReadString(section, key, UnicodeString()));
        return bytes.Length() == 0 ? fallback : TextToColor32Def(bytes, fallback);
    }
};

// Takes alpha from the top byte and writes it last: 0x80FF4000 becomes "255,64,0,128". The default
// texts passed to TSettingsReader::Color have the same four-part form.
UnicodeString ColorText(uint32_t c)
{
    const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return IntToStr(int32_t(r)) + u"," + IntToStr(int32_t(g)) + u"," + IntToStr(int32_t(b)) +
           u"," + IntToStr(int32_t(a));
}

// "Arial,, Verdana " gives "Arial" and "Verdana": parts are trimmed and empty ones dropped, so an
// empty text gives an empty list.
std::vector<UnicodeString> SplitCommas(const UnicodeString& text)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    // start may equal the size after a trailing comma; substr allows that position and returns an
    // empty part, which is dropped. The last part sets start to size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(u',', start);
        if (end == UnicodeString::npos)
            end = text.size();
        UnicodeString part = Trim(text.substr(start, end - start));
        if (!part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace

// Rounds to the nearest pixel, halves away from zero: 250 at a scale of 1.25 is 312.5 and gives
// 313.
int32_t TSettingsScreen::ScaleXOf(double v) const { return int32_t(std::lround(v * ScaleX)); }
int32_t TSettingsScreen::ScaleYOf(double v) const { return int32_t(std::lround(v * ScaleY)); }

// Tries the pictures folder, then HOME, then "/", so the result is not empty even when HOME is
// unset or blank.
UnicodeString GetScreenFolder()
{
    const UnicodeString pictures = GetSpecialFolder(CSIDL_MYPICTURES);
    if (!pictures.empty() && DirectoryExists(pictures))
        return pictures;
    const char* home = std::getenv("HOME");
    return home && *home ? UTF8ToUnicode(home) : UnicodeString(u"/");
}

// A mode without a name is written under the name of mode 0, so the settings file does not receive
// an empty sort mode.
UnicodeString MainSortModeName(int32_t mode)
{
    const UnicodeString name = FileSortKeyName(mode);
    return name.empty() ? FileSortKeyName(0) : name;
}

// Loads from no document instead of returning a bare TMainSettings: the defaults that depend on
// the screen or on existing folders are worked out only in LoadMainSettings. A first start and an
// empty settings file thus take the same path.
TMainSettings DefaultMainSettings(const TSettingsScreen& screen)
{
    TMainSettings s;
    LoadMainSettings(nullptr, s, screen);
    return s;
}

// Defaults come from three sources: a fresh TMainSettings for fixed values, the screen for sizes
// in pixels, and literals at the call. Corrections follow directly after the read they belong to,
// since later reads may build on the corrected value.
void LoadMainSettings(TIniFile* ini, TMainSettings& s, const TSettingsScreen& screen)
{
    TRef<TIniFile> empty;
    if (!ini) {
        empty = New<TIniFile>();
        ini = empty.Get();
    }
    TSettingsReader r{ini};
    // A fresh record supplies the fixed defaults, so they do not depend on what s held before the
    // call.
    const TMainSettings d;

    s.LastProject = r.Text(kOptions, u"opt_lastop", {});
    s.SynchVPixel = r.Int(kOptions, u"SynchVPixel", d.SynchVPixel);
    // A stored 0 counts as unset and becomes 3.
    if (s.SynchVPixel == 0)
        s.SynchVPixel = 3;
    s.SynchFormWidth = r.Int(kOptions, u"Synch_FormWidth", d.SynchFormWidth);
    s.CurrentLanguage = r.Text(kOptions, u"CurrentLanguage", {});
    s.LanguageDetected = true;
    s.FavFonts = SplitCommas(r.Text(kOptions, u"FavFonts", {}));
    // Fonts beyond the limit are dropped from the end; SaveMainSettings applies the same limit
    // when it writes them.
    if (s.FavFonts.size() > size_t(kMaxFavFonts))
        s.FavFonts.resize(size_t(kMaxFavFonts));

    s.FileListFolder = r.Text(kMain, u"FileListFolder", {});
    // A remembered folder may have been deleted or sit on a drive that is not there. The
    // replacement becomes part of the record, so the next save stores it.
    if (s.FileListFolder.empty() || !DirectoryExists(s.FileListFolder))
        s.FileListFolder = GetScreenFolder();
    s.EditorPage = r.Int(kMain, u"sav_editorpage", d.EditorPage);
    s.EditorScale = r.Text(kMain, u"sav_editorscale", d.EditorScale);
    s.EditorAutoScale = r.Bool(kMain, u"sav_editorautoscale", d.EditorAutoScale);
    s.EditorOrigSizePercents =
        r.Bool(kMain, u"sav_editororigsizepercents", d.EditorOrigSizePercents);
    s.EditorBorderCanvasPixels =
        r.Bool(kMain, u"sav_editorbordercanvaspixels", d.EditorBorderCanvasPixels);
    s.DialogPath = r.Text(kMain, u"DialogPath", {});
    // Only an empty path is replaced here; unlike FileListFolder, the folder is not checked for
    // existence.
    if (s.DialogPath.empty())
        s.DialogPath = GetDocumentsFolder(false, false);
    s.TextCommentPreviewBg = r.Int(kMain, u"sav_textcommentpreviewbg", d.TextCommentPreviewBg);
    s.DefaultTemplate = r.Text(kMain, u"DefTemplate", {});
    s.TemplatesFolder = r.Text(kMain, u"TemplatesFolder", {});
    s.UserStylesFolder = r.Text(kMain, u"StylesAndEffectsFolder", {});
    s.LockAllTracks = r.Bool(kMain, u"sav_lockalltracks", d.LockAllTracks);
    s.TimelineKeyPoints = r.Bool(kMain, u"sav_timeline_keypoints", d.TimelineKeyPoints);
    s.ScaleKeyframesInEditor =
        r.Bool(kMain, u"sav_scalekeyframesineditor", d.ScaleKeyframesInEditor);
    s.ScaleKeyframesOnPureTime =
        r.Bool(kMain, u"sav_scalekeyframesonpuretime", d.ScaleKeyframesOnPureTime);
    s.Import1Dir = r.Text(kMain, u"Import1Dir", {});
    s.UseExif = r.Bool(kMain, u"UseExif", d.UseExif);
    s.UseManualRotations = r.Bool(kMain, u"UseManualRotations", d.UseManualRotations);
    s.LockZoomAxis = r.Bool(kMain, u"sav_lockzoomaxis", d.LockZoomAxis);
    s.LockMaskSize = r.Bool(kMain, u"sav_lockmasksize", d.LockMaskSize);
    s.PreviewsOnFolders = r.Bool(kMain, u"PreviewsOnFolders", d.PreviewsOnFolders);
    s.NewPauseMode = r.Bool(kMain, u"sav_newpausemode", d.NewPauseMode);
    // A zoom of 0 or less draws nothing: such a value is damage.
    s.TimelineScale = r.Number(kMain, u"sav_timeline_scale", d.TimelineScale);
    // Number has already replaced infinities and NaN, so this test is left with zero and negative
    // zooms.
    if (!(s.TimelineScale > 0))
        s.TimelineScale = d.TimelineScale;
    s.TimelineShowTimePoints =
        r.Bool(kMain, u"sav_timeline_showtimepoints", d.TimelineShowTimePoints);
    s.StylesExportPath = r.Text(kMain, u"sav_styles_exportpath", {});
    // These keys count from 0 like the array: FileView_Section0 to FileView_Section2. The
    // FileViewColumn keys further down count from 1.
    for (int32_t i = 0; i < 3; ++i)
        s.FileViewSections[size_t(i)] = r.Size(kMain, Numbered(u"FileView_Section", i).c_str(),
                                               d.FileViewSections[size_t(i)]);
    for (int32_t i = 0; i < 2; ++i)
        s.SlideViewSections[size_t(i)] = r.Size(
            kMain, Numbered(u"SlideView_Section", i).c_str(), d.SlideViewSections[size_t(i)]);
    // Only the default is scaled; a stored width is used as it stands. At a scale of 1.25 a screen
    // 1920 wide gets 690 * 1.25 = 862.5, so 863, while one 1600 wide gets 500 * 1.25 = 625.
    s.FileViewAndTreeWidth = r.Size(kMain, u"FileViewAndTree",
                                    screen.ScaleXOf(screen.Width >= 1601 ? 690 : 500));
    s.TreeViewWidth = r.Size(kMain, u"TreeView_Width", screen.ScaleXOf(200));
    // A width of 0 is replaced by about a fifth of the screen: for a width of 1920, (1920 - 12) /
    // 5 is 381 in whole pixels, less 9 gives 372.
    if (s.TreeViewWidth == 0)
        s.TreeViewWidth = (screen.Width - 12) / 5 - 9;
    // Index 0 is stored as FileViewColumn1. The first column starts twice as wide as the other
    // two.
    for (int32_t i = 0; i < 3; ++i)
        s.FileViewColumns[size_t(i)] = r.Size(kMain, Numbered(u"FileViewColumn", i + 1).c_str(),
                                              screen.ScaleXOf(i == 0 ? 200 : 100));
    s.SlideViewHeight = r.Size(kMain, u"SlideViewHeight", screen.ScaleYOf(180));
    // The lower bound holds for stored values too: at a vertical scale of 1.25 a stored 80 is
    // raised to 125, so the timeline cannot load with a height too small to work with.
    s.TimelineHeight = std::max(r.Size(kMain, u"TimelineHeight", screen.ScaleYOf(250)),
                                screen.ScaleYOf(100));
    s.ShowTree = r.Bool(kMain, u"ShowTree", d.ShowTree);
    s.ShowTreeTablet = r.Bool(kMain, u"ShowTreeTablet", d.ShowTreeTablet);
    s.SaveBackupInitDir = r.Text(kMain, u"SaveBackup_InitDir", {});
    s.GridCell = float(r.Number(kMain, u"Grid_Cell", 50));
    s.GridColor = r.Color(kMain, u"Grid_Color", u"0,255,255,255");
    s.GridColor2 = r.Color(kMain, u"Grid_Color2", u"255,128,64,255");
    // The offsets are written as numbers: read them as numbers, so 0.5 comes back as 0.5.
    s.GridOffsetX = float(r.Number(kMain, u"Grid_OffsetX", 0));
    s.GridOffsetY = float(r.Number(kMain, u"Grid_OffsetY", 0));
    s.GridMagnetism = r.Bool(kMain, u"Grid_Magnetism", d.GridMagnetism);
    s.GridSizeInPixels = r.Bool(kMain, u"Grid_SizeInPixels", d.GridSizeInPixels);
    s.GridHorCellNumber = r.Int(kMain, u"Grid_HorCellNumber", d.GridHorCellNumber);
    s.GridVertCellNumber = r.Int(kMain, u"Grid_VertCellNumber", d.GridVertCellNumber);
    s.CustomEffectPath = r.Text(kMain, u"CustomEffectPath", {});
    // The mode is stored by name and turned back into its number here; MainSortModeName does the
    // reverse on saving.
    s.FileSortMode = FileSortKeyFromName(r.Text(kMain, u"SortMode", u"Name"));
    s.FileSortReverse = r.Bool(kMain, u"ReverseOrder2", false);
    s.CustSynchWidth = r.Int(kMainForm, u"CustSynchWidth", d.CustSynchWidth);
    s.MainFormSizePos = r.Text(kMainForm, u"MainFormSizePos", {});
    s.SavedToolbarsPath = r.Text(kMain, u"SavedToolbarsPath", {});
    s.MusicInitDir = r.Text(kMain, u"kov_MusicInitDir", {});
    s.SoundInitDir = r.Text(kMain, u"kov_SoundInitDir", {});
    s.SlideOptionsPage = r.Int(kMain, u"FormSlide_OpenedPage", s.SlideOptionsPage);
    s.AdvPropLeft = r.Int(kMain, u"AdvProp_Left", d.AdvPropLeft);
    s.AdvPropTop = r.Int(kMain, u"AdvProp_Top", d.AdvPropTop);
    s.AdvPropTextCommentLeft = r.Int(kMain, u"AdvPropTextComment_Left", d.AdvPropTextCommentLeft);
    s.AdvPropTextCommentTop = r.Int(kMain, u"AdvPropTextComment_Top", d.AdvPropTextCommentTop);
    s.FileViewItemScale = r.Number(kMain, u"sav_FileViewItemScale", d.FileViewItemScale);

    s.FileViewItemWidth = r.Size(kViews, u"FileView_ItemWidth", d.FileViewItemWidth);
    s.FileViewShowText = r.Bool(kViews, u"FileView_ShowText", d.FileViewShowText);
    s.SlideViewItemWidth = r.Size(kViews, u"SlideView_ItemWidth", d.SlideViewItemWidth);
    s.SlideViewItemHeight = r.Size(kViews, u"SlideView_ItemHeight", d.SlideViewItemHeight);
    s.FullScrSlideItemSize = r.Size(kViews, u"FullScrSlideItemSize", screen.ScaleXOf(184));
    s.SlideViewTableHeight = r.Size(kViews, u"SlideViewTableHeight", d.SlideViewTableHeight);
    s.SlideViewShowText = r.Bool(kViews, u"SlideView_ShowText", d.SlideViewShowText);
    // The layout is stored as a name too. IsTimelineViewName reduces it to 1 or 0, and
    // SaveMainSettings turns the number back into a name with ViewModeName.
    const UnicodeString layout = r.Text(kViews, u"Layout", u"horizontal");
    s.TimelineMode = IsTimelineViewName(layout) ? 1 : 0;
    s.TableViewOfSlideList = r.Bool(kViews, u"TableViewOfSlideList", d.TableViewOfSlideList);
    UnicodeString mainLayout = r.Text(kViews, u"MainLayout", {});
    if (mainLayout.empty())
        mainLayout = layout;
    s.MainLayout = IsTimelineViewName(mainLayout) ? 1 : 0;
    if (s.MainLayout == 1)
        s.MainLayout = 0;
    s.FullScreenItemWidth = r.Size(kViews, u"FullScreenItemWidth", d.FullScreenItemWidth);
    s.FullScreenItemHeight = r.Size(kViews, u"FullScreenItemHeight", d.FullScreenItemHeight);
    s.FullScreenShowText = r.Bool(kViews, u"FullScreenShowText", d.FullScreenShowText);
    s.FileViewHorizontalView = r.Int(kViews, u"FileView_HorizontalView", d.FileViewHorizontalView);
    s.SlideViewHorizontalView =
        r.Int(kViews, u"SlideView_HorizontalView", d.SlideViewHorizontalView);

    s.RecentProjectsLimit = r.Int(kRecent, u"RecentLst_Limit", d.RecentProjectsLimit);
    // Zero or a negative limit would leave no room for any project, so the default takes its
    // place. The upper bound is applied afterwards and therefore covers the default as well.
    if (s.RecentProjectsLimit <= 0)
        s.RecentProjectsLimit = d.RecentProjectsLimit;
    s.RecentProjectsLimit = std::min(s.RecentProjectsLimit, kMaxRecentProjectsLimit);
    s.RecentProjects.clear();
    // The count comes from the file and may be damaged. The cap keeps a huge number from causing
    // endless lookups, and a negative one makes the loop run zero times.
    const int32_t recent = std::min(r.Int(kRecent, u"RecentLst_Count", 0), kMaxStoredListEntries);
    for (int32_t i = 1; i <= recent; ++i) {
        const UnicodeString file = r.Text(kRecent, Numbered(u"RecentLst", i).c_str(), {});
        // Projects that no longer exist are left out and the rest move up: of three entries with
        // the second one gone, two remain, and the next save numbers them 1 and 2.
        if (!file.empty() && FileExists(file))
            s.RecentProjects.push_back(file);
    }
    // Cleared first because s may already hold a list, to which the loop would otherwise append.
    // The folders then follow the same rules as the recent projects: a capped count, numbering
    // from 1, and entries that are gone left out.
    s.LinkedRoots.clear();
    const int32_t roots = std::min(r.Int(kRoots, u"Count", 0), kMaxStoredListEntries);
    for (int32_t i = 1; i <= roots; ++i) {
        const UnicodeString folder = r.Text(kRoots, Numbered(u"Path", i).c_str(), {});
        if (!folder.empty() && DirectoryExists(folder))
            s.LinkedRoots.push_back(folder);
    }
}

// Writes only the last project and the recent list, so the history can be stored without touching
// the other settings. A null document is ignored.
void SaveProjectHistory(TIniFile* ini, const TMainSettings& s)
{
    if (!ini)
        return;
    ini->WriteString(kOptions, u"opt_lastop", s.LastProject);
    // Written from scratch, so no entry of a longer earlier list survives.
    if (TIniSection* old = TIniFile::FindSection(ini, kRecent); old && old != ini)
        Free(old);
    // The limit lived in the section just freed, so it has to be written again along with the
    // count and the entries. Freeing after these writes would delete the new list.
    ini->WriteInteger(kRecent, u"RecentLst_Limit", s.RecentProjectsLimit);
    ini->WriteInteger(kRecent, u"RecentLst_Count", int32_t(s.RecentProjects.size()));
    // Entries are numbered from 1 without gaps, as LoadMainSettings expects when it walks from 1
    // to the count.
    for (size_t i = 0; i < s.RecentProjects.size(); ++i)
        ini->WriteString(kRecent, Numbered(u"RecentLst", int32_t(i + 1)), s.RecentProjects[i]);
}

// Changes ini in memory only; nothing here writes it to disk. Keys this function does not mention
// keep their values, except in the two list sections, which are rebuilt. A null document is
// ignored.
void SaveMainSettings(TIniFile* ini, const TMainSettings& s)
{
    if (!ini)
        return;
    auto text = [ini](const char16_t* section, const char16_t* key, const UnicodeString& v) {
        ini->WriteString(section, key, v);
    };
    // A fractional value passed here would silently lose its fraction, so such fields go through
    // real.
    auto num = [ini](const char16_t* section, const char16_t* key, int32_t v) {
        ini->WriteInteger(section, key, v);
    };
    // A string literal passed here would silently convert to true, so texts must go through the
    // text helper.
    auto flag = [ini](const char16_t* section, const char16_t* key, bool v) {
        ini->WriteBool(section, key, v);
    };
    auto real = [ini](const char16_t* section, const char16_t* key, double v) {
        ini->WriteFloat(section, key, v);
    };

    text(kOptions, u"opt_lastop", s.LastProject);
    num(kOptions, u"SynchVPixel", s.SynchVPixel);
    num(kOptions, u"Synch_FormWidth", s.SynchFormWidth);
    text(kOptions, u"CurrentLanguage", s.CurrentLanguage);
    flag(kOptions, u"Language_Detected", true);
    // Joined with bare commas, the form SplitCommas takes apart on loading.
    UnicodeString fonts;
    for (size_t i = 0; i < s.FavFonts.size() && i < size_t(kMaxFavFonts); ++i)
        fonts += (i ? u"," : u"") + s.FavFonts[i];
    text(kOptions, u"FavFonts", fonts);

    text(kMain, u"FileListFolder", s.FileListFolder);
    num(kMain, u"sav_editorpage", s.EditorPage);
    text(kMain, u"sav_editorscale", s.EditorScale);
    flag(kMain, u"sav_editorautoscale", s.EditorAutoScale);
    flag(kMain, u"sav_editororigsizepercents", s.EditorOrigSizePercents);
    flag(kMain, u"sav_editorbordercanvaspixels", s.EditorBorderCanvasPixels);
    text(kMain, u"DialogPath", s.DialogPath);
    num(kMain, u"sav_textcommentpreviewbg", s.TextCommentPreviewBg);
    text(kMain, u"DefTemplate", s.DefaultTemplate);
    text(kMain, u"TemplatesFolder", s.TemplatesFolder);
    text(kMain, u"StylesAndEffectsFolder", s.UserStylesFolder);
    flag(kMain, u"sav_lockalltracks", s.LockAllTracks);
    flag(kMain, u"sav_timeline_keypoints", s.TimelineKeyPoints);
    flag(kMain, u"sav_scalekeyframesineditor", s.ScaleKeyframesInEditor);
    flag(kMain, u"sav_scalekeyframesonpuretime", s.ScaleKeyframesOnPureTime);
    text(kMain, u"Import1Dir", s.Import1Dir);
    flag(kMain, u"UseExif", s.UseExif);
    flag(kMain, u"UseManualRotations", s.UseManualRotations);
    flag(kMain, u"sav_lockzoomaxis", s.LockZoomAxis);
    flag(kMain, u"sav_lockmasksize", s.LockMaskSize);
    flag(kMain, u"PreviewsOnFolders", s.PreviewsOnFolders);
    flag(kMain, u"sav_newpausemode", s.NewPauseMode);
    real(kMain, u"sav_timeline_scale", s.TimelineScale);
    flag(kMain, u"sav_timeline_showtimepoints", s.TimelineShowTimePoints);
    text(kMain, u"sav_styles_exportpath", s.StylesExportPath);
    for (int32_t i = 0; i < 3; ++i)
        num(kMain, Numbered(u"FileView_Section", i).c_str(), s.FileViewSections[size_t(i)]);
    for (int32_t i = 0; i < 2; ++i)
        num(kMain, Numbered(u"SlideView_Section", i).c_str(), s.SlideViewSections[size_t(i)]);
    num(kMain, u"FileViewAndTree", s.FileViewAndTreeWidth);
    num(kMain, u"TreeView_Width", s.TreeViewWidth);
    // Numbered from 1 to match the keys that LoadMainSettings reads for the columns.
    for (int32_t i = 0; i < 3; ++i)
        num(kMain, Numbered(u"FileViewColumn", i + 1).c_str(), s.FileViewColumns[size_t(i)]);
    num(kMain, u"SlideViewHeight", s.SlideViewHeight);
    num(kMain, u"TimelineHeight", s.TimelineHeight);
    flag(kMain, u"ShowTree", s.ShowTree);
    flag(kMain, u"ShowTreeTablet", s.ShowTreeTablet);
    text(kMain, u"SaveBackup_InitDir", s.SaveBackupInitDir);
    real(kMain, u"Grid_Cell", s.GridCell);
    // Written as four decimal parts, which TSettingsReader::Color parses back into the packed
    // value.
    text(kMain, u"Grid_Color", ColorText(s.GridColor));
    text(kMain, u"Grid_Color2", ColorText(s.GridColor2));
    // Stored as floating-point numbers, since an offset may be a fraction of a pixel or cell.
    real(kMain, u"Grid_OffsetX", s.GridOffsetX);
    real(kMain, u"Grid_OffsetY", s.GridOffsetY);
    flag(kMain, u"Grid_Magnetism", s.GridMagnetism);
    flag(kMain, u"Grid_SizeInPixels", s.GridSizeInPixels);
    num(kMain, u"Grid_HorCellNumber", s.GridHorCellNumber);
    num(kMain, u"Grid_VertCellNumber", s.GridVertCellNumber);
    text(kMain, u"CustomEffectPath", s.CustomEffectPath);
    // Stored as a name, so the file does not depend on how the sort modes are numbered.
    text(kMain, u"SortMode", MainSortModeName(s.FileSortMode));
    flag(kMain, u"ReverseOrder2", s.FileSortReverse);
    num(kMainForm, u"CustSynchWidth", s.CustSynchWidth);
    // An empty value means no window position is known; skipping it keeps the position already in
    // the document.
    if (!s.MainFormSizePos.empty())
        text(kMainForm, u"MainFormSizePos", s.MainFormSizePos);
    text(kMain, u"SavedToolbarsPath", s.SavedToolbarsPath);
    text(kMain, u"kov_MusicInitDir", s.MusicInitDir);
    text(kMain, u"kov_SoundInitDir", s.SoundInitDir);
    num(kMain, u"FormSlide_OpenedPage", s.SlideOptionsPage);
    num(kMain, u"AdvProp_Left", s.AdvPropLeft);
    num(kMain, u"AdvProp_Top", s.AdvPropTop);
    num(kMain, u"AdvPropTextComment_Left", s.AdvPropTextCommentLeft);
    num(kMain, u"AdvPropTextComment_Top", s.AdvPropTextCommentTop);
    real(kMain, u"sav_FileViewItemScale", s.FileViewItemScale);

    num(kViews, u"FileView_ItemWidth", s.FileViewItemWidth);
    text(kViews, u"FileView_ShowText", u"1");
    num(kViews, u"SlideView_ItemWidth", s.SlideViewItemWidth);
    num(kViews, u"SlideView_ItemHeight", s.SlideViewItemHeight);
    num(kViews, u"FullScrSlideItemSize", s.FullScrSlideItemSize);
    num(kViews, u"SlideViewTableHeight", s.SlideViewTableHeight);
    text(kViews, u"Layout", ViewModeName(s.TimelineMode));
    flag(kViews, u"TableViewOfSlideList", s.TableViewOfSlideList);
    text(kViews, u"MainLayout", ViewModeName(s.MainLayout));
    num(kViews, u"FullScreenItemWidth", s.FullScreenItemWidth);
    num(kViews, u"FullScreenItemHeight", s.FullScreenItemHeight);
    flag(kViews, u"FullScreenShowText", s.FullScreenShowText);
    num(kViews, u"FileView_HorizontalView", s.FileViewHorizontalView);
    num(kViews, u"SlideView_HorizontalView", s.SlideViewHorizontalView);

    // Writes opt_lastop a second time with the same value, then rebuilds the recent list.
    SaveProjectHistory(ini, s);
    // Written from scratch, so no entry of a longer earlier list survives.
    if (TIniSection* old = TIniFile::FindSection(ini, kRoots); old && old != ini)
        Free(old);
    // The count must match the entries below, since loading stops at it and would ignore any entry
    // past it.
    num(kRoots, u"Count", int32_t(s.LinkedRoots.size()));
    for (size_t i = 0; i < s.LinkedRoots.size(); ++i)
        text(kRoots, Numbered(u"Path", int32_t(i + 1)).c_str(), s.LinkedRoots[i]);
}

}  // namespace kov
