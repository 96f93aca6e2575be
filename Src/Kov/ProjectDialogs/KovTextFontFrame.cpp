// KovTextFontFrame - the comment-font page.
#include "KovTextFontFrame.h"
#include "KovDocKeyRows.h"
#include "KovDocShowKeys.h"
#include "qxFrameSliderCombobox.h"
#include "KovPreviewShowSize.h"
#include "KovProject.h"
#include "KovShadowFrame.h"
#include "TextCommentsUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxCaseFolding.h"
#include "qxComboFontHelper.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxNinePatchUtils.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The index of a word is its bit number: Bold is 1, Italic 2, Underline 4. StyleBits, StyleText
// and the bit tests in Load all depend on this order.
const char16_t* const kStyleWords[3] = {u"Bold", u"Italic", u"Underline"};

UnicodeString FontText(const UnicodeString& section, const UnicodeString& key)
{
    return GetTranslationOrMark(section, key);
}

// The font row: a button whose caption is the font name, with the font list.
TOptionsProp* CreateFontNameProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"font_name");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    // The button's caption is the value of the row: GetText and SetText of the font row end here.
    // The text is handed back after a write too, and a button without a caption reads as empty.
    p->Accessor = [](UnicodeString& text, TFrameControl* e, const UnicodeString& newText,
                     bool write) {
        TFrameCaption* c = static_cast<TFrameButton*>(e)->GetCaption();
        if (write && c)
            c->SetText(newText);
        text = c ? c->GetText() : UnicodeString();
    };
    return p;
}

TOptionsProp* CreateFontButtonProp(TDrawFrame* frame)
{
    // This row has no accessor because it carries no value; it only gives the shadow button a
    // place in the line.
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    p->SetEditor(b, nullptr);
    return p;
}

// Whole words of the stored style, any case and order.
uint8_t StyleBits(const UnicodeString& text)
{
    uint8_t bits = 0;
    size_t from = 0;
    // The bound includes the end, so the last word, which has no comma after it, is also taken.
    // "Italic, bold" gives 2 and then 1, together 3; an empty text makes one pass with an empty
    // word and gives 0.
    while (from <= text.size()) {
        size_t comma = text.find(u',', from);
        if (comma == UnicodeString::npos)
            comma = text.size();
        // Blanks around the word are cut before the comparison, and a word that is not in the
        // table sets no bit.
        UnicodeString word = text.substr(from, comma - from);
        while (!word.empty() && word.front() == u' ')
            word.erase(word.begin());
        while (!word.empty() && word.back() == u' ')
            word.pop_back();
        for (int i = 0; i < 3; ++i)
            if (SameText(word, kStyleWords[i]))
                bits |= uint8_t(1 << i);
        from = comma + 1;
    }
    return bits;
}

}  // namespace

void TKovTextFontFrame::Dispose()
{
    Preview.Reset();
    SavedMain.Reset();
    TFrameDialogForm::Dispose();
}

// Makes the rows, then their event links, then the preview box and the buttons, and lays
// everything out last. No row has its document value afterwards: Load must follow, and it also
// draws the first preview.
void TKovTextFontFrame::Build(TKovProject* project, bool allSlides)
{
    Project = project;
    // Rows report changes while they are made: nothing to draw yet.
    ++FBusy;
    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    Options->MarginLeft = ScaleX(3);
    Options->MarginTop = ScaleY(15);
    Options->MarginRight = ScaleX(10);
    Options->MarginBottom = ScaleY(10);
    const int32_t f1[] = {0, ScaleX(270), ScaleX(340)};
    const int32_t f2[] = {0, ScaleX(170), ScaleX(340)};
    const int32_t f3[] = {0, ScaleX(39), ScaleX(66), ScaleX(93), ScaleX(170), ScaleX(340)};
    const int32_t f5[] = {0, ScaleX(340)};
    // The format numbers are the ones the AddLine calls below name, so a line made with AddLine(3)
    // uses the columns of f3.
    Options->GetFormat(1)->AddColumns(f1, 3, 3);
    Options->GetFormat(2)->AddColumns(f2, 3, 3);
    Options->GetFormat(3)->AddColumns(f3, 6, 6);
    Options->GetFormat(5)->AddColumns(f5, 2, 2);
    auto caption = [](TOptionsLine* l, const UnicodeString& text) {
        l->AddProp(&CreateCaptionProp, text);
    };
    auto edit = [](TOptionsLine* l, const char16_t* setup) {
        return l->AddProp(&CreateFloatEditProp, setup);
    };
    TOptionsLine* l = Options->AddLine(5);
    FontRow = l->AddProp(&CreateFontNameProp);
    BindKeyRow(FontRow, DocKey::CommentFontName);
    l = Options->AddLine(3);
    l->AddProp(&CreateSpacerProp);
    // The three style buttons are not bound to a key, because the document keeps them as one
    // comma-separated text. Load and Save convert it through StyleBits and StyleText.
    BoldRow = l->AddProp(&CreateSpeedButtonProp, u"B");
    ItalicRow = l->AddProp(&CreateSpeedButtonProp, u"I");
    UnderlineRow = l->AddProp(&CreateSpeedButtonProp, u"U");
    AlignRow = l->AddProp(&CreateComboProp, FontText(u"Objects", u"M_Obj_Alignment_Left") + u"|" +
                                                FontText(u"Objects", u"M_Obj_Alignment_Center") +
                                                u"|" +
                                                FontText(u"Objects", u"M_Obj_Alignment_Right"));
    // These are the stored words behind the translated captions above. The two lists are matched
    // by position, so they must keep the same order and length.
    AlignRow->SetItems(u"Left,Center,Right");
    BindKeyRow(AlignRow, DocKey::CommentAlign);
    l = Options->AddLine(1);
    caption(l, FontText(u"Objects", u"LabelColor2"));
    ColorRow = l->AddProp(&CreateColorProp, u"Color_INT");
    BindKeyRow(ColorRow, DocKey::CommentFontColor);
    l = Options->AddLine(1);
    caption(l, FontText(u"Objects", u"M_Obj_LineSpacing"));
    SpacingRow = BindKeyRow(edit(l, u"min:-100;max:200;dec:0;def:0"), DocKey::CommentLineSpacing);
    // The range and the decimals repeat those of the edit's setup text; a change to one needs the
    // same change to the other.
    AttachRowSlider(SpacingRow, -100, 200, 0);
    l = Options->AddLine(1);
    caption(l, FontText(u"ProjectOptions", u"Comment_LabelSize"));
    SizeRow = BindKeyRow(edit(l, u"min:1.5;max:25;dec:1;def:4"), DocKey::CommentLineHeight);
    AttachRowSlider(SizeRow, 1.5, 25, 1);
    l = Options->AddLine(1);
    caption(l, FontText(u"ProjectOptions", u"Comment_Label6"));
    // This row and the position row below are kept in no member and are left out of the event list
    // further down, so editing them does not redraw the preview. Their bound keys still load and
    // save them.
    AttachRowSlider(BindKeyRow(edit(l, u"min:0;max:50;dec:2;def:3"), DocKey::CommentOffset), 0,
                    50, 2);
    l = Options->AddLine(2);
    caption(l, FontText(u"Objects", u"M_Obj_PositionEx"));
    UnicodeString places;
    for (const char16_t* key : {u"pos_Left", u"pos_Top", u"pos_Right", u"pos_Bottom", u"pos_Center",
                                u"pos_Left-Top", u"pos_Left-Bottom", u"pos_Right-Top",
                                u"pos_Right-Bottom"})
        places += (places.empty() ? u"" : u"|") + FontText(u"Reserved", key);
    TOptionsProp* position = l->AddProp(&CreateComboProp, places);
    // The nine stored names follow the order of the nine caption keys in the loop above; a new
    // place has to be added to both at the same position.
    position->SetItems(
        u"Left,Top,Right,Bottom,Center,Left-Top,Left-Bottom,Right-Top,Right-Bottom");
    BindKeyRow(position, DocKey::CommentPosition);
    l = Options->AddLine(2);
    ShadowRow = l->AddProp(&CreateCheckBoxProp, FontText(u"Objects", u"M_Obj_Shadow"));
    BindKeyRow(ShadowRow, DocKey::CommentShadowEnable);
    ShadowButton = static_cast<TFrameButton*>(l->AddProp(&CreateFontButtonProp)->GetEditor());
    if (TFrameCaption* c = ShadowButton->GetCaption())
        c->SetText(FontText(u"Objects", u"M_Obj_ShadowBtn"));
    // The "apply the font to all slides" toggle: the project options read it after the page.
    l = Options->AddLine(1);
    // Not bound to a document key: the value comes in through allSlides and goes out through
    // AllSlides(), so the caller decides what to do with it.
    AllSlidesRow = l->AddProp(&CreateCheckBoxProp, FontText(u"ProjectOptions", u"Main_Check15"));
    AllSlidesRow->SetText(allSlides ? u"1" : u"0");

    for (TOptionsProp* row : {FontRow, AlignRow, ColorRow, SpacingRow, SizeRow, ShadowRow,
                              BoldRow, ItalicRow, UnderlineRow}) {
        // A change may be reported by the row or by its editor, so both are listened to, and
        // HandleEvent accepts either as the sender.
        row->GetEvents()->Add(fcChange, this);
        if (TFrameControl* e = row->GetEditor()) {
            e->GetEvents()->Add(fcChange, this);
            e->GetEvents()->Add(fcClick, this);
        }
    }
    ShadowButton->GetEvents()->Add(fcClick, this);
    AttachFontComboToButton(FontRow->GetEditor(), true);

    PreviewBox = new TFramePanel(client->CreateChildFrame());
    Free(PreviewBox);
    PreviewBox->SetName(u"comment_preview_box");
    PreviewBox->SetColor(0xFFFFFFFF);
    PreviewImage = CreateFrameImage(PreviewBox->CreateChildFrame(), u"comment_preview");
    OkButton = AddOkButton(FontText(u"Common", u"BtnOK"));
    CancelButton = AddCancelButton(FontText(u"Common", u"BtnCancel"));
    // The order matters: the size comes first, AlignPanels then lays out the client panel, and
    // PlacePreview measures that panel.
    SetClientSize(ScaleX(366), ScaleY(547));
    AlignPanels();
    PlacePreview();
    // From here on events are handled; each increment of FBusy needs its decrement, or the page
    // would stay deaf to its rows and buttons.
    --FBusy;
}

void TKovTextFontFrame::PlacePreview()
{
    if (!Options || !PreviewBox)
        return;
    Options->SetBoundsRect({ScaleX(1), 0, ClientPanel()->Width(), ClientPanel()->Height()});
    // The lines are laid out before the last one's bottom edge is read, since the preview goes
    // below it.
    Options->Realign(0);
    TOptionsLine* last = Options->GetLine(Options->LineCount() - 1);
    // Unscaled, a last line ending at 365 puts the box at 365 + 15 + 20 = 400.
    const int32_t top = (last ? last->GetBoundsRect().Bottom : 0) + Options->MarginTop + ScaleY(20);
    const int32_t w = ClientPanel()->Width();
    // The box keeps a height of at least one pixel when the rows leave no room, so its rectangle
    // is never inverted. DrawPreview then leaves it blank.
    PreviewBox->SetBoundsRect({ScaleX(20), top, w - ScaleX(20),
                               std::max(top + 1, ClientPanel()->Height() - ScaleY(20))});
}

UnicodeString TKovTextFontFrame::StyleText()
{
    // The words come in table order whatever the order of the clicks: bold and underline give
    // "Bold,Underline", and no button down gives an empty text.
    UnicodeString text;
    TOptionsProp* rows[3] = {BoldRow, ItalicRow, UnderlineRow};
    for (int i = 0; i < 3; ++i)
        if (rows[i]->GetText() == u"1")
            text += (text.empty() ? u"" : u",") + UnicodeString(kStyleWords[i]);
    return text;
}

bool TKovTextFontFrame::AllSlides()
{
    return AllSlidesRow->GetText() == u"1";
}

void TKovTextFontFrame::Load()
{
    ++FBusy;
    // A copy of the whole "Main" section is taken before anything on the page can change it. The
    // shadow dialog edits that section directly, so Cancel needs the copy to undo it.
    SavedMain = New<TIniFile>();
    SavedMain->ForceSection(u"Main")->Assign(Project->Document()->ForceSection(u"Main"));
    const uint8_t bits = StyleBits(ReadDoc(Project, DocKey::CommentFontStyle));
    BoldRow->SetText(bits & 1 ? u"1" : u"0");
    ItalicRow->SetText(bits & 2 ? u"1" : u"0");
    UnderlineRow->SetText(bits & 4 ? u"1" : u"0");
    // Fills the rows that were bound to keys in Build. It has to come before the shadow button is
    // enabled, which depends on the loaded check box.
    Project->LoadOptions(*Options);
    ShadowButton->SetEnabled(ShadowRow->GetText() == u"1");
    --FBusy;
    // The row changes above were ignored while FBusy was set, so the picture is drawn once here
    // for all of them.
    DrawPreview();
}

void TKovTextFontFrame::Save()
{
    Project->SaveOptions(*Options);
    // The style is written apart from the other rows, as its three buttons share one key.
    WriteDoc(Project, DocKey::CommentFontStyle, StyleText());
}

void TKovTextFontFrame::Restore()
{
    // Puts back the whole section, the shadow keys included. Running it twice does no harm, which
    // matters because Cancel calls it from HandleEvent and again from ShowCommentFontOptions.
    // Before Load there is no copy and nothing happens.
    if (SavedMain)
        Project->Document()->ForceSection(u"Main")->Assign(SavedMain->ForceSection(u"Main"));
}

void TKovTextFontFrame::DrawPreview()
{
    if (!PreviewImage || !PreviewBox)
        return;
    // The old picture is removed before the size check, so a box too small to draw in shows
    // nothing instead of a stale image.
    PreviewImage->SetImage(nullptr, false, 0);
    const int32_t w = PreviewBox->Width(), h = PreviewBox->Height();
    if (w < 10 || h < 10)
        return;
    // The shadow's keys as the dialog left them in "Main", the rest as the rows show them.
    TCommentStyle style;
    ReadCommentStyle(style, Project);
    // From here the rows override what was read from the document, because their values are not
    // saved until OK.
    style.FontName = FontRow->GetText();
    // The buttons go through the stored text form, so the preview uses the same conversion as Load
    // and Save.
    style.FontStyle = StyleBits(StyleText());
    const UnicodeString align = AlignRow->GetText();
    // Left is 0 and Right is 2; Center, and any other text, is 1.
    style.Align = align == u"Left" ? 0 : align == u"Right" ? 2 : 1;
    double spacing = 0;
    // The value is tested for being finite and is clamped before the cast, since converting a
    // double that int32_t cannot hold is undefined. The limit of 1000 is wider than the row's own
    // -100 to 200.
    style.LineSpacing = TryLocalStrToFloat(SpacingRow->GetText(), spacing) && std::isfinite(spacing)
                            ? int32_t(std::nearbyint(std::clamp(spacing, -1000.0, 1000.0)))
                            : 0;
    const TColor32 color = StrToColor32(ColorRow->GetText());
    // The preview text is drawn opaque whatever alpha the row's colour carries: 00112233 becomes
    // FF112233.
    style.TextColor = color | 0xFF000000;
    style.ShadowEnable = ShadowRow->GetText() == u"1";
    style.Lines = {GetTranslation(u"ProjectOptions", u"Comment_TestText1", u"Text comment"),
                   GetTranslation(u"ProjectOptions", u"Comment_TestText2", u"Text")};
    double lineHeight = 4;
    // The value is set again because a parse that yields an infinity or NaN has already
    // overwritten it. The 4 matches the default in the size row's setup.
    if (!TryLocalStrToFloat(SizeRow->GetText(), lineHeight) || !std::isfinite(lineHeight))
        lineHeight = 4;
    // The bitmap is kept between draws and made anew only when the box has changed size.
    if (!Preview || Preview->Width() != w || Preview->Height() != h)
        Preview = New<TDirectBitmap>(w, h, A8R8G8B8);
    // A reused bitmap still holds the previous text, so it is wiped to white each time.
    Preview->FillRect({0, 0, w, h}, 0xFFFFFFFF);
    // The lines at the size the show gives them on this monitor.
    const TSize show = GetPreviewShowSize(Project, FormServicesOf(this));
    RenderCommentPreview(style, lineHeight, show.Width, show.Height, *Preview);
    TRef<TImage> picture = ImageFromBitmap(Preview.Get(), true, u"comment_preview");
    PreviewImage->SetImage(picture.Get(), true, 0);
}

void TKovTextFontFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    // The base class has handled the event by now. While Build or Load fills the rows, the page's
    // own reactions are skipped.
    if (FBusy || !Options)
        return;
    if (code == fcClick && sender == static_cast<TRefObject*>(OkButton)) {
        Save();
        return;
    }
    if (code == fcClick && sender == static_cast<TRefObject*>(CancelButton)) {
        // The rows are left as they are; only the document is put back.
        Restore();
        return;
    }
    if (code == fcClick && sender == static_cast<TRefObject*>(ShadowButton)) {
        TIniList* main = Project->Document()->ForceSection(u"Main");
        // The dialog works on the document's own "Main" list, so DrawPreview finds the new shadow
        // keys there at once. The callback redraws the preview on the dialog's behalf.
        ShowShadowDialog(FormServicesOf(this), TShadowKind::Comment, main,
                         [this](TKovShadowFrame*) { DrawPreview(); });
        // Drawn once more after the dialog has returned, so that the preview matches the keys it
        // finally left in the section.
        DrawPreview();
        return;
    }
    if (code != fcChange && code != fcClick)
        return;
    // Matches both senders that Build subscribed for a row: the row itself and its editor.
    auto is = [sender](TOptionsProp* row) {
        return sender == row || sender == row->GetEditor();
    };
    // The button follows the check box before the redraw, so the shadow's settings open only while
    // the shadow is on.
    if (is(ShadowRow))
        ShadowButton->SetEnabled(ShadowRow->GetText() == u"1");
    if (is(FontRow) || is(AlignRow) || is(ColorRow) || is(SpacingRow) || is(SizeRow) ||
        is(ShadowRow) || is(BoldRow) || is(ItalicRow) || is(UnderlineRow))
        DrawPreview();
}

bool ShowCommentFontOptions(TKovProject* project, TFormServices* owner, bool& allSlides)
{
    TFormServices* services = CreateFormServices(4, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* page = CreateDialogForm<TKovTextFontFrame>(services->RootControl);
    // Build makes the rows that Load fills, so the order is fixed. The project must not be null,
    // as Load uses it unchecked.
    page->Build(project, allSlides);
    page->Load();
    services->SetCaption(FontText(u"TextFont", u"Caption"));
    services->SetClientSize(page->Width(), page->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    // The page is still read after this returns, so the form must live to the end of the function;
    // the scope object above holds it until then.
    const bool ok = services->ShowModal(owner);
    // The caller's allSlides changes only on OK; after a cancel it keeps the value it came with.
    if (ok)
        allSlides = page->AllSlides();
    else
        page->Restore();  // closing the window is a Cancel too
    return ok;
}

}  // namespace kov
