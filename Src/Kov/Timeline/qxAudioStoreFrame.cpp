// qxAudioStoreFrame - the built-in sound library: its index, the popup list and its helper.
#include "qxAudioStoreFrame.h"
#include "KovLangTexts.h"
#include "KovProjectUtils.h"
#include "MediaBackEnd.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMediaPanel.h"
#include "qxIni.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qyMusic3.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Offers a library of sounds in a popup hung on a host control. AttachAudioListHelper makes the
// helper, the popup and its TFrameMusicList, which turns index entries into rows and leaves out
// sounds whose files are missing. Focus changes arrive in HandleEvent; a new group is only timed
// there and applied by ProcessUpdate, which also follows the playing sound. Channel and Polling
// together hold the preview state: both set while playing, Channel alone while paused, neither
// when stopped. Finish reports through OnResult, whose handler closes the popup and passes the
// chosen item to OnChoose.
constexpr int32_t kMaxLibrarySounds = 10000;  // an index claiming more is cut there
constexpr int64_t kReopenGuardMs = 100;
constexpr int64_t kGroupFilterDelayMs = 150;

UnicodeString Pad2(int64_t v)
{
    std::string s = std::to_string(v);
    if (s.size() < 2)
        s.insert(s.begin(), '0');
    return UTF8ToUnicode(s);
}

// The key is also the fallback, so a caption or group without a translation shows as the index
// writes it.
UnicodeString LibraryText(const UnicodeString& key)
{
    return GetLangText(u"SoundList", key, key);
}

bool SameGroup(const UnicodeString& a, const UnicodeString& b)
{
    return SameText(a, b);
}

// A group row: its name is the group as the index writes it.
class TMusicGroupItem : public TFrameListItem {
public:
    TMusicGroupItem(TFrameList* list) : TFrameListItem(list, list->GetCount())
    {
        FSelectable = true;
    }
};

}  // namespace

UnicodeString FormatLibraryDuration(int64_t ms)
{
    // Negative lengths count as 0 and part seconds are cut: 65999 ms gives "01:05".
    const int64_t s = std::max<int64_t>(ms, 0) / 1000;
    // An hour-long sound shows its hours rather than wrapping its minutes.
    if (s >= 3600)
        return UTF8ToUnicode(std::to_string(s / 3600)) + u":" + Pad2(s / 60 % 60) + u":" +
               Pad2(s % 60);
    return Pad2(s / 60) + u":" + Pad2(s % 60);
}

UnicodeString TAudioItemData::ResolvedFileName()
{
    UnicodeString f = GetFileName();
    // Separators are unified first, because the test for an absolute name below looks only for a
    // leading "/".
    std::replace(f.begin(), f.end(), u'\\', u'/');
    if (f.empty())
        return f;
    if (f[0] != u'/' && !Folder.empty())
        f = IncludeTrailingBackslash(Folder) + f;
    return f;
}

int32_t TAudioItemData::GetDuration()
{
    // Only a positive length is kept; a file that measured 0 is measured again on the next call.
    if (Duration > 0)
        return Duration;
    const UnicodeString f = ResolvedFileName();
    if (f.empty() || !FileExists(f))
        return 0;
    Duration = DurationHook ? DurationHook(f) : MusicFileDuration(f);
    return Duration;
}

TAudioItemData_Ini::TAudioItemData_Ini(TIniObject* block) : Block(block)
{
    // The reference keeps the block usable after the index document is gone: LoadLibrary drops its
    // document on return, while the rows go on reading captions and groups from the blocks.
    TRefObject::AddRef(Block);
}

void TAudioItemData_Ini::Dispose()
{
    if (Block) {
        TRefObject::Release(Block);
        Block = nullptr;
    }
    TAudioItemData::Dispose();
}

int32_t TAudioItemData_Ini::GetVolume()
{
    return TIniItem::GetInteger(TIniList::FindKey(Block, u"Volume"), 100);
}

UnicodeString TAudioItemData_Ini::GetCaption()
{
    return TIniList::ReadString(Block, u"Caption", UnicodeString());
}

UnicodeString TAudioItemData_Ini::GetFileName()
{
    UnicodeString f = TIniList::ReadString(Block, u"FileName", UnicodeString());
    std::replace(f.begin(), f.end(), u'/', u'\\');
    return f;
}

UnicodeString TAudioItemData_Ini::GetGroup()
{
    return TIniList::ReadString(Block, u"group", UnicodeString());
}

// ---------------------------------------------------------------------------------------------

TFrameMusicListItem::TFrameMusicListItem(TFrameList* list, TAudioItemData* data)
    : TFrameListItem(list, list->GetCount()), Data(TRef<TAudioItemData>::Share(data))
{
    FSelectable = true;
    NameCaption = CreateFrameCaption(CreateChildFrame(), u"name");
    NameCaption->SetText(LibraryText(data->GetCaption()));
    NameCaption->SetEllipsis(true);
    DurationCaption = CreateFrameCaption(CreateChildFrame(), u"duration");
    // The length is asked for as the row is made, so filling the list measures each sound it shows
    // whose length is not known yet.
    DurationCaption->SetText(FormatLibraryDuration(data->GetDuration()));
    // The list sized the row before its texts were there (the row was still a plain item then):
    // they are laid out now, not only at the next change of its size.
    Resize();
}

void TFrameMusicListItem::Dispose()
{
    Data.Reset();
    TFrameListItem::Dispose();
}

TRect TFrameMusicListItem::GetChildrenRect()
{
    // The row inside its padding: both texts are captions, which the list item's own rectangle
    // of children leaves out (it gave an empty one, and rows drew without their texts).
    const TItemPadding p = GetPadding();
    // The lower limits keep the rectangle from turning inside out when the row is smaller than its
    // padding.
    return {p.Left, p.Top, std::max(p.Left, Width() - p.Right),
            std::max(p.Top, Height() - p.Bottom)};
}

void TFrameMusicListItem::Resize()
{
    TFrameListItem::Resize();
    if (!NameCaption || !DurationCaption)
        return;  // still being made
    const TRect r = GetChildrenRect();
    // The duration gets its full width first and the name takes the rest, less a gap of 6. With a
    // row from 4 to 200 and a duration 40 wide, the duration spans 160 to 200 and the name 4 to
    // 154.
    const int32_t dw = DurationCaption->GetPreferredWidth();
    DurationCaption->SetBoundsRect({std::max(r.Left, r.Right - dw), r.Top, r.Right, r.Bottom});
    NameCaption->SetBoundsRect({r.Left, r.Top, std::max(r.Left, r.Right - dw - 6), r.Bottom});
}

void TFrameMusicListItem::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft) {
        // A double click acts like the "Add" button. The music list is found by walking up the
        // parents, and Finish then takes the list's focused sound, not this row as such.
        for (TFrameControl* c = Parent(); c; c = c->Parent())
            if (auto* list = dynamic_cast<TFrameMusicList*>(c)) {
                list->Finish(true);
                return;
            }
    }
    TFrameListItem::MouseEvent(mouse);
}

// ---------------------------------------------------------------------------------------------

TFrameMusicList::TFrameMusicList(TDrawFrame* frame) : TFrameControl(frame)
{
    Groups = CreateFrameListBox(this, u"groups");
    Sounds = CreateFrameListBox(this, u"sounds");
    // Rows as wide as their list: a sound row holds its name at the left and its duration at
    // the right (rows as wide as their names left the durations no room, and short names none).
    Groups->ListFillsContent = true;
    Sounds->ListFillsContent = true;
    Sounds->FitWidth = true;
    Groups->List->GetEvents()->Add(fcActiveControlChanged, this);
    Sounds->List->GetEvents()->Add(fcActiveControlChanged, this);
    Sounds->List->GetEvents()->Add(fcBubbleKey, this);
    Player = CreateMediaPanel(this, u"player", 0);
    Player->PlayButton->GetEvents()->Add(fcClick, this);
    Player->Tracker->GetEvents()->Add(fcChange, this);
    AddButton = FrameButtonFactory(CreateChildFrame(), u"add");
    AddButton->GetCaption()->SetText(StripAccelerators(GetLangText(u"Dialogs", u"BtnAdd", u"Add?")));
    AddButton->GetEvents()->Add(fcClick, this);
    CancelButton = FrameButtonFactory(CreateChildFrame(), u"cancel");
    CancelButton->GetCaption()->SetText(
        GetLangText(u"Common", u"BtnCancel_nohotkey", u"Cancel"));
    CancelButton->GetEvents()->Add(fcClick, this);
    // The row of all sounds: no name, so the filter shows everything.
    auto* all = HandToParent(new TMusicGroupItem(Groups->List), u"");
    all->GetCaption()->SetText(LibraryText(u"MusicGroup_All"));
    all->SetFocus();
    // No sound has the focus yet; SoundFocusChanged enables both once one has.
    Player->SetEnabled(false);
    AddButton->SetEnabled(false);
}

void TFrameMusicList::Dispose()
{
    // The channel is let go before the player that created it.
    StopPreview();
    AudioPlayer.Reset();
    TFrameControl::Dispose();
}

int32_t TFrameMusicList::GroupCount() const
{
    return Groups->List->GetCount();
}

bool TFrameMusicList::LoadLibrary(const UnicodeString& folder)
{
    const UnicodeString file = IncludeTrailingBackslash(folder) + u"audiolist.ini";
    auto doc = New<TIniFile>();
    bool read = false;
    try {
        // An index without a "Main" section counts as not read, just like a missing or damaged
        // one.
        read = FileExists(file) && doc->LoadFromFile(file) &&
               TIniFile::FindSection(doc.Get(), u"Main");
    } catch (const std::exception&) {
        read = false;  // a damaged index lists nothing
    }
    // Counts the rows made by this call. An index whose sound files are all missing lists none and
    // shows the message, yet the method still returns true.
    int32_t listed = 0;
    if (read)
        for (const TRef<TAudioItemData>& item : ReadAudioLibrary(doc.Get(), folder))
            listed += AddItem(item.Get()) >= 0;
    // An empty list says once why it is empty, in place of the sounds.
    if (listed == 0) {
        if (!Message) {
            Message = CreateFrameCaption(Sounds->CreateChildFrame(), u"message");
            Message->SetEllipsis(true);
            Message->SetMouseTransparent(true);
        }
        Message->SetText(LibraryText(u"LibraryEmpty"));
        Message->SetVisible(true);
        // The message may have just been made and has no bounds until a layout includes it.
        Resize();
    } else if (Message) {
        Message->SetVisible(false);
    }
    return read;
}

std::vector<TRef<TAudioItemData>> ReadAudioLibrary(TIniFile* index, const UnicodeString& folder)
{
    std::vector<TRef<TAudioItemData>> out;
    TIniSection* main = index ? TIniFile::FindSection(index, u"Main") : nullptr;
    if (!main)
        return out;
    // The limit is tested before each entry is taken, so reading stops at exactly
    // kMaxLibrarySounds items.
    for (TIniObject* o = main->GetFirstObject();
         o && int32_t(out.size()) < kMaxLibrarySounds; o = main->GetNextObject(o)) {
        auto item = New<TAudioItemData_Ini>(o);
        item->Folder = folder;
        out.push_back(item);
    }
    return out;
}

int32_t TFrameMusicList::AddItem(TAudioItemData* item)
{
    const UnicodeString file = item->ResolvedFileName();
    if (file.empty() || !FileExists(file))
        return -1;
    const UnicodeString group = item->GetGroup();
    bool found = false;
    // Row 0 stands for all sounds and its empty name is no group, so the search starts behind it.
    // "Bells" and "bells" share one row, which keeps the spelling met first.
    for (int32_t i = 1; i < Groups->List->GetCount() && !found; ++i)
        found = SameGroup(Groups->List->GetItem(i)->GetName(), group);
    if (!found) {
        auto* g = HandToParent(new TMusicGroupItem(Groups->List), group);
        g->GetCaption()->SetText(LibraryText(group));
        TFontParams font;
        g->GetFont(font);
        font.Size += 1;
        g->GetCaption()->SetFont(font, 0);
    }
    auto* row = HandToParent(new TFrameMusicListItem(Sounds->List, item), u"");
    return row->GetIndex();
}

TRef<TAudioItemData> TFrameMusicList::GetSelected()
{
    auto* row = dynamic_cast<TFrameMusicListItem*>(Sounds->List->ActiveControl());
    // A row hidden by the group filter does not count as selected, nor does an active control that
    // is not a sound row.
    return row && row->GetVisible() ? row->Data : TRef<TAudioItemData>();
}

void TFrameMusicList::ApplyGroupFilter()
{
    TFrameListItem* g = Groups->List->GetSelected();
    // Noted before the rows change, so that ProcessUpdate sees the filter as done and stops
    // queueing itself for it. The pointer is only compared, not followed.
    FilteredFor = g;
    const UnicodeString name = g ? g->GetName() : UnicodeString();
    const bool all = name.empty() || SameText(name, u"MusicGroup_All");
    Sounds->List->BeginUpdate();
    for (int32_t i = 0; i < Sounds->List->GetCount(); ++i) {
        auto* row = dynamic_cast<TFrameMusicListItem*>(Sounds->List->GetItem(i));
        if (!row)
            continue;
        const bool show = all || SameGroup(row->Data->GetGroup(), name);
        // A row about to be hidden gives up the focus first, so the list is not left with an
        // active sound that cannot be seen.
        if (!show && Sounds->List->ActiveControl() == row)
            Sounds->List->SetActiveControl(nullptr);
        row->SetVisible(show);
    }
    Sounds->List->EndUpdate();
    // Called even if the focused sound stays shown, so applying a filter also ends a running
    // preview.
    SoundFocusChanged();
}

void TFrameMusicList::SoundFocusChanged()
{
    const bool has = bool(GetSelected());
    AddButton->SetEnabled(has);
    Player->SetEnabled(has);
    // Channel belongs to the sound focused before. If it were kept, TogglePreview would reuse it
    // and play the old sound.
    StopPreview();
}

void TFrameMusicList::StopPreview()
{
    Polling = false;
    if (Player && Player->PlayButton)
        Player->PlayButton->SetImageIndex(msPlay);
    if (Channel) {
        Channel->Pause(50);
        // With the channel gone, the next TogglePreview opens one for the sound focused then.
        Channel.Reset();
    }
}

void TFrameMusicList::TogglePreview()
{
    if (Polling) {
        // Pausing keeps Channel, so the next toggle goes on without opening the file again.
        Polling = false;
        Player->PlayButton->SetImageIndex(msPlay);
        if (Channel)
            Channel->Pause(50);
        return;
    }
    TRef<TAudioItemData> item = GetSelected();
    if (!item)
        return;
    if (!Channel) {
        // The player is made on first use and kept for later previews. If there is no player or no
        // channel, the method leaves before the button changes to its pause image.
        if (!AudioPlayer)
            AudioPlayer = PlayerHook ? PlayerHook() : CreateMusicPlayer();
        if (!AudioPlayer)
            return;
        Channel = AudioPlayer->CreateChannel(item->ResolvedFileName(), 0);
        if (!Channel)
            return;
        // The index gives the volume in percent: 80 becomes 0.8.
        Channel->SetVolume(float(item->GetVolume()) / 100.0f);
    }
    Player->PlayButton->SetImageIndex(msPause);
    const int64_t length = int64_t(std::llround(Channel->GetDurationMs()));
    Player->SetTimes(std::min(Player->Position, length), length);
    Channel->Play();
    Channel->SetPositionMs(double(Player->Position));
    Polling = true;
    // Starts the polling; ProcessUpdate then queues itself again until the sound ends or Polling
    // is cleared.
    QueueUpdate();
}

void TFrameMusicList::ProcessUpdate()
{
    TFrameControl::ProcessUpdate();
    // Each group change restarts the wait, so stepping quickly through the groups filters once, at
    // the end. A change at 1000 ms is applied from 1151 ms on; another at 1100 ms moves that to
    // 1251 ms. Until then the update queues itself again.
    if (FilteredFor != Groups->List->GetSelected()) {
        if (GetTickMs64() - GroupChangedAt > kGroupFilterDelayMs)
            ApplyGroupFilter();
        else
            QueueUpdate();
    }
    if (Polling && Channel) {
        const int64_t at = int64_t(std::llround(Channel->GetPositionMs()));
        if (at >= Player->Duration) {
            // The end is shown before StopPreview, as the last polled position may lie short of
            // it.
            Player->SetTimes(Player->Duration, Player->Duration);
            StopPreview();
        } else {
            Player->SetTimes(at, Player->Duration);
            QueueUpdate();
        }
    }
}

void TFrameMusicList::Finish(bool add)
{
    // "Add" without a selected sound does nothing and leaves the popup open; "Cancel" needs no
    // selection.
    if (add && !GetSelected())
        return;
    if (OnResult)
        OnResult(this, add);
}

void TFrameMusicList::Resize()
{
    const int32_t w = Width(), h = Height();
    const int32_t bottom = ScaleY(36), gap = ScaleX(6);
    const int32_t bw = std::max(ScaleX(80), CancelButton->GetPreferredWidth());
    // Centres the 26 high buttons in the 36 high bottom strip. Unscaled, at 420 x 240 with buttons
    // 80 wide, they start at y 209, Cancel spans 334 to 414, Add 248 to 328, and the player 6 to
    // 242.
    const int32_t by = h - bottom + (bottom - ScaleY(26)) / 2;
    CancelButton->SetBoundsRect({w - gap - bw, by, w - gap, by + ScaleY(26)});
    AddButton->SetBoundsRect({w - 2 * (gap + bw), by, w - 2 * gap - bw, by + ScaleY(26)});
    Player->SetBoundsRect({gap, h - bottom, std::max(gap, w - 2 * (gap + bw) - gap), h});
    int32_t gw = ScaleX(60);
    for (int32_t i = 0; i < Groups->List->GetCount(); ++i)
        gw = std::max(gw, Groups->List->GetItem(i)->GetPreferredWidth() + ScaleX(16));
    // The group column fits its widest row plus 16, but is at least 60 and at most half the width:
    // a row of 90 asks for 106, and in a list 200 wide it gets 100.
    gw = std::min(gw, w / 2);
    Groups->SetBoundsRect({0, 0, gw, std::max(0, h - bottom)});
    Sounds->SetBoundsRect({gw, 0, w, std::max(0, h - bottom)});
    if (Message)
        Message->SetBoundsRect({gap, gap, std::max(gap, Sounds->Width() - gap), gap + ScaleY(24)});
}

void TFrameMusicList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcActiveControlChanged && sender == Groups->List) {
        GroupChangedAt = GetTickMs64();
        QueueUpdate();
        return;
    }
    if (code == fcActiveControlChanged && sender == Sounds->List) {
        SoundFocusChanged();
        return;
    }
    if (code == fcBubbleKey && sender == Sounds->List && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        // Key 32 is the space bar. Marking it handled tells later receivers of the same key data
        // that it has been used.
        if (key->Key == 32 && key->Kind == kdKeyDown && !key->Handled && GetSelected()) {
            key->Handled = true;
            TogglePreview();
        }
        return;
    }
    if (code == fcClick && sender == Player->PlayButton) {
        TogglePreview();
        return;
    }
    if (code == fcChange && sender == Player->Tracker && Channel) {
        // The first move of a drag pauses a playing sound and clears Polling, so ProcessUpdate
        // does not pull the tracker back. Tracker->Position is a fraction: 0.25 of 8000 ms seeks
        // to 2000 ms. On release, TogglePreview resumes from Player->Position. A sound already
        // paused stays paused, since FResumeAfterDrag is not set for it.
        if (Player->Tracker->Tracking) {
            if (Polling) {
                Channel->Pause(0);
                Polling = false;
                Channel->SetPositionMs(double(Player->Duration) * Player->Tracker->Position);
                FResumeAfterDrag = true;
            }
        } else if (FResumeAfterDrag) {
            FResumeAfterDrag = false;
            TogglePreview();
        }
        return;
    }
    if (code == fcClick && sender == AddButton) {
        Finish(true);
        return;
    }
    if (code == fcClick && sender == CancelButton) {
        Finish(false);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// ---------------------------------------------------------------------------------------------

void TKOVAudioListHelper::Dispose()
{
    // Both pointers are cleared before the services are freed, because that frees the popup: a
    // close or resize callback arriving meanwhile then finds null and leaves the list alone.
    List = nullptr;
    Popup = nullptr;
    PopupServices.Reset();
    TEventHandler::Dispose();
}

void TKOVAudioListHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Host && code == fcClick) {
        HostClicked();
        return;
    }
    if (Popup && sender == Popup && code == fcResize && List) {
        List->SetBoundsRect({0, 0, Popup->Width(), Popup->Height()});
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

void TKOVAudioListHelper::PopupClosed()
{
    ClosedAt = Clock ? Clock() : GetTickMs64();
    // Closing the popup only hides the list, so a sound would otherwise play on.
    if (List)
        List->StopPreview();
}

void TKOVAudioListHelper::HostClicked()
{
    // Uses the same clock as PopupClosed, as the two times are compared. After closing at 5000 ms,
    // a click at 5060 is ignored and one at 5100 opens the popup. ClosedAt starts far below zero,
    // so the first click passes even with a clock that starts at 0.
    const int64_t now = Clock ? Clock() : GetTickMs64();
    if (Popup && Popup->IsShown()) {
        Popup->Close();
        return;
    }
    // The press that closed the popup reaches the button too: it must not open it again.
    if (now - ClosedAt < kReopenGuardMs)
        return;
    const bool shown = ShowPopup ? ShowPopup(this)
                                 : (Popup && Popup->PopupAtControl(Host, false, false));
    if (!shown)
        return;
    // Counts only popups that were really shown.
    ++Opens;
    // The space bar toggles the preview only through keys bubbling from the sound list, so the
    // focus goes there.
    if (List)
        List->Sounds->SetFocus();
}

TKOVAudioListHelper* AttachAudioListHelper(TFrameControl* host, const UnicodeString& folder,
                                           std::function<void(TAudioItemData* item)> onChoose)
{
    auto* helper = host->FindTag<TKOVAudioListHelper>();
    if (!helper) {
        auto h = New<TKOVAudioListHelper>();
        h->Host = host;
        // The host's tags keep the helper alive once the local reference h ends.
        host->AddTag(h.Get());
        helper = h.Get();
        host->GetEvents()->Add(fcClick, helper);
        // If no popup can be made, the helper stays attached with Popup and List null, and a later
        // call finds it and does not try again.
        if (auto* popup = CreatePopup<TPopupForm>(psmCurrent)) {
            // The user's reference to the popup's services: freeing them frees the popup.
            helper->PopupServices = TRef<TFormServices>::Adopt(popup->FormServices);
            helper->Popup = popup;
            // The callbacks hold the helper as a plain pointer. The helper owns the popup through
            // PopupServices, so a counted reference here would make a cycle that keeps both alive.
            popup->OnClose = [helper](TPopupForm*) { helper->PopupClosed(); };
            popup->GetEvents()->Add(fcResize, helper);
            helper->List = HandToParent(new TFrameMusicList(popup->CreateChildFrame()), u"list");
            helper->List->OnResult = [helper](TFrameMusicList* list, bool add) {
                // The item is taken with its own reference before the popup closes, so it stays
                // valid for OnChoose whatever closing does to the list's focus.
                TRef<TAudioItemData> item = list->GetSelected();
                if (helper->Popup)
                    helper->Popup->Close();
                if (add && item && helper->OnChoose)
                    helper->OnChoose(item.Get());
            };
            helper->List->LoadLibrary(folder);
            TControlStyles* st = host->GetStyles();
            const double sx = st ? st->ScaleX : 1.0, sy = st ? st->ScaleY : 1.0;
            // Done once the resize event is hooked and List is set, so that a resize it causes can
            // lay out the list. A scale of 1.5 gives 630 x 360.
            helper->PopupServices->SetClientSize(int32_t(420 * sx), int32_t(240 * sy));
        }
    }
    // Outside the block above, so each call replaces the chooser, also on a host that already has
    // its helper.
    helper->OnChoose = std::move(onChoose);
    return helper;
}

}  // namespace kov
