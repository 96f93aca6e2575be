// StyleWizardPages - the create-style wizard's pages and their range rules.
#include "StyleWizardPages.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "StyleWizardStores.h"
#include "qxCaseFolding.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameControls.h"
#include "qxFrameEdit.h"
#include "qxFrameGroupPanel.h"
#include "qxFrameListBox.h"
#include "qxFrameMemo.h"
#include "qxFrameSpinHelper.h"
#include "qxControlsCommon.h"
#include "qxStdFrameEdit.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxKovTimeText.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStyledRadioButton.h"
#include "qxTemplateIniUtils.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace kov {

namespace {

// Runs the create-style wizard: shows a style's description, aspect rule and slide range in three
// list items, keeps the range consistent while it is edited, and collects the answers for writing.
// The caller sets source, stores, description and range first, since the setters only store them,
// then calls Fill or Refill to bring them into the controls. From then on the controls hold the
// truth: change events of the four number edits go through the slides item to the helper's range
// rules, and Answers reads the controls back. The free functions measure slides for the summary.
constexpr const char16_t* kWizardTextSections[] = {
    u"StyleWizardTexts", u"SlideStyles", u"SlideThemes", u"StyleCategory", u"StyleInstall",
    u"StyleName",        u"StyleValue",  u"Themes",      u"Common"};
// Names go through this shorter list, so a category that happens to equal a key of the general
// wizard texts does not pick up that text.
constexpr const char16_t* kWizardNameSections[] = {u"StyleName", u"ThemeName", u"StyleCategory"};

// Tries the sections in array order and takes the first non-empty translation, so the order
// decides when a key exists in several. An empty key goes straight to the fallback.
template <size_t N>
UnicodeString LookUp(const char16_t* const (&sections)[N], const UnicodeString& key,
                     const UnicodeString& fallback)
{
    if (!key.empty())
        for (const char16_t* section : sections) {
            UnicodeString t = GetTranslation(section, key, u"");
            if (!t.empty())
                return t;
        }
    return fallback;
}

// A placeholder is an object of type Image or Video, case ignored, that also carries an image
// index above 0; pictures without such an index are not counted.
bool IsWizardPlaceholder(TIniObject* o)
{
    const UnicodeString type = TIniItem::GetValue(o);
    if (!SameText(type, u"Image") && !SameText(type, u"Video"))
        return false;
    return ReadImageIndex(o) > 0;
}

// Goes through the tree parent first and also descends into an object it has just visited, so a
// placeholder nested in another is found too. The visitor must leave the list unchanged, because
// the walk asks for the next object after the visit.
void WalkPlaceholders(TIniList* node, const std::function<void(TIniObject*)>& visit, int depth)
{
    // The depth limit bounds the recursion; objects nested deeper are left out of the count.
    if (!node || depth > 64)
        return;
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        if (IsWizardPlaceholder(o))
            visit(o);
        WalkPlaceholders(o, visit, depth + 1);
    }
}

// Parses a whole trimmed decimal number with an optional minus. ok stays false for empty text, a
// lone "-" or any other character, which lets callers tell a half-typed number from a real 0.
int32_t ParseEditInt(const UnicodeString& text, bool& ok)
{
    const UnicodeString t = TrimStyleText(text);
    ok = false;
    // Ten characters at most, sign included, so the sum below cannot overflow 64 bits: the largest
    // input is 9999999999, which the final clamp turns into INT32_MAX.
    if (t.empty() || t.size() > 10)
        return 0;
    int64_t v = 0;
    size_t i = 0;
    bool negative = false;
    if (t[0] == u'-') {
        negative = true;
        i = 1;
    }
    if (i >= t.size())
        return 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return 0;
        v = v * 10 + (t[i] - u'0');
    }
    ok = true;
    v = negative ? -v : v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The label beside a control, vertically centred on it.
void PlaceLabel(TFrameCaption* label, int32_t x, int32_t maxWidth, const TRect& control)
{
    const int32_t w = std::min(label->GetPreferredWidth(), std::max(0, maxWidth));
    const int32_t h = label->GetHeightForWidth(w);
    const int32_t y = control.Top + (control.Bottom - control.Top - h) / 2;
    label->SetBoundsRect({x, y, x + w, y + h});
}

TFrameCaption* NewLabel(TFrameControl* owner, const UnicodeString& name)
{
    return CreateFrameCaption(owner->CreateChildFrame(), name);
}

TFrameEdit* NewEdit(TFrameControl* owner, const UnicodeString& name)
{
    TFrameEdit* e = CreateFrameEdit(owner->CreateChildFrame());
    e->SetName(name);
    return e;
}

// Height the group panel's frame takes at top and bottom together, added to the items' content
// heights.
int32_t GroupMargins(TFrameGroupPanel* g) { return g ? 2 * g->ScaleY(4) : 0; }

}  // namespace

UnicodeString StyleWizardText(const UnicodeString& key, const UnicodeString& fallback)
{
    return LookUp(kWizardTextSections, key, fallback);
}

UnicodeString StyleWizardNameText(const UnicodeString& key, const UnicodeString& fallback)
{
    return LookUp(kWizardNameSections, key, fallback);
}

// ---- counting and measuring ----

void TMainImageHelper::Dispose()
{
    Names.clear();
    TRefObject::Dispose();
}

// Keeps Names sorted and unique by inserting at the lower bound, so its size is the result. The
// list is cleared per call: a picture used on two slides counts once for each slide.
int32_t TMainImageHelper::CountImages(TIniSection* slide)
{
    Names.clear();
    WalkPlaceholders(slide, [&](TIniObject* o) {
        // The image name comes first and the file name only fills in for it; a placeholder with
        // neither is skipped.
        UnicodeString name = ReadImageName(o);
        if (name.empty())
            name = ReadFileName(o);
        if (name.empty())
            return;
        // Macros are expanded before folding, so two spellings of one path compare equal.
        name = ExpandPathMacros(name);
        name = FoldCaseFull(name, 0, int32_t(name.size()));
        auto at = std::lower_bound(Names.begin(), Names.end(), name);
        if (at == Names.end() || *at != name)
            Names.insert(at, name);
    }, 0);
    return int32_t(Names.size());
}

// This is the N of the range rules; without a source it is 0, which disables the slide page and
// blocks CreateStyle.
int32_t WizardSlideCount(const TShowModel* source)
{
    return source ? source->Times.Count() : 0;
}

UnicodeString WizardAspectName(TIniFile* source)
{
    if (!source)
        return {};
    const TSize size = ReadShowSize(source);
    // The ratio is compared as a whole number of ten-thousandths: 1920 x 1080 gives 17777.8,
    // rounded to 17778, hence "16:9". There is no tolerance, so 1366 x 768 gives 17786 and an
    // empty name.
    const int64_t ratio = std::llround(double(size.Width) / double(size.Height) * 10000.0);
    struct TAspect {
        int64_t Ratio;
        const char16_t* Name;
    } static constexpr kAspects[] = {{12500, u"5:4"},   {13333, u"4:3"},   {15000, u"3:2"},
                                     {16000, u"16:10"}, {16667, u"15:9"}, {17778, u"16:9"}};
    for (const TAspect& a : kAspects)
        if (a.Ratio == ratio)
            return a.Name;
    return {};
}

int32_t WizardMainImageCount(TIniFile* source, int32_t first, int32_t count)
{
    if (!source)
        return 0;
    auto helper = New<TMainImageHelper>();
    int64_t total = 0;
    // The counter is 64-bit, so first + count cannot overflow; numbers without a slide section add
    // nothing.
    for (int64_t n = first; n < int64_t(first) + count && n <= INT32_MAX; ++n)
        if (TIniSection* s = source->FindSectionNumbered(u"Slide", int32_t(n)))
            total += helper->CountImages(s);
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

// Slide durations come from differences of slide end times. With ends at 5000, 9000 and 12000 ms,
// the range first 2, count 2 gives 4000 + 3000 = 7000 ms, before the effect time of its last slide
// is added.
int64_t WizardRangeDuration(const TShowModel* source, int32_t first, int32_t count)
{
    if (!source || count <= 0)
        return 0;
    const auto synch = [&](int64_t n) -> int64_t {
        // Position 0 counts as time 0, so the first slide's duration is simply its end time.
        return n < 1 || n > INT32_MAX ? 0 : EndOfSlide(source->Times, int32_t(n));
    };
    int64_t total = 0;
    // A negative difference counts as 0, so one slide cannot shorten the total.
    for (int64_t n = first; n < int64_t(first) + count && n <= INT32_MAX; ++n)
        total += std::max<int64_t>(0, synch(n) - synch(n - 1));
    auto effects = New<TKOVEffectManager>(
        new TIniEffectManagerData(source->Doc.Get(), source->Times.Count()));
    const int64_t last = int64_t(first) + count - 1;
    if (last <= INT32_MAX)
        total += std::max(0, effects->GetSlideEffectTime(0, int32_t(last)));
    return total;
}

// ---- the items ----

TStyleDescriptionItem::TStyleDescriptionItem(TFrameList* list, int32_t index)
    : TFrameListItem(list, index)
{
    Group = CreateGroupPanel(this);
    NameLabel = NewLabel(Group, u"label_name");
    NameEdit = NewEdit(Group, u"edit_name");
    CategoryLabel = NewLabel(Group, u"label_category");
    CategoryEdit = NewEdit(Group, u"edit_category");
    AttachEditCombo(Group, CategoryEdit, true);
    AuthorLabel = NewLabel(Group, u"label_author");
    AuthorEdit = NewEdit(Group, u"edit_author");
    NoteLabel = NewLabel(Group, u"label_note");
    NoteMemo = CreateMemo(Group->CreateChildFrame(), u"memo_note");
    NoteMemo->SetWordWrap(true);
}

// The height asked for is ignored: it follows from the content, so the list cannot squeeze the
// item.
void TStyleDescriptionItem::ConstrainSize(int32_t& w, int32_t& h) { h = GetHeightForWidth(w); }

// Must match Resize: the memo, three edit rows and five gaps, namely one above, one after each of
// the three rows and one below the memo. A row added there needs its height and gap here.
int32_t TStyleDescriptionItem::GetHeightForWidth(int32_t)
{
    const int32_t g = ScaleX(10);
    return ScaleY(70) + Group->GetCaptionHeight() + 5 * g + 3 * ScaleY(23) +
           GroupMargins(Group) + 1;
}

void TStyleDescriptionItem::Resize()
{
    TFrameListItem::Resize();
    Group->SetBoundsRect({0, 0, Width(), Height()});
    const int32_t g = ScaleX(10);
    const int32_t inner = Group->Width();
    // Two equal columns, labels left and controls right. With a gap of 10 and a width of 440, c is
    // 200: labels start at 20, controls run from 230 to 430, leaving 10 at the right edge.
    const int32_t c = std::max(0, (inner - 4 * g) / 2);
    const int32_t x = c + 3 * g;
    int32_t y = Group->GetCaptionHeight() + g;
    // Places one row and moves y on, so the order of the calls below is the order on screen.
    const auto row = [&](TFrameCaption* label, TFrameControl* control, int32_t h) {
        const TRect r{x, y, x + c, y + h};
        control->SetBoundsRect(r);
        PlaceLabel(label, 2 * g, c, r);
        y += h + g;
    };
    row(NameLabel, NameEdit, ScaleY(23));
    row(CategoryLabel, CategoryEdit, ScaleY(23));
    row(AuthorLabel, AuthorEdit, ScaleY(23));
    NoteMemo->SetBoundsRect({x, y, x + c, y + ScaleY(70)});
    // The note's label is centred on a strip of one edit's height, so it sits level with the top
    // of the memo and not halfway down.
    PlaceLabel(NoteLabel, 2 * g, c, {x, y, x + c, y + ScaleY(23)});
}

TStyleAspectItem::TStyleAspectItem(TFrameList* list, int32_t index) : TFrameListItem(list, index)
{
    Group = CreateGroupPanel(this);
    AnyAspect = CreateStyledRadioButton(Group->CreateChildFrame(), u"radio_anyaspect");
    SameAspect = CreateStyledRadioButton(Group->CreateChildFrame(), u"radio_sameaspect");
}

void TStyleAspectItem::ConstrainSize(int32_t& w, int32_t& h) { h = GetHeightForWidth(w); }

// Two radio rows with three gaps, above, between and below, as Resize lays them out.
int32_t TStyleAspectItem::GetHeightForWidth(int32_t)
{
    return 3 * ScaleX(10) + Group->GetCaptionHeight() + 2 * ScaleY(18) + GroupMargins(Group) + 1;
}

void TStyleAspectItem::Resize()
{
    TFrameListItem::Resize();
    Group->SetBoundsRect({0, 0, Width(), Height()});
    const int32_t g = ScaleX(10);
    int32_t y = Group->GetCaptionHeight() + g;
    for (TFrameRadioButton* r : {AnyAspect, SameAspect}) {
        // A caption wider than the panel keeps its full preferred width and so runs past the
        // panel's edge.
        const int32_t w = std::max(r->GetPreferredWidth(), Group->Width() - 3 * g);
        r->SetBoundsRect({2 * g, y, 2 * g + w, y + ScaleY(18)});
        y += ScaleY(18) + g;
    }
}

TStyleSlidesOptionItem::TStyleSlidesOptionItem(TFrameList* list, int32_t index)
    : TFrameListItem(list, index)
{
    Group = CreateGroupPanel(this);
    static constexpr const char16_t* kNames[] = {u"spin_start", u"spin_count", u"spin_fixedstart",
                                                 u"spin_fixedlast"};
    // Labels 0 to 3 belong to the edits of the same index, 4 and 5 to the image count and the
    // duration. The index of an edit is its meaning throughout: start, count, fixed start, fixed
    // last.
    for (int32_t i = 0; i < 6; ++i) {
        Labels[i] = NewLabel(Group, u"label_slides" + IntToStr(i));
        if (i < 4) {
            Edits[i] = NewEdit(Group, kNames[i]);
            SpinHelperOf(Edits[i], ebSpin);
            // The item listens to its own edits; HandleEvent passes their changes on to the
            // helper.
            Edits[i]->GetEvents()->Add(fcChange, this);
        }
    }
    ImageCount = NewLabel(Group, u"value_imagecount");
    Duration = NewLabel(Group, u"value_duration");
}

void TStyleSlidesOptionItem::ConstrainSize(int32_t& w, int32_t& h) { h = GetHeightForWidth(w); }

// Four edit rows, two value rows and seven gaps: one at the top and one after each row, as in
// Resize.
int32_t TStyleSlidesOptionItem::GetHeightForWidth(int32_t)
{
    const int32_t g = ScaleX(10);
    return 4 * ScaleY(23) + Group->GetCaptionHeight() + 2 * ScaleY(18) + 7 * g +
           GroupMargins(Group) + 1;
}

void TStyleSlidesOptionItem::Resize()
{
    TFrameListItem::Resize();
    Group->SetBoundsRect({0, 0, Width(), Height()});
    const int32_t g = ScaleX(10);
    const int32_t c = std::max(0, (Group->Width() - 4 * g) / 2);
    const int32_t x = c + 3 * g;
    int32_t y = Group->GetCaptionHeight() + g;
    for (int32_t i = 0; i < 4; ++i) {
        const TRect r{x, y, x + ScaleX(75), y + ScaleY(23)};
        Edits[i]->SetBoundsRect(r);
        PlaceLabel(Labels[i], 2 * g, c, r);
        y += ScaleY(23) + g;
    }
    for (int32_t i = 0; i < 2; ++i) {
        TFrameCaption* value = i == 0 ? ImageCount : Duration;
        // Value labels are only as wide as their text, capped at the column, so they need a new
        // layout whenever the text changes; UpdateSummary does that.
        const int32_t w = std::min(value->GetPreferredWidth(), c);
        const TRect r{x, y, x + w, y + ScaleY(18)};
        value->SetBoundsRect(r);
        PlaceLabel(Labels[4 + i], 2 * g, c, r);
        y += ScaleY(18) + g;
    }
}

void TStyleSlidesOptionItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Owner is nil until the helper has finished building the items and again after it lets go of
    // them, so changes in those phases run no range rule.
    if (code == fcChange && Owner) {
        for (int32_t i = 0; i < 4; ++i)
            if (sender == Edits[i]) {
                switch (i) {
                case 0: Owner->StartChanged(); break;
                case 1: Owner->CountChanged(); break;
                case 2: Owner->FixedStartChanged(); break;
                default: Owner->FixedLastChanged(); break;
                }
                return;
            }
    }
    TFrameListItem::HandleEvent(sender, code, param);
}

// ---- the helper ----

TStyleWizardHelper::TStyleWizardHelper(TFrameControl* host) : Host(host)
{
    Name = StyleWizardText(u"DefaultStyleName", u"My Style");
    List = CreateFrameListBox(host, u"listbox");
    List->FitWidth = true;
    List->ListFillsContent = true;
    TFrameList* list = List->List;
    // The items are groups of controls, not rows: no row highlight behind them.
    list->OwnerDraw = true;
    list->BeginUpdate();
    // The divider takes index 0; the items are then appended through GetCount, in the order they
    // appear.
    list->InsertDivider(0, host->ScaleY(10));
    Description = HandToParent(new TStyleDescriptionItem(list, list->GetCount()), u"item_description");
    Aspect = HandToParent(new TStyleAspectItem(list, list->GetCount()), u"item_aspect");
    Slides = HandToParent(new TStyleSlidesOptionItem(list, list->GetCount()), u"item_slides");
    Slides->Owner = this;
    list->EndUpdate();
    host->GetEvents()->Add(fcResize, this);
    host->GetEvents()->Add(fcDestroy, this);
    // Resize events only report later changes, so the first layout is done here.
    LayoutList();
}

void TStyleWizardHelper::Dispose()
{
    // Host is already nil when the host was destroyed first; then there is nothing left to
    // unsubscribe from.
    if (Host) {
        Host->GetEvents()->Remove(fcResize, this);
        Host->GetEvents()->Remove(fcDestroy, this);
    }
    // The item can outlive this helper in the host's list, so its back pointer is cut before the
    // helper goes.
    if (Slides)
        Slides->Owner = nullptr;
    Host = nullptr;
    List = nullptr;
    Description = nullptr;
    Aspect = nullptr;
    Slides = nullptr;
    CategoryKeys.clear();
    Source.Reset();
    StyleStores.Reset();
    TEventHandler::Dispose();
}

void TStyleWizardHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (sender != Host || !Host)
        return;
    // The controls go with the host, so the pointers are dropped, not freed. Later calls find them
    // nil and do nothing or return defaults.
    if (code == fcDestroy) {
        if (Slides)
            Slides->Owner = nullptr;
        Host = nullptr;
        List = nullptr;
        Description = nullptr;
        Aspect = nullptr;
        Slides = nullptr;
    } else if (code == fcResize) {
        LayoutList();
    }
}

void TStyleWizardHelper::LayoutList()
{
    if (Host && List)
        List->SetBoundsRect({0, 0, Host->Width(), Host->Height()});
}

void TStyleWizardHelper::SetStorages(TStyleStorageHelper* stores)
{
    StyleStores = TRef<TStyleStorageHelper>::Share(stores);
}

void TStyleWizardHelper::SetDescription(const UnicodeString& name, const UnicodeString& category,
                                        const UnicodeString& author, const UnicodeString& note)
{
    // An empty name falls back to the default style name; the other three may be empty.
    Name = name.empty() ? StyleWizardText(u"DefaultStyleName", u"My Style") : name;
    Category = category;
    Author = author;
    Note = note;
}

void TStyleWizardHelper::SetRange(int32_t start, int32_t count)
{
    // Stored 0-based and unchecked; ShownStart and ShownCount fit it to the source when the page
    // is filled, so range and source may be set in either order.
    StartIndex = start - 1;
    Count = count;
}

void TStyleWizardHelper::SetSource(TShowModel* source)
{
    Source = TRef<TShowModel>::Share(source);
}

void TStyleWizardHelper::SetVisible(bool visible)
{
    if (List)
        List->SetVisible(visible);
}

bool TStyleWizardHelper::IsVisible() const { return List && List->GetVisible(); }

// Clamps the stored start to the source and returns it 1-based: with 10 slides a stored index of
// 14 shows as 10. Without slides it is 1.
int32_t TStyleWizardHelper::ShownStart()
{
    const int32_t n = WizardSlideCount(Source.Get());
    return (n <= 0 ? 0 : std::clamp(StartIndex, 0, n - 1)) + 1;
}

int32_t TStyleWizardHelper::ShownCount()
{
    const int32_t n = WizardSlideCount(Source.Get());
    // Only the slides from the shown start to the end can count: start 10 of 10 with a stored
    // count of 5 shows 1.
    return std::max(0, std::min(Count, n - (ShownStart() - 1)));
}

bool TStyleWizardHelper::CanCreate() { return WizardSlideCount(Source.Get()) > 0; }

void TStyleWizardHelper::Fill()
{
    if (!Description)
        return;
    FillDescription();
    FillAspect();
    FillSlides();
}

// Does what Fill does and also sorts and translates the categories and selects the name for typing
// over. Edits made in the pages are overwritten with the stored values.
void TStyleWizardHelper::Refill()
{
    if (!Description)
        return;
    FillDescription();
    // Has to follow FillDescription, which puts the stored category names back into the drop-down;
    // run on its own it would take already translated names for stored ones.
    TranslateCategories();
    FillAspect();
    FillSlides();
    Description->NameEdit->SetFocus();
    Description->NameEdit->Editor->SelectAll();
}

void TStyleWizardHelper::FillDescription()
{
    TStyleDescriptionItem* d = Description;
    d->Group->SetCaption(StyleWizardText(u"GroupName", u"?Name of the Style"));
    d->NameLabel->SetText(StyleWizardText(u"StyleName", u"?Style Name"));
    d->CategoryLabel->SetText(StyleWizardText(u"StyleType", u"?Style Category"));
    d->AuthorLabel->SetText(StyleWizardText(u"StyleAuthor", u"?Style Author"));
    d->NoteLabel->SetText(StyleWizardText(u"StyleComment", u"?Style Note"));
    // The name doubles as a language key, so a known name appears translated and an unknown one as
    // it is.
    d->NameEdit->SetText(StyleWizardText(TextToLangKey(Name), Name));
    d->CategoryEdit->SetText(StyleWizardNameText(TextToLangKey(Category), Category));
    d->AuthorEdit->SetText(Author);
    d->NoteMemo->Clear();
    d->NoteMemo->InsertText({0, 0}, Note);
    std::vector<UnicodeString> categories;
    if (StyleStores && StyleStores->GetUserStore())
        StyleStores->GetUserStore()->CollectSubtypes(categories);
    // "User Styles" is offered even when the store has no such category yet, and not twice if it
    // is there in another case.
    if (std::none_of(categories.begin(), categories.end(),
                     [](const UnicodeString& s) { return SameText(s, u"User Styles"); }))
        categories.push_back(u"User Styles");
    if (TComboHelper* combo = ComboHelperOf(d->CategoryEdit))
        combo->Items = categories;
    // The texts have changed and the labels are placed by their preferred width, so the layout is
    // redone.
    d->Resize();
}

// Sorts by the shown text, case folded, then fills CategoryKeys and the drop-down from the same
// order. Position i of both means the same category, which is how a translated choice can be
// traced back to its stored name.
void TStyleWizardHelper::TranslateCategories()
{
    TComboHelper* combo = ComboHelperOf(Description->CategoryEdit);
    if (!combo)
        return;
    std::vector<UnicodeString> names = combo->Items;
    const auto shown = [](const UnicodeString& n) {
        return StyleWizardNameText(TextToLangKey(n), n);
    };
    std::stable_sort(names.begin(), names.end(), [&](const UnicodeString& a,
                                                     const UnicodeString& b) {
        const UnicodeString x = shown(a), y = shown(b);
        return FoldCaseFull(x, 0, int32_t(x.size())) < FoldCaseFull(y, 0, int32_t(y.size()));
    });
    CategoryKeys = names;
    combo->Items.clear();
    for (const UnicodeString& n : names)
        combo->Items.push_back(shown(n));
}

void TStyleWizardHelper::FillAspect()
{
    TStyleAspectItem* a = Aspect;
    a->Group->SetCaption(StyleWizardText(u"GroupAspect", u"?Aspect of the Style"));
    a->AnyAspect->GetCaption()->SetText(
        StyleWizardText(u"StyleAspectAny", u"?Style used with any aspect project"));
    // The ratio's name goes into the text; it is empty when the show's size matches none of the
    // known ratios.
    a->SameAspect->GetCaption()->SetText(ReplaceDoubleHash(
        StyleWizardText(u"StyleAspectCurrent", u"?Style used with project has same aspect"),
        WizardAspectName(SourceDoc())));
    a->AnyAspect->SetChecked(AnyAspect);
    a->SameAspect->SetChecked(!AnyAspect);
    a->Resize();
}

void TStyleWizardHelper::FillSlides()
{
    TStyleSlidesOptionItem* s = Slides;
    s->Group->SetCaption(StyleWizardText(u"GroupSettings", u"?Settings of the Style"));
    static constexpr const char16_t* kKeys[6][2] = {
        {u"StartSlide", u"?Start Slide Index"}, {u"SlideCount", u"?Style slide Count"},
        {u"StartFixed", u"?Fixed Start Slides"}, {u"LastFixed", u"?Fixed Last Slides"},
        {u"MainImageCount", u"?Main image count"}, {u"StyleTime", u"?Style Duration"}};
    for (int32_t i = 0; i < 6; ++i)
        s->Labels[i]->SetText(StyleWizardText(kKeys[i][0], kKeys[i][1]));
    const int32_t n = WizardSlideCount(Source.Get());
    const int32_t lo[4] = {1, 1, 0, 0};
    // A fixed part may be at most N - 1, as one slide has to stay free. With N = 0 the upper
    // bounds would be 0 and -1; the max below lifts them to the lower bounds, so no range is
    // reversed.
    const int32_t hi[4] = {n, n, n - 1, n - 1};
    for (int32_t i = 0; i < 4; ++i)
        SpinHelperOf(s->Edits[i], ebSpin)->SetRange(lo[i], std::max(lo[i], hi[i]), true);
    // Without slides there is no valid range: the page shows it and takes no input.
    s->Group->SetEnabled(n > 0);
    for (TFrameEdit* e : s->Edits)
        e->SetEnabled(n > 0);
    // All four are set quietly: a rule run between them would adjust new values against old ones.
    // The summary is then made once, from the complete set.
    SetEditValue(0, std::max(1, ShownStart()), true);
    SetEditValue(1, ShownCount(), true);
    // The fixed counts are not stored in the helper, so each fill starts them at 0.
    SetEditValue(2, 0, true);
    SetEditValue(3, 0, true);
    s->Resize();
    UpdateSummary();
    if (OnValidChanged)
        OnValidChanged();
}

// Unreadable text counts as 0, so a summary made while an edit is empty still works.
int32_t TStyleWizardHelper::EditValue(int32_t edit)
{
    if (!Slides)
        return 0;
    bool ok = false;
    const int32_t v = ParseEditInt(Slides->Edits[edit]->GetText(), ok);
    return ok ? v : 0;
}

void TStyleWizardHelper::SetEditValue(int32_t edit, int32_t value, bool quietly)
{
    if (!Slides)
        return;
    // A counter, not a flag, so quiet writes can nest. It is held across SetText because the
    // change event it silences comes from that call.
    if (quietly)
        ++FQuiet;
    Slides->Edits[edit]->SetText(IntToStr(value));
    if (quietly)
        --FQuiet;
}

// The start wins over the count. With N = 10 and a count of 5, typing 8 gives c = 7, and 7 + 5
// exceeds 10, so the count becomes 3: slides 8 to 10.
void TStyleWizardHelper::StartChanged()
{
    const int32_t n = WizardSlideCount(Source.Get());
    if (FQuiet || !Slides || n < 1)
        return;
    bool ok = false;
    const int32_t s = ParseEditInt(Slides->Edits[0]->GetText(), ok);
    if (!ok)
        return;  // being typed
    const int32_t c = s - 1;
    if (c < 0 || c > n - 1) {
        // Not quiet on purpose: the corrected number raises another change, and that run, now in
        // range, does the rest. With N = 10, 14 becomes 10 and 0 becomes 1.
        SetEditValue(0, std::clamp(c, 0, n - 1) + 1, false);
        return;
    }
    // Added in 64 bits, since a typed count can be as large as INT32_MAX.
    if (int64_t(c) + EditValue(1) > n)
        SetEditValue(1, std::max(1, n - c), false);
    UpdateSummary();
}

// The count wins over the start. With N = 10 and start 8, a count of 5 moves the start to 10 - 5 +
// 1 = 6: slides 6 to 10.
void TStyleWizardHelper::CountChanged()
{
    const int32_t n = WizardSlideCount(Source.Get());
    if (FQuiet || !Slides || n < 1)
        return;
    bool ok = false;
    const int32_t k = ParseEditInt(Slides->Edits[1]->GetText(), ok);
    if (!ok)
        return;
    if (k < 1 || k > n) {
        SetEditValue(1, std::clamp(k, 1, n), false);
        return;
    }
    if (int64_t(EditValue(0)) - 1 + k > n)
        SetEditValue(0, n - k + 1, true);
    // A smaller count can leave the fixed slides too many; here the opening ones are kept before
    // the closing ones.
    FixedStartChanged();
}

// Keeps fixed start + fixed last below the count, so at least one slide stays free; the edit just
// changed wins. With a count of 5 and 2 closing slides, typing 3 gives 3 + 2 = 5, so the closing
// ones drop to 5 - 3 - 1 = 1.
void TStyleWizardHelper::FixedStartChanged()
{
    if (FQuiet || !Slides || WizardSlideCount(Source.Get()) < 1)
        return;
    const int32_t count = EditValue(1);
    int32_t f = EditValue(2);
    if (f >= count) {
        SetEditValue(2, count - 1, true);
        // f is set to count, not count - 1, so the test below holds whatever the other edit says
        // and sets it to 0. Count 5 and input 7 end as 4 and 0.
        f = count;
    }
    if (int64_t(f) + EditValue(3) >= count)
        SetEditValue(3, std::max(0, count - f - 1), true);
    UpdateSummary();
}

// The mirror of FixedStartChanged: here the closing slides win and the opening ones give way.
void TStyleWizardHelper::FixedLastChanged()
{
    if (FQuiet || !Slides || WizardSlideCount(Source.Get()) < 1)
        return;
    const int32_t count = EditValue(1);
    int32_t l = EditValue(3);
    if (l >= count) {
        SetEditValue(3, count - 1, true);
        l = count;
    }
    if (int64_t(EditValue(2)) + l >= count)
        SetEditValue(2, std::max(0, count - l - 1), true);
    UpdateSummary();
}

// Measures again from the source for the start and count in the edits; the fixed slides do not
// affect the result.
void TStyleWizardHelper::UpdateSummary()
{
    if (!Slides)
        return;
    const int32_t s = EditValue(0), k = EditValue(1);
    Slides->ImageCount->SetText(IntToStr(WizardMainImageCount(SourceDoc(), s, k)));
    const int64_t ms = WizardRangeDuration(Source.Get(), s, k);
    Slides->Duration->SetText(
        FormatTimeText(MsToTimeRecord(ms), false, tdSeconds | tdMilliseconds, true) + u" " +
        StyleWizardText(u"Seconds1", u"?s"));
    // The two values are as wide as their text, so new text needs new bounds.
    Slides->Resize();
}

// Reads the controls, not the stored fields, so it returns what the user sees. Once the pages are
// gone it returns the defaults, with a count of 0.
TStyleWizardAnswers TStyleWizardHelper::Answers()
{
    TStyleWizardAnswers a;
    if (!Description)
        return a;
    a.Name = Description->NameEdit->GetText();
    a.Category = Description->CategoryEdit->GetText();
    a.Author = Description->AuthorEdit->GetText();
    a.Note = Description->NoteMemo->GetText();
    a.SameAspect = Aspect->SameAspect->GetChecked();
    a.AspectName = WizardAspectName(SourceDoc());
    a.Start = EditValue(0);
    a.Count = EditValue(1);
    a.FixedStart = EditValue(2);
    a.FixedLast = EditValue(3);
    // Shown and stored category names travel together, so the writing can match the chosen text by
    // position.
    if (TComboHelper* combo = ComboHelperOf(Description->CategoryEdit))
        a.CategoryItems = combo->Items;
    a.CategoryKeys = CategoryKeys;
    return a;
}

UnicodeString TStyleWizardHelper::CreateStyle()
{
    // Without slides or a user store nothing is written, and the empty GUID tells the caller so.
    if (!CanCreate() || !StyleStores || !StyleStores->GetUserStore())
        return {};
    return WriteWizardStyle(StyleStores->GetUserStore(), Source.Get(), Answers());
}

}  // namespace kov
