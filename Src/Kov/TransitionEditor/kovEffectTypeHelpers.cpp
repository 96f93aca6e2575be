// kovEffectTypeHelpers - the block base and the button variant block.
#include "kovEffectTypeHelpers.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectProps.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameEdit.h"
#include "qxFrameHint.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameSpinEditHelper.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include <algorithm>
#include <string>

namespace kov {

namespace {

// std::to_string gives plain ASCII digits and a minus sign, so copying it char by char into the
// wider string is correct.
UnicodeString NumberText(int32_t v)
{
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

UnicodeString EffectsText(const char16_t* key, const char16_t* def)
{
    return GetTranslation(u"Effects", key, def);
}

}  // namespace

// Each format is cleared before it is filled, so the function can run again after the list's width
// or scale has changed. At scale 1 and a client width of 600, format 1 becomes {10, 590} and
// format 17 {20, 580, 590}.
void UpdateEffectDialogFormats(TFrameOptionsList* list)
{
    if (!list)
        return;
    const int32_t w = list->GetClientSize().Width;
    auto x = [&](double v) { return list->ScaleX(v); };
    auto set = [&](int32_t index, std::vector<int32_t> columns) {
        TOptionsLineFormat* f = list->GetFormat(index);
        f->Clear();
        for (int32_t c : columns)
            f->AddColumn(c);
    };
    set(1, {x(10), w - x(10)});
    set(2, {x(20), x(240), x(440), w - x(10)});
    const int32_t third = x(240) + x(85);
    set(3, {x(20), x(240), third, third + x(10), third + x(10) + x(85)});
    set(16, {x(20), x(20) + x(75), w - x(10)});
    set(17, {x(20), w - x(20), w - x(10)});
    // At scale 1 this is 240 + (440 - 240 - 24) / 2 = 328, and the next column is 352. The two
    // size edits of the button block thus get 88 pixels each, with 24 for the "x" between them.
    const int32_t middle = x(240) + (x(440) - x(240) - x(24)) / 2;
    set(18, {x(20), x(240), middle, middle + x(24), x(440)});
}

UnicodeString NewVariantName()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

// --- block base ------------------------------------------------------------------------------

void TEffectTypeHelper::Dispose()
{
    // The options list owns the lines, so the pointers are just dropped here and no line is
    // removed.
    FirstLine = LastLine = nullptr;
    TEventHandler::Dispose();
}

// Show takes a missing end as a sign that the block must be built, and both Show and Hide read
// Index through these pointers. A destroyed line therefore has to be forgotten at once.
void TEffectTypeHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code != fcDestroy)
        return;
    if (sender == FirstLine)
        FirstLine = nullptr;
    if (sender == LastLine)
        LastLine = nullptr;
}

void TEffectTypeHelper::Show()
{
    if (!List)
        return;
    if (!FirstLine || !LastLine) {
        // Build appends to the end of the list, so the old count is the index of the block's first
        // line. With 4 lines present, the button block's 6 lines give FirstLine index 4 and
        // LastLine index 9. A Build that inserted lines elsewhere would make Show and Hide act on
        // lines of others.
        const int32_t n = List->LineCount();
        Build();
        if (List->LineCount() - n >= 2) {
            FirstLine = List->GetLine(n);
            LastLine = List->GetLastLine();
            FirstLine->GetEvents()->Add(fcDestroy, this);
            LastLine->GetEvents()->Add(fcDestroy, this);
        }
    }
    if (!FirstLine)
        return;
    // The index is read from the line on each call instead of being stored, because it shifts when
    // lines before the block come or go. Without a last line the range runs to the end of the
    // list.
    const int32_t last = LastLine ? LastLine->Index : List->LineCount() - 1;
    List->SetLinesVisible(FirstLine->Index, last, true);
    List->Realign(FirstLine->Index);
}

// The lines are hidden but kept, so the next Show finds both ends and does not build again. A
// block that has no first line yet has nothing to hide.
void TEffectTypeHelper::Hide()
{
    if (!List || !FirstLine)
        return;
    const int32_t last = LastLine ? LastLine->Index : List->LineCount() - 1;
    List->SetLinesVisible(FirstLine->Index, last, false);
    List->Realign(FirstLine->Index);
}

// --- button block ----------------------------------------------------------------------------

TEffectButtonTypeHelper::TEffectButtonTypeHelper(TFrameOptionsList* list, TEffectBlockHost* host)
    : TEffectTypeHelper(list), Host(host)
{
    // 0 is the number of a real icon, so the array's zero initialisation would not mean "no icon".
    CellIcons.fill(kEmptyCellIcon);
    CellKinds[0] = 1;
}

void TEffectButtonTypeHelper::Dispose()
{
    // OnClose captures this block, so it is cleared before the form goes; otherwise closing the
    // menu could call into a block being disposed.
    if (IconMenu) {
        IconMenu->OnClose = nullptr;
        Free(IconMenu->FormServices);
        IconMenu = nullptr;
    }
    ColEdit = RowEdit = nullptr;
    Table = nullptr;
    // The preset helper belongs to the button and may outlive the block, so its callback into the
    // block has to be cut before the pointer is dropped.
    if (Presets)
        Presets->OnChosen = nullptr;
    Presets = nullptr;
    PresetButton = nullptr;
    AddPresetLink = nullptr;
    TEffectTypeHelper::Dispose();
}

// Only the arrays and sizes change here, so Load may run before Build. Once the lines exist, the
// caller has to follow it with RefreshTable, as ApplyPreset does.
void TEffectButtonTypeHelper::Load(const UnicodeString& typeText,
                                   const std::vector<UnicodeString>& names, bool assignNames)
{
    auto side = [&](const char16_t* name) {
        int32_t v = 1;
        if (!ParseSmallInt(VariantTypeValue(typeText, name), v))
            v = 1;
        // A table written outside the program may name any size: the block holds 5 x 5.
        return std::clamp(v, 1, kSide);
    };
    Cols = side(u"col");
    Rows = side(u"row");
    const UnicodeString used = VariantTypeValue(typeText, u"used");
    const std::vector<UnicodeString> icons = SplitVariantFields(VariantTypeValue(typeText, u"icons"), u'-');
    // k counts the cells inside the table and indexes both "used" and "icons"; nextName counts
    // variant cells only. For kDefaultType (3 x 3), cell 5 is the first of the second row and so k
    // = 3: digit 1, icon 3, and the second name, because cell 1 took the first.
    size_t k = 0, nextName = 0;
    for (int32_t cell = 0; cell < kCells; ++cell) {
        // Cells outside do not advance k, since the stored text holds just the cells inside the
        // table. Without assignNames their names stay, so a cell that comes back inside later
        // still has its slide.
        if (!Inside(cell)) {
            CellKinds[size_t(cell)] = 0;
            CellIcons[size_t(cell)] = kEmptyCellIcon;
            if (assignNames)
                CellNames[size_t(cell)].clear();
            continue;
        }
        const char16_t d = k < used.size() ? used[k] : u'0';
        CellKinds[size_t(cell)] = d == u'1' ? 1 : d == u'2' ? 2 : 0;
        // The value is checked before it is narrowed to uint8_t; a larger number would otherwise
        // wrap round to some valid icon.
        int32_t icon = kEmptyCellIcon;
        if (k >= icons.size() || !ParseSmallInt(icons[k], icon) || icon < 0 ||
            icon > kSelectAllIcon)
            icon = kEmptyCellIcon;
        CellIcons[size_t(cell)] = uint8_t(icon);
        // When there are fewer names than variant cells, the rest get an empty name, which
        // GetCellName replaces on first use.
        if (assignNames && CellKinds[size_t(cell)] == 1)
            CellNames[size_t(cell)] = nextName < names.size() ? names[nextName++] : UnicodeString();
        ++k;
    }
}

// Writes the cells inside the table row by row, the order in which Load reads them back.
UnicodeString TEffectButtonTypeHelper::GetTypeString()
{
    UnicodeString used, icons;
    for (int32_t cell = 0; cell < kCells; ++cell) {
        if (!Inside(cell))
            continue;
        used += char16_t(u'0' + CellKinds[size_t(cell)]);
        // The digit has already been added, so used.size() > 1 means this is not the first cell.
        // Testing icons alone would lose the separator after a leading empty field: a 3 x 1 table
        // with icon 1 in the middle must give "-1-", not "1-".
        if (!icons.empty() || used.size() > 1)
            icons += u'-';
        if (CellIcons[size_t(cell)] != kEmptyCellIcon)
            icons += NumberText(CellIcons[size_t(cell)]);
    }
    return u"type:buttons;col:" + NumberText(Cols) + u";row:" + NumberText(Rows) + u";used:" +
           used + u";icons:" + icons + u";";
}

// The names come out in cell order, the order in which Load hands them to the variant cells, so
// the list and the type text have to be stored as a pair from the same state.
UnicodeString TEffectButtonTypeHelper::GetItems()
{
    UnicodeString items;
    bool first = true;
    for (int32_t cell = 0; cell < kCells; ++cell) {
        if (!Inside(cell) || CellKinds[size_t(cell)] != 1)
            continue;
        if (!first)
            items += u',';
        first = false;
        items += GetCellName(cell);
    }
    return items;
}

// A new name is stored in the cell, so a slide opened by EditSlide and the later result of
// GetItems refer to the same slide.
UnicodeString TEffectButtonTypeHelper::GetCellName(int32_t cell)
{
    if (cell < 0 || cell >= kCells)
        return {};
    if (CellNames[size_t(cell)].empty())
        CellNames[size_t(cell)] = NewVariantName();
    return CellNames[size_t(cell)];
}

// The cell's name is left alone when it turns empty or select-all, so choosing an icon again
// brings its former slide back. The slide commands -2 to -4 leave kind and icon as they are, and
// -1 merely releases the button.
void TEffectButtonTypeHelper::ApplyChoice(int32_t cell, int32_t choice)
{
    if (cell < 0 || cell >= kCells)
        return;
    ++UpdateLock;
    if (choice >= 0 && choice < kEmptyCellIcon) {
        CellIcons[size_t(cell)] = uint8_t(choice);
        CellKinds[size_t(cell)] = 1;
    } else if (choice == kEmptyCellIcon) {
        CellIcons[size_t(cell)] = kEmptyCellIcon;
        CellKinds[size_t(cell)] = 0;
    } else if (choice == kSelectAllIcon) {
        CellIcons[size_t(cell)] = kSelectAllIcon;
        CellKinds[size_t(cell)] = 2;
    } else if (Host && choice == -2) {
        Host->EditSlide(GetCellName(cell));
    } else if (Host && choice == -3) {
        Host->CopySlide(GetCellName(cell));
    } else if (Host && choice == -4) {
        Host->PasteSlide(GetCellName(cell));
    }
    // The pressed button opened the menu and has to be released, or the next change of the table
    // would find it down again. Cell 7 is column 7 % 5 = 2, row 7 / 5 = 1. The lock keeps a change
    // event from this release out of HandleEvent.
    if (Table)
        if (TFrameButton* b = Table->GetButton(cell % kSide, cell / kSide))
            b->SetDown(false);
    RefreshTable();
    --UpdateLock;
}

// Names are not assigned, so each cell keeps its slide while the layout changes around it. The row
// count may differ afterwards, hence the realign of the lines.
void TEffectButtonTypeHelper::ApplyPreset(const UnicodeString& preset)
{
    if (preset.empty())
        return;
    ++UpdateLock;
    Load(preset, {}, false);
    RefreshTable();
    if (Host)
        Host->RealignExtraLines();
    --UpdateLock;
}

bool TEffectButtonTypeHelper::AddToPreset()
{
    return Presets && Presets->AddPreset(Presets->GetCount(), GetTypeString(), true);
}

// Setting the texts and cells can raise fcChange, which HandleEvent would take for user input; the
// counter blocks that. It is a counter and not a flag because callers such as ApplyChoice and
// Build already hold it.
void TEffectButtonTypeHelper::RefreshTable()
{
    ++UpdateLock;
    // The text is written only when it differs from the clamped value: a 9 typed into the field
    // gives Cols = 5, and the field then changes to "5".
    if (ColEdit && ColEdit->GetText() != NumberText(Cols))
        ColEdit->SetText(NumberText(Cols));
    if (RowEdit && RowEdit->GetText() != NumberText(Rows))
        RowEdit->SetText(NumberText(Rows));
    if (Table) {
        const TControlStyles* styles = Table->GetStyles();
        TRef<TImage> strip = GetDirectionStrip(styles ? styles->ScaleX : 1.0);
        // The cells are set up from the same text that gets stored, so the picture and the saved
        // form cannot differ.
        const UnicodeString type = GetTypeString();
        SetupButtonTableCells(Table, Cols, Rows, strip.Get(), VariantTypeValue(type, u"used"),
                              VariantTypeValue(type, u"icons"));
        ButtonTableMouseHelperOf(Table);
        // The top left corner stays and the size is taken anew from the table, as its columns and
        // rows may have changed.
        Table->SetBoundsRect({Table->GetPosition().X, Table->GetPosition().Y,
                              Table->GetPosition().X + Table->GetPreferredWidth(),
                              Table->GetPosition().Y + Table->GetHeightForWidth(0)});
        Table->Invalidate();
    }
    --UpdateLock;
}

void TEffectButtonTypeHelper::OpenIconMenu(int32_t cell, TFrameButton* button)
{
    // The hook replaces the whole menu. Its owner then has to call ApplyChoice itself, with -1 if
    // nothing was chosen, or the cell's button stays down.
    if (OnOpenIconMenu) {
        OnOpenIconMenu(this, cell, button);
        return;
    }
    if (!button)
        return;
    if (List && List->Panel)
        List->Panel->SetActiveControl(nullptr);
    if (!IconMenu)
        IconMenu = CreatePopup<TBtnIconComboHelper>(psmCurrent);
    // The popup is made once and reused, so the cell it is open for is kept here until it closes;
    // ApplyChoice ignores the -1 that stands for no cell.
    MenuCell = cell;
    // Column and row, both from 0: cell 7 gives "2;1".
    IconMenu->CellText = NumberText(cell % kSide) + u";" + NumberText(cell / kSide);
    IconMenu->OnClose = [this](TPopupForm*) {
        IconMenu->OnClose = nullptr;
        const int32_t c = MenuCell;
        MenuCell = -1;
        ApplyChoice(c, IconMenu->Choice);
    };
    IconMenu->ShowAt(button);
}

// The lock is held throughout, because the controls are heard as soon as they are made and their
// first values must not overwrite a state set by Load.
void TEffectButtonTypeHelper::Build()
{
    if (!List)
        return;
    ++UpdateLock;
    TOptionsLine* line = List->AddLine(2);
    line->AddProp(CreateCaptionProp, EffectsText(u"presetlabel", u"List of presets"));
    TOptionsProp* presetRow = line->AddProp(CreateButtonProp, EffectsText(u"presetbtn", u"Choose preset"));
    presetRow->SetName(u"transitionpreset");
    PresetButton = dynamic_cast<TFrameButton*>(presetRow->Editor);
    if (PresetButton) {
        if (TFrameCaption* c = PresetButton->GetCaption())
            c->SetCentered(1);
        PresetButton->GetEvents()->Add(fcDestroy, this);
        Presets = PresetHelperOf(PresetButton);
        Presets->OnChosen = [this](TPresetHelper* helper) { ApplyPreset(helper->Chosen); };
    }
    line->AddProp(CreateCaptionProp)->SetName(u"transitionpresetcount");
    line = List->AddLine(18);
    line->AddProp(CreateCaptionProp, EffectsText(u"tablesizelabel", u"Table Size"));
    // Both edits start with "1"; RefreshTable at the end of Build puts in the real sizes. The spin
    // range is the same 1 to kSide to which HandleEvent clamps typed text.
    auto sizeEdit = [&](const char16_t* name) {
        TOptionsProp* row = line->AddProp(CreateIntegerSpinProp, {}, u"1");
        row->SetName(name);
        auto* edit = static_cast<TFrameEdit*>(row->Editor);
        if (TSpinEditHelper* spin = edit->FindTag<TSpinEditHelper>())
            spin->SetRange(1, kSide);
        static constexpr int32_t kCodes[] = {fcChange, fcDestroy};
        edit->GetEvents()->AddCodes(kCodes, this);
        return edit;
    };
    ColEdit = sizeEdit(u"tablecol");
    line->AddProp(CreateCaptionProp, u"x");
    RowEdit = sizeEdit(u"tablerow");
    line = List->AddLine(2);
    // The empty caption takes the first column, so the table starts at the second one.
    line->AddProp(CreateCaptionProp);  // the table stands under the size edits
    TOptionsProp* tableRow = line->AddProp(CreateButtonTableProp, u"1");
    tableRow->SetName(u"btntable");
    Table = static_cast<TFrameButtonTable*>(tableRow->Editor);
    Table->SetGap(3);
    ButtonTableMouseHelperOf(Table);
    static constexpr int32_t kTableCodes[] = {fcChange, fcDestroy};
    Table->GetEvents()->AddCodes(kTableCodes, this);
    line = List->AddLine(2);
    TOptionsProp* addRow =
        line->AddProp(CreateCaptionProp, EffectsText(u"addpresetlabel", u"Add to preset"));
    addRow->SetName(u"transitionpresetadd");
    AddPresetLink = dynamic_cast<TFrameCaption*>(addRow->Editor);
    if (AddPresetLink) {
        HyperlinkHelperOf(AddPresetLink)->SetInactive(false);
        HyperlinkHelperOf(AddPresetLink)->SetAlwaysColored(true);
        static constexpr int32_t kLinkCodes[] = {fcMouseEvent, fcDestroy};
        AddPresetLink->GetEvents()->AddCodes(kLinkCodes, this);
    }
    List->AddLine(2)->AddProp(CreateSpacerProp);
    List->AddLine(2)->AddProp(CreateSpacerProp);
    // This has to come last: the edits and the table must exist to receive the state.
    RefreshTable();
    --UpdateLock;
}

// Destruction is handled before the lock is looked at, so pointers are cleared even while an
// update is running.
void TEffectButtonTypeHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEffectTypeHelper::HandleEvent(sender, code, param);
    if (code == fcDestroy) {
        if (sender == ColEdit)
            ColEdit = nullptr;
        if (sender == RowEdit)
            RowEdit = nullptr;
        if (sender == Table)
            Table = nullptr;
        if (sender == PresetButton) {
            PresetButton = nullptr;
            Presets = nullptr;  // it goes with the button
        }
        if (sender == AddPresetLink)
            AddPresetLink = nullptr;
        return;
    }
    if (code == fcMouseEvent && AddPresetLink && sender == AddPresetLink && param) {
        const auto* mouse = static_cast<const TMouseEx*>(param);
        if (mouse->Kind == fkDown && mouse->Button == fbLeft)
            AddToPreset();
        return;
    }
    // Changes made by the block itself while it holds the lock stop here.
    if (code != fcChange || UpdateLock > 0)
        return;
    if (sender == ColEdit || sender == RowEdit) {
        auto* edit = static_cast<TFrameEdit*>(sender);
        int32_t v = 0;
        // Text that is no number, as may happen in the middle of typing, leaves the table as it
        // was.
        if (!ParseSmallInt(edit->GetText(), v))
            return;
        ++UpdateLock;
        (sender == ColEdit ? Cols : Rows) = std::clamp(v, 1, kSide);
        RefreshTable();
        // A new row count changes the table's height, so the lines have to be realigned; a new
        // column count changes just its width.
        if (sender == RowEdit && Host)
            Host->RealignExtraLines();
        --UpdateLock;
        return;
    }
    if (sender == Table) {
        for (size_t i = 0; i < Table->Buttons.size(); ++i)
            if (Table->Buttons[i]->GetDown()) {
                // The table knows its buttons by position within the current size, while the
                // block's arrays have a fixed stride of 5. In a 3 x 3 table the first button of
                // the second row is cell 0 + 5 * 1 = 5, not 3.
                const TPoint at = Table->CellOf(int32_t(i));
                ++UpdateLock;
                OpenIconMenu(at.X + kSide * at.Y, Table->Buttons[i]);
                --UpdateLock;
                return;
            }
    }
}

}  // namespace kov

namespace kov {

// --- list block ------------------------------------------------------------------------------

namespace {

// This format is set up in the list block's Build and not by UpdateEffectDialogFormats, as its
// columns do not depend on the list's width.
constexpr int32_t kToolFormat = 19;
// The order must match kTools in Build, where the names are given to the buttons by position.
// CanDo and HandleEvent compare the same strings.
constexpr const char16_t* kToolNames[] = {u"btnnew",    u"btndel",  u"btnduplicate", u"btnedit",
                                          u"btnrename", u"btnup",   u"btndown"};

}  // namespace

void TEffectListTypeHelper::Dispose()
{
    ListBox = nullptr;
    TEffectTypeHelper::Dispose();
}

UnicodeString TEffectListTypeHelper::DefaultCaption() const
{
    return GetTranslation(u"Effects", u"transitionlist_defname", u"transition?");
}

// FillList returns early without a list box, so Load may run before Build, which then fills the
// box from the variants.
void TEffectListTypeHelper::Load(const UnicodeString& typeText,
                                 const std::vector<UnicodeString>& names, bool assignAll)
{
    std::vector<UnicodeString> captions =
        SplitVariantFields(VariantTypeValue(typeText, u"items"), u'|');
    // Without a comma, find gives npos and substr keeps the whole caption.
    for (UnicodeString& c : captions)
        c = c.substr(0, c.find(u','));
    if (assignAll || typeText.empty()) {
        Variants.clear();
        // The names decide how many variants there are. Three names with "One||Three" give One,
        // the default caption and Three; surplus captions are ignored.
        for (size_t i = 0; i < names.size(); ++i) {
            const UnicodeString caption =
                i < captions.size() && !captions[i].empty() ? captions[i] : DefaultCaption();
            Variants.push_back({names[i].empty() ? NewVariantName() : names[i], caption});
        }
    } else {
        for (size_t i = 0; i < Variants.size() && i < captions.size(); ++i)
            if (!captions[i].empty())
                Variants[i].Caption = captions[i];
    }
    Selected = Variants.empty() ? -1 : 0;
    FillList();
}

// The text holds captions only. They belong to the names of GetItems by position, so both have to
// be taken from the same state.
UnicodeString TEffectListTypeHelper::GetTypeString()
{
    UnicodeString items;
    for (size_t i = 0; i < Variants.size(); ++i)
        items += (i ? u"|" : u"") + Variants[i].Caption;
    return u"type:list;items:" + items;
}

UnicodeString TEffectListTypeHelper::GetItems()
{
    UnicodeString names;
    for (size_t i = 0; i < Variants.size(); ++i)
        names += (i ? u"," : u"") + Variants[i].Name;
    return names;
}

// Selected is checked against the current size, so the commands that test here first may index
// Variants without a check of their own. Removing needs two variants, so that command cannot empty
// the list.
bool TEffectListTypeHelper::CanDo(const UnicodeString& button) const
{
    const bool any = Selected >= 0 && Selected < int32_t(Variants.size());
    if (button == u"btnnew")
        return true;
    if (button == u"btndel")
        return any && Variants.size() >= 2;
    if (button == u"btnup")
        return any && Selected > 0;
    if (button == u"btndown")
        return any && Selected + 1 < int32_t(Variants.size());
    return any;
}

void TEffectListTypeHelper::Select(int32_t index)
{
    Selected = index >= 0 && index < int32_t(Variants.size()) ? index : -1;
    FillList();
}

// The number is the count before the push plus one: with two variants the new caption ends in 3.
// After a removal it can repeat an existing one, which does no harm, as the slide is found by
// Name.
bool TEffectListTypeHelper::New()
{
    Variants.push_back({NewVariantName(), DefaultCaption() + u" " +
                                              NumberText(int32_t(Variants.size()) + 1)});
    Select(int32_t(Variants.size()) - 1);
    return true;
}

bool TEffectListTypeHelper::Remove()
{
    if (!CanDo(u"btndel"))
        return false;
    Variants.erase(Variants.begin() + Selected);
    // The selection stays at its position, now held by the next variant, or steps back at the end:
    // removing index 2 of three gives min(2, 1) = 1.
    Select(std::min(Selected, int32_t(Variants.size()) - 1));
    return true;
}

bool TEffectListTypeHelper::Duplicate()
{
    if (!CanDo(u"btnduplicate"))
        return false;
    // The copy gets its own slide name before the host is asked, so the host can make the new
    // slide under the name the variant will carry. The variant goes to the end of the list, not
    // next to its source.
    const TVariant copy{NewVariantName(), Variants[size_t(Selected)].Caption + u" copy"};
    if (Host)
        Host->DuplicateSlide(Variants[size_t(Selected)].Name, copy.Name);
    Variants.push_back(copy);
    Select(int32_t(Variants.size()) - 1);
    return true;
}

// True means that the command was available, even when there is no host to open the slide.
bool TEffectListTypeHelper::Edit()
{
    if (!CanDo(u"btnedit"))
        return false;
    if (Host)
        Host->EditSlide(Variants[size_t(Selected)].Name);
    return true;
}

// Moving changes the order in both GetTypeString and GetItems, since both walk Variants. The
// selection follows the moved variant.
bool TEffectListTypeHelper::MoveUp()
{
    if (!CanDo(u"btnup"))
        return false;
    std::swap(Variants[size_t(Selected)], Variants[size_t(Selected - 1)]);
    Select(Selected - 1);
    return true;
}

bool TEffectListTypeHelper::MoveDown()
{
    if (!CanDo(u"btndown"))
        return false;
    std::swap(Variants[size_t(Selected)], Variants[size_t(Selected + 1)]);
    Select(Selected + 1);
    return true;
}

bool TEffectListTypeHelper::Rename(const UnicodeString& caption)
{
    if (!CanDo(u"btnrename"))
        return false;
    // The captions are stored "|"-joined inside a ";"-separated type text whose names the
    // slides' keys repeat with ","; any of them would split or cut the stored list.
    const UnicodeString clean = CleanVariantCaption(caption);
    // Finds nothing in an empty caption as well as in one made of spaces alone; the old caption
    // then stays.
    if (clean.find_first_not_of(u' ') == UnicodeString::npos)
        return false;
    Variants[size_t(Selected)].Caption = clean;
    FillList();
    return true;
}

void TEffectListTypeHelper::Build()
{
    if (!List)
        return;
    TOptionsLineFormat* f = List->GetFormat(kToolFormat);
    f->Clear();
    for (int32_t x : {20, 50, 80, 170, 260, 350, 380})
        f->AddColumn(List->ScaleX(x));
    TOptionsLine* tools = List->AddLine(kToolFormat);
    const TControlStyles* styles = List->GetStyles();
    TRef<TImage> strip = GetDirectionStrip(styles ? styles->ScaleX : 1.0);
    struct Tool { const char16_t* Key; const char16_t* Def; int32_t Icon; };
    // An entry without a key uses its text as it is, untranslated. Icon is a cell of the direction
    // strip, where 1 is the up arrow and 6 the down arrow; -1 means no picture.
    static constexpr Tool kTools[] = {
        {nullptr, u"+", -1},
        {nullptr, u"\u2212", -1},
        {u"btnduplicatecaption", u"Duplicate", -1},
        {u"btneditcaption", u"Edit", -1},
        {u"btnrenamecaption", u"Rename?", -1},
        {nullptr, u"", 1},
        {nullptr, u"", 6},
    };
    for (size_t i = 0; i < std::size(kTools); ++i) {
        const Tool& t = kTools[i];
        TOptionsProp* row = tools->AddProp(
            CreateButtonProp, t.Key ? EffectsText(t.Key, t.Def) : UnicodeString(t.Def));
        // HandleEvent tells the buttons apart by this name and UpdateButtons finds them by it.
        row->SetEditorName(kToolNames[i]);
        if (t.Icon >= 0)
            if (auto* b = dynamic_cast<TFrameButton*>(row->Editor))
                if (TRef<TImage> icon = CutStripIcon(strip.Get(), kStripColumns, kStripRows, t.Icon))
                    b->GetCaption()->AddImage(icon.Get(), true);
        row->Editor->GetEvents()->Add(fcClick, this);
    }
    if (auto* b = tools->GetProp(0))
        SetControlHint(b->Editor, EffectsText(u"listitem_new", u"New Variant"));
    if (auto* b = tools->GetProp(1))
        SetControlHint(b->Editor, EffectsText(u"listitem_remove", u"Remove Variant"));
    TOptionsProp* row = List->AddLine(17)->AddProp(CreateListBoxProp);
    row->SetName(u"listtransitions");
    row->SetEditorName(u"listtransitions");
    ListBox = static_cast<TFrameListBox*>(row->Editor);
    ListBox->GetEvents()->Add(fcDestroy, this);
    // The selection event comes from the inner list and destruction is heard on the box, so both
    // are registered.
    ListBox->List->GetEvents()->Add(fcActiveControlChanged, this);
    List->AddLine(2)->AddProp(CreateSpacerProp);
    FillList();
}

void TEffectListTypeHelper::Show()
{
    TEffectTypeHelper::Show();
    // During the first Build, FirstLine is not set yet and UpdateButtons returns at once, so the
    // buttons get their first enabled state here.
    UpdateButtons();
}

void TEffectListTypeHelper::FillList()
{
    UpdateButtons();
    if (!ListBox)
        return;
    TFrameList* list = ListBox->List;
    // Clearing the list and focusing a row can raise fcActiveControlChanged, which would overwrite
    // Selected with a passing value. HandleEvent ignores it while this counter is above 0.
    ++FFilling;
    list->BeginUpdate();
    list->Clear();
    // The divider takes row 0, so variant i stands in row i + 1. The conversions with + 1 and - 1
    // in this class rest on it.
    list->InsertDivider(0, ListBox->ScaleY(10));
    for (const TVariant& v : Variants) {
        auto* item = HandToParent(new TEffectListItem(list, list->GetCount()), v.Name);
        item->GetCaption()->SetText(v.Caption);
        // Only the state follows: the row is inside its own event and must stay.
        item->OnRenamed = [this](TEffectListItem* renamed) {
            const int32_t i = renamed->GetIndex() - 1;
            if (i >= 0 && i < int32_t(Variants.size()))
                Variants[size_t(i)].Caption = renamed->GetCaption()->GetText();
        };
    }
    list->EndUpdate();
    // With no selection, Selected + 1 is 0, the divider, so the sign is tested before the focus is
    // set.
    if (TFrameListItem* item = list->GetItem(Selected + 1); item && Selected >= 0)
        item->SetFocus();
    --FFilling;
    list->LayoutItems();
    if (auto* row = dynamic_cast<TOptionsProp*>(ListBox->Parent())) {
        // The row grows with its content, so the lines after it have to be realigned, by the host
        // or, without one, from the block's first line.
        row->MinHeight = list->ContentHeight() + ListBox->ScaleY(4);
        if (row->Line)
            row->Line->Realign();
    }
    if (Host)
        Host->RealignExtraLines();
    else if (List && FirstLine)
        List->Realign(FirstLine->Index);
}

void TEffectListTypeHelper::UpdateButtons()
{
    if (!List || !FirstLine)
        return;
    for (const char16_t* name : kToolNames)
        if (TFrameControl* b = List->FindControl(name))
            b->SetEnabled(CanDo(name));
}

void TEffectListTypeHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEffectTypeHelper::HandleEvent(sender, code, param);
    if (code == fcDestroy && ListBox && sender == ListBox) {
        ListBox = nullptr;
        return;
    }
    if (code == fcActiveControlChanged && ListBox && sender == ListBox->List) {
        if (FFilling == 0) {
            // The divider gives -1, and CanDo treats any negative value as no selection.
            Selected = ListBox->List->GetSelectedIndex() - 1;
            if (Selected >= int32_t(Variants.size()))
                Selected = -1;
            UpdateButtons();
        }
        return;
    }
    if (code != fcClick)
        return;
    auto* c = dynamic_cast<TFrameControl*>(sender);
    if (!c)
        return;
    const UnicodeString& name = c->GetName();
    if (name == u"btnnew")
        New();
    else if (name == u"btndel")
        Remove();
    else if (name == u"btnduplicate")
        Duplicate();
    else if (name == u"btnedit")
        Edit();
    else if (name == u"btnrename" && ListBox && CanDo(u"btnrename")) {
        // The caption is edited in the row itself and comes back through OnRenamed, not through
        // Rename. StartRename has no CanDo test in front of it as the other commands do, hence the
        // one in the condition above.
        if (auto* item = dynamic_cast<TEffectListItem*>(ListBox->List->GetItem(Selected + 1)))
            item->StartRename();
    } else if (name == u"btnup")
        MoveUp();
    else if (name == u"btndown")
        MoveDown();
}

}  // namespace kov
