// UnitMainTexts - the main window's texts in the current language and the process-wide text
// record the dialogs read.
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "UnitMain.h"
#include "qxMenuServices.h"

namespace kov {

namespace {

// One row describes one place of the text record, and the row's position is the index of that
// place, so rows must not be reordered and a new one must match the record's order. The same key
// may serve several places, as Label_size does. The table's size is fixed by kCount: too many rows
// do not compile, but too few do, and the places left over then get a null section and an empty
// text.
struct TLngKey {
    const char16_t* Section;  // nullptr: a place that is never filled
    const char16_t* Key;      // for a nullptr section: a fixed text, or nullptr
    const char16_t* Default = u"";
};

// The places of the text record, in order.
constexpr TLngKey kLngKeys[TKovLngConsts::kCount] = {
    {u"Messages", u"lng_effectlongerthanslide"}, {u"Messages", u"SlideTime"},
    {u"SynchWindow", u"Label3"}, {u"Messages", u"lng_effectduration"},
    {u"MainForm", u"Button_Customize"}, {u"MainForm", u"Button_SlideStyle"},
    {u"Messages", u"slide"}, {u"Messages", u"of"}, {u"LightTable", u"Label1"},
    {u"Messages", u"selected"}, {u"Messages", u"SelSlides"},
    {u"Messages", u"Statusbar_Duration"}, {u"Messages", u"Statusbar_FullDuration"},
    {u"Messages", u"folder"}, {u"Messages", u"up"}, {u"Messages", u"modified"},
    {u"Messages", u"loaded"}, {u"Messages", u"saved"}, {u"Messages", u"warnpersmusic"},
    {u"Messages", u"created"}, {u"Messages", u"creating"},
    {u"Messages", u"CreatingEncodingMP3"}, {u"Messages", u"calcofmusic"},
    {u"Messages", u"runningpreview"}, {u"Messages", u"convertimages"}, {nullptr, nullptr},
    {u"Messages", u"exefile2"}, {nullptr, u"SCR"}, {u"Messages", u"SameFileNames"},
    {u"Messages", u"modified"}, {u"Messages", u"ClearImageList"},
    {u"Messages", u"DefSettingsToAllSlides"}, {u"Messages", u"SaveQuestion"},
    {u"Messages", u"SaveQuestion_Reelwright"}, {u"Messages", u"FileNotFound"},
    {u"Messages", u"ErrorOnSave1"}, {u"Messages", u"er_Picture"}, {u"Messages", u"er_Video"},
    {u"Messages", u"er_File"}, {u"Messages", u"er_Sound"}, {u"Messages", u"er_Sound1"},
    {u"Messages", u"er_BgPic"}, {u"Messages", u"er_Music"}, {u"Messages", u"er_Effect"},
    {u"Messages", u"CantCreatePreview1a"}, {u"Messages", u"CantCreatePreview1b"},
    {u"Messages", u"CantCreatePreview1c"}, {u"Messages", u"er_incorrectver"},
    {u"Messages", u"QuestionOnSave1"}, {u"Messages", u"QuestionOnSave2"},
    {u"Messages", u"DriveNotReady"}, {u"Messages", u"nonlatinsymbols"},
    {u"CustTemplates", u"Message2"}, {u"CustTemplates", u"Message3"},
    {u"CustTemplates", u"Message5"}, {u"Messages", u"TemplateIsLoaded"},
    {u"Messages", u"TemplateIsSaved"}, {u"Messages", u"SndEditorCaption"},
    {u"Messages", u"SndEditorLabel"}, {u"Reserved", u"Item_None"}, {u"Messages", u"floppy"},
    {u"Messages", u"Caption_Confirm"}, {u"Messages", u"Caption_Info"},
    {u"Messages", u"Caption_Error"}, {u"Reserved", u"pos_Left"}, {u"Reserved", u"pos_Right"},
    {u"Reserved", u"pos_Top"}, {u"Reserved", u"pos_Bottom"}, {u"Reserved", u"pos_Left-Top"},
    {u"Reserved", u"pos_Left-Bottom"}, {u"Reserved", u"pos_Right-Top"},
    {u"Reserved", u"pos_Right-Bottom"}, {u"Reserved", u"pos_Center"},
    {u"Messages", u"ClickToPreview"}, {u"NavigationBar", u"Action_home"},
    {u"NavigationBar", u"Action_backward"}, {u"NavigationBar", u"Action_forward"},
    {u"NavigationBar", u"Action_pause"}, {u"NavigationBar", u"Action_print"},
    {u"NavigationBar", u"Action_exit"}, {u"NavigationBar", u"Action_help"},
    {u"NavigationBar", u"Action_hyperlink"}, {u"NavigationBar", u"Action_trackbar"},
    {u"Objects", u"M_Obj_TextCommentName"}, {u"Common", u"Size_KB"}, {u"Common", u"Size_MB"},
    {u"Common", u"Size_GB"}, {u"Messages", u"IconMess1a"}, {u"Messages", u"IconMess1b"},
    {u"MainForm", u"Label_name"}, {u"MainForm", u"Label_size"}, {u"MainForm", u"Label_date"},
    {u"MainForm", u"Label_il"}, {u"MainForm", u"Label_size"},
    {u"MainForm", u"Button_Timeline", u"Timeline"},
    {u"MainForm", u"Button_SlidesView", u"Slides"}, {u"MainForm", u"Button_AddSound"},
    {u"MainForm", u"Button_Picture"}, {u"MainForm", u"Button_Video"},
    {u"Common", u"Seconds1"}, {u"Messages", u"SoundLabel"}, {u"SynchWindow", u"Label4"},
    {u"SynchWindow", u"Label20"}, {u"SynchWindow", u"Label19"}, {u"SynchWindow", u"Label21"},
    {u"SynchWindow", u"Label25"}, {u"SynchWindow", u"Label38"}, {u"SynchWindow", u"Label40"},
    {u"SynchWindow", u"Label39"},
};

}  // namespace

// Each call refills the whole record and keeps nothing of the earlier texts, so it can be repeated
// after the language has changed. Code that copied a text out of the record before the call still
// holds the old one.
void TMainFrame::LoadTexts()
{
    Note("Init:Texts");
    UpdateTitle();
    for (size_t i = 0; i < TKovLngConsts::kCount; ++i) {
        const TLngKey& k = kLngKeys[i];
        // A row without a section is not looked up: {nullptr, u"SCR"} gives "SCR" in any language,
        // and {nullptr, nullptr} gives an empty text. The second test keeps a null pointer from
        // being assigned to a string.
        if (!k.Section)
            KovLngConsts.Texts[i] = k.Key ? k.Key : u"";
        else
            KovLngConsts.Texts[i] = GetLangText(k.Section, k.Key, k.Default);
    }
}

void TMainFrame::BuildEditMenu(TMenuDesc* menu)
{
    if (!menu)
        return;
    // Cleared first, so that filling the same menu again does not double its items.
    menu->Clear();
    // The tags 1 to 7 identify the commands, independent of their place in the menu, so an item
    // can be moved but its number has to stay in step with the code that handles it. A null key
    // stands for a separator, whose tag is not used.
    static constexpr struct {
        const char16_t* Key;
        int32_t Tag;
    } kItems[] = {{u"Undo", 1}, {u"Redo", 2},   {nullptr, 0}, {u"Cut", 3},      {u"Copy", 4},
                  {u"Paste", 5}, {u"Delete", 6}, {nullptr, 0}, {u"SelectAll", 7}};
    for (const auto& item : kItems) {
        // The key is also passed as the default text, so "SelectAll" has a readable caption to
        // fall back on.
        if (!item.Key)
            menu->AddSeparator();
        else
            menu->AddTagItem(GetLangText(u"EditMemoMenu", item.Key, item.Key), item.Tag);
    }
}

}  // namespace kov
