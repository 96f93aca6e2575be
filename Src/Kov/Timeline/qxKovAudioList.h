// qxKovAudioList - the soundtrack playlist: the Music page of the project options dialog. It
// edits a working copy of the project's sound-track model (tracks, one comment track, items
// with offsets, fades, volume and slide links) as one flat list of rows, a header row per track
// followed by its item rows, and writes it back only when the page is saved.
//
// Rows and editors exchange values with the model only as texts under value keys
// ("offset", "linkindex", ...; ReadMusicValue, WriteMusicValue). Commands that open a file
// chooser are posted so that the chooser runs outside the click that asked for it. Not the
// show timeline's audio rows (qxKovWaveTracks). Main thread only; the parent control owns the
// frame, the frame its rows, its working model and its posted calls.
#pragma once
#include "qxFrameList.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TCallHandle;
class TChannel;
class TDragDropFrameListHelper;
class TFrameMediaPanel;
class TFramePropItem;
class TFramePropList;
class TMenuDesc;
class TMusicPlayer;
struct TTrackFile;
class TFormServices;
class TFrameAudioList;
class TFrameButton;
class TFrameListBox;
class TKovProject;
class TTextElement;
class TTrackFileList;
class TTrackListAuto;

// "m:ss": whole minutes (past 59 as they are), seconds with two digits.
UnicodeString FormatMusicMinSec(int64_t ms);
// "m:ss.mmm".
UnicodeString FormatMusicMinSecMs(int64_t ms);
// A decimal integer of at most 255 characters within 32 bits; false for anything else.
bool ParseMusicNumber(const UnicodeString& text, int32_t& value);

// The text of key for item of track (item < 0: the track's header). Empty for a key the row
// does not answer or an item outside the track. fileLength gives "file_len" (nil: 0).
UnicodeString ReadMusicValue(TTrackListAuto* model, TTrackFileList* track, int32_t item,
                             const UnicodeString& key,
                             const std::function<int32_t(const UnicodeString&)>& fileLength);
// Writes text under key; false when the key is not writable there or the number does not parse
// (then the numeric keys store 0 and "offset" keeps its value). "linkindex" links to the slide
// the number minus 1 names (clamped by the model); a text that is no number unlinks.
bool WriteMusicValue(TTrackListAuto* model, TTrackFileList* track, int32_t item,
                     const UnicodeString& key, const UnicodeString& text);

// The mix description the item panel previews: the item's file from "StartTime" for
// "Duration", faded in and out by its fades (a fade of 0 starts or ends at full level).
UnicodeString PreviewMixText(const TTrackFile& item);

// One row of the playlist: a track's header or one item of a track.
class TMusicListItem : public TFrameListItem {
public:
    TMusicListItem(TFrameList* list, TFrameAudioList* owner);
    void Dispose() override;

    void SetHeader(bool flag);
    // An empty text removes the time element.
    void SetTimeText(const UnicodeString& text);
    // 0 or less removes the link element.
    void SetLinkNumber(int32_t number);
    // The track name when there is one, else DefaultCaption (headers); the path (items).
    void UpdateCaption();

    int32_t GetHeightForWidth(int32_t w) override;
    void Resize() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void GetFont(TFontParams& font) override;
    void MouseEvent(TMouseEx& mouse) override;

    bool Header = false;
    UnicodeString TimeText;
    int32_t LinkNumber = 0;
    UnicodeString DefaultCaption;  // headers: "Track n" or the comment caption
    bool SharedLink = false;       // another item of the track links the same slide
    TFrameAudioList* Owner = nullptr;
    TTrackFileList* Track = nullptr;  // the owner's model holds it
    int32_t ItemIndex = -1;
    int32_t TrackTotal = 0;

private:
    TRef<TTextElement> FTimeElement, FLinkElement;
};

class TFrameAudioList : public TFrameControl {
public:
    explicit TFrameAudioList(TDrawFrame* frame);
    void Dispose() override;  // cancels posted commands, stops the preview
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void ProcessUpdate() override;

    // Fills the page from project (its slides, their links, the "Music" block and options).
    void LoadFromProject(TKovProject* project);
    // Writes the page back: options, the slides whose links changed, the "Music" block.
    void SaveToProject(TKovProject* project);
    // Adds an existing sound file to the focused row's track (the first; a new one when there
    // is none) and focuses its row. Empty or missing paths are skipped.
    void AddFile(const UnicodeString& path);
    // A tool button opens the sound library of folder (its "audiolist.ini"); a chosen sound is
    // added as AddFile adds it. Once.
    void OfferSoundLibrary(const UnicodeString& folder);
    // The row named name (a track's header GUID or an item GUID) becomes the focused row; with
    // focus it also takes the keyboard focus. False when there is none.
    bool SelectByName(const UnicodeString& name, bool focus);
    void StopPreview();

    // The popup menu of a row (the caller owns it): replace and clone for the focused, only
    // selected item row; delete for a selected row.
    TMenuDesc* BuildRowMenu(TMusicListItem* row);
    // A right button on a row: pressed on an unselected row focuses it; released, shows the
    // menu over OwnerForm at the screen point.
    void RowRightButton(TMusicListItem* row, bool pressed, TPoint screen);

    // The editor panel in view: -1 none, 0 the track panel, 1 the item panel.
    int32_t PanelIndex = -1;
    TFramePropList* Panels[2] = {nullptr, nullptr};  // built on first showing
    TFramePropList* OptionsPanel = nullptr;
    TFrameMediaPanel* Player = nullptr;  // the item panel's "trackbar"
    // The row of the visible panel named key (nil when the panel has none).
    TFramePropItem* PanelRow(const UnicodeString& key) const;
    // The link box's memory of the slide number while it is unchecked.
    UnicodeString LinkMemory = u"1";
    // Checks or unchecks the link box as a click does.
    void SetLinkChecked(bool checked);

    // The preview of the selected item.
    void PlayPreview();
    bool Previewing() const { return FPolling; }
    // The slider: moved while playing pauses; released plays on from there.
    void SliderMoved(bool dragging);
    // The per-repaint poll of the preview's position.
    void PollPreview();
    // Makes the preview's player; empty: the program's music player factory.
    std::function<TRef<TMusicPlayer>()> PlayerHook;
    TRef<TMusicPlayer> AudioPlayer;
    TRef<TChannel> Channel;
    bool PlayPending = false;

    // A command as the buttons, the popup menu and the Delete key give it. "AddMusic",
    // "AddVoice" and "ReplaceAudio" are posted and run later (RunPostedCommand).
    void RunCommand(const UnicodeString& command);
    // What a posted command does when it arrives.
    void RunPostedCommand(const UnicodeString& command, const UnicodeString& argument);
    void DeleteSelection();
    // The model in the rows' order (after a drag of rows).
    void ReorderFromRows();
    // A value typed in an editor row for the focused row; applies it as an edit of the page.
    void ChangeValue(const UnicodeString& key, const UnicodeString& text);
    // The focused row's value under key.
    UnicodeString FocusedValue(const UnicodeString& key);
    void RebuildRows(bool firstLoad);

    TMusicListItem* FocusedRow() const;
    TMusicListItem* Row(int32_t index) const;
    int32_t RowCount() const;
    int32_t SelectedCount() const;
    int32_t TotalMs() const { return FTotal; }
    TTrackListAuto* Model() const { return FModel.Get(); }
    // Drives FileChooser without recording when nil.
    int32_t FileLength(const UnicodeString& file);

    // The file chooser: voice records a clip; current (may be empty) is the file being
    // replaced. Answers the chosen paths joined by "|", empty when cancelled.
    std::function<UnicodeString(bool voice, TFormServices* owner, const UnicodeString& current)>
        FileChooser;
    // The length of a sound file in ms; empty: the program's music duration cache.
    std::function<int32_t(const UnicodeString& file)> FileLengthHook;
    TFormServices* OwnerForm = nullptr;  // borrowed; the dialog clears it before freeing

    // Options of the whole soundtrack, as the options panel shows them.
    bool ExportAudio = false;
    UnicodeString BitrateText = u"256";
    bool Repeat = false;

    TFrameListBox* ListBox = nullptr;  // children: the frame owns them
    TFrameList* List = nullptr;
    TDragDropFrameListHelper* Drag = nullptr;
    std::vector<TFrameButton*> Buttons;
    int32_t UpdateCount = 0;
    UnicodeString TrackCaption, CommentCaption;

    static constexpr int32_t kMaxButtons = 5;

    // A tool button above the list whose click runs the command name (at most kMaxButtons).
    TFrameButton* AddButton(const UnicodeString& name, const UnicodeString& caption);

private:
    void PostCommand(const UnicodeString& command, const UnicodeString& argument);
    void PostedCall(void* data, int32_t value, TRefObject* obj);
    void AddFiles(const UnicodeString& joined);
    void ReplaceFocused(const UnicodeString& current);
    void CloneFocused();
    void AddTrack();
    void FocusRow(int32_t index);
    void RefreshTotals();
    void RefreshEditors();
    void BuildPanel(int32_t index);
    void BuildOptionsPanel();
    void LoadPanelValues();
    void PanelRowChanged(TFramePropItem* row);
    void OptionsRowChanged(TFramePropItem* row);
    TTrackFileList* TargetTrack();
    bool FPolling = false;
    int32_t FLoadingPanel = 0;
    UnicodeString FLoadedRow;  // the row whose values the panel shows

    TRef<TTrackListAuto> FModel;
    std::vector<TCallHandle*> FPosted;  // the calls not yet run: freed to cancel them
    int32_t FTotal = 0;
};

// A playlist on parent's next child frame named name; the parent owns it.
TFrameAudioList* CreateAudioListFrame(TFrameControl* parent, const UnicodeString& name);

// One run of the Music page on a plain dialog form (until the project options dialog holds
// it as a tab): files to add, the row to select, the chooser, and the answer.
struct TMusicPageRun {
    std::vector<UnicodeString> Files;
    UnicodeString Focus;  // an item's GUID; empty: the first item
    std::function<UnicodeString(bool voice, TFormServices* owner, const UnicodeString& current)>
        FileChooser;
    bool Ok = false;
    // The page while the dialog is built (tests reach it through here).
    static inline TFrameAudioList* Current = nullptr;
};
// Runs the page modally over owner on project; saves it into the project when closed with Ok.
void ShowMusicPageDialog(TFormServices* owner, TKovProject* project, TMusicPageRun& run);

}  // namespace kov
