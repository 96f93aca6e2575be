// KovColorOptions - the background options list.
#include "KovColorOptions.h"
#include "qxCommFrameControls.h"
#include "qxControlPictures.h"
#include "qxFileExts.h"
#include "qxFrameCaption.h"
#include "qxFormServices.h"
#include "qxFrameControlHelpers.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsProps.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "winDialogs.h"
#include <algorithm>

namespace kov {

namespace {

// Formats of the detail lines (and, with layout mode 2, their changing columns).
constexpr int32_t kFmtSolid = 100, kFmtGradient = 101, kFmtGradientStyle = 102,
                  kFmtImageFile = 103, kFmtImageSize = 104;

const char16_t* const kImageEditName = u"edit_bg_image";
const char16_t* const kBrowseButtonName = u"btn_bg_image_browse";
const char16_t* const kPersonalBgName = u"chk_pers_fon";

UnicodeString Text(const char16_t* section, const char16_t* key)
{
    return GetTranslationOrMark(section, key);
}

// The folder part of a path with its separator, empty without one.
UnicodeString FolderOf(const UnicodeString& path)
{
    const size_t at = path.find_last_of(u"/\\");
    return at == UnicodeString::npos ? UnicodeString() : path.substr(0, at + 1);
}

// The open dialog's filter of picture files: "Graphic Files|*.bmp;*.png;..." (the title from
// the language file). The shell builds the same text for its dialogs; this library sits below it.
UnicodeString PictureFilter()
{
    UnicodeString mask;
    const std::u16string_view exts = ImageFileExts;
    for (size_t i = 0; i < exts.size();) {
        // Characters up to code 32 separate the extensions and longer runs of them count as one
        // separator, so "bmp  png" gives "*.bmp;*.png" without an empty mask.
        while (i < exts.size() && exts[i] <= 32)
            ++i;
        const size_t start = i;
        while (i < exts.size() && exts[i] > 32)
            ++i;
        if (i > start)
            mask += (mask.empty() ? u"*." : u";*.") + UnicodeString(exts.substr(start, i - start));
    }
    return GetTranslation(u"Messages", u"OpenDialogImages", u"Graphic Files") + u"|" + mask;
}

}  // namespace

TBgFrameOptionsList::TBgFrameOptionsList(TFrameControl* owner) : TFrameOptionsList(owner, false) {}

// The rows and lines are borrowed from the option lists, so their pointers are just forgotten.
// This happens before the base class tears down, so nothing that runs during that can reach them
// through this object.
void TBgFrameOptionsList::Dispose()
{
    Anchor.Reset();
    OwnerList = nullptr;
    ChoiceRows.fill(nullptr);
    DetailRows.fill(nullptr);
    DetailLines.fill(nullptr);
    TFrameOptionsList::Dispose();
}

void TBgFrameOptionsList::InitControls()
{
    TFrameOptionsList::InitControls();
    NoScrollBar = true;
    // These are defaults a caller may overwrite between creation and Setup, which reads the layout
    // mode and the margins when it builds the lines and the anchor.
    LayoutMode = 0;
    AnchorLeft = ScaleX(174);
    AnchorTop = ScaleY(-4);
    AnchorRight = ScaleX(35);
    AnchorBottom = 0;
}

// In layout mode 0 a format starts as a copy of format 0 and gets its fixed, scaled positions
// here. In other modes the columns are created at 0, and PlaceColumns moves them once a width is
// known.
void TBgFrameOptionsList::SetupFormats()
{
    struct FormatColumns { int32_t Format; int32_t X[2]; int32_t Count; };
    static constexpr FormatColumns kFixed[] = {
        {kFmtSolid, {100, 0}, 1},          {kFmtGradient, {100, 190}, 2},
        {kFmtGradientStyle, {340, 0}, 1},  {kFmtImageFile, {170, 340}, 2},
        {kFmtImageSize, {270, 340}, 2},
    };
    for (const FormatColumns& f : kFixed) {
        TOptionsLineFormat* format = GetFormat(f.Format);
        if (LayoutMode == 0) {
            format->Assign(*GetFormat(0));
            for (int32_t i = 0; i < f.Count; ++i)
                format->AddColumn(ScaleX(f.X[i]));
        } else {
            format->Clear();
            // The counts must cover the highest column index that PlaceColumns sets: index 1 for
            // the gradient style, index 2 for the gradient, image file and image size.
            const int32_t columns = f.Format == kFmtGradientStyle ? 2 : f.Format == kFmtSolid ? 1 : 3;
            for (int32_t i = 0; i < columns; ++i)
                format->AddColumn(0);
        }
    }
}

void TBgFrameOptionsList::Setup(TFrameOptionsList* ownerList, bool fromSlide, bool withDefault)
{
    KOV_ASSERT_MSG(ownerList, "TBgFrameOptionsList.Setup without an owner list");
    OwnerList = ownerList;
    FromSlideRow = fromSlide;
    DefaultRow = withDefault;
    // The formats are filled before the AddLine calls below refer to them by number.
    SetupFormats();

    // Choice lines: one radio group of their own in the owner list.
    struct Choice { int32_t Index; const char16_t* Section; const char16_t* Key; const char16_t* Name; };
    static constexpr Choice kChoices[] = {
        {bgcDefault, u"ProjectOptions", u"Screen_BgDef", u"rad_bgmode_default"},
        {bgcSolid, u"ProjectOptions", u"Screen_Check5", u"rad_bgmode_solid"},
        {bgcGradient, u"ProjectOptions", u"Screen_Check8", u"rad_bgmode_gradient"},
        {bgcImage, u"ProjectOptions", u"Screen_Check6", u"rad_bgmode_image"},
        {bgcFromSlide, u"FormAskSlideEffect", u"BgFromSlide", u"rad_bgmode_fromslide"},
    };
    OwnerList->NewGroup();
    for (const Choice& c : kChoices) {
        // A skipped choice leaves its ChoiceRows entry null, which is why code that walks the
        // array tests the entries first.
        if ((c.Index == bgcDefault && !DefaultRow) || (c.Index == bgcFromSlide && !FromSlideRow))
            continue;
        TOptionsLine* line = OwnerList->AddLine(LayoutMode);
        TOptionsProp* row = line->AddProp(CreateRadioProp, Text(c.Section, c.Key));
        row->SetEditorName(c.Name);
        // The handler is attached to the row's editor, not the row, because HandleEvent recognises
        // a choice by comparing the sender with row->Editor.
        row->Editor->GetEvents()->Add(fcChange, this);
        ChoiceRows[size_t(c.Index)] = row;
    }
    OwnerList->NewGroup();  // radios the owner adds later are not ours

    // Detail lines.
    TOptionsLine* line = AddLine(kFmtSolid);
    DetailLines[bglSolid] = line;
    DetailRows[bgdColor] = line->AddProp(CreateColorProp, u"Color_INT");
    DetailRows[bgdColor]->Editor->GetEvents()->Add(fcChange, this);

    line = AddLine(kFmtGradient);
    DetailLines[bglGradient] = line;
    DetailRows[bgdGradient1] = line->AddProp(CreateColorProp, u"Color_INT");
    DetailRows[bgdGradient2] = line->AddProp(CreateColorProp, u"Color_INT");
    DetailRows[bgdGradient1]->Editor->GetEvents()->Add(fcChange, this);
    DetailRows[bgdGradient2]->Editor->GetEvents()->Add(fcChange, this);

    line = AddLine(kFmtGradientStyle);
    DetailLines[bglGradientStyle] = line;
    DetailRows[bgdGradientStyle] = line->AddProp(
        CreateComboProp, Text(u"ProjectOptions", u"Screen_Label4") + u"|" +
                             Text(u"ProjectOptions", u"Screen_Label5"));

    line = AddLine(kFmtImageFile);
    DetailLines[bglImageFile] = line;
    DetailRows[bgdImageFile] = line->AddProp(CreateEditProp);
    DetailRows[bgdImageFile]->SetEditorName(kImageEditName);
    TOptionsProp* browse = line->AddProp(CreateButtonProp);
    browse->SetEditorName(kBrowseButtonName);
    // Picture and click handler are attached when the editor really is a TFrameButton; a missing
    // folder picture leaves the button working without an icon.
    if (auto* button = dynamic_cast<TFrameButton*>(browse->Editor)) {
        if (TRef<TImage> folder = GetControlPicture(u"FolderOpen"))
            if (TFrameCaption* caption = button->GetCaption()) {
                TFrameImage* image = caption->AddImage(folder.Get(), false);
                const TControlStyles* styles = GetStyles();
                // The picture keeps its own size at scale 1.0 and is stretched to a scaled 16 by
                // 16 otherwise.
                if (image && styles && styles->ScaleX != 1.0)
                    image->SetSize(ScaleX(16), ScaleY(16));
            }
        button->GetEvents()->Add(fcClick, this);
    }

    line = AddLine(kFmtImageSize);
    DetailLines[bglImageSize] = line;
    line->AddProp(CreateCaptionProp, Text(u"ProjectOptions", u"Screen_Check15"));
    DetailRows[bgdImageSize] = line->AddProp(CreateFloatEditProp, u"Min=10;Max=1000;Dec=1");
    DetailRows[bgdImageSize]->SetEditorName(u"spin_bg_imagesize");
    line->AddProp(CreateCaptionProp, u"%");

    // This line reuses the gradient style's format, as both hold a single combo box. Without the
    // flag its line and row stay null.
    if (FromSlideRow) {
        line = AddLine(kFmtGradientStyle);
        DetailLines[bglFromSlide] = line;
        DetailRows[bgdFromSlide] = line->AddProp(
            CreateComboProp, Text(u"FormAskSlideEffect", u"Fade") + u"|" +
                                 Text(u"FormAskSlideEffect", u"Next_Slide") + u"|" +
                                 Text(u"FormAskSlideEffect", u"Prev_Slide"));
        DetailRows[bgdFromSlide]->SetItems(u"3,2,1");
    }
    // The loop starts at 1, so the solid-colour line stays visible and FitHeight below measures
    // the list with that one line until UpdateState picks the real set.
    for (int32_t i = 1; i < bglCount; ++i)
        if (DetailLines[size_t(i)])
            DetailLines[size_t(i)]->SetVisible(false);
    // A width change reaches HandleEvent through this subscription, which places the columns
    // again.
    if (Panel)
        Panel->GetEvents()->Add(fcResize, this);

    if (TOptionsProp* solid = ChoiceRows[bgcSolid]) {
        Anchor = AnchorControl(solid->Line, this, asLeft | asTop | asRight);
        Anchor->SetMargins(AnchorLeft, AnchorTop, AnchorRight, AnchorBottom);
    }
    PlaceColumns();
    FitHeight();
}

// The switch is looked up by name on every call, so it may be added to the owner list after Setup.
// It can be an options row, whose text is "1" when on, or a plain check box; a control of another
// kind counts as on.
bool TBgFrameOptionsList::BackgroundEnabled()
{
    TFrameControl* c = OwnerList ? OwnerList->FindControl(kPersonalBgName) : nullptr;
    if (!c)
        return true;
    if (auto* row = dynamic_cast<TOptionsProp*>(c))
        return row->GetText() == u"1";
    if (auto* box = dynamic_cast<TFrameCheckBox*>(c))
        return box->GetChecked();
    return true;
}

// Copies the state of the radios into the detail lines. Run it after loading values as well as
// after a change by the user, since Setup itself does not look at which radio is checked.
void TBgFrameOptionsList::UpdateState()
{
    if (!OwnerList)
        return;
    const bool enabled = BackgroundEnabled();
    auto checked = [&](int32_t choice) {
        // An absent row counts as unchecked, so its detail lines stay hidden.
        TOptionsProp* row = ChoiceRows[size_t(choice)];
        return row && row->GetText() == u"1";
    };
    // The default choice is left out of this list: its radio keeps its enabled state even when the
    // personal background is switched off.
    for (int32_t c : {bgcSolid, bgcGradient, bgcImage, bgcFromSlide})
        if (TOptionsProp* row = ChoiceRows[size_t(c)])
            row->SetEnabled(enabled);
    // The order must follow the bgl indexes, as the loop below uses them. The gradient and the
    // image own two lines apiece, so checking the gradient shows entries 1 and 2 and hides the
    // rest.
    const bool lineShown[bglCount] = {checked(bgcSolid),    checked(bgcGradient),
                                      checked(bgcGradient), checked(bgcImage),
                                      checked(bgcImage),    FromSlideRow && checked(bgcFromSlide)};
    for (int32_t i = 0; i < bglCount; ++i)
        if (TOptionsLine* line = DetailLines[size_t(i)]) {
            line->SetVisible(lineShown[i]);
            line->SetEnabled(enabled);
        }
    // This list is realigned first because its visible lines have just changed, then the owner
    // list, and the height is fitted last from the final set of lines.
    Realign(0);
    OwnerList->Realign(0);
    FitHeight();
}

// Realign returns the height the lines need. The size is set just when that differs, so an
// unchanged list is not resized again.
void TBgFrameOptionsList::FitHeight()
{
    const int32_t h = Realign(0);
    if (h != Height())
        SetSize(Width(), h);
}

// Positions are measured back from the right edge. At scale 1 and a client width of 400 the
// gradient gets 200 and 400, the image file 365 and 400, the image size 310 and 380.
void TBgFrameOptionsList::PlaceColumns()
{
    if (LayoutMode == 0)
        return;
    const int32_t w = GetClientSize().Width;
    auto set = [&](int32_t format, int32_t column, int32_t x) {
        TOptionsLineFormat* f = GetFormat(format);
        // A list narrower than the subtracted widths would give negative positions, so they stop
        // at 0.
        if (column < f->Count())
            f->Positions[size_t(column)] = std::max(x, 0);
    };
    set(kFmtGradientStyle, 1, w);
    set(kFmtGradient, 2, w);
    set(kFmtGradient, 1, w / 2);
    set(kFmtImageFile, 1, w - ScaleX(35));
    set(kFmtImageFile, 2, w);
    set(kFmtImageSize, 1, w - ScaleX(90));
    set(kFmtImageSize, 2, w - ScaleX(20));
}

void TBgFrameOptionsList::Browse()
{
    // The field is found by the name Setup gave it; when no TFrameEdit answers to that name,
    // nothing opens.
    auto* edit = dynamic_cast<TFrameEdit*>(FindControl(kImageEditName));
    if (!edit)
        return;
    TRef<TOpenDialog> dialog = New<TOpenDialog>(FormServicesOf(this));
    dialog->Filter = PictureFilter();
    dialog->FileName = edit->GetText();
    if (!edit->GetText().empty())
        dialog->InitialDir = FolderOf(edit->GetText());
    dialog->ShowPreview = true;
    // A cancelled dialog leaves the typed path as it was.
    if (dialog->Execute())
        edit->SetText(dialog->FileName);
}

void TBgFrameOptionsList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameOptionsList::HandleEvent(sender, code, param);
    if (code == fcChange) {
        // Just a change of a choice refreshes the lines; a changed colour among the detail rows
        // ends here without a new layout, as it cannot alter which lines show.
        for (TOptionsProp* row : ChoiceRows)
            if (row && sender == row->Editor) {
                UpdateState();
                return;
            }
        return;
    }
    if (code == fcResize && Panel && sender == Panel) {
        PlaceColumns();
        Realign(0);
        return;
    }
    if (code == fcClick) {
        auto* c = dynamic_cast<TFrameControl*>(sender);
        if (c && c->GetName() == kBrowseButtonName)
            Browse();
    }
}

TBgFrameOptionsList* CreateBgFrameOptionsList(TFrameControl* owner)
{
    auto* list = new TBgFrameOptionsList(owner);
    Free(list);  // the owner's tree holds it
    list->Start(true, false);
    return list;
}

}  // namespace kov
