// KovActionTable - the main window's actions, menu bar and lists.
#include "KovActionTable.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include <fmt/format.h>

namespace kov {

namespace {

// One row of the tables below, which AddRows turns into an action. The pointers refer to string
// literals, so rows can be copied freely.
struct TActionRow {
    // Menus built from id lists and ItemOf find the action by this number, so changing it means
    // changing those lists too.
    int32_t Id;
    // The key of the lists built by name. Rows 100002 to 100004 leave it empty and can be told
    // apart by Id only.
    const char* Name;
    const char16_t* CaptionKey;  // nullptr: none
    const char16_t* Shortcuts;   // nullptr: none
};

// Takes the place of a caption key in three main menu rows, 10010, 10012 and 14051, each of them
// an entry in a submenu.
constexpr char16_t kListCaption[] = u"=()";

// Adds the rows to set in the order given. A row without a caption key passes an empty one to
// AddAction; a row without shortcuts skips SetShortcuts altogether.
void AddRows(TActionsSet* set, std::initializer_list<TActionRow> rows)
{
    for (const TActionRow& r : rows) {
        TAction* a = set->AddAction(r.Id, r.Name, r.CaptionKey ? r.CaptionKey : u"");
        if (r.Shortcuts)
            a->SetShortcuts(r.Shortcuts, u',');
    }
}

// The audio tool bar's actions: in the root set and again in the slide set.
constexpr TActionRow kAudioToolbarRows[] = {
    {2001, "actTlbAudioAdd", u"SoundRecForm:30", nullptr},
    {2002, "actTlbAudioRecord", u"SoundRecForm:31", nullptr},
    {2003, "actTlbAudioTime", nullptr, nullptr},
    {2004, "actTlbAudioReplace", u"Main menu:Popup_ReplaceSound", nullptr},
    {2005, "actTlbAudioRecord2", u"SoundRecForm:31", nullptr},
    {2006, "actTlbAudioCustomize", u"Main menu:Popup_CustomizeSound", nullptr},
    {2007, "actTlbAudioRemove", u"Main menu:Popup_RemoveSound", nullptr},
};

// Each call makes actions of its own, so ids 2001 to 2007 exist in both sets while the table is
// kept once. The rows go in one at a time because AddRows takes an initializer_list, which an
// array cannot become.
void AddAudioToolbarRows(TActionsSet* set)
{
    for (const TActionRow& r : kAudioToolbarRows)
        AddRows(set, {r});
}

}  // namespace

// Makes the set without a parent. It comes first, as the other four register functions take it as
// their root and the list builders look actions up from it. Each register function returns a set
// made with new as a plain pointer.
TActionsSet* KovRegisterRootActions()
{
    auto* set = new TActionsSet(nullptr, u"Actions");
    // The rows numbered from 100001 have shortcuts but no caption and appear in no list built
    // here; 1501 is the one entry of KovToolbarPopupList.
    AddRows(set, {
        {100001, "constMainHotkeys_PreviewSlide", nullptr, u"Ctrl+R"},
        {100002, "", nullptr, u"#179,#19"},
        {100003, "", nullptr, u"#178"},
        {100004, "", nullptr, u"#166"},
        {100005, "constSwitchTab", nullptr, u"Ctrl+Tab"},
        {100006, "constSwitchTabBack", nullptr, u"Ctrl+Shift+Tab"},
        {1501, "actTlbCustomize", u"Main menu:Popup_CustomizeToolbars", nullptr},
    });
    AddAudioToolbarRows(set);
    return set;
}

// The sort rows 2503 to 2508 serve two places: the file list's popup and the Settings menu.
// Register this set before KovBuildMainMenu, which looks them up from root.
TActionsSet* KovRegisterFileViewActions(TActionsSet* root)
{
    auto* set = new TActionsSet(root, u"Actions");
    // Rows may stand in any order, as 2518 before 2517 shows, because the lists below decide what
    // a menu holds and where. 2570 and 2571 have a shortcut but no caption and stand in none of
    // those lists.
    AddRows(set, {
        {2501, ":ShellMenu", u"Main menu:ShellMenu", nullptr},
        {2550, "actFVShowInExplorer", u"Main menu:ShowInExplorer", nullptr},
        {2502, "actFVSortBy", u"Main menu:Opt_Sort2", nullptr},
        {2503, "actFVSortByName", u"Main menu:Opt_Sort_Name", u"Ctrl+F4"},
        {2504, "actFVSortByExt", u"Main menu:Opt_Sort_Ext", u"Ctrl+F5"},
        {2505, "actFVSortByDate", u"Main menu:Opt_Sort_Date", u"Ctrl+F6"},
        {2506, "actFVSortByExifDate", u"Main menu:Opt_Sort_ExifDate", u"Ctrl+F7"},
        {2507, "actFVSortBySize", u"Main menu:Opt_Sort_Size", u"Ctrl+F8"},
        {2508, "actFVSortByReverse", u"Main menu:Opt_Sort_ReverseOrder", nullptr},
        {2509, "actFVEditFile", u"Main menu:Popup_EditFile", u"Ctrl+W"},
        {2510, "actFVConvertVideo", u"Main menu:Popup_ConvertVideoClip", nullptr},
        {2511, "actFVSelAll", u"Main menu:Popup_SelectAll", u"Ctrl+A"},
        {2512, "actFVAddSelFiles", u"Main menu:Edit_AddSelected", nullptr},
        {2513, "actFVAddAll", u"Main menu:Edit_AddAllFiles", u"Ctrl+D"},
        {2514, "actFVRotateCW", u"Main menu:Edit_RotateCW", u"Ctrl+F"},
        {2515, "actFVRotateCCW", u"Main menu:Edit_RotateCCW", u"Ctrl+Shift+F"},
        {2516, "actFVRename", u"Main menu:Edit_RenameFile2", u"F2"},
        {2518, "actFVApplyStyle", u"Main menu:FileViewApplyStyle", nullptr},
        {2517, "actFVFileInfo", u"FileInfo:FormCaption", u"Ctrl+I"},
        {2570, "actFVInvertSel", nullptr, u"Mul"},
        {2571, "actFVFilePreview", nullptr, u"Space"},
    });
    return set;
}

// Builds one set from three groups: the timeline rows, the audio tool bar rows and the slide rows.
// Some shortcuts, such as Ctrl+F, Ctrl+W and Ctrl+I, are also in the file view set, so a key alone
// does not name an action.
TActionsSet* KovRegisterSlideActions(TActionsSet* root)
{
    auto* set = new TActionsSet(root, u"Actions");
    AddRows(set, {
        {1001, "actTmlFitSlidesToSndTrack", u"Main menu:Edit_FitAllSlidesToMusic", nullptr},
        {1002, "actTmlArrangeSelSlides", u"SynchWindow:Label29", nullptr},
        {1003, "actTmlCutAllPoints", u"SynchWindow:Button12", u"Ctrl+Alt+H"},
        {1004, "actTmlShiftPoints", u"SynchWindow:Label26", u"Ctrl+E"},
        {1005, "actTmlSetLastSldToSnd", u"SynchWindow:Label41", nullptr},
        {1006, "actTmlExportSndTrack", u"SynchWindow:ExportSndToFile", u"Alt+E"},
    });
    AddAudioToolbarRows(set);
    // The numbers follow neither the order here nor that of the menus: 3024 comes after 3010, and
    // 3022 is not used. Menus refer to these rows by id or by name, so keep both when moving a
    // row.
    AddRows(set, {
        {3001, "actSldCopy", u"Main menu:Edit_CopySlide", u"Ctrl+C"},
        {3002, "actSldPaste", u"Main menu:Edit_PasteSlide", u"Ctrl+V"},
        {3003, "actSldInsBlank", u"Main menu:Slide_InsertBlank", u"Ins"},
        {3004, "actSldAddTransition", u"SynchWindow:Button5", nullptr},
        {3005, "actSldRemove", u"Main menu:Edit_Remove", u"Del"},
        {3006, "actSldCutTransition", u"SynchWindow:Button6", nullptr},
        {3007, "actSldClear", u"Main menu:Edit_Clear", nullptr},
        {3008, "actSldRandom", u"Main menu:Opt_SlideRandom", u"Ctrl+Shift+R"},
        {3009, "actSldOptions", u"MainForm:Button_Customize", u"Ctrl+U"},
        {3010, "actSldStyle", u"Main menu:Edit_Style", nullptr},
        {3024, "actSldCreateStyle", u"Main menu:Style_Create", u"Ctrl+J"},
        {3030, "actSldCreateQuickStyle", u"Main menu:Style_QuickCreate", u"Ctrl+Shift+N"},
        {3031, "actSldApplyStyle", u"Main menu:Style_ApplyQuick", u"Ctrl+Shift+Q"},
        {3025, "actSldEditStyle", u"Main menu:Style_Edit", u"Ctrl+Shift+J"},
        {3011, "actSldObjects", u"MainForm:Button_Objects", u"Ctrl+B"},
        {3032, "actSldExportSlides", u"ExportImage:Caption", nullptr},
        {3012, "actSldRotateCW", u"Main menu:Edit_RotateCW", u"Ctrl+F"},
        {3013, "actSldRotateCCW", u"Main menu:Edit_RotateCCW", u"Ctrl+Shift+F"},
        {3014, "actSldAudioComment", u"Main menu:Slide_AudioOrVoice", nullptr},
        {3015, "actSldAudioAdd", u"Main menu:Popup_ReplaceSound2", nullptr},
        {3016, "actSldAudioRecord", u"SoundRecForm:31", nullptr},
        {3017, "actSldAudioUnlink", u"Main menu:Slide_UnlinkAudioClips", nullptr},
        {3018, "actSldAudioRemove", u"Main menu:Popup_RemoveSound", nullptr},
        {3019, "actSldReplaceImage", u"MainForm:Button_Picture", u"Alt+C"},
        {3020, "actSldReplaceVideo", u"MainForm:Button_Video", u"Alt+C"},
        {3021, "actSldEdit", u"Main menu:Popup_EditFile", u"Ctrl+W"},
        {3023, "actSldFileInfo", u"FileInfo:FormCaption", u"Ctrl+I"},
        {3026, "actSldVideoGroup", u"SlideList:VideoGroup", nullptr},
        {3027, "actSldVideoExtractAudio", u"SlideList:VideoExtractAudio", nullptr},
        {3028, "actSldVideoTrimLeft", u"SlideList:VideoTrimLeft", nullptr},
        {3029, "actSldVideoTrimRight", u"SlideList:VideoTrimRight", nullptr},
    });
    return set;
}

// All thirteen rows appear in AudioTrackItems, which finds them by name. A row added here shows in
// the Audio menu and the popup only once its name is listed there too.
TActionsSet* KovRegisterAudioTrackActions(TActionsSet* root)
{
    auto* set = new TActionsSet(root, u"Actions");
    AddRows(set, {
        {501, "actAudioMuteTrack", u"SynchWindow:PopupMenu_MuteTrack", u"Ctrl+M"},
        {502, "actAudioLockTrack", u"SynchWindow:PopupMenu_LockTrack", nullptr},
        {503, "actAudioLockAllTracks", u"SynchWindow:PopupMenu_LockAllTracks", u"Ctrl+L"},
        {504, "actAudioRemoveTrack", u"SynchWindow:PopupMenu_RemoveTrack", nullptr},
        {505, "actAudioMoveTrackUp", u"SynchWindow:PopupMenu_MoveTrackUp", u"Ctrl+PgUp"},
        {506, "actAudioMoveTrackDown", u"SynchWindow:PopupMenu_MoveTrackDown", u"Ctrl+PgDn"},
        {507, "actAudioLinkAudioClip", u"SynchWindow:PopupMenu_LinkAudioTo", nullptr},
        {508, "actAudioRemoveAudioClip", u"SynchWindow:PopupMenu_RemoveAudio", u"Del"},
        {509, "actAudioCloneAudioClip", u"Playlist:MnuCloneAudio", nullptr},
        {510, "actAudioCutAudioClip", u"Playlist:MnuCutAudio", nullptr},
        {511, "actAudioClearKeypoints", u"SynchWindow:PopupMenu_ClearAudioKeypoints", nullptr},
        {512, "actAudioCustomizeAudio", u"SynchWindow:PopupMenu_CustomizeAudio", nullptr},
        {513, "actAudioFileInfo", u"FileInfo:FormCaption", nullptr},
    });
    return set;
}

// Each block of a thousand ids belongs to one menu, and its first row is the heading
// KovBuildMainMenu gives that menu: 10001 for File, 11001 for Publish. 13001 and 16001 have no
// other rows, because the Slide and Audio menus take their items from the slide and audio track
// sets.
TActionsSet* KovRegisterMainMenuActions(TActionsSet* root)
{
    auto* set = new TActionsSet(root, u"Actions");
    AddRows(set, {
        {10001, "constMainMenuFile", u"Main menu:File", nullptr},
        {10002, "constMainMenuFile_New", u"Main menu:File_New", u"Ctrl+N"},
        {10003, "constMainMenuFile_Open", u"Main menu:File_Open", u"Ctrl+O"},
        {10004, "constMainMenuFile_Save", u"Main menu:File_Save", u"Ctrl+S"},
        {10005, "constMainMenuFile_SaveAs", u"Main menu:File_SaveAs", u"Shift+Ctrl+S"},
        {10006, "constMainMenuFile_Backup", u"Main menu:File_Backup1", u"Alt+B"},
        {10007, "constMainMenuFile_Templates", u"Main menu:File_Templates", nullptr},
        {10008, "constMainMenuFile_TemplatesManage", u"Main menu:File_Templates_Manage",
         u"Shift+Ctrl+T"},
        {10009, "constMainMenuFile_TemplatesCreate", u"Main menu:File_Templates_Add",
         u"Ctrl+T"},
        {10010, "constMainMenuFile_TemplatesItem", kListCaption, nullptr},
        {10011, "constMainMenuFile_Recent", u"Main menu:File_Reopen", nullptr},
        {10012, "constMainMenuFile_RecentItem", kListCaption, nullptr},
        {10013, "constMainMenuFile_RecentClear", u"Main menu:File_ClearRecent", nullptr},
        {10014, "constMainMenuFile_Exit", u"Main menu:File_Exit", nullptr},
        {11001, "constMainMenuPublish", u"Main menu:Create", nullptr},
        {11002, "constMainMenuPublish_EXE", u"Main menu:File_Create", u"F9"},
        {11003, "constMainMenuPublish_SafeEXE", u"Main menu:File_CreateSigned2", nullptr},
        {11004, "constMainMenuPublish_MacAPP", u"Main menu:File_CreateMac", u"F8"},
        {11005, "constMainMenuPublish_Ssaver", u"Main menu:File_CreateSSaver", nullptr},
        {11006, "constMainMenuPublish_HD", u"Main menu:Create_VideoForPC", u"F7"},
        {11007, "constMainMenuPublish_DVD", u"Video:1", nullptr},
        {11008, "constMainMenuPublish_Mobile", u"Main menu:Create_ForMobileDevice", nullptr},
        {11009, "constMainMenuPublish_AVI", u"Video:2", nullptr},
        {11012, "constMainMenuPublish_HTML5", u"Main menu:Create_HTML5", nullptr},
        {11013, "constMainMenuPublish_Slides", u"ExportImage:Caption", nullptr},
        {11014, "constMainMenuPublish_Preview", u"Main menu:File_Preview", u"F5"},
        {12001, "constMainMenuProject", u"Main menu:Edit", nullptr},
        {12002, "constMainMenuProject_Undo", u"Main menu:Edit_Undo", u"Ctrl+Z"},
        {12003, "constMainMenuProject_Redo", u"Main menu:Edit_Redo", u"Ctrl+Y"},
        {12004, "constMainMenuProject_Options", u"Main menu:Opt_ProjOpt", u"Ctrl+P"},
        {13001, "constMainMenuSlide", u"Main menu:Slide", nullptr},
        {14001, "constMainMenuSettings", u"Main menu:Settings", nullptr},
        {14002, "constMainMenuSettings_FileTree", u"Main menu:Opt_ShowTree", u"Ctrl+G"},
        {14003, "constMainMenuSettings_SlideList", u"Main menu:Opt_ViewSlideList", nullptr},
        {14004, "constMainMenuSettings_Timeline", u"Main menu:Opt_ViewTimeline", u"F6"},
        {14005, "constMainMenuSettings_TableFileList", u"Main menu:Opt_FileListTable",
         u"Ctrl+1"},
        {14006, "constMainMenuSettings_TableSlideList", u"Main menu:Opt_SlideListTable",
         u"Ctrl+2"},
        {14007, "constMainMenuSettings_FullScrFileList", u"Main menu:Opt_FullScr1", u"F3"},
        {14008, "constMainMenuSettings_FullScrSlideList", u"Main menu:Opt_FullScr2", u"F4"},
        {14010, "constMainMenuSettings_FileListSorting", u"Main menu:Opt_Sort", nullptr},
        {14009, "constMainMenuSettings_Preferences", u"Main menu:Opt_ProgramSettings",
         u"Shift+Ctrl+P"},
        {14050, "constMainMenuSettings_Lng", u"Main menu:Opt_Lang", nullptr},
        {14051, "constMainMenuSettings_LngItem", kListCaption, nullptr},
        {15001, "constMainMenuHelp", u"Main menu:Help", nullptr},
        {15002, "constMainMenuHelp_Help", u"Main menu:Help_Help", u"F1"},
        {15003, "constMainMenuHelp_WhatsNew", u"Main menu:Help_WhatNew", nullptr},
        {15004, "constMainMenuHelp_Welcome", u"Main menu:Help_StartupScr", nullptr},
        {15005, "constMainMenuHelp_SampleProject", u"Main menu:Help_OpenSampleProject", nullptr},
        {15006, "constMainMenuHelp_CheckUpdates", u"Updates:CheckFreeUpdates", nullptr},
        {15007, "constMainMenuHelp_CheckNewVersion", u"Updates:CheckNewVer", nullptr},
        {15011, "constMainMenuHelp_RemoveReelwright", u"Reelwright:BtnUninstall", nullptr},
        {15010, "constMainMenuHelp_About", u"Main menu:Help_About", nullptr},
        {16001, "constMainMenuAudio", u"Main menu:Audio", nullptr},
    });
    return set;
}

namespace {

// The items shared by the Audio menu and the audio track popup; withExport adds a separator and
// the export entry, which only the menu has. A name of - marks a separator.
TActionsList* AudioTrackItems(TActionsSet* root, bool withExport)
{
    TActionsList* list = BuildActionsListByNames(root, {
        "actAudioMuteTrack", "actAudioLockTrack", "actAudioLockAllTracks", "-",
        "actAudioRemoveTrack", "actAudioMoveTrackUp", "actAudioMoveTrackDown", "-",
        "actAudioLinkAudioClip", "actAudioRemoveAudioClip", "actAudioCloneAudioClip",
        "actAudioCutAudioClip", "actAudioClearKeypoints", "actAudioCustomizeAudio",
        "actAudioFileInfo"});
    if (withExport) {
        list->AddSeparator();
        // This action belongs to the slide set, not the audio track set, so the slide set must be
        // registered by the time the menu is built.
        list->Add(root->FindByName("actTmlExportSndTrack"));
    }
    return list;
}

// The index of the item of list whose action has id.
int32_t ItemOf(TActionsList* list, int32_t id)
{
    // Separators have no action, so Action is tested before its Id is read, yet they count in the
    // index: in the File menu 10007 is item 7, after five actions and two separators.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (list->Items[size_t(i)].Action && list->Items[size_t(i)].Action->Id == id)
            return i;
    // The callers hand the result straight to SetSubList, so an id they ask for must stay in the
    // list it is searched in.
    return -1;
}

}  // namespace

// Builds the seven menus first, hangs submenus on their items, and only then adds them to the
// helper under their headings. The file view, slide, audio track and main menu sets must already
// be registered under root, as the menus draw on all four. The caller gets the helper, made with
// new.
TMainMenuActionsHelper* KovBuildMainMenu(TActionsSet* root, TMenuServices* menus)
{
    auto* helper = new TMainMenuActionsHelper(menus);
    // In these id lists -1 marks a separator.
    TActionsList* file = BuildActionsListByIds(root, {10002, -1, 10003, 10004, 10005, 10006, -1,
                                                      10007, 10011, -1, 10014});
    file->SetSubList(ItemOf(file, 10007), BuildActionsListByIds(root, {10008, 10009, -1, 10010}));
    file->SetSubList(ItemOf(file, 10011), BuildActionsListByIds(root, {10012, -1, 10013}));
    // Holds 11005 and 11014, which KovPublishList leaves out, and starts with 11006 where that
    // list starts with 11002.
    TActionsList* publish = BuildActionsListByIds(
        root, {11006, 11007, 11008, 11009, -1, 11002, 11003, 11004, 11005, -1, 11012, -1, 11013,
               11014});
    TActionsList* project = BuildActionsListByIds(root, {12002, 12003, -1, 12004});
    TActionsList* audio = AudioTrackItems(root, true);
    // KovSlideListPopupList makes a different choice from the same set: of the two, only the popup
    // has 3032, and only this menu has 1001 and the style rows 3024, 3025, 3030 and 3031.
    TActionsList* slide = BuildActionsListByIds(
        root, {3001, 3002, -1, 3003, 3004, -1, 3005, 3006, 3007, -1, 3008, -1, 3009, 3010, 3011,
               -1, 3012, 3013, -1, 3014, 1001, -1, 3019, 3020, 3021, 3027, 3028, -1, 3023, -1,
               3024, 3025, 3030, 3031});
    // KovSlideListPopupList hangs the same four actions on 3014 from a list of its own, so a
    // change meant for both must be made twice.
    slide->SetSubList(ItemOf(slide, 3014),
                      BuildActionsListByIds(root, {3015, 3016, -1, 3017, 3018}));
    TActionsList* settings = BuildActionsListByIds(
        root, {14050, -1, 14010, -1, 14002, -1, 14003, 14004, -1, 14005, 14006, -1, 14007, 14008,
               -1, 14009});
    settings->SetSubList(ItemOf(settings, 14050), BuildActionsListByIds(root, {14051}));
    // These sort actions come from the file view set and are the ones in the file list popup, with
    // the reverse order entry parted from the five sort keys.
    settings->SetSubList(ItemOf(settings, 14010),
                         BuildActionsListByIds(root, {2503, 2504, 2505, 2506, 2507, -1, 2508}));
    TActionsList* help = BuildActionsListByIds(
        root, {15002, 15003, 15004, 15005, -1, 15007, 15006, -1, 15011, -1, 15010});
    // Brackets the seven AddItem calls as one update. menus may be null, so both ends test it; a
    // return added between them would leave the update open.
    if (menus)
        menus->BeginUpdate();
    helper->AddItem(root->FindById(10001), file);
    helper->AddItem(root->FindById(11001), publish);
    helper->AddItem(root->FindById(12001), project);
    helper->AddItem(root->FindById(16001), audio);
    helper->AddItem(root->FindById(13001), slide);
    helper->AddItem(root->FindById(14001), settings);
    helper->AddItem(root->FindById(15001), help);
    if (menus)
        menus->EndUpdate();
    return helper;
}

// The same ids as the submenu KovBuildMainMenu hangs on 10011, built as a separate list; change
// both together.
TActionsList* KovRecentProjectsList(TActionsSet* root)
{
    return BuildActionsListByIds(root, {10012, -1, 10013});
}

TActionsList* KovAudioTrackPopupList(TActionsSet* root)
{
    TActionsList* list = AudioTrackItems(root, false);
    // 512 is actAudioCustomizeAudio, one of the items already in the list. The default is set by
    // action, so it does not depend on the item's position.
    list->DefaultAction = root->FindById(512);
    return list;
}

TActionsList* KovTimelinePopupList(TActionsSet* root)
{
    return BuildActionsListByNames(root, {"actTmlFitSlidesToSndTrack", "actTmlArrangeSelSlides",
                                          "-", "actTmlCutAllPoints", "actTmlShiftPoints",
                                          "actTmlSetLastSldToSnd", "-", "actTmlExportSndTrack"});
}

TActionsList* KovToolbarPopupList(TActionsSet* root)
{
    return BuildActionsListByNames(root, {"actTlbCustomize"});
}

TActionsList* KovAudioAddList(TActionsSet* root)
{
    return BuildActionsListByNames(root, {"actTlbAudioAdd", "actTlbAudioRecord"});
}

// Uses actTlbAudioRecord2, not the actTlbAudioRecord of KovAudioAddList: the two share a caption
// key but have ids 2005 and 2002, so the entries can be told apart by id.
TActionsList* KovAudioToolbarPopupList(TActionsSet* root)
{
    return BuildActionsListByNames(root, {"actTlbAudioTime", "-", "actTlbAudioReplace",
                                          "actTlbAudioRecord2", "actTlbAudioCustomize", "-",
                                          "actTlbAudioRemove"});
}

TActionsList* KovFileListPopupList(TActionsSet* root)
{
    TActionsList* list = BuildActionsListByNames(
        root, {":ShellMenu", "actFVShowInExplorer", "-", "actFVSortBy", "-", "actFVEditFile", "-",
               "actFVConvertVideo", "actFVSelAll", "actFVAddSelFiles", "actFVAddAll", "-",
               "actFVRotateCW", "actFVRotateCCW", "-", "actFVRename", "-", "actFVApplyStyle",
               "-", "actFVFileInfo"});
    // The list was built by name, but ItemOf compares ids, hence 2502 for actFVSortBy; it stands
    // at index 3, after two actions and a separator.
    list->SetSubList(ItemOf(list, 2502),
                     BuildActionsListByNames(root, {"actFVSortByName", "actFVSortByExt",
                                                    "actFVSortByDate", "actFVSortByExifDate",
                                                    "actFVSortBySize", "-",
                                                    "actFVSortByReverse"}));
    return list;
}

TActionsList* KovSlideListPopupList(TActionsSet* root)
{
    TActionsList* list = BuildActionsListByNames(
        root, {"actSldCopy", "actSldPaste", "-", "actSldInsBlank", "actSldAddTransition", "-",
               "actSldRemove", "actSldCutTransition", "actSldClear", "-", "actSldRandom", "-",
               "actSldOptions", "actSldStyle", "actSldObjects", "-", "actSldRotateCW",
               "actSldRotateCCW", "-", "actSldAudioComment", "-", "actSldReplaceImage",
               "actSldReplaceVideo", "actSldVideoExtractAudio", "actSldVideoTrimLeft",
               "actSldExportSlides", "actSldEdit", "-", "actSldFileInfo"});
    list->SetSubList(ItemOf(list, 3014),
                     BuildActionsListByNames(root, {"actSldAudioAdd", "actSldAudioRecord", "-",
                                                    "actSldAudioUnlink", "actSldAudioRemove"}));
    return list;
}

TActionsList* KovPublishList(TActionsSet* root)
{
    return BuildActionsListByIds(root, {11002, 11003, 11004, -1, 11006, 11007, 11008, 11009, -1,
                                        11012, 11013});
}

TActionsList* KovSaveList(TActionsSet* root)
{
    return BuildActionsListByIds(root, {10004, 10005, 11014});
}

// Writes one line per item: id, name, caption in quotes, then shortcuts in square brackets if
// there are any. A submenu follows its item, one level deeper. An action with id 7, name a,
// caption B and shortcut F2 at level 1 gives four spaces and then 7 a "B" [F2].
std::string DumpActionsList(TActionsList* list, int32_t level)
{
    std::string out;
    if (!list)
        return out;
    // Four spaces a level; level must not be negative, as the cast to size_t would turn it into a
    // huge count.
    const std::string indent(size_t(level) * 4, ' ');
    for (const TActionsList::TItem& item : list->Items) {
        TAction* a = item.Action;
        if (!a) {
            out += indent + "-\n";
            continue;
        }
        std::string keys;
        for (const TShortCut& sc : a->Shortcuts)
            keys += (keys.empty() ? "" : ",") + UnicodeToUTF8(ShortCutToText(sc));
        out += fmt::format("{}{} {} \"{}\"{}{}{}\n", indent, a->Id, a->Name.empty() ? "-" : a->Name,
                           UnicodeToUTF8(a->GetCaption(true)), keys.empty() ? "" : " [",
                           keys, keys.empty() ? "" : "]");
        // A submenu set on the item wins over the action's own, so one action can open different
        // submenus in different lists. The recursion ends only if no list contains itself at some
        // depth.
        TActionsList* sub = item.SubList ? item.SubList : a->SubList;
        if (sub)
            out += DumpActionsList(sub, level + 1);
    }
    return out;
}

}  // namespace kov
