// qxComboFontHelper - font choosers with recent fonts, samples and type-to-find.
#include "qxComboFontHelper.h"
#include "ControlsSeam.h"
#include "FTFaces.h"
#include "qxCaseFolding.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxInputTypes.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxTextElement.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>

namespace kov {


namespace {

// Runs the font chooser from enumeration to choice. TFontSource gathers the families on a worker,
// and its first user on the main thread waits for them. TFontComboHelper keeps them in Items in
// two forms: the plain families while closed, and recent fonts, an empty separator entry and the
// families for the open list, where its item factory makes a TFontListItem of each named entry.
// Typing goes to TFontSearchHelper on a button or in the open list, and to the completion
// functions in an edit. Closing with a choice updates the shared recent list, which the next
// opening reads.
constexpr int64_t kFontSearchPauseMs = 500;
constexpr int32_t kSampleBox = 88;     // the sample's column, scaled
constexpr int32_t kRowWidth = 250;     // the rows' least width, scaled
const char16_t* const kFontSample = u"Sample";

TRecentFonts GRecentFonts;

// The size test comes first, so a name shorter than the prefix never matches. SameText ignores
// case: "ar" matches "Arial".
bool BeginsWithText(const UnicodeString& name, const UnicodeString& prefix)
{
    return name.size() >= prefix.size() && SameText(name.substr(0, prefix.size()), prefix);
}

// Empty entries are skipped because Items may hold the drop-down's separator. A negative from
// starts at 0, and one past the end gives -1.
int32_t FirstStartingWith(const std::vector<UnicodeString>& names, const UnicodeString& prefix,
                          int32_t from)
{
    for (int32_t i = std::max(0, from); i < int32_t(names.size()); ++i)
        if (!names[size_t(i)].empty() && BeginsWithText(names[size_t(i)], prefix))
            return i;
    return -1;
}

double ScaleOfControl(TFrameControl* c)
{
    const TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleX : 1.0;
}

void FontCaptionGetter(UnicodeString& text, TFrameControl* editor)
{
    auto* c = dynamic_cast<TFrameCaption*>(editor);
    text = c ? c->GetText() : UnicodeString();
}

void FontCaptionSetter(TFrameControl*, TFrameControl* editor, const UnicodeString& text, bool)
{
    if (auto* c = dynamic_cast<TFrameCaption*>(editor))
        c->SetText(text);
}

void FontEditGetter(UnicodeString& text, TFrameControl* editor)
{
    auto* e = dynamic_cast<TFrameEditText*>(editor);
    text = e ? e->GetText() : UnicodeString();
}

void FontEditSetter(TFrameControl*, TFrameControl* editor, const UnicodeString& text, bool final)
{
    auto* e = dynamic_cast<TFrameEditText*>(editor);
    // Unlike the caption setter, this one writes only final values, and only when they differ, so
    // an unchanged text is not set again.
    if (e && final && e->GetText() != text)
        e->SetText(text);
}

void FontButtonState(TFrameControl* control, bool down)
{
    if (auto* b = dynamic_cast<TFrameButton*>(control))
        b->SetDown(down);
    else if (auto* s = dynamic_cast<TFrameSpeedButton*>(control))
        s->SetDown(down);
}

// Listens to an attached edit's keys for completion, on behalf of its combo.
class TFontEditKeys : public TEventHandler {
public:
    explicit TFontEditKeys(TFontComboHelper* combo) : Combo(combo) {}
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        TEventHandler::HandleEvent(sender, code, param);
        // Completion works only while the list is closed; with the list open, typed characters
        // belong to type-to-find.
        if (!Combo || !Combo->Edit || sender != Combo->Edit || code != fcKeyEvent || !param ||
            Combo->IsOpen())
            return;
        auto& key = *static_cast<TKeyboardData*>(param);
        if (key.Handled || (key.Shift & (ssCtrl | ssAlt)) != 0)
            return;
        TFrameEditText* e = Combo->Edit;
        // The caret may stand on either side of the anchor, so the selection is normalised: caret
        // 2 with anchor 5 gives start 2 and length 3.
        TCompletionState s{e->GetText(), std::min(e->Caret, e->Anchor), std::abs(e->Caret - e->Anchor)};
        if (key.Kind == kdKeyDown && (key.Key == vkDelete || key.Key == vkBack)) {
            CompletionDelete(s, key.Key == vkDelete);
        } else if (key.Kind == kdChar && key.Key >= 32) {
            Combo->EnsureItems();
            CompletionType(s, char16_t(key.Key), Combo->Items);
        } else {
            return;
        }
        key.Handled = true;
        // The text goes in first, because the selection's offsets count in the new text. After
        // "ar" completes to "Arial" the call is Select(5, 2), so the next key replaces "ial".
        e->SetText(s.Text);
        e->Select(s.SelStart + s.SelLength, s.SelStart);
    }
    TFontComboHelper* Combo = nullptr;
};

}  // namespace

// ---- the font source ----

TFontSource::TFontSource(std::vector<UnicodeString> families) : FFamilies(std::move(families))
{
    // The release store pairs with the acquire load in Ready: a thread that sees true also sees
    // the filled FFamilies.
    FReady.store(true, std::memory_order_release);
}

TFontSource::TFontSource()
{
    // The worker builds a list of its own and moves it into FFamilies only when finished. It uses
    // this, so the object must outlive it; Dispose sees to that by joining.
    FWorker = std::thread([this] {
        std::vector<UnicodeString> names;
        for (const ftfaces::TFamilyEntry& f : ftfaces::InstalledFamilies())
            names.push_back(f.Name);
        std::sort(names.begin(), names.end(), [](const UnicodeString& a, const UnicodeString& b) {
            return CompareTextPart(a, b, 1, 1, int32_t(a.size()), int32_t(b.size())) < 0;
        });
        // std::unique compares neighbours only, so the sort must come first. Of names that differ
        // just in case, the first in sorted order stays.
        names.erase(std::unique(names.begin(), names.end(),
                                [](const UnicodeString& a, const UnicodeString& b) {
                                    return SameText(a, b);
                                }),
                    names.end());
        FFamilies = std::move(names);
        FReady.store(true, std::memory_order_release);
    });
}

void TFontSource::Dispose()
{
    // Without this join the worker could write into a destroyed object, and destroying a joinable
    // std::thread ends the program.
    if (FWorker.joinable())
        FWorker.join();
    TRefObject::Dispose();
}

const std::vector<UnicodeString>& TFontSource::Wait()
{
    // Only the first call can block; after the join the thread is no longer joinable and later
    // calls return at once. The reference points into the source and lasts no longer than it does.
    if (FWorker.joinable())
        FWorker.join();
    return FFamilies;
}

// ---- recent fonts ----

void TRecentFonts::Use(const UnicodeString& name)
{
    if (name.empty())
        return;
    // Removing the name first keeps it unique: with A, B, C, using C gives C, A, B. The comparison
    // is exact, so spellings that differ in case count as different names.
    std::erase(Names, name);
    Names.insert(Names.begin(), name);
    // Only the first Limit names are ever read: the rest need not be kept.
    if (Limit >= 0 && int32_t(Names.size()) > Limit)
        Names.resize(size_t(Limit));
}

std::vector<UnicodeString> TRecentFonts::Shown() const
{
    // A negative Limit counts as 0 here and shows nothing, although Use then leaves the stored
    // list uncut.
    const size_t n = std::min(Names.size(), size_t(std::max(0, Limit)));
    return {Names.begin(), Names.begin() + std::ptrdiff_t(n)};
}

TRecentFonts& RecentFonts()
{
    return GRecentFonts;
}

UnicodeString RecentFontsToText(const TRecentFonts& list)
{
    UnicodeString text;
    for (const UnicodeString& name : list.Shown()) {
        if (!text.empty())
            text += u',';
        text += name;
    }
    return text;
}

void TextToRecentFonts(TRecentFonts& list, const UnicodeString& text)
{
    list.Names.clear();
    if (text.empty())
        return;
    size_t start = 0;
    // Empty fields are kept: "A,,B" gives "A", "" and "B". Limit is not applied here either; Shown
    // cuts the list and FontListEntries passes over empty names.
    for (;;) {
        const size_t comma = text.find(u',', start);
        list.Names.push_back(text.substr(start, comma == UnicodeString::npos ? UnicodeString::npos
                                                                             : comma - start));
        if (comma == UnicodeString::npos)
            break;
        start = comma + 1;
    }
}

// With families Arial, Calibri, Verdana and recent names Verdana, Foo, the result is Verdana, "",
// Arial, Calibri, Verdana and recentRows is 2. Foo is dropped because no family has that name.
// Without a recent match there is no separator and recentRows is 1.
std::vector<UnicodeString> FontListEntries(const std::vector<UnicodeString>& families,
                                           const TRecentFonts& recent, int32_t& recentRows)
{
    std::vector<UnicodeString> top;
    for (const UnicodeString& name : recent.Shown())
        if (!name.empty() && std::find(families.begin(), families.end(), name) != families.end())
            top.push_back(name);
    recentRows = int32_t(top.size()) + 1;
    std::vector<UnicodeString> entries;
    entries.reserve(families.size() + top.size() + 1);
    entries.insert(entries.end(), top.begin(), top.end());
    if (!top.empty())
        entries.emplace_back();  // the separator
    entries.insert(entries.end(), families.begin(), families.end());
    return entries;
}

// ---- type-to-find and completion ----

int32_t TFontSearchHelper::FindNext(const std::vector<UnicodeString>& names, int32_t focused,
                                    char16_t c, int64_t now)
{
    // A continued prefix searches from the focused row itself, since that row may still match the
    // longer text. With Arial, Calibri, Cambria and row 0 focused, "c" finds row 1, and quickly
    // adding "a" and "m" moves on to row 2.
    int32_t start = focused;
    if (!Typed || now - LastKeyTime > kFontSearchPauseMs) {
        Prefix.clear();
        ++start;  // a new search begins after the current row
    }
    // The pause is measured between keys, not from the start of the prefix, so steady typing goes
    // on extending it. A gap of exactly 500 ms still continues the search.
    LastKeyTime = now;
    Typed = true;
    Prefix.push_back(c);
    const int32_t found = FirstStartingWith(names, Prefix, start);
    // The second search wraps round to the top when nothing from start onwards matches.
    return found >= 0 ? found : FirstStartingWith(names, Prefix, 0);
}

void CompletionDelete(TCompletionState& s, bool forward)
{
    const int32_t n = int32_t(s.Text.size());
    // Clamping keeps the later erase within the text, even when the selection came from an older,
    // longer one.
    s.SelStart = std::clamp(s.SelStart, 0, n);
    s.SelLength = std::clamp(s.SelLength, 0, n - s.SelStart);
    // Backspace at the end of "Arial" selects the character at 4 and leaves "Aria". At the text's
    // edge nothing gets selected and the erase removes nothing.
    if (s.SelLength == 0) {
        if (forward && s.SelStart < n) {
            s.SelLength = 1;
        } else if (!forward && s.SelStart > 0) {
            --s.SelStart;
            s.SelLength = 1;
        }
    }
    s.Text.erase(size_t(s.SelStart), size_t(s.SelLength));
    s.SelLength = 0;
}

// Typing "a" into an empty edit gives "Arial" with start 1 and length 4 selected; typing "r" then
// replaces "rial" and completes again with start 2 and length 3. Without a match the typed text
// stays, with the caret after the new character.
void CompletionType(TCompletionState& s, char16_t c, const std::vector<UnicodeString>& names)
{
    const int32_t n = int32_t(s.Text.size());
    s.SelStart = std::clamp(s.SelStart, 0, n);
    s.SelLength = std::clamp(s.SelLength, 0, n - s.SelStart);
    s.Text.replace(size_t(s.SelStart), size_t(s.SelLength), 1, c);
    ++s.SelStart;
    s.SelLength = 0;
    const int32_t found = FirstStartingWith(names, s.Text, 0);
    if (found < 0)
        return;
    // The whole text counts as typed, including what stood after the caret, so a match moves the
    // caret past all of it. The name's own spelling replaces the typed one.
    const int32_t typed = int32_t(s.Text.size());
    s.Text = names[size_t(found)];
    s.SelStart = typed;
    s.SelLength = int32_t(s.Text.size()) - typed;
}

// ---- the rows ----

TFontListItem::TFontListItem(TFrameList* list, int32_t index, const UnicodeString& fontName,
                             int32_t height)
    : TFrameListItem(list, index), FontName(fontName), Height(height)
{
    // The row's size: the spacer draws nothing and lets the mouse through.
    auto* spacer = HandToParent(new TFrameControl(CreateChildFrame()), u"fontlisteitem_height");
    spacer->SetSize(int32_t(std::round(kRowWidth * ScaleOfControl(list))), Height);
    spacer->SetVisible(false);
    // The spacer must have its size by now, because GetPreferredWidth reads the width from it.
    SetSize(GetPreferredWidth(), Height);
}

int32_t TFontListItem::GetPreferredWidth()
{
    const TFrameControl* spacer = FindControl(u"fontlisteitem_height", false);
    const TItemPadding pad = GetPadding();
    return (spacer ? spacer->Width() : 0) + pad.Left + pad.Right;
}

int32_t TFontListItem::GetHeightForWidth(int32_t)
{
    return Height;
}

void TFontListItem::Dispose()
{
    DropTexts();
    TFrameListItem::Dispose();
}

// Paint makes both texts again when they are missing. Laid and SampleFont stay, so the sample's
// size is not fitted again.
void TFontListItem::DropTexts()
{
    NameText.Reset();
    SampleText.Reset();
}

void TFontListItem::ExposedChanged(bool exposed)
{
    TFrameListItem::ExposedChanged(exposed);
    if (!exposed)
        DropTexts();  // rows out of sight keep no prepared text
}

void TFontListItem::FocusChanged(bool focused)
{
    TFrameListItem::FocusChanged(focused);
    DropTexts();  // the text colour follows the row's state
}

void TFontListItem::SetSelected(bool b)
{
    // The comparison needs the old state, so it comes before the base class changes it.
    if (b != IsSelected())
        DropTexts();
    TFrameListItem::SetSelected(b);
}

void TFontListItem::Paint(TDrawSurfaceEx* surface)
{
    TFrameListItem::Paint(surface);
    TDrawFrame* frame = Frame();
    if (!frame)
        return;
    const double scale = ScaleOfControl(this);
    const TItemPadding pad = GetPadding();
    // The field Height hides the method of that name, hence the qualified call.
    const int32_t w = Width(), h = TFrameControl::Height();
    const int32_t sampleBox = int32_t(std::round(kSampleBox * scale));
    TFontParams font;
    GetFont(font);
    font.Colors.Mode = 1;  // transparent: the row's background shows around the strokes
    if (!NameText)
        NameText = frame->CreateTextElement(FontName, 1, int32_t(FontName.size()), font, 0);
    // The sample's size is fitted once per row. If size 9 measures 11 high in a row of 22, it
    // becomes 18; if that then measures 24, the correction multiplies by 1 - 2/22, giving about
    // 16.4. A measured height below 1 leaves the size alone and avoids the division.
    if (!Laid) {
        SampleFont = font;
        SampleFont.FontName = FontName;
        TFontMetrics m;
        frame->GetFontMetrics(m, SampleFont);
        if (m.Height >= 1) {
            SampleFont.Size = SampleFont.Size * float(Height) / float(m.Height);
            frame->GetFontMetrics(m, SampleFont);
            if (m.Height > Height)
                SampleFont.Size *= 1.0f + float(Height - m.Height) / float(Height);
        }
        Laid = true;
    }
    if (!SampleText) {
        TFontParams sample = SampleFont;
        // SampleFont keeps the colours of the first paint, so the current ones are put in for the
        // row's present state.
        sample.Colors = font.Colors;
        const UnicodeString word = kFontSample;
        SampleText = frame->CreateTextElement(word, 1, int32_t(word.size()), sample, 0);
    }
    const int32_t right = w - pad.Right;
    if (NameText) {
        const int32_t y = (h - NameText->GetMetrics().Height) / 2;
        // The max keeps the rectangle from turning inside out when the row is narrower than the
        // sample's column.
        surface->DrawText(NameText.Get(), {pad.Left, y}, {pad.Left, 0, std::max(pad.Left, right - sampleBox), h});
    }
    if (SampleText) {
        // A sample narrower than its column sits against the right edge; a wider one starts at the
        // column's left edge.
        const int32_t box = std::min(sampleBox, SampleText->GetWidth());
        const int32_t x = right - box;
        const int32_t y = (h - SampleText->GetMetrics().Height) / 2;
        surface->DrawText(SampleText.Get(), {x, y}, {x, 0, right, h});
    }
    if (Separator) {
        const TControlStyles* st = GetStyles();
        surface->FillRect({0, h - 1, w, h}, (st ? st->DefFrameColor : 0xFF808080u) | 0xFF000000u);
    }
}

// ---- the combo ----

TFontComboHelper::TFontComboHelper(TFrameControl* host) : TComboHelper(host)
{
    RowHeight = int32_t(std::round(22 * ScaleOfControl(host)));
    // The seam's source (tests and benchmarks put their own), else the installed families.
    const auto& makeSource = ControlsSeam().Get().FontSourceFactory;
    FontSource = makeSource ? makeSource(RowHeight) : New<TFontSource>();
    Recent = &RecentFonts();
    SearchHelper = New<TFontSearchHelper>();
    // An empty entry makes no row of its own: the row above draws the line, and an invisible
    // divider is inserted at the entry's index. TypeChar later uses positions in Items as row
    // numbers. The lambda holds this, so it must not run after the helper is gone.
    ItemFactory = [this](TFrameList* list, int32_t index, const UnicodeString& text) -> TFrameListItem* {
        if (text.empty()) {
            if (auto* above = dynamic_cast<TFontListItem*>(list->GetItem(index - 1)))
                above->Separator = true;
            if (TFrameListItem* divider = list->InsertDivider(index, 0))
                divider->SetVisible(false);
            return nullptr;
        }
        return HandToParent(new TFontListItem(list, index, text, RowHeight), u"");
    };
}

void TFontComboHelper::Dispose()
{
    if (SearchHelper) {
        SearchHelper->List = nullptr;
        SearchHelper->Target = nullptr;
    }
    SearchHelper.Reset();
    FontSource.Reset();
    // With Edit nil, TFontEditKeys ignores further keys.
    Edit = nullptr;
    TComboHelper::Dispose();
}

void TFontComboHelper::EnsureItems()
{
    // Loads once, and may block until the worker is done. Later calls leave Items as they are,
    // even when they hold the drop-down's entries; ControlKeyDown changes those back.
    if (FItemsLoaded || !FontSource)
        return;
    Items = FontSource->Wait();
    FItemsLoaded = true;
    FInList = false;
}

void TFontComboHelper::DoPopup(TComboData& data)
{
    if (IsOpen()) {
        TComboHelper::DoPopup(data);  // closes it
        return;
    }
    EnsureItems();
    const std::vector<UnicodeString>& families = FontSource ? FontSource->Wait() : Items;
    // The entries are rebuilt at each opening, before the base class opens the list, so a font
    // chosen last time now stands on top.
    Items = FontListEntries(families, Recent ? *Recent : TRecentFonts{}, RecentRows);
    FInList = true;
    TComboHelper::DoPopup(data);
    if (SearchHelper) {
        SearchHelper->List = Popup ? Popup->GetList() : nullptr;
        SearchHelper->Target = data.Control;
        // The first key in a newly opened list starts a new prefix, however soon it follows an
        // earlier one.
        SearchHelper->Typed = false;
    }
}

void TFontComboHelper::ControlKeyDown(TComboData& data, TKeyboardData& key)
{
    EnsureItems();
    // After the drop-down has closed, the plain families return, so that stepping with keys does
    // not meet the recent rows or the separator.
    if (FInList && !IsOpen()) {
        Items = FontSource ? FontSource->Wait() : Items;
        FInList = false;
    }
    // Type-to-find on a closed button.
    if (!Edit && key.Kind == kdChar && key.Key >= 32 && key.Key != vkReturn && !key.Handled &&
        !IsOpen() && SearchHelper) {
        const int64_t now = Clock ? Clock() : GetTickMs64();
        const int32_t found = SearchHelper->FindNext(Items, ItemIndexOf(data.Control),
                                                     char16_t(key.Key), now);
        // The key counts as handled even when no font matches, so the base class never sees it.
        key.Handled = true;
        if (found >= 0 && data.Setter)
            data.Setter(data.Control, data.Editor, Items[size_t(found)], true);
        return;
    }
    TComboHelper::ControlKeyDown(data, key);
}

void TFontComboHelper::TypeChar(char16_t c)
{
    TFrameList* list = Popup ? Popup->GetList() : nullptr;
    if (!list || !SearchHelper)
        return;
    const int64_t now = Clock ? Clock() : GetTickMs64();
    TFrameListItem* focused = list->GetSelected();
    // Items hold the recent rows first here, so a recent font can be found before its place among
    // the families. With nothing selected, -1 makes a new search begin at row 0.
    const int32_t found =
        SearchHelper->FindNext(Items, focused ? focused->GetIndex() : -1, c, now);
    if (found >= 0)
        list->SetActiveControl(list->GetItem(found));
}

void TFontComboHelper::Closed(bool cancelled, const UnicodeString& text)
{
    // Only a confirmed, non-empty choice enters the recent fonts; a cancelled list leaves them as
    // they were.
    if (!cancelled && !text.empty() && Recent)
        Recent->Use(text);
    if (SearchHelper) {
        SearchHelper->List = nullptr;
        SearchHelper->Target = nullptr;
    }
    TComboHelper::Closed(cancelled, text);
}

TFontComboHelper* AttachFontComboToButton(TFrameControl* button, bool withArrow)
{
    if (!button)
        return nullptr;
    if (auto* h = dynamic_cast<TFontComboHelper*>(ComboHelperOf(button)))
        return h;
    TFrameCaption* caption = CaptionOfControl(button);
    if (!caption)
        return nullptr;
    // The arrow is added only after the checks above, so a refused button stays unchanged and a
    // second call adds no second arrow.
    if (withArrow)
        AddDropDownArrow(caption);
    auto h = New<TFontComboHelper>(GetRootControl(button));
    h->Attach(button, caption, &FontCaptionGetter, &FontCaptionSetter, &FontButtonState, false);
    // The local reference ends with this function; the button's tag holds the helper, and the
    // caller gets a pointer it does not own.
    button->AddTag(h.Get());
    return h.Get();
}

TFontComboHelper* AttachFontComboToEdit(TFrameEdit* edit)
{
    if (!edit || !edit->Editor)
        return nullptr;
    if (auto* h = dynamic_cast<TFontComboHelper*>(ComboHelperOf(edit)))
        return h;
    auto h = New<TFontComboHelper>(GetRootControl(edit));
    edit->SetButtonKind(1);
    TComboData* d = h->Attach(edit, edit->Editor, &FontEditGetter, &FontEditSetter, nullptr, true);
    d->CanPopup = [edit](TFrameControl*) { return edit->HotPart == 1; };
    // Edit must be set for TFontEditKeys to accept the sender. It also turns off the button's
    // type-to-find in ControlKeyDown, leaving characters to completion.
    h->Edit = edit->Editor;
    auto keys = New<TFontEditKeys>(h.Get());
    edit->Editor->GetEvents()->Add(fcKeyEvent, keys.Get());
    edit->AddTag(keys.Get());
    edit->AddTag(h.Get());
    return h.Get();
}

}  // namespace kov
