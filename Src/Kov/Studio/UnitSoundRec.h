// UnitSoundRec - the sound recording dialog: records a voice comment from a capture device into
// a WAV file, makes an MP3 of it when asked, lets the user listen and saves it where chosen.
//
// Not the recorder: capture runs in the recorder's worker (qxRecorder); the dialog polls it once
// per repaint of its form and never waits for it except when it ends it. The MP3 is encoded on
// the main thread after a stop (a voice comment is short). Main thread only; the form's root
// control owns the frame, the frame its controls, recorder, player and work folder.
#pragma once
#include "qxFrameDialogForm.h"
#include "winDialogs.h"  // TSaveDialog: its holder is destroyed where the dialog is made
#include <cstdint>
#include <functional>

namespace kov {

class TARecorder;
class TChannel;
class TComboHelper;
class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TFrameMediaPanel;
class TFrameOptionsList;
class TFramePanel;
class TMusicPlayer;
class TOptionsLine;
class TRecordDeviceList;

// One drop-down row of the settings list: its line, the button showing the choice, the items.
struct TSoundRecCombo {
    TOptionsLine* Line = nullptr;  // children of the list: not owned
    TFrameButton* Button = nullptr;
    TComboHelper* Combo = nullptr;
    int32_t Index = 0;
};

class TSoundRecFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;  // removes the work folder, writes the settings, ends the worker
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ProcessUpdate() override;

    // Builds the controls for the target fileName, reads the settings and makes the recorder
    // (EFileError when the work folder or the recording file cannot be made).
    void Build(const UnicodeString& fileName);

    // The buttons' work, as a click runs it.
    void Record();
    void Pause();
    // Stops; false when the MP3 could not be made (the error has been shown, nothing to save).
    bool Stop();
    // Copies the recording to the target; false (error shown, dialog stays) when there is no
    // recording or the copy fails. Does not close the form.
    bool Save();
    void ToggleSettings();
    // Selects a row's item as the drop-down does (the format row updates the rest).
    void SelectItem(TSoundRecCombo& row, int32_t index);
    // The per-repaint poll: level bars, recorded time, the playback position.
    void Update() override;
    // The playback: the play button's click and the tracker's moves.
    void PlayClicked();
    void TrackerChanged(bool dragging);

    // The record format of the rows: channels, rate in Hz, bits.
    void RecordFormat(int32_t& channels, int32_t& rate, int32_t& bits) const;
    bool Mp3() const { return FormatRow.Index == 0; }
    // The chosen MP3 bit rate in kbit/s.
    int32_t Mp3BitRate() const;
    bool Recording() const;
    // 38-character GUID of the selected device; empty without one.
    UnicodeString SelectedDeviceGUID() const;

    // Asked before a new recording replaces the previous one (true: Yes); shows an error.
    // Defaults: the program's message boxes over the dialog.
    std::function<bool(const UnicodeString& text)> AskReplace;
    std::function<void(const UnicodeString& text)> ShowError;

    UnicodeString FileName, WorkFolder, OutputFile, RecordFile;
    TFrameOptionsList* OptionsList = nullptr;  // controls: children, not owned
    TFrameButton* SaveButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TFrameButton* RecordButton = nullptr;
    TFrameButton* StopButton = nullptr;
    TFrameButton* PauseButton = nullptr;
    TFrameMediaPanel* NavPanel = nullptr;
    TFrameCaption* TimeText = nullptr;
    TFrameEdit* FileEdit = nullptr;
    TFrameButton* BrowseButton = nullptr;
    TFrameCaption* SettingsLink = nullptr;
    TFramePanel* LevelLeft = nullptr;
    TFramePanel* LevelRight = nullptr;
    TFramePanel* BarLeft = nullptr;
    TFramePanel* BarRight = nullptr;
    TSoundRecCombo FormatRow, BitrateRow, SampleRateRow, ChannelsRow, BitCountRow, DeviceRow;
    TRef<TSaveDialog> SaveDialog;
    TRef<TRecordDeviceList> Devices;
    TRef<TARecorder> Recorder;
    TRef<TMusicPlayer> Player;
    TRef<TChannel> Channel;
    bool SettingsShown = false;
    bool Updating = false;
    bool ResumeAfterSeek = false;

private:
    void MakeNames();
    void SetFilter();
    void ShowFormatRows();
    void SetViewVisibility();
    void MakeChannel();
    void DeletePlaceholder();
    int32_t FTimeBase = 0;     // the recorder's time when the current recording started
    bool FHasRecording = false;  // RecordFile holds a finished or running recording
};

// Runs the dialog over owner (may be nil) for fileName (the proposed target on entry, the saved
// file on return); true when a recording was saved.
bool ShowSoundRecDialog(TFormServices* owner, UnicodeString& fileName);
// ".wav" when WAV is the stored format, else ".mp3".
UnicodeString GetRecordFileExt();
// "MM:SS.mmm" of a recorded time (minutes may pass 99).
UnicodeString FormatRecordTime(int64_t ms);
// The stable 38-character GUID of a capture device: a name-based (SHA-1) UUID of its name.
UnicodeString RecordDeviceGUID(const UnicodeString& deviceName);

}  // namespace kov
