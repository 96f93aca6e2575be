// qxAudioStoreFrame - the small library of ready-made sounds the object editor offers: its
// index "audiolist.ini" (section "Main", one object block per sound with "Caption", "FileName",
// "group" and "Volume"), the popup list that shows the sounds by group, previews them and hands
// the chosen one back, and the handler that hangs the popup on a button.
//
// Nothing writes the index. A damaged index or missing sound files leave sounds out, never
// fail. Main thread only; the list owns its rows, the rows their item data (shared by
// reference), the helper its popup form.
#pragma once
#include "qxEvents.h"
#include "qxFrameList.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TChannel;
class TFrameButton;
class TFrameCaption;
class TFrameListBox;
class TFormServices;
class TFrameMediaPanel;
class TIniFile;
class TIniObject;
class TMusicPlayer;
class TPopupForm;

// The duration text of a library sound: "mm:ss", with the hours in front when there are any
// ("1:01:40").
UnicodeString FormatLibraryDuration(int64_t ms);

class TAudioItemData : public TRefObject {
public:
    virtual int32_t GetVolume() { return 100; }
    virtual UnicodeString GetCaption() = 0;
    virtual UnicodeString GetFileName() = 0;
    virtual UnicodeString GetGroup() = 0;
    // The file as found: relative names are read from the library's folder.
    UnicodeString ResolvedFileName();
    // ms; measured once the file exists (0 while it does not; asked again next time).
    int32_t GetDuration();

    UnicodeString Folder;  // the library's folder
    int32_t Duration = 0;
    // The length of a sound file; empty: the program's music duration cache.
    static inline std::function<int32_t(const UnicodeString& file)> DurationHook;
};

class TAudioItemData_Ini : public TAudioItemData {
public:
    explicit TAudioItemData_Ini(TIniObject* block);
    void Dispose() override;
    int32_t GetVolume() override;  // "Volume", 100 when missing or no number
    UnicodeString GetCaption() override;
    UnicodeString GetFileName() override;  // "/" read as "\" as stored, found either way
    UnicodeString GetGroup() override;

    TIniObject* Block;  // one reference held
};

// The sounds the index document lists in its section "Main", in order (at most 10,000), each
// reading its library folder. Sounds whose files are missing are listed too: AddItem leaves
// them out.
std::vector<TRef<TAudioItemData>> ReadAudioLibrary(TIniFile* index, const UnicodeString& folder);

class TFrameMusicListItem : public TFrameListItem {
public:
    TFrameMusicListItem(TFrameList* list, TAudioItemData* data);
    void Dispose() override;
    TRect GetChildrenRect() override;
    void Resize() override;
    void MouseEvent(TMouseEx& mouse) override;

    TRef<TAudioItemData> Data;
    TFrameCaption* NameCaption = nullptr;  // children
    TFrameCaption* DurationCaption = nullptr;
};

class TFrameMusicList : public TFrameControl {
public:
    explicit TFrameMusicList(TDrawFrame* frame);
    void Dispose() override;  // stops the preview
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void ProcessUpdate() override;

    // Reads the index file of folder; false (the list left empty) when it is missing or does
    // not read. Each sound whose file exists is listed; with none listed, Message says so.
    bool LoadLibrary(const UnicodeString& folder);
    // Lists item (its group row made when new, groups compared without case); -1 when its
    // file does not exist, else the sound row's index.
    int32_t AddItem(TAudioItemData* item);
    // The focused sound's data with a reference for the caller, or nil.
    TRef<TAudioItemData> GetSelected();
    // Shows only the sounds of the focused group (all for the first row or an empty name).
    void ApplyGroupFilter();
    int32_t GroupCount() const;
    // Presses "Add" (add) or "Cancel".
    void Finish(bool add);
    // The preview of the focused sound: play or pause.
    void TogglePreview();
    void StopPreview();

    TFrameListBox* Groups = nullptr;  // children
    TFrameListBox* Sounds = nullptr;
    TFrameMediaPanel* Player = nullptr;
    TFrameButton* AddButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TFrameCaption* Message = nullptr;  // over the empty sound list; nil until needed
    std::function<void(TFrameMusicList* list, bool add)> OnResult;
    std::function<TRef<TMusicPlayer>()> PlayerHook;  // empty: the program's factory
    TRef<TMusicPlayer> AudioPlayer;
    TRef<TChannel> Channel;
    bool Polling = false;
    int64_t GroupChangedAt = 0;
    TFrameListItem* FilteredFor = nullptr;

private:
    void SoundFocusChanged();
    bool FResumeAfterDrag = false;
};

// The popup of the library on a host button: a click opens it under the button, unless the
// popup closed less than 100 ms before (the same click closed it).
class TKOVAudioListHelper : public TEventHandler {
public:
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // The host button was clicked: opens the popup unless it just closed.
    void HostClicked();
    // The popup closed (its close callback).
    void PopupClosed();

    TFrameControl* Host = nullptr;  // the button holding the helper in its tags
    TRef<TFormServices> PopupServices;
    TPopupForm* Popup = nullptr;  // on PopupServices' root
    TFrameMusicList* List = nullptr;
    int64_t ClosedAt = -1000000;
    int32_t Opens = 0;
    std::function<void(TAudioItemData* item)> OnChoose;
    // The program clock in ms; tests inject one.
    std::function<int64_t()> Clock;
    // Shows the popup; empty: at the host button.
    std::function<bool(TKOVAudioListHelper* helper)> ShowPopup;
};

// The helper on host (made and attached on first use) with its chooser set; the library is
// read from folder when the helper is made.
TKOVAudioListHelper* AttachAudioListHelper(TFrameControl* host, const UnicodeString& folder,
                                           std::function<void(TAudioItemData* item)> onChoose);

}  // namespace kov
