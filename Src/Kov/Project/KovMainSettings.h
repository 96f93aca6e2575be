// KovMainSettings - the main window's settings record and its keys in "apr.ini".
//
// The record holds what the editor keeps from one run to the next: panel sizes, the views of
// the file browser and the slide list, object-editor and grid choices, the folders dialogs
// start in, the recent projects and the linked folder roots. LoadMainSettings fills it from
// the options document (every missing or unreadable key gives its default, and the load's
// fix-ups run); SaveMainSettings writes it back. The document is untrusted text: non-numbers
// in number keys, negative sizes and huge counts give defaults, never a crash. Not the window:
// applying the values to panels is the main window's business. Main thread only; the record
// is a plain value.
#pragma once
#include "SysDefs.h"
#include <array>
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;

// The screen the sizes are scaled for (ScaleX, ScaleY round v x scale).
struct TSettingsScreen {
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    int32_t Width = 1920;
    int32_t ScaleXOf(double v) const;
    int32_t ScaleYOf(double v) const;
};

struct TMainSettings {
    // Options
    UnicodeString LastProject;
    int32_t SynchVPixel = 3;
    int32_t SynchFormWidth = -1;
    UnicodeString CurrentLanguage;
    bool LanguageDetected = true;  // always written as true
    std::vector<UnicodeString> FavFonts;  // at most kMaxFavFonts
    // Main
    UnicodeString FileListFolder;
    int32_t EditorPage = 0;
    UnicodeString EditorScale = u"100";
    bool EditorAutoScale = true;
    bool EditorOrigSizePercents = false;
    bool EditorBorderCanvasPixels = false;
    UnicodeString DialogPath;
    int32_t TextCommentPreviewBg = 16777215;
    UnicodeString DefaultTemplate;
    UnicodeString TemplatesFolder;
    UnicodeString UserStylesFolder;
    bool LockAllTracks = false;
    bool TimelineKeyPoints = true;
    bool ScaleKeyframesInEditor = false;
    bool ScaleKeyframesOnPureTime = false;
    UnicodeString Import1Dir;
    bool UseExif = true;
    bool UseManualRotations = true;
    bool LockZoomAxis = true;
    bool LockMaskSize = true;
    bool PreviewsOnFolders = true;
    bool NewPauseMode = true;
    double TimelineScale = 0.02;
    bool TimelineShowTimePoints = true;
    UnicodeString StylesExportPath;
    std::array<int32_t, 3> FileViewSections{127, 60, 100};
    std::array<int32_t, 2> SlideViewSections{234, 60};
    int32_t FileViewAndTreeWidth = 690;
    int32_t TreeViewWidth = 200;
    std::array<int32_t, 3> FileViewColumns{200, 100, 100};
    int32_t SlideViewHeight = 180;
    int32_t TimelineHeight = 250;
    bool ShowTree = true;
    bool ShowTreeTablet = false;
    UnicodeString SaveBackupInitDir;
    float GridCell = 50;
    uint32_t GridColor = 0xFF00FFFF;   // A8R8G8B8
    uint32_t GridColor2 = 0xFFFF8040;
    float GridOffsetX = 0;
    float GridOffsetY = 0;
    bool GridMagnetism = true;
    bool GridSizeInPixels = true;
    int32_t GridHorCellNumber = 10;
    int32_t GridVertCellNumber = 10;
    UnicodeString CustomEffectPath;
    int32_t FileSortMode = 0;  // FileSortKeyFromName
    bool FileSortReverse = false;
    UnicodeString SavedToolbarsPath;
    UnicodeString MusicInitDir;
    UnicodeString SoundInitDir;
    int32_t SlideOptionsPage = 0;
    int32_t AdvPropLeft = -1, AdvPropTop = -1;
    int32_t AdvPropTextCommentLeft = -1, AdvPropTextCommentTop = -1;
    double FileViewItemScale = 80;  // ":Main:sav_FileViewItemScale:80"
    // MainForm
    int32_t CustSynchWidth = 0;
    UnicodeString MainFormSizePos;  // written when not empty; the window restores it itself
    // FileViewAndSlideView
    int32_t FileViewItemWidth = 134;
    bool FileViewShowText = true;  // always written as "1"
    int32_t SlideViewItemWidth = 118;
    int32_t SlideViewItemHeight = 156;
    int32_t FullScrSlideItemSize = 184;
    int32_t SlideViewTableHeight = 118;
    bool SlideViewShowText = true;  // read, never written
    uint8_t TimelineMode = 0;       // "Layout": 1 timeline, 0 slide list
    bool TableViewOfSlideList = false;
    uint8_t MainLayout = 0;
    int32_t FullScreenItemWidth = 0;
    int32_t FullScreenItemHeight = 0;
    bool FullScreenShowText = true;
    int32_t FileViewHorizontalView = 1;
    int32_t SlideViewHorizontalView = 1;
    // RecentProjects
    int32_t RecentProjectsLimit = 10;
    std::vector<UnicodeString> RecentProjects;  // most recent first
    // LinkedRoots
    std::vector<UnicodeString> LinkedRoots;

    bool operator==(const TMainSettings&) const = default;
};

// Caps on what a damaged document can ask for.
constexpr int32_t kMaxFavFonts = 5;
constexpr int32_t kMaxStoredListEntries = 1000;  // recent projects, linked roots
constexpr int32_t kMaxRecentProjectsLimit = 100;

// The record with every default for screen (the folders' defaults included).
TMainSettings DefaultMainSettings(const TSettingsScreen& screen);
// Fills s from the document (nil: every default) and runs the load's fix-ups: a SynchVPixel of
// 0 is 3, a TreeView_Width of 0 follows the screen width, TimelineHeight is at least
// ScaleY(100), MainLayout is never the timeline, FileListFolder and DialogPath fall back to
// the screen folder and the documents folder, and recent projects and linked roots that no
// longer exist are dropped. TemplatesFolder and UserStylesFolder come from the document as
// they stand (the program object settles their defaults). Never raises on content.
void LoadMainSettings(TIniFile* ini, TMainSettings& s, const TSettingsScreen& screen);
// Writes every stored key of s into the document (the "LinkedRoots" section from scratch).
void SaveMainSettings(TIniFile* ini, const TMainSettings& s);
// Writes only the last project and the recent list (its section from scratch): what the
// editor stores as soon as a project is opened or saved, so that a crash does not lose it.
void SaveProjectHistory(TIniFile* ini, const TMainSettings& s);

// Where the file browser opens when no folder is stored: the user's pictures folder, else the
// home folder.
UnicodeString GetScreenFolder();
// The sort key of the file list by its stored name and back (unknown names give 0).
UnicodeString MainSortModeName(int32_t mode);

}  // namespace kov
