// qxKovAudioList - the soundtrack playlist: rows, value keys, commands, load and save.
#include "qxKovAudioList.h"
#include "KovDocShowKeys.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "MediaBackEnd.h"
#include "qxAudioStoreFrame.h"
#include "qxIniUndo.h"
#include "qxKovMusicUtils.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxCompositeClasses.h"
#include "qxFormServices.h"
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameSpinHelper.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMediaPanel.h"
#include "qxFramePropList.h"
#include "qxKovTimeEdit.h"
#include "qxMenuServices.h"
#include "qyMusic3.h"
#include "qxFrameControlStyles.h"
#include "qxDragDropFrameList.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameDialogForm.h"
#include "qxFrameListBox.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxTextElement.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace kov {

namespace {

constexpr int32_t kMaxNumberText = 256;  // texts this long or longer never parse
constexpr int32_t kItemIndent = 10;      // item rows start this much right of headers
constexpr int32_t kMinTimeRoom = 32;

// Callers pass a seconds part from 0 to 59, so one added zero is enough: 5 gives "05" and 42 stays
// "42".
UnicodeString TwoDigits(int64_t v)
{
    UnicodeString s = UTF8ToUnicode(std::to_string(v));
    return v < 10 ? u"0" + s : s;
}

// Returns a pointer into the track's Items, or null for a missing track or an index out of range.
// Header rows carry the index -1, so they come out as null without a test of their own. Fetch the
// pointer again after items are added, deleted or recalculated, because the entries may move.
TTrackFile* ItemOf(TTrackFileList* track, int32_t item)
{
    if (!track || item < 0 || item >= track->Count())
        return nullptr;
    return &track->Items[size_t(item)];
}

UnicodeString IntText(int64_t v)
{
    return UTF8ToUnicode(std::to_string(v));
}

// A posted command: its name and argument travel with the call.
double BadgeScale(TFrameControl* c)
{
    // A control without styles, or with a scale of zero or less, counts as unscaled.
    TControlStyles* st = c->GetStyles();
    return st && st->ScaleX > 0 ? st->ScaleX : 1.0;
}

// Carries a command and its argument through Application->PostCall. It is reference counted so
// that the waiting call can keep it alive after PostCommand has returned.
class TAudioListPost : public TRefObject {
public:
    UnicodeString Command, Argument;
};

}  // namespace

// Cuts off the milliseconds without rounding and lets the minutes run past 59: 5999 gives "0:05"
// and 3725000 gives "62:05". Negative times show as "0:00".
UnicodeString FormatMusicMinSec(int64_t ms)
{
    ms = std::max<int64_t>(ms, 0);
    return IntText(ms / 60000) + u":" + TwoDigits(ms / 1000 % 60);
}

// The milliseconds are padded to three digits, so 65007 gives "1:05.007" and not "1:05.7".
UnicodeString FormatMusicMinSecMs(int64_t ms)
{
    ms = std::max<int64_t>(ms, 0);
    UnicodeString f = IntText(ms % 1000);
    while (f.size() < 3)
        f.insert(f.begin(), u'0');
    return FormatMusicMinSec(ms) + u"." + f;
}

// Accepts an optional sign followed by decimal digits and nothing else, so spaces, points and a
// lone sign fail. On failure value is left as it was, which lets callers set their default before
// the call.
bool ParseMusicNumber(const UnicodeString& text, int32_t& value)
{
    if (text.empty() || text.size() >= size_t(kMaxNumberText))
        return false;
    size_t p = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        p = 1;
    }
    if (p == text.size())
        return false;
    int64_t v = 0;
    for (; p < text.size(); ++p) {
        const char16_t c = text[p];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // The limit is one above the largest int32_t because the sign is not applied yet: the
        // digits of -2147483648 must get through. Testing after each digit also stops long texts
        // before the 64-bit sum can overflow.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    v = negative ? -v : v;
    // A positive 2147483648 passed the loop and is turned away here.
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    value = int32_t(v);
    return true;
}

// Gives a value as text under the key that the panel rows use as their name. A negative item asks
// for a value of the track itself. Unknown keys and missing items give an empty text, and without
// a fileLength function the length counts as 0.
UnicodeString ReadMusicValue(TTrackListAuto* model, TTrackFileList* track, int32_t item,
                             const UnicodeString& key,
                             const std::function<int32_t(const UnicodeString&)>& fileLength)
{
    if (!model || !track)
        return {};
    if (item < 0) {
        if (key == u"iscomment")
            return track->IsComments ? u"1" : u"";
        if (key == u"name")
            return track->FileName;
        if (key == u"time")
            return FormatMusicMinSecMs(track->EndTime);
        return {};
    }
    const TTrackFile* f = ItemOf(track, item);
    if (!f)
        return {};
    if (key == u"id")
        return f->GUID;
    if (key == u"fn")
        return f->FileName;
    if (key == u"volume")
        return IntText(f->Volume);
    if (key == u"startoffs")
        return IntText(f->StartTime);
    if (key == u"duration")
        return IntText(f->Duration);
    if (key == u"fadein")
        return IntText(f->FadeIn);
    if (key == u"fadeout")
        return IntText(f->FadeOut);
    // One signed text stands for two fields: a pause is positive and an overlap negative. With
    // CrossMode 0 and Cross 500 the text is "-500"; with another mode and Pause 300 it is "300".
    if (key == u"offset")
        return IntText(f->CrossMode != 0 ? int64_t(f->Pause) : -int64_t(f->Cross));
    // The model counts slides from 0 and the text from 1, which leaves "0" for an item without a
    // link. LinkIndex 2 reads as "3".
    if (key == u"linkindex")
        return IntText(f->LinkIndex >= 0 ? int64_t(f->LinkIndex) + 1 : 0);
    if (key == u"file_len")
        return FormatMusicMinSecMs(fileLength ? fileLength(f->FileName) : 0);
    // A file of 180000 ms with a start offset of 30000 gives 150000. A start offset beyond the end
    // gives 0, not a negative length.
    if (key == u"duration_reset")  // what the duration row's reset link gives
        return IntText(std::max<int64_t>(
            0, int64_t(fileLength ? fileLength(f->FileName) : 0) - int64_t(f->StartTime)));
    return {};
}

// The counterpart of ReadMusicValue. It stores the value but does not recalculate the track or
// refresh the rows; ChangeValue does both afterwards. Keys that can be read but not written, such
// as "id", "time" and "file_len", return false.
bool WriteMusicValue(TTrackListAuto* model, TTrackFileList* track, int32_t item,
                     const UnicodeString& key, const UnicodeString& text)
{
    if (!model || !track)
        return false;
    if (item < 0) {
        if (key == u"iscomment") {
            model->SetCommentsTrack(track, text == u"1");
            return true;
        }
        if (key == u"name") {
            track->FileName = text;
            return true;
        }
        return false;
    }
    TTrackFile* f = ItemOf(track, item);
    if (!f)
        return false;
    int32_t v = 0;
    const bool parsed = ParseMusicNumber(text, v);
    // Turns the text's count from 1 back into the model's count from 0: "3" links to slide index
    // 2, while "0" and an empty text both remove the link. This stands before the other keys
    // because here a text that does not parse is a valid request.
    if (key == u"linkindex") {
        // Anything but a number counts as 0: no slide.
        const int32_t slide = parsed && v > 0 ? v - 1 : -1;
        model->LinkItem(track, item, slide);
        return true;
    }
    // SetGap takes the signed number that ReadMusicValue gives for this key. A text that does not
    // parse leaves the gap unchanged, unlike the plain number fields below, which become 0.
    if (key == u"offset") {
        if (!parsed)
            return false;
        f->SetGap(v);
        return true;
    }
    int32_t* field = key == u"volume"      ? &f->Volume
                     : key == u"startoffs" ? &f->StartTime
                     : key == u"duration"  ? &f->Duration
                     : key == u"fadein"    ? &f->FadeIn
                     : key == u"fadeout"   ? &f->FadeOut
                                           : nullptr;
    if (!field)
        return false;
    *field = parsed ? v : 0;
    return parsed;
}

// ---------------------------------------------------------------------------------------------
// Rows.

TMusicListItem::TMusicListItem(TFrameList* list, TFrameAudioList* owner)
    : TFrameListItem(list, list->GetCount()), Owner(owner)
{
    FSelectable = true;
}

// The cached text elements are let go before the base class disposes of the row.
void TMusicListItem::Dispose()
{
    FTimeElement.Reset();
    FLinkElement.Reset();
    TFrameListItem::Dispose();
}

// Rows are reused by RebuildRows, so one row can turn from item to header and back. The font
// depends on Header through GetFont, which is why the change is broadcast and both text elements
// made with the old font are dropped.
void TMusicListItem::SetHeader(bool flag)
{
    if (Header == flag)
        return;
    Header = flag;
    BroadcastFontChanged();
    FTimeElement.Reset();
    FLinkElement.Reset();
    UpdateCaption();
}

// An unchanged text returns early, so RefreshTotals can call this for its rows without forcing a
// new layout. A changed one drops the cached element, and Paint makes the next one.
void TMusicListItem::SetTimeText(const UnicodeString& text)
{
    if (TimeText == text)
        return;
    TimeText = text;
    FTimeElement.Reset();
    DropSizeCache();
    Resize();  // the caption's room ends where the time begins
    if (Frame())
        Frame()->Invalidate();
}

// Takes the slide number counted from 1; 0 or less means no link and hides the badge. The caption
// must be laid out again because badge and digits take their room from its left side.
void TMusicListItem::SetLinkNumber(int32_t number)
{
    number = std::max(number, 0);
    if (LinkNumber == number)
        return;
    LinkNumber = number;
    FLinkElement.Reset();
    Resize();
    if (Frame())
        Frame()->Invalidate();
}

// Reads Track and ItemIndex, so both must be set before the call. A header shows the track's own
// name, or DefaultCaption while that name is empty; an item shows its file path.
void TMusicListItem::UpdateCaption()
{
    TFrameCaption* c = GetCaption();
    if (Header) {
        const UnicodeString name = Track ? Track->FileName : UnicodeString();
        c->SetText(name.empty() ? DefaultCaption : name);
        return;
    }
    const TTrackFile* f = ItemOf(Track, ItemIndex);
    SetPathCaption(c, f ? f->FileName : UnicodeString());
}

// A row is at least 23 scaled pixels high. At a scale of 1.5 that is 34.5, which lround turns into
// 35.
int32_t TMusicListItem::GetHeightForWidth(int32_t w)
{
    const double scale = GetStyles() && GetStyles()->ScaleY > 0 ? GetStyles()->ScaleY : 1.0;
    return std::max(TFrameListItem::GetHeightForWidth(w), int32_t(std::lround(23 * scale)));
}

void TMusicListItem::Resize()
{
    // The offsets below are taken from the bounds the caption has after this call, so the base
    // layout must come first.
    TFrameListItem::Resize();
    TFrameCaption* c = FindCaption();
    if (!c)
        return;
    // The caption goes between what Paint draws beside it: the indent and the link badge with
    // its number on the left, the time on the right.
    TRect r = c->GetBoundsRect();
    if (!Header)
        r.Left += kItemIndent;
    if (LinkNumber > 0) {
        // The badge, 4 pixels, the number and 8 more before the caption.
        TRef<TImage> badge = GetTrackBadge(BadgeScale(this));
        const int32_t digits = int32_t(IntText(LinkNumber).size());
        // The number's width is estimated at 7 pixels a digit, not measured. For slide 12 without
        // a badge image the caption moves right by 14 + 4 + 14 + 8 = 40 pixels. Keep this in step
        // with what Paint draws.
        r.Left += (badge ? badge->Params.Width : 14) + 4 + digits * 7 + 8;
    }
    // The same estimate applies to the time: "12:05" takes 5 * 7 + 6 = 41 pixels.
    if (!TimeText.empty())
        r.Right -= std::max(kMinTimeRoom, int32_t(TimeText.size()) * 7 + 6);
    // In a very narrow row the caption shrinks to zero width and does not get a right edge left of
    // its left one.
    r.Right = std::max(r.Right, r.Left);
    c->SetBoundsRect(r);
}

// The additional style bit depends on Header alone, so a change of Header has to go through
// SetHeader to reach text that is already laid out.
void TMusicListItem::GetFont(TFontParams& font)
{
    TFrameListItem::GetFont(font);
    if (Header)
        font.Style |= 1;
}

// Draws the link badge, its number and the time over what the base class paints. The two text
// elements are made here on first use and kept until a setter drops them; without a frame there is
// nothing to make them with.
void TMusicListItem::Paint(TDrawSurfaceEx* surface)
{
    TFrameListItem::Paint(surface);
    TDrawFrame* frame = Frame();
    if (!frame)
        return;
    TFontParams font;
    GetFont(font);
    font.Colors.Mode = 1;
    const TItemPadding pad = GetPadding();
    const int32_t h = Height();
    // Starts at the same indent that Resize gives the caption, so badge and number land in the
    // room kept free for them.
    int32_t x = pad.Left + (Header ? 0 : kItemIndent);
    if (LinkNumber > 0) {
        TRef<TImage> badge = GetTrackBadge(BadgeScale(this));
        if (badge) {
            const int32_t bw = badge->Params.Width, bh = badge->Params.Height;
            surface->DrawImageAt(badge.Get(), {x, (h - bh) / 2, x + bw, (h - bh) / 2 + bh}, 0, 0);
            x += bw + 4;
        }
        TFontParams nf = font;
        if (SharedLink)
            nf.Colors.Color = MakeColor3(0xD0, 0x40, 0x20);  // one slide twice in a track
        if (!FLinkElement) {
            const UnicodeString t = IntText(LinkNumber);
            FLinkElement = frame->CreateTextElement(t, 1, int32_t(t.size()), nf, 0);
        }
        if (FLinkElement) {
            const int32_t y = (h - FLinkElement->GetMetrics().Height) / 2;
            surface->DrawText(FLinkElement.Get(), {x, y}, {x, 0, Width(), h});
        }
    }
    if (!TimeText.empty()) {
        if (!FTimeElement)
            FTimeElement = frame->CreateTextElement(TimeText, 1, int32_t(TimeText.size()), font, 0);
        if (FTimeElement) {
            const int32_t tw = FTimeElement->GetWidth();
            // The time is set against the right padding using its measured width; the estimate in
            // Resize serves just to keep the caption away from it.
            const int32_t tx = Width() - pad.Right - tw;
            const int32_t y = (h - FTimeElement->GetMetrics().Height) / 2;
            surface->DrawText(FTimeElement.Get(), {tx, y}, {tx, 0, Width(), h});
        }
    }
}

void TMusicListItem::MouseEvent(TMouseEx& mouse)
{
    // The command works on the list's focused row, not on the row passed here, so it counts on the
    // click having moved the focus to this row.
    if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft && !Header && Owner) {
        Owner->RunCommand(u"ReplaceAudio");
        return;
    }
    // The press goes on to the base class after the owner has seen it. The release ends here,
    // since the owner answers it with the popup menu.
    if (Owner && mouse.Button == fbRight && (mouse.Kind == fkDown || mouse.Kind == fkUp)) {
        Owner->RowRightButton(this, mouse.Kind == fkDown, mouse.ScreenPos);
        if (mouse.Kind == fkUp)
            return;
    }
    TFrameListItem::MouseEvent(mouse);
}

// ---------------------------------------------------------------------------------------------
// The frame.

TFrameAudioList::TFrameAudioList(TDrawFrame* frame) : TFrameControl(frame)
{
    // The model exists from construction on, and LoadFromProject replaces it with a new one and
    // not with null, so the other methods use FModel without a check.
    FModel = New<TTrackListAuto>();
    TrackCaption = GetLangText(u"MusicEditFrame", u"3", u"?Track");
    CommentCaption = GetLangText(u"MusicEditFrame", u"SoundCommentTrack", u"?Sound Comment Track");
}

void TFrameAudioList::Dispose()
{
    // Runs first because it needs both the play button and the channel, which are let go further
    // down or by the base class.
    StopPreview();
    // Releasing the handles cancels the waiting calls, which would otherwise reach PostedCall on a
    // disposed frame.
    for (TCallHandle* h : FPosted)
        TRefObject::Release(h);
    FPosted.clear();
    Channel.Reset();
    AudioPlayer.Reset();
    FModel.Reset();
    TFrameControl::Dispose();
}

// Makes the list, the drag helper and the buttons, which the constructor leaves out. The options
// panel follows in LoadFromProject and the two value panels when a row first needs them, so code
// that uses them has to allow for null.
TFrameAudioList* CreateAudioListFrame(TFrameControl* parent, const UnicodeString& name)
{
    auto* f = HandToParent(new TFrameAudioList(parent->CreateChildFrame()), name);
    f->ListBox = CreateFrameListBox(f, u"tracklist");
    f->List = f->ListBox->List;
    // Rows as wide as the box: the time text sits at its right edge.
    f->ListBox->FitWidth = true;
    f->ListBox->ListFillsContent = true;
    f->List->MultiSelect = true;
    f->List->GetEvents()->Add(fcActiveControlChanged, f);
    f->List->GetEvents()->Add(fcChange, f);
    f->List->GetEvents()->Add(fcBubbleKey, f);
    f->Drag = DragDropFrameListHelperOf(f->List, f->ListBox);
    // Ignores the row it is handed and asks whether the focused row is selected.
    f->Drag->CanDrag = [f](TFrameListItem*, int32_t) {
        TMusicListItem* row = f->FocusedRow();
        return row && row->IsSelected();
    };
    // A finished drag has moved rows only, so the model is built again from their order. After a
    // cancelled one the model still fits and nothing is done.
    f->Drag->OnDragEnd = [f](TFrameListItem*, bool cancelled) {
        if (!cancelled)
            f->ReorderFromRows();
    };
    // A button's name is also its command: HandleEvent passes it to RunCommand. Renaming a button
    // here means changing the branch there too.
    f->AddButton(u"AddTrack", GetLangText(u"MusicEditFrame", u"0", u"?add track"));
    f->AddButton(u"AddMusic", GetLangText(u"Playlist", u"Button1", u"?add music"));
    f->AddButton(u"AddVoice", GetLangText(u"Playlist", u"Button2", u"?add voice"));
    f->AddButton(u"DelItem", GetLangText(u"Playlist", u"Button3", u"?delete"));
    f->Resize();
    return f;
}

// Buttons are placed from left to right in the order they are added. The new one gets its place
// with the next Resize, which the callers run once they are done adding.
TFrameButton* TFrameAudioList::AddButton(const UnicodeString& name, const UnicodeString& caption)
{
    KOV_ASSERT(int32_t(Buttons.size()) < kMaxButtons);
    TFrameButton* b = FrameButtonFactory(CreateChildFrame(), name);
    b->GetCaption()->SetText(StripAccelerators(caption));
    b->SetAutoWidth(1);
    b->GetEvents()->Add(fcClick, this);
    Buttons.push_back(b);
    return b;
}

// Adds the library button once. A further call returns at the loop, even with another folder. The
// click also reaches RunCommand, which has no branch for this name and ignores it; the files
// arrive through the helper's callback and AddFile.
void TFrameAudioList::OfferSoundLibrary(const UnicodeString& folder)
{
    for (TFrameButton* b : Buttons)
        if (b->GetName() == u"SoundLibrary")
            return;
    TFrameButton* library =
        AddButton(u"SoundLibrary", GetLangText(u"Playlist", u"ButtonLibrary", u"?sound library"));
    AttachAudioListHelper(library, folder,
                          [this](TAudioItemData* item) { AddFile(item->ResolvedFileName()); });
    Resize();
}

// Places the buttons in a strip along the top, the list below it on the left, and a column of 243
// scaled pixels on the right for the value panel above the options. At scale 1 and width 800 the
// list runs from 4 to 557 and the column from 557 to 800.
void TFrameAudioList::Resize()
{
    const int32_t top = ScaleY(52), gap = ScaleX(6);
    int32_t x = ScaleX(5), buttonsRight = 0;
    for (TFrameButton* b : Buttons) {
        const int32_t w = std::max(b->Width(), b->GetPreferredWidth());
        // A button is at least 26 scaled pixels high but stays clear of the strip's edges. At
        // scale 1 the upper limit is 52 - 2 * 6 = 40, so a height of 20 becomes 26 and one of 60
        // becomes 40.
        const int32_t h = std::min(top - 2 * gap, std::max(b->Height(), ScaleY(26)));
        b->SetBoundsRect({x, (top - h) / 2, x + w, (top - h) / 2 + h});
        buttonsRight = x + w;
        x += w + gap;
    }
    // The list box may not exist yet when an early resize comes in. The max calls keep right and
    // bottom from falling below left and top in a small frame.
    if (ListBox)
        ListBox->SetBoundsRect({ScaleX(4), top, std::max(ScaleX(4), Width() - ScaleX(243)),
                                std::max(top, Height() - 1)});
    const int32_t left = std::max(0, Width() - ScaleX(243));
    int32_t optionsTop = Height();
    if (OptionsPanel) {
        // The options take their rows' height, no more: the item's panel above needs the room.
        const int32_t rows = OptionsPanel->Content ? OptionsPanel->Content->Height() : 0;
        // Takes the height of the rows, up to 170 scaled pixels, and falls back to 170 while the
        // content has no height. At scale 1, rows of 120 in a frame of 440 put the top at 440 - 13
        // - 120 = 307.
        const int32_t h = std::min(Height(), rows > 0 ? std::min(rows, ScaleY(170)) : ScaleY(170));
        optionsTop = Height() - ScaleY(13) - h;
        OptionsPanel->SetBoundsRect({left, optionsTop, Width(), optionsTop + h});
    }
    // The item's panel (its play controls first) starts below the buttons where they reach
    // into its column: a narrow page or long captions would put a button over them.
    const int32_t panelTop = buttonsRight + gap > left ? top : ScaleY(10);
    // The hidden panel is placed as well, so RefreshEditors can switch between the two just by
    // changing their visibility.
    for (TFramePropList* p : Panels)
        if (p)
            p->SetBoundsRect({left, panelTop, Width(), std::max(panelTop, optionsTop)});
}

// Sorts events by sender. Menu entries and buttons both end in RunCommand, so a command behaves
// the same from either; what is not recognised goes to the base class.
void TFrameAudioList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender); menu && code == fcClick) {
        RunCommand(UTF8ToUnicode(menu->GetSelectedCommand()));
        return;
    }
    // FPolling tells whether a preview is running, which makes the one button both play and stop.
    if (Player && sender == Player->PlayButton && code == fcClick) {
        if (FPolling)
            StopPreview();
        else
            PlayPreview();
        return;
    }
    // Slider changes that come from loading values into the panel are not the user's and are
    // swallowed here.
    if (Player && sender == Player->Tracker && code == fcChange) {
        if (!FLoadingPanel)
            SliderMoved(Player->Tracker->Tracking);
        return;
    }
    if (code == fcClick)
        for (TFrameButton* b : Buttons)
            if (sender == b) {
                RunCommand(b->GetName());
                return;
            }
    // While RebuildRows or ReorderFromRows changes the list, UpdateCount is above 0 and the rows
    // may not fit the model. The editors are then refreshed once at the end of the rebuild.
    if (sender == List && (code == fcActiveControlChanged || code == fcChange)) {
        if (UpdateCount == 0)
            RefreshEditors();
        return;
    }
    if (sender == List && code == fcBubbleKey && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        // The same key number that BuildRowMenu sets as the shortcut of its delete entry. An event
        // that was already handled is left alone.
        if (key->Key == 46 && key->Kind == kdKeyDown && !key->Handled) {
            key->Handled = true;
            DeleteSelection();
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// The hook, when set, takes the place of reading the file. Loading the item panel asks for the
// length twice, for "file_len" and for "duration_reset", so a slow answer is felt whenever the
// focus moves.
int32_t TFrameAudioList::FileLength(const UnicodeString& file)
{
    if (FileLengthHook)
        return FileLengthHook(file);
    return MusicFileDuration(file);
}

// Replaces the model with the project's tracks and fills the options and the rows from it. A null
// project gives an empty list and leaves the export settings as they were.
void TFrameAudioList::LoadFromProject(TKovProject* project)
{
    // The rows hold plain pointers to tracks of the old model, so they must go before it is
    // replaced.
    if (List)
        List->Clear();
    FModel = New<TTrackListAuto>();
    if (project && project->Slides) {
        TSlides* slides = project->Slides;
        const int32_t n = slides->GetCount();
        // Sets the number of slides first, because the loop writes SlideTimes by slide index.
        FModel->SetSlideCount(n);
        const std::vector<int32_t>& starts = slides->GetStartTimes();
        for (int32_t i = 0; i < n; ++i) {
            // There may be fewer start times than slides; the remaining slides start at 0.
            FModel->SlideTimes[size_t(i)] = i < int32_t(starts.size()) ? starts[size_t(i)] : 0;
            FModel->SetSlideGUIDs(i, slides->GetItem(i)->GetLinkedAudio());
        }
    }
    if (project)
        FModel->LoadFromIni(project->GetMusicObject(), false);
    // The links read back are no change of the user's.
    FModel->Changed = false;
    // RebuildRows names the header rows after these GUIDs and finds focus and selection again by
    // name, so the tracks need distinct ones from the start.
    for (int32_t t = 0; t < FModel->GetCount(); ++t)
        FModel->GetTrack(t)->GUID = NewGUIDText();
    if (project) {
        ExportAudio = ReadDoc(project, DocKey::ExportAudioTracks);
        BitrateText = IntText(ReadDoc(project, DocKey::ExportAudioBitrate));
    }
    Repeat = FModel->IsRepeat;
    BuildOptionsPanel();
    // Setting the rows would otherwise come back through OptionsRowChanged as if the user had
    // changed them. It is a counter, so guarded sections can nest. The panel must be built by now,
    // since the PanelRow results are used unchecked.
    ++FLoadingPanel;
    PanelRow(u"repeat")->SetChecked(Repeat);
    PanelRow(u"export")->SetChecked(ExportAudio);
    PanelRow(u"bitrate")->SetValue(BitrateText);
    PanelRow(u"bitrate")->SetEnabled(ExportAudio);
    --FLoadingPanel;
    RebuildRows(true);
}

// Writes the page's settings, the changed slide links and the tracks back to the project. Until
// this call the edits live in the page and its model.
void TFrameAudioList::SaveToProject(TKovProject* project)
{
    if (!project)
        return;
    WriteDoc(project, DocKey::ExportAudioTracks, ExportAudio);
    // A bitrate text that is not a number leaves the project's value as it was; a number outside
    // the key's range is moved to the nearer limit.
    int32_t rate = 0;
    if (ParseMusicNumber(BitrateText, rate))
        WriteDoc(project, DocKey::ExportAudioBitrate,
                 std::clamp(rate, DocKey::ExportAudioBitrate.Codec.Min,
                            DocKey::ExportAudioBitrate.Codec.Max));
    FModel->IsRepeat = Repeat;
    // Slides are looked at only when the model reports a changed link.
    if (FModel->Changed && project->Slides) {
        TSlides* slides = project->Slides;
        // The project's slide count may differ from the count at loading, so the loop stops at the
        // shorter of the two.
        const int32_t n = std::min(slides->GetCount(), int32_t(FModel->SlideGUIDs.size()));
        for (int32_t i = 0; i < n; ++i) {
            TSlide* slide = slides->GetItem(i);
            // Skipping equal values keeps slides whose audio stayed the same out of the undo
            // record.
            if (slide->GetLinkedAudio() == FModel->SlideGUIDs[size_t(i)])
                continue;
            slide->SetLinkedAudio(FModel->SlideGUIDs[size_t(i)]);
            if (project->Undo)
                project->Undo->MarkSlideChanged(i);
        }
    }
    FModel->SaveToIni(project->GetMusicObject());
}

// Brings the rows in line with the model: a header for each track, then its items. The GUIDs serve
// as row names, and by them focus and selection are found again afterwards, wherever the item has
// moved. On the first load the first item gets the focus instead.
void TFrameAudioList::RebuildRows(bool firstLoad)
{
    if (!List)
        return;
    std::unordered_map<UnicodeString, int32_t> selected;
    UnicodeString focused;
    if (!firstLoad) {
        for (int32_t i = 0; i < List->GetCount(); ++i)
            if (auto* r = Row(i); r && r->IsSelected())
                selected.emplace(r->GetName(), i);
        if (TMusicListItem* f = FocusedRow())
            focused = f->GetName();
    }
    // Holds back RefreshEditors, which the list's events would call while rows and model do not
    // match.
    ++UpdateCount;
    List->BeginUpdate();
    // The rows there are take the new content in order and only the difference is made or
    // freed: a rebuild after one change creates no controls.
    List->SetActiveControl(nullptr);
    // Selection and anchor belong to the row controls, which are about to stand for other items,
    // so they are cleared here and put back by name below.
    List->ClearSelection();
    List->Anchor = nullptr;
    const int32_t had = List->GetCount();
    int32_t used = 0;
    // Hands out the next existing row under a new name, or makes one when they run out. A new row
    // gets Header directly, so the SetHeader call further down finds nothing to change.
    auto nextRow = [&](TTrackFileList* track, bool header, const UnicodeString& name) {
        TMusicListItem* r = used < had ? Row(used) : nullptr;
        if (r) {
            r->SetName(name);
        } else {
            r = HandToParent(new TMusicListItem(List, this), name);
            r->Header = header;
        }
        ++used;
        // Must come before SetHeader, which may update the caption and so reads Track. The old
        // pointer may belong to a track that has since been deleted.
        r->Track = track;
        r->SharedLink = false;
        r->SetHeader(header);
        return r;
    };
    TMusicListItem* firstItem = nullptr;
    for (int32_t t = 0; t < FModel->GetCount(); ++t) {
        TTrackFileList* track = FModel->GetTrack(t);
        TMusicListItem* h = nextRow(track, true, track->GUID);
        h->ItemIndex = -1;
        h->TrackTotal = track->EndTime;
        // Comment tracks count too: an ordinary track that follows one comment track gets the
        // number 2.
        h->DefaultCaption =
            track->IsComments ? CommentCaption : TrackCaption + u" " + IntText(t + 1);
        h->SetTimeText(FormatMusicMinSec(track->EndTime));
        h->SetLinkNumber(0);
        h->UpdateCaption();
        const int32_t headerIndex = h->GetIndex();
        for (int32_t i = 0; i < track->Count(); ++i) {
            const TTrackFile& f = track->Items[size_t(i)];
            TMusicListItem* r = nextRow(track, false, f.GUID);
            r->ItemIndex = i;
            r->TrackTotal = 0;
            r->DefaultCaption.clear();
            r->SetTimeText(FormatMusicMinSec(f.Duration));
            r->SetLinkNumber(f.LinkIndex >= 0 ? f.LinkIndex + 1 : 0);
            r->UpdateCaption();
            // Looks upwards within the same track for the nearest item with the same slide and
            // marks both. With links 3, 5, 3 the first and the third row are marked. The header
            // row ends the search, so the same slide in another track does not count.
            if (r->LinkNumber > 0)
                for (int32_t j = r->GetIndex() - 1; j > headerIndex; --j)
                    if (auto* above = Row(j); above && above->LinkNumber == r->LinkNumber) {
                        above->SharedLink = true;
                        r->SharedLink = true;
                        break;
                    }
            if (!firstItem)
                firstItem = r;
        }
    }
    // Frees the rows left over, from the end. The loop counts on Free taking the row out of the
    // list.
    while (List->GetCount() > used)
        Free(List->GetItem(List->GetCount() - 1));
    List->EndUpdate();
    if (ListBox)
        ListBox->AlignList();
    if (firstLoad && firstItem) {
        firstItem->SetFocus();
    } else if (!firstLoad) {
        for (int32_t i = 0; i < List->GetCount(); ++i)
            if (Row(i)->GetName() == focused && !focused.empty()) {
                List->SetActiveControl(Row(i));
                break;
            }
        // The selection is restored after the active row has been set. Names that no longer exist
        // find no row and simply drop out.
        for (int32_t i = 0; i < List->GetCount(); ++i)
            if (selected.count(Row(i)->GetName()))
                Row(i)->SetSelected(true);
    }
    // Must come before RefreshEditors, which returns at once while the counter is above 0.
    --UpdateCount;
    RefreshEditors();
    RefreshTotals();
}

// The total is the latest end among the tracks, not their sum: ends at 120000 and 95000 give
// "2:00.000". The rows' times are read from the model by Track and ItemIndex, so the rows must
// already match it.
void TFrameAudioList::RefreshTotals()
{
    FTotal = 0;
    for (int32_t t = 0; t < FModel->GetCount(); ++t)
        FTotal = std::max(FTotal, FModel->GetTrack(t)->EndTime);
    // There is no options panel before the first load.
    if (TFramePropItem* total = OptionsPanel ? PanelRow(u"total_time") : nullptr)
        total->SetValue(FormatMusicMinSecMs(FTotal));
    if (!List)
        return;
    for (int32_t i = 0; i < List->GetCount(); ++i) {
        TMusicListItem* r = Row(i);
        if (r->Header) {
            r->TrackTotal = r->Track->EndTime;
            r->SetTimeText(FormatMusicMinSec(r->TrackTotal));
        } else if (const TTrackFile* f = ItemOf(r->Track, r->ItemIndex)) {
            r->SetTimeText(FormatMusicMinSec(f->Duration));
        }
    }
}

// Describes the one item as a mix with its fades as volume points from 0 to 1000. A duration of
// 10000 with a fade-in of 2000 and a fade-out of 3000 gives 0:0, 2000:1000, 7000:1000, 10000:0.
// The item's Volume is left out because the channel takes it separately, and so it can change
// during playback.
UnicodeString PreviewMixText(const TTrackFile& item)
{
    TMixTextItem m;
    m.FileName = item.FileName;
    m.BeginTime = item.StartTime;
    m.Duration = item.Duration;
    m.EnvelopeCount = 1;
    auto point = [&m](int32_t t, int32_t v) { m.Points.push_back({0, t, v}); };
    if (item.FadeIn > 0) {
        point(0, 0);
        point(item.FadeIn, 1000);
    } else {
        point(0, 1000);
    }
    if (item.FadeOut > 0) {
        point(item.Duration - item.FadeOut, 1000);
        point(item.Duration, 0);
    } else {
        point(item.Duration, 1000);
    }
    return WriteMixText(item.Duration, std::span(&m, 1));
}

// Replace and clone work on the focused row, so they are enabled just when the clicked row is that
// row and the sole selected one. Delete takes the whole selection and asks only that the clicked
// row belongs to it.
TMenuDesc* TFrameAudioList::BuildRowMenu(TMusicListItem* row)
{
    auto* menu = new TMenuDesc(UnicodeString());
    const bool single = row && !row->Header && row == FocusedRow() && row->IsSelected() &&
                        SelectedCount() == 1;
    menu->AddItem(GetLangText(u"Playlist", u"MnuReplaceAudio", u"?Replace Audio File"),
                  u"ReplaceAudio", single);
    menu->AddItem(GetLangText(u"Playlist", u"MnuCloneAudio", u"?Clone Audio"), u"CloneItem",
                  single);
    menu->AddSeparator();
    menu->AddItem(GetLangText(u"Playlist", u"MnuDeleteItem", u"?Delete Item"), u"DelItem",
                  row && row->IsSelected());
    // The shortcut goes to the last entry, so the delete entry has to stay at the end.
    menu->SetShortCut(46, 0, menu->Count() - 1);
    return menu;
}

// The press moves the focus to a row that is not selected yet. A selected row is left alone, so
// that a selection of several rows survives for the delete entry. The menu opens on release.
void TFrameAudioList::RowRightButton(TMusicListItem* row, bool pressed, TPoint screen)
{
    if (pressed) {
        if (!row->IsSelected()) {
            row->SetFocus();
        }
        return;
    }
    if (!OwnerForm)
        return;
    TMenuDesc* menu = BuildRowMenu(row);
    // Clicks come back to HandleEvent with the menu as sender, which runs the chosen command.
    menu->AddClickHandler(this, false, fcClick);
    PopupMenu(OwnerForm, menu, screen.X, screen.Y, true);
}

// Searches the value panel now in use and then the options panel. Rows of the other value panel
// are not found, even if it has been built. A missing panel is null, fails the cast and is passed
// over.
TFramePropItem* TFrameAudioList::PanelRow(const UnicodeString& key) const
{
    TFramePropList* panel = PanelIndex >= 0 ? Panels[PanelIndex] : nullptr;
    for (TFrameControl* list : {static_cast<TFrameControl*>(panel),
                                static_cast<TFrameControl*>(OptionsPanel)})
        if (auto* l = dynamic_cast<TFramePropList*>(list))
            for (TFramePropItem* r : l->Items)
                if (r->GetName() == key)
                    return r;
    return nullptr;
}

namespace {

// The name given here is the key under which ReadMusicValue and WriteMusicValue know the row's
// value, so it must match theirs.
TFramePropItem* PanelAddRow(TFramePropList* list, int32_t kind, const UnicodeString& name,
                            const UnicodeString& caption)
{
    TFramePropItem* r = list->AddRow(kind, caption);
    r->SetName(name);
    return r;
}

TFramePropItem* PanelValueRow(TFramePropList* list, const UnicodeString& name,
                              const UnicodeString& caption)
{
    TFramePropItem* r = PanelAddRow(list, pkCaption, name, caption);
    r->SetEditor(CreateFramePanel(r->CreateChildFrame(), u""));
    return r;
}

TFramePropItem* PanelEditRow(TFramePropList* list, int32_t kind, const UnicodeString& name,
                             const UnicodeString& caption)
{
    TFramePropItem* r = PanelAddRow(list, kind, name, caption);
    r->SetEditor(CreateFrameEdit(r->CreateChildFrame()));
    return r;
}

// A time row: a time edit showing the row's millisecond text as "1:05.250" ("5.25" for the
// short form of the fades), negative times only where allowed. A text that is not a number
// empties the edit and disables it.
TFramePropItem* PanelTimeRow(TFramePropList* list, const UnicodeString& name,
                             const UnicodeString& caption, bool negative, bool shortForm)
{
    TFramePropItem* r = PanelAddRow(list, pkCaption, name, caption);
    TFrameTimeEdit* e = CreateTimeEdit(r, name + u"_time");
    e->SetRange(negative ? -2147483647 : 0, 2147483647);
    if (shortForm) {
        e->DisplayFlags = tdSeconds | tdMilliseconds;
        e->TrimMilliseconds = true;
    }
    r->SetEditor(e);
    r->ValueSetter = [e](TFramePropItem*, const UnicodeString& text) {
        int32_t ms = 0;
        const bool known = ParseMusicNumber(text, ms);
        e->SetEnabled(known);
        if (known)
            e->SetTime(ms);
        else
            e->ClearText();
        return true;
    };
    // Gives the time back as milliseconds, the same form ReadMusicValue uses. "1:05.250" in the
    // edit returns "65250", which ChangeValue can compare directly with the stored text.
    r->ValueGetter = [e](UnicodeString& text, TFramePropItem*, const UnicodeString&) {
        text = IntText(e->GetTime());
    };
    return r;
}

}  // namespace

// Builds the panel for a track (0) or an item (1) when it is first needed and keeps it for later
// rows. It holds no values yet; LoadPanelValues fills it.
void TFrameAudioList::BuildPanel(int32_t index)
{
    if (Panels[index])
        return;
    TFramePropList* p = CreateFramePropList(this, u"props" + IntText(index));
    p->CaptionFraction = 0.5909091f;
    p->MarginLeft = ScaleX(10);
    p->MarginRight = ScaleX(13);
    p->RowGap = ScaleY(8);
    p->OnItemChange = [this](TFramePropList*, TFramePropItem* row) { PanelRowChanged(row); };
    Panels[index] = p;
    auto text = [](const char16_t* section, const char16_t* key, const char16_t* def) {
        return GetLangText(section, key, def);
    };
    if (index == 0) {
        PanelValueRow(p, u"time", text(u"MusicItemEditForm", u"10", u"?"));
        PanelEditRow(p, pkCaption, u"name", u"");
        p->AddRow(pkCheck, text(u"MusicEditFrame", u"SoundCommentTrack",
                                u"?Sound Comment Track"))->SetName(u"iscomment");
        p->GetItem(p->Count() - 1)->NotifyOnCheck = true;
    } else {
        TFramePropItem* player = PanelAddRow(p, pkCaption, u"player", u"");
        // Player is null until an item has been shown for the first time, which is why the
        // playback methods test it.
        Player = CreateMediaPanel(player, u"trackbar", 0);
        player->SetEditor(Player);
        Player->PlayButton->GetEvents()->Add(fcClick, this);
        if (Player->Tracker)
            Player->Tracker->GetEvents()->Add(fcChange, this);
        PanelValueRow(p, u"file_len",
                      text(u"MusicItemEditForm", u"FileDuration", u"?Original Duration"));
        TFramePropItem* link =
            PanelEditRow(p, pkCheck, u"linkindex", text(u"MusicItemEditForm", u"link",
                                                         u"?Link to Slide"));
        link->NotifyOnCheck = true;
        // A row's caption is a link that puts its reset value back (the duration's is set
        // per item when the values load: the file's length after its start offset).
        PanelTimeRow(p, u"offset", text(u"MusicItemEditForm", u"5", u"?"), true, false)
            ->SetLink(u"0");
        PanelTimeRow(p, u"startoffs", text(u"MusicItemEditForm", u"2", u"?"), false, false)
            ->SetLink(u"0");
        PanelTimeRow(p, u"duration", text(u"MusicItemEditForm", u"3", u"?"), false, false)
            ->SetLink(u"0");
        PanelTimeRow(p, u"fadein", text(u"MusicItemEditForm", u"6", u"?"), false, true)
            ->SetLink(u"0");
        PanelTimeRow(p, u"fadeout", text(u"MusicItemEditForm", u"7", u"?"), false, true)
            ->SetLink(u"0");
        TFramePropItem* volume =
            PanelEditRow(p, pkCaption, u"volume", text(u"MusicItemEditForm", u"8", u"?Volume"));
        if (auto* edit = dynamic_cast<TFrameEdit*>(volume->GetEditor())) {
            SpinHelperOf(edit, ebSpin)->SetRange(0, 200, true);
            // Typed or spun, a sound may play louder than its file; the slider under the focused
            // field covers the usual range.
            // The helper writes a first number into the empty field: no item's volume.
            ++FLoadingPanel;
            TFloatEditHelper* slider = FloatEditHelperOf(edit, true, this);
            slider->SetRange(0, 100, feBoundDrag);
            slider->Decimals = 0;
            slider->DefaultValue = 100;  // what a middle click puts back, as the caption does
            edit->SetText({});
            --FLoadingPanel;
        }
        volume->SetLink(u"100");
    }
    p->SetVisible(false);
    // The panel stays hidden until RefreshEditors shows it. It gets its bounds first, so that the
    // rows are laid out in the real width.
    Resize();
    p->LayoutRows();
}

// Built once and kept when another project is loaded; LoadFromProject sets the new values each
// time.
void TFrameAudioList::BuildOptionsPanel()
{
    if (OptionsPanel)
        return;
    TFramePropList* p = CreateFramePropList(this, u"all");
    p->MarginLeft = ScaleX(10);
    p->MarginRight = ScaleX(13);
    p->RowGap = ScaleY(8);
    PanelValueRow(p, u"total_time",
                  GetLangText(u"MusicEditFrame", u"TotalMusicTime", u"?Total Duration"));
    p->AddRow(pkCheck, GetLangText(u"ProjectOptions", u"Music_Check3", u"?Repeat"))
        ->SetName(u"repeat");
    p->AddRow(pkCheck, GetLangText(u"MusicEditFrame", u"ToMP3", u"?Convert to MP3"))
        ->SetName(u"export");
    PanelEditRow(p, pkCaption, u"bitrate", GetLangText(u"Common", u"Bitrate", u"?Bitrate"));
    for (TFramePropItem* r : p->Items)
        r->NotifyOnCheck = true;
    p->OnItemChange = [this](TFramePropList*, TFramePropItem* row) { OptionsRowChanged(row); };
    OptionsPanel = p;
    // The order is the reverse of BuildPanel's: Resize takes the height of this panel from its
    // content, so the rows must be laid out before.
    p->LayoutRows();
    Resize();
}

// Keeps the new values in the frame's members; SaveToProject writes them to the project. The
// bitrate stays as typed and is checked at that point.
void TFrameAudioList::OptionsRowChanged(TFramePropItem* row)
{
    if (FLoadingPanel)
        return;
    const UnicodeString& key = row->GetName();
    if (key == u"repeat") {
        Repeat = row->GetChecked();
    } else if (key == u"export") {
        ExportAudio = row->GetChecked();
        if (TFramePropItem* b = PanelRow(u"bitrate"))
            b->SetEnabled(ExportAudio);
    } else if (key == u"bitrate") {
        row->GetValue(BitrateText, BitrateText);
    }
}

void TFrameAudioList::SetLinkChecked(bool checked)
{
    if (TFramePropItem* r = PanelRow(u"linkindex"))
        r->SetChecked(checked);  // the row reports the change itself
}

// Chooses the panel for the current row: 0 for a header, 1 for an item, and -1, which shows
// neither, unless the focused row is the sole selected one.
void TFrameAudioList::RefreshEditors()
{
    if (UpdateCount > 0)
        return;
    TMusicListItem* r = FocusedRow();
    int32_t want = -1;
    if (r && r->IsSelected() && SelectedCount() == 1)
        want = r->Header ? 0 : 1;
    if (want >= 0)
        BuildPanel(want);
    for (int32_t i = 0; i < 2; ++i)
        if (Panels[i])
            Panels[i]->SetVisible(i == want);
    // LoadPanelValues and PanelRow both go by PanelIndex, so it is set before the values load.
    PanelIndex = want;
    LoadPanelValues();
}

// Fills the visible panel from the focused row. Each call stops the preview first, also when the
// same row is loaded again after a rebuild.
void TFrameAudioList::LoadPanelValues()
{
    StopPreview();
    // The link box's memory belongs to the row: a reload of the same row after an edit keeps
    // it, so that checking the box again finds the slide it was linked to.
    TMusicListItem* focused = FocusedRow();
    const UnicodeString loaded = PanelIndex >= 0 && focused ? focused->GetName() : UnicodeString();
    if (loaded != FLoadedRow)
        LinkMemory = u"1";
    FLoadedRow = loaded;
    if (PanelIndex < 0)
        return;
    // The setters below would otherwise end in PanelRowChanged and write the loaded values back as
    // edits.
    ++FLoadingPanel;
    TFramePropList* p = Panels[PanelIndex];
    const int32_t slides = FModel->SlideCount;
    for (TFramePropItem* row : p->Items) {
        const UnicodeString& key = row->GetName();
        if (key.empty() || key == u"player")
            continue;
        const UnicodeString value = FocusedValue(key);
        if (key == u"iscomment") {
            row->SetChecked(value == u"1");
        } else if (key == u"linkindex") {
            // Unlinked items read as "0"; the box is then unchecked and the number field empty and
            // disabled.
            const bool linked = !value.empty() && value != u"0";
            if (linked)
                LinkMemory = value;
            row->SetChecked(linked);
            row->SetValue(linked ? value : UnicodeString());
            if (row->GetEditor())
                row->GetEditor()->SetEnabled(linked);
            // Without slides there is nothing to link to, so the box itself is disabled.
            if (row->MainControl)
                row->MainControl->SetEnabled(slides > 0);
        } else {
            row->SetValue(value);
            if (key == u"duration")
                row->SetLink(FocusedValue(u"duration_reset"));
        }
    }
    // The player starts at position 0 with the item's duration, not the length of the file.
    if (PanelIndex == 1 && Player)
        if (TMusicListItem* r = FocusedRow())
            if (const TTrackFile* f = ItemOf(r->Track, r->ItemIndex))
                Player->SetTimes(0, f->Duration);
    --FLoadingPanel;
}

// Turns an edited row into the text form of its key, hands it to ChangeValue and then adjusts the
// player. For the link box it also keeps check mark, number field and remembered number in step.
void TFrameAudioList::PanelRowChanged(TFramePropItem* row)
{
    if (FLoadingPanel)
        return;
    const UnicodeString key = row->GetName();
    if (key.empty() || key == u"player")
        return;
    UnicodeString text;
    if (key == u"iscomment") {
        text = row->GetChecked() ? u"1" : u"";
    } else if (key == u"linkindex") {
        UnicodeString typed;
        row->GetValue(typed, UnicodeString());
        const bool checked = row->GetChecked();
        if (row->GetEditor())
            row->GetEditor()->SetEnabled(checked);
        // The row's value is set inside its own change handler; the guard stops that from calling
        // the handler again.
        ++FLoadingPanel;
        if (!checked) {
            // The number waits in the memory while the box is unchecked.
            if (!typed.empty())
                LinkMemory = typed;
            row->SetValue(UnicodeString());
        } else {
            if (typed.empty())
                typed = LinkMemory;
            int32_t n = 1;
            if (!ParseMusicNumber(typed, n))
                n = 1;
            // With 12 slides a typed "99" becomes 12, and a text that is no number became 1 just
            // above. The inner max keeps the upper limit at 1 or more when there are no slides,
            // since clamp needs limits in order.
            n = std::clamp(n, 1, std::max(1, FModel->SlideCount));
            typed = IntText(n);
            row->SetValue(typed);
            text = typed;
        }
        --FLoadingPanel;
    } else {
        row->GetValue(text, UnicodeString());
    }
    ChangeValue(key, text);
    // These keys change neither the item's duration nor its volume, so the player needs no update.
    if (key == u"name" || key == u"iscomment" || key == u"linkindex")
        return;
    // The row and its item are looked up only now because ChangeValue may have sorted the track
    // and given the rows new content.
    TMusicListItem* r = FocusedRow();
    const TTrackFile* f = r ? ItemOf(r->Track, r->ItemIndex) : nullptr;
    if (!f || !Player)
        return;
    // Volume is the one value that reaches a running preview directly: 150 sets the channel to
    // 1.5. ChangeValue leaves the preview running for this key.
    if (key == u"volume") {
        if (Channel)
            Channel->SetVolume(float(f->Volume) / 100.0f);
        return;
    }
    // A shorter duration pulls the play position back to the new end.
    Player->SetTimes(std::min<int64_t>(Player->Position, f->Duration), f->Duration);
}

// Plays the focused item from the player's position. The audio player is made on first use and
// kept, while the channel is new for each start because the mix text describes the item as it is
// at that moment.
void TFrameAudioList::PlayPreview()
{
    TMusicListItem* r = FocusedRow();
    const TTrackFile* f = r ? ItemOf(r->Track, r->ItemIndex) : nullptr;
    if (!f || !Player)
        return;
    if (!AudioPlayer)
        AudioPlayer = PlayerHook ? PlayerHook() : CreateMusicPlayer();
    if (!AudioPlayer)
        return;
    // An earlier channel is paused and dropped before the next is made, so two previews do not
    // sound together.
    if (Channel) {
        Channel->Pause(0);
        Channel.Reset();
    }
    Channel = AudioPlayer->CreateChannel(PreviewMixText(*f), double(Player->Position));
    if (!Channel)
        return;
    Channel->SetVolume(float(f->Volume) / 100.0f);
    Channel->Play();
    Player->PlayButton->SetImageIndex(msPause);
    // Set before the first update is queued: ProcessUpdate polls and queues the next one only
    // while this flag is on.
    FPolling = true;
    QueueUpdate();
}

// Can be called when nothing plays. It also clears PlayPending, so that letting go of the slider
// later does not start playback again. The audio player itself is kept for the next preview.
void TFrameAudioList::StopPreview()
{
    PlayPending = false;
    FPolling = false;
    if (Player && Player->PlayButton)
        Player->PlayButton->SetImageIndex(msPlay);
    if (Channel) {
        Channel->Pause(50);
        Channel.Reset();
    }
}

// The first movement during playback pauses the channel and notes in PlayPending that it was
// playing. It also clears FPolling, so further movements return early. On release the preview
// starts anew from the slider's place, but only if it was playing before.
void TFrameAudioList::SliderMoved(bool dragging)
{
    if (!Player)
        return;
    if (dragging) {
        if (!Channel || !FPolling)
            return;
        // Paused while the slider moves; released, it plays on from there.
        Channel->Pause(50);
        FPolling = false;
        Player->PlayButton->SetImageIndex(msPlay);
        PlayPending = true;
        // The tracker's position is a fraction of the duration: 0.25 of 60000 ms is 15000.
        const double at = double(Player->Duration) * Player->Tracker->Position;
        Channel->SetPositionMs(at);
        return;
    }
    if (PlayPending) {
        PlayPending = false;
        Player->Position = int64_t(double(Player->Duration) * Player->Tracker->Position);
        PlayPreview();
    }
}

// Moves the player to the channel's position. Once that reaches the item's duration, the position
// is set to the exact end and the preview stops.
void TFrameAudioList::PollPreview()
{
    if (!FPolling || !Channel || !Player)
        return;
    const int64_t at = int64_t(std::llround(Channel->GetPositionMs()));
    if (at < Player->Duration) {
        Player->SetTimes(at, Player->Duration);
        return;
    }
    Player->SetTimes(Player->Duration, Player->Duration);
    StopPreview();
}

// Polling keeps itself going by queueing the next update. When PollPreview reaches the end it
// clears FPolling and the chain breaks off here.
void TFrameAudioList::ProcessUpdate()
{
    TFrameControl::ProcessUpdate();
    PollPreview();
    if (FPolling)
        QueueUpdate();
}

// RebuildRows fills the list with TMusicListItem rows alone, so loops that stay below RowCount use
// the result unchecked.
TMusicListItem* TFrameAudioList::Row(int32_t index) const
{
    return List ? dynamic_cast<TMusicListItem*>(List->GetItem(index)) : nullptr;
}

int32_t TFrameAudioList::RowCount() const
{
    return List ? List->GetCount() : 0;
}

int32_t TFrameAudioList::SelectedCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < RowCount(); ++i)
        n += Row(i)->IsSelected() ? 1 : 0;
    return n;
}

// This is the list's active row, which need not be selected. Methods that change or replace the
// item test IsSelected as well.
TMusicListItem* TFrameAudioList::FocusedRow() const
{
    return List ? dynamic_cast<TMusicListItem*>(List->ActiveControl()) : nullptr;
}

void TFrameAudioList::FocusRow(int32_t index)
{
    if (TMusicListItem* r = Row(index))
        r->SetFocus();
}

// With focus false the row just becomes the list's active one. An empty name matches nothing and
// gives false, so a caller may pass one to leave the focus alone.
bool TFrameAudioList::SelectByName(const UnicodeString& name, bool focus)
{
    for (int32_t i = 0; i < RowCount(); ++i) {
        TMusicListItem* r = Row(i);
        if (r->GetName().empty() || r->GetName() != name)
            continue;
        if (focus)
            r->SetFocus();
        else
            List->SetActiveControl(r);
        return true;
    }
    return false;
}

// Picks the track for new files: that of the focused row, else the first one, else a new one. The
// new track gets a GUID because RebuildRows uses it as the row's name.
TTrackFileList* TFrameAudioList::TargetTrack()
{
    if (TMusicListItem* r = FocusedRow())
        return r->Track;
    if (FModel->GetCount() > 0)
        return FModel->GetTrack(0);
    TTrackFileList* t = FModel->InsertTrack(FModel->GetCount());
    t->GUID = NewGUIDText();
    return t;
}

// Adds one file to the target track and focuses its row, so the next file added goes to the same
// track. Paths that are empty or do not exist are skipped without a message.
void TFrameAudioList::AddFile(const UnicodeString& path)
{
    if (path.empty() || !FileExists(path))
        return;
    TTrackFileList* track = TargetTrack();
    TTrackFile& f = track->Items[size_t(track->AddItem())];
    f.GUID = NewGUIDText();
    f.FileName = path;
    // Starts where the previous item ends: a start of 60000 and a duration of 30000 give 90000.
    // The sum is made in 64 bits and held at the int32_t maximum.
    if (track->Count() > 1) {
        const TTrackFile& last = track->Items[size_t(track->Count() - 2)];
        f.Start = int32_t(std::min<int64_t>(int64_t(last.Start) + last.Duration,
                                            std::numeric_limits<int32_t>::max()));
    }
    // A negative length from the file query counts as 0.
    f.Duration = std::max(0, FileLength(path));
    f.Volume = 100;
    f.LinkIndex = -1;
    // The new item follows the previous one with no gap.
    f.CrossMode = 1;
    // Copied before RecalcTrack, which may sort the items; f could then refer to another one.
    const UnicodeString guid = f.GUID;
    FModel->RecalcTrack(track);
    RebuildRows(false);
    SelectByName(guid, true);
}

// Splits the chooser's answer at '|', so "a.mp3|b.mp3" adds two files in that order. The loop runs
// while p equals the size, so an empty last piece is passed on as well; AddFile ignores empty
// pieces.
void TFrameAudioList::AddFiles(const UnicodeString& joined)
{
    size_t p = 0;
    while (p <= joined.size()) {
        size_t q = joined.find(u'|', p);
        if (q == UnicodeString::npos)
            q = joined.size();
        AddFile(joined.substr(p, q - p));
        p = q + 1;
    }
}

// The new track goes to the end and has no items, so its header is the last row. Making it active
// directs the next added files to this track.
void TFrameAudioList::AddTrack()
{
    TTrackFileList* t = FModel->InsertTrack(FModel->GetCount());
    t->GUID = NewGUIDText();
    RebuildRows(false);
    if (RowCount() > 0)
        List->SetActiveControl(Row(RowCount() - 1));
}

// Commands that need the file chooser are posted and run after the current click or menu event;
// the others run at once. Unknown names are ignored.
void TFrameAudioList::RunCommand(const UnicodeString& command)
{
    if (command == u"AddTrack") {
        AddTrack();
    } else if (command == u"AddMusic" || command == u"AddVoice") {
        PostCommand(command, {});
    } else if (command == u"ReplaceAudio") {
        // The current file travels along as the argument, so that ReplaceFocused can hand it to
        // the chooser and notice when the same file is picked again.
        TMusicListItem* r = FocusedRow();
        if (const TTrackFile* f = r ? ItemOf(r->Track, r->ItemIndex) : nullptr)
            PostCommand(u"ReplaceMusic", f->FileName);
    } else if (command == u"CloneItem") {
        CloneFocused();
    } else if (command == u"DelItem") {
        DeleteSelection();
    }
}

// Without an application object there is nothing to post to, so the command runs directly.
void TFrameAudioList::PostCommand(const UnicodeString& command, const UnicodeString& argument)
{
    auto post = New<TAudioListPost>();
    post->Command = command;
    post->Argument = argument;
    if (!Application) {
        RunPostedCommand(command, argument);
        return;
    }
    TRefObject* obj = post.Get();
    TRefObject::AddRef(obj);  // the call owns one reference
    // The handle is our reference: freeing it cancels the call.
    if (TCallHandle* h =
            Application->PostCall(TCallMethod(this, &TFrameAudioList::PostedCall), nullptr, 0, obj))
        FPosted.push_back(h);
}

void TFrameAudioList::PostedCall(void*, int32_t, TRefObject* obj)
{
    // The application drops the running call's handle (our reference) once it returns.
    for (auto it = FPosted.begin(); it != FPosted.end(); ++it)
        if ((*it)->Obj == obj) {
            // Erased without a release and before the command runs. The command may open a dialog,
            // and a Dispose in that time must not release this handle as well.
            FPosted.erase(it);
            break;
        }
    if (auto* post = dynamic_cast<TAudioListPost*>(obj))
        RunPostedCommand(post->Command, post->Argument);
}

// A name other than these three is a programming error and asserts, unlike in RunCommand.
void TFrameAudioList::RunPostedCommand(const UnicodeString& command,
                                       const UnicodeString& argument)
{
    if (command == u"AddMusic" || command == u"AddVoice") {
        if (FileChooser)
            AddFiles(FileChooser(command == u"AddVoice", OwnerForm, {}));
        return;
    }
    if (command == u"ReplaceMusic") {
        ReplaceFocused(argument);
        return;
    }
    KOV_ASSERT_MSG(false, "Not Supported Command");
}

// Puts another file into the focused item and keeps its times, fades and volume. The item gets a
// new GUID, so links and row name have to follow.
void TFrameAudioList::ReplaceFocused(const UnicodeString& current)
{
    if (!FileChooser)
        return;
    const UnicodeString path = FileChooser(false, OwnerForm, current);
    if (path.empty() || path == current || !FileExists(path))
        return;
    // The row is looked up after the chooser has closed, since focus and rows may have changed
    // while it was open.
    TMusicListItem* r = FocusedRow();
    if (!r || r->Header || !r->IsSelected())
        return;
    TTrackFileList* track = r->Track;
    TTrackFile* f = ItemOf(track, r->ItemIndex);
    if (!f)
        return;
    // Slides refer to their audio by GUID, so the link is taken off under the old GUID and set
    // again under the new one. Changing the GUID in between would leave the slide pointing at an
    // item that no longer exists.
    const int32_t link = f->LinkIndex;
    if (link >= 0)
        FModel->LinkItem(track, r->ItemIndex, -1);
    f->FileName = path;
    f->GUID = NewGUIDText();
    if (link >= 0)
        FModel->LinkItem(track, r->ItemIndex, link);
    // The row takes the new name before the rebuild, which finds focus and selection by name.
    r->SetName(f->GUID);
    FModel->RecalcTrack(track);
    RebuildRows(false);
}

// Copies the focused item to a track of its own. The source passed to the model carries just the
// item's GUID, and the copy is then looked up by source.GUID.
void TFrameAudioList::CloneFocused()
{
    TMusicListItem* r = FocusedRow();
    if (!r || r->Header || !r->IsSelected())
        return;
    const TTrackFile* f = ItemOf(r->Track, r->ItemIndex);
    if (!f)
        return;
    TTrackFile source;
    source.GUID = f->GUID;
    if (!FModel->DuplicateItemToNewTrack(source))
        return;
    int32_t t = 0, i = 0;
    if (FModel->FindItem(source.GUID, t, i)) {
        TTrackFileList* track = FModel->GetTrack(t);
        TTrackFile& copy = track->Items[size_t(i)];
        // The copy no longer stands behind its old neighbour, so overlap and pause are cleared
        // before its track is recalculated.
        copy.CrossMode = 0;
        copy.Cross = 0;
        copy.Pause = 0;
        FModel->RecalcTrack(track);
    }
    RebuildRows(false);
}

// Deletes the selected items, and whole tracks where the header is selected. The rows are read but
// not changed until the rebuild at the end, so row indexes stay valid throughout; only the model
// shrinks.
void TFrameAudioList::DeleteSelection()
{
    const int32_t n = RowCount();
    if (n == 0)
        return;
    TMusicListItem* focusedRow = FocusedRow();
    int32_t focus = focusedRow ? focusedRow->GetIndex() : -1;
    bool changed = false;
    std::vector<TTrackFileList*> dropTracks;
    int32_t i = 0;
    while (i < n) {
        TMusicListItem* header = Row(i);
        // i to end is one block: a header with the item rows below it.
        int32_t end = i + 1;
        while (end < n && !Row(end)->Header)
            ++end;
        if (header->Header && header->IsSelected()) {
            dropTracks.push_back(header->Track);
            if (focus > end)
                --focus;
        } else {
            // Goes from the last item to the first, so that deleting one does not shift the
            // ItemIndex of those still to come. With rows H, a, b, c, deleting b while c has the
            // focus moves the focus index from 3 to 2, where c stands after the rebuild.
            for (int32_t j = end - 1; j >= i; --j) {
                TMusicListItem* r = Row(j);
                if (r->Header || !r->IsSelected())
                    continue;
                // The link comes off first, while the item still exists, so that no slide keeps
                // the GUID of a deleted item.
                if (r->ItemIndex >= 0 && r->Track)
                    FModel->LinkItem(r->Track, r->ItemIndex, -1), r->Track->DeleteItem(r->ItemIndex);
                changed = true;
                if (j < focus)
                    --focus;
            }
        }
        i = end;
    }
    // Tracks are found by pointer because each deletion shifts the indexes of those behind it.
    // Their items are unlinked first, as above.
    for (TTrackFileList* t : dropTracks)
        for (int32_t k = 0; k < FModel->GetCount(); ++k)
            if (FModel->GetTrack(k) == t) {
                for (int32_t j = t->Count() - 1; j >= 0; --j)
                    FModel->LinkItem(t, j, -1);
                FModel->DeleteTrack(k);
                changed = true;
                break;
            }
    if (!changed)
        return;
    for (int32_t k = 0; k < FModel->GetCount(); ++k)
        FModel->RecalcTrack(FModel->GetTrack(k));
    RebuildRows(false);
    // When the last rows are gone the focus goes to the new last row, and without an earlier focus
    // to the first.
    if (RowCount() > 0)
        FocusRow(std::clamp(focus, 0, RowCount() - 1));
}

// Builds new tracks in the order of the rows and then drops the old ones. With rows H1, a, H2, b,
// dragging b up gives H1, a, b, H2: the first track then holds a and b, and the second is empty.
void TFrameAudioList::ReorderFromRows()
{
    // An item dragged above the first header belongs to no track. The model is unchanged at this
    // point, so the rebuild undoes the move.
    if (RowCount() == 0 || !Row(0)->Header) {
        RebuildRows(false);
        return;
    }
    // New tracks are added behind the existing ones, so the old ones keep the indexes 0 to old -
    // 1. The rows still point to them as the source of the copied items.
    const int32_t old = FModel->GetCount();
    TTrackFileList* current = nullptr;
    for (int32_t i = 0; i < RowCount(); ++i) {
        TMusicListItem* r = Row(i);
        if (r->Header) {
            if (current)
                FModel->RecalcTrack(current);
            current = FModel->InsertTrack(FModel->GetCount());
            current->AssignProps(r->Track);
        } else if (const TTrackFile* f = ItemOf(r->Track, r->ItemIndex)) {
            current->Items.push_back(*f);
        }
    }
    if (current)
        FModel->RecalcTrack(current);
    // The rows point into the old tracks until the rebuild.
    ++UpdateCount;
    List->Clear();
    --UpdateCount;
    // Runs backwards so that the indexes still to be deleted do not move.
    for (int32_t k = old - 1; k >= 0; --k)
        FModel->DeleteTrack(k);
    RebuildRows(false);
}

// For a header row the item index is -1, which makes ReadMusicValue read the track's own values.
UnicodeString TFrameAudioList::FocusedValue(const UnicodeString& key)
{
    TMusicListItem* r = FocusedRow();
    if (!r)
        return {};
    return ReadMusicValue(FModel.Get(), r->Track, r->Header ? -1 : r->ItemIndex, key,
                          [this](const UnicodeString& f) { return FileLength(f); });
}

// Applies one edit to the focused row and refreshes no more than it affects. A text equal to the
// stored one changes nothing, so leaving a field untouched neither stops the preview nor rebuilds
// the rows.
void TFrameAudioList::ChangeValue(const UnicodeString& key, const UnicodeString& text)
{
    TMusicListItem* r = FocusedRow();
    if (!r || FocusedValue(key) == text)
        return;
    const int32_t item = r->Header ? -1 : r->ItemIndex;
    if (key != u"volume")
        StopPreview();
    // Both keys can change other rows too, such as the captions of tracks and the marks on items
    // sharing a slide, so the rows are rebuilt.
    if (key == u"iscomment" || key == u"linkindex") {
        WriteMusicValue(FModel.Get(), r->Track, item, key, text);
        if (item >= 0)
            FModel->RecalcTrack(r->Track);
        RebuildRows(false);
        return;
    }
    // A name affects just the caption of its own row.
    if (key == u"name") {
        WriteMusicValue(FModel.Get(), r->Track, item, key, text);
        r->UpdateCaption();
        return;
    }
    if (item < 0 || !WriteMusicValue(FModel.Get(), r->Track, item, key, text))
        return;
    // Recalculating may sort the items by time. Comparing the GUIDs before and after shows whether
    // the rows are still in the right order; this counts on the number of items staying the same.
    std::vector<UnicodeString> before;
    for (const TTrackFile& f : r->Track->Items)
        before.push_back(f.GUID);
    FModel->RecalcTrack(r->Track);
    bool reordered = false;
    for (size_t k = 0; k < before.size(); ++k)
        reordered = reordered || r->Track->Items[k].GUID != before[k];
    if (reordered) {
        RebuildRows(false);
        return;
    }
    // Without a new order the rows stay, and just for these two keys the shown times are
    // refreshed.
    if (key == u"duration" || key == u"offset")
        RefreshTotals();
}

// Runs the playlist page as a modal dialog. The caller gives the files to add, the row to focus
// and the chooser in run, and reads run.Ok afterwards; without a project it is false and no dialog
// opens.
void ShowMusicPageDialog(TFormServices* owner, TKovProject* project, TMusicPageRun& run)
{
    run.Ok = false;
    if (!project)
        return;
    TFormServices* s = CreateFormServices(4, false);
    try {
        auto* dlg = CreateDialogForm<TFrameDialogForm>(s->RootControl);
        s->SetCaption(GetLangText(u"ProjectOptions", u"MusicPage", u"?Music"));
        TFrameAudioList* page = CreateAudioListFrame(dlg->GetClientPanel(), u"audiolist");
        page->OwnerForm = s;
        page->FileChooser = run.FileChooser;
        dlg->AddOkButton();
        dlg->AddCancelButton();
        const int32_t w = dlg->ScaleX(720), h = dlg->ScaleY(440);
        dlg->SetClientSize(w, h);
        dlg->AlignPanels();
        s->SetClientSize(dlg->Width(), dlg->Height());
        page->SetBoundsRect({0, 0, dlg->GetClientPanel()->Width(),
                             dlg->GetClientPanel()->Height()});
        // Loading replaces the model, so it must come before files are added. Each added file
        // takes the focus, and run.Focus has the last word if a row of that name exists.
        page->LoadFromProject(project);
        for (const UnicodeString& f : run.Files)
            page->AddFile(f);
        page->SelectByName(run.Focus, true);
        if (owner)
            s->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            s->CenterOnScreen();
        // The page is reachable through Current only while the dialog runs; the normal way out and
        // the exception path both clear it.
        TMusicPageRun::Current = page;
        run.Ok = s->ShowModal(owner);
        TMusicPageRun::Current = nullptr;
        page->StopPreview();
        // After a cancel the edits are dropped together with the page.
        if (run.Ok)
            page->SaveToProject(project);
        page->OwnerForm = nullptr;
    } catch (...) {
        // An exception must not leave Current pointing to the page, since the form services are
        // freed before it is passed on.
        TMusicPageRun::Current = nullptr;
        Free(s);
        throw;
    }
    Free(s);
}

}  // namespace kov
