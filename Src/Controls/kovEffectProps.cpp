// kovEffectProps - the row editors of transition parameters and their stored value texts.
#include "kovEffectProps.h"
#include "SysLog.h"
#include "qxLog.h"
#include "kovEffectControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameSliderCombobox.h"
#include "qxFrameSpinEditHelper.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace kov {
namespace {

// Builds option rows that turn the state of an editor control into one stored text and back. The
// Create functions make a proxy row through MakeRow, whose accessor holds a read and a write
// function, and then give the row its editor with SetEditor. A text goes from the accessor to the
// write function into the control, and the answer is read from the control again, so the caller
// gets the normalised form. The control is the only holder of the value, and its cells, items or
// range are looked up at each access. Table rows can be shaped further by a setup text, which
// SetupButtonTable parses.
double RowScale(TFrameControl* c) { return ControlStylesOf(c)->ScaleX; }

// A decimal integer of at most 64 bits, with an optional sign.
bool ParseInt64(const UnicodeString& text, int64_t& value)
{
    // Twenty characters are room for a sign and the 19 digits of the largest 64-bit value.
    if (text.empty() || text.size() > 20)
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        // Tests before multiplying, because signed overflow is undefined. With v =
        // 922337203685477580 a digit 7 still passes and gives INT64_MAX, while a digit 8 lowers
        // the limit to ...579 and fails. The magnitude is built as a positive number, so INT64_MIN
        // is refused too.
        if (v > (INT64_MAX - (c - u'0')) / 10)
            return false;
        v = v * 10 + (c - u'0');
    }
    // Written only on success: after a false return the caller's variable keeps its old content.
    value = negative ? -v : v;
    return true;
}

// What a row does with a stored text that is no number: the empty value, logged once.
struct TBadValueLog {
    // Rows hold this object through a shared_ptr caught by their write lambda. Copies of the
    // std::function thus share one flag, and the log stays at one line per row.
    bool Logged = false;
    void Report(TOptionsProp* row, const UnicodeString& text)
    {
        if (Logged)
            return;
        Logged = true;
        GetLog()->WriteLine(u"Option \"" + row->GetName() + u"\": \"" + text +
                            u"\" is no number; read as 0");
    }
};

// A proxy row whose accessor reads and writes through the two functions; proxy rows write only
// a text that differs from what they read now.
template <class TRow>
TRow* MakeRow(TDrawFrame* frame, std::function<UnicodeString(TFrameControl*)> read,
              std::function<void(TOptionsProp*, TFrameControl*, const UnicodeString&)> write)
{
    auto* p = HandToParent(new TRow(frame), u"");
    // The accessor is stored in the row it captures, so the plain pointer p is used only while the
    // row exists. The two functions are copied in and must not refer to locals of the Create
    // function.
    p->Accessor = [p, read, write](UnicodeString& text, TFrameControl* editor,
                                   const UnicodeString& newText, bool doWrite) {
        if (doWrite && read(editor) != newText)
            write(p, editor, newText);
        // Read again even after a write, since the control may hold a clamped or rounded form of
        // newText.
        text = read(editor);
    };
    return p;
}

// One character per visible cell, row by row; hidden cells and the all-button take no place. A 3 x
// 3 table with its all-button in the centre gives 8 characters, and one with hidden corners as
// well gives 4: top, left, right, bottom. WriteButtonTable must skip the same cells, or stored
// texts shift.
UnicodeString ButtonTableValue(TFrameControl* e)
{
    auto* t = static_cast<TFrameButtonTable*>(e);
    UnicodeString v;
    for (int32_t r = 0; r < t->Rows; ++r)
        for (int32_t c = 0; c < t->Columns; ++c) {
            TFrameButton* b = t->GetButton(c, r);
            if (b && b->GetVisible() && !t->IsAllButton(c, r))
                v += b->GetDown() ? u'1' : u'0';
        }
    return v;
}

void WriteButtonTable(TOptionsProp*, TFrameControl* e, const UnicodeString& text)
{
    auto* t = static_cast<TFrameButtonTable*>(e);
    size_t k = 0;
    // Stays true when no cell counts, so a table with nothing but an all-button shows it pressed.
    bool all = true;
    TFrameButton* allButton = nullptr;
    for (int32_t r = 0; r < t->Rows; ++r)
        for (int32_t c = 0; c < t->Columns; ++c) {
            TFrameButton* b = t->GetButton(c, r);
            if (!b)
                continue;
            if (t->IsAllButton(c, r)) {
                // Only remembered here: in a 3 x 3 table the centre is met before cells 5 to 8 are
                // known.
                allButton = b;
                continue;
            }
            if (!b->GetVisible())
                continue;
            // A text shorter than the table leaves the remaining cells up, and an empty text
            // releases them all.
            const bool down = k < text.size() && text[k] == u'1';
            // Counts text positions, not cells, so it moves only for cells that ButtonTableValue
            // writes out.
            ++k;
            b->SetDown(down);
            all = all && down;
        }
    if (allButton)
        allButton->SetDown(all);
}

TOptionsPropProxyEx* TableRow(TDrawFrame* frame)
{
    auto* p = MakeRow<TOptionsPropProxyEx>(frame, &ButtonTableValue, &WriteButtonTable);
    TFrameButtonTable* t = CreateButtonTable(p->CreateChildFrame(), u"");
    t->SetGap(int32_t(3 * RowScale(p)));
    p->SetEditor(t, nullptr);
    return p;
}

TOptionsProp* SetupTableRow(TDrawFrame* frame, const UnicodeString& setup)
{
    TOptionsPropProxyEx* p = TableRow(frame);
    // The cast holds because TableRow gives its row a button table as editor.
    SetupButtonTable(static_cast<TFrameButtonTable*>(p->Editor), setup);
    return p;
}

// A table of pictures: cells (column, row) of the set's pictures in order.
TOptionsProp* PictureTableRow(TDrawFrame* frame, const UnicodeString& set, int32_t columns,
                              int32_t rows, int32_t scaledPart, int32_t extraFixed)
{
    TOptionsPropProxyEx* p = TableRow(frame);
    auto* t = static_cast<TFrameButtonTable*>(p->Editor);
    // The grid comes first, as the pictures below are put on existing cells.
    t->SetGrid(columns, rows);
    const double scale = RowScale(p);
    int32_t side = 0;
    for (int32_t i = 0; i < columns * rows; ++i) {
        TRef<TImage> picture = GetEffectPicture(set, i, scale);
        if (!picture)
            continue;
        // The first picture sets the cell side for the whole table. Without it the side stays 0
        // and only the two extra parts give the cells a size.
        if (i == 0)
            if (TBitmap* b = picture->GetBitmap())
                side = std::max(b->Width(), b->Height());
        t->SetCellImage(i % columns, i / columns, picture.Get());
    }
    // The picture was already chosen for this scale, so its side goes into the fixed part and is
    // not scaled again. With a 24 pixel picture, parts 10 and 10 and scale 1.5, a cell is 15 + 34
    // = 49 pixels.
    t->SetCellSize({side + extraFixed, side + extraFixed}, {scaledPart, scaledPart});
    return p;
}

// An edit row whose edit has a slider combo of range min..max and the decimals given.
TOptionsProp* SliderEditRow(TDrawFrame* frame, double min, double max, int32_t decimals,
                            double readFactor, int32_t readDecimals)
{
    auto bad = std::make_shared<TBadValueLog>();
    // A plain number row follows the decimals its slider has now: an owner that sets the slider
    // to 2 decimals after making the row keeps 0.25 as 0.25.
    auto decimalsOf = [readFactor, readDecimals](TFrameControl* e) {
        // Rows with a factor store a fraction, so the decimals of the slider, which count in the
        // shown unit, say nothing about the stored text.
        if (readFactor != 1)
            return readDecimals;
        const auto* slider = e->FindTag<TSliderComboHelper>();
        return slider ? std::max(readDecimals, slider->Decimals) : readDecimals;
    };
    auto* p = MakeRow<TOptionsPropProxyEx>(
        frame,
        [readFactor, decimalsOf](TFrameControl* e) {
            double v = 0;
            if (!ParseLocalFloat(static_cast<TFrameEdit*>(e)->GetText(), v))
                v = 0;
            // The edit shows the value and the row stores value x readFactor: 25 with factor 0.01
            // is stored as 0.25. Three stored decimals keep a tenth of a percent, so 12.5 becomes
            // 0.125.
            return FloatToStrTrim(v * readFactor, decimalsOf(e));
        },
        [bad, readFactor, decimalsOf](TOptionsProp* row, TFrameControl* e,
                                      const UnicodeString& text) {
            double v = 0;
            if (!ParseLocalFloat(text, v)) {
                bad->Report(row, text);
                v = 0;
            }
            // The way back divides by the factor: 0.125 / 0.01 shows 12.5. The rounding to 3
            // decimals also removes the noise of the binary division.
            const int32_t shown = readFactor == 1 ? decimalsOf(e) : 3;
            static_cast<TFrameEdit*>(e)->SetText(FloatToStrTrim(v / readFactor, shown));
        });
    TFrameEdit* edit = CreateFrameEdit(p->CreateChildFrame());
    TSliderComboHelper* combo = AttachSliderCombo(p, edit);
    combo->Min = min;
    combo->Max = max;
    combo->SetDecimals(decimals);
    combo->LiveApply = true;
    edit->SetSize(int32_t(75 * RowScale(p)), edit->Height());
    p->SetEditor(edit, nullptr);
    return p;
}

}  // namespace

bool ParseLocalFloat(const UnicodeString& text, double& value)
{
    // Empty counts as a number, so a row without a stored value shows 0 and logs nothing.
    if (text.empty()) {
        value = 0;
        return true;
    }
    return TryLocalStrToFloat(text, value);
}

// Acts on the editor the row has at this moment, so SetEditor must have run before. Other editors
// are left alone by the cast, and no setup text switches a table back to multiple selection.
void TOptionsPropProxyEx::SetSetup(const UnicodeString& setup)
{
    TOptionsPropProxy::SetSetup(setup);
    if (setup == u"1")
        if (auto* t = dynamic_cast<TFrameButtonTable*>(Editor))
            t->SetMultiSelect(false);
}

TOptionsProp* CreateSecondsProp(TDrawFrame* frame)
{
    auto bad = std::make_shared<TBadValueLog>();
    auto* p = MakeRow<TOptionsPropProxy_>(
        frame,
        [](TFrameControl* e) {
            const double v = SpinEditHelperOf(static_cast<TFrameEdit*>(e))->GetValue();
            // Clamped before the conversion, so the result fits 32 bits: 2147483.647 gives
            // 2147483647. Rounding is needed because a product such as seconds x 1000 can land
            // just below the whole number, and truncation would lose a millisecond.
            return IntToStr(int64_t(std::llround(std::clamp(v, 0.0, kMaxSecondsRowValue) * 1000)));
        },
        [bad](TOptionsProp* row, TFrameControl* e, const UnicodeString& text) {
            int64_t ms = 0;
            if (!text.empty() && !ParseInt64(text, ms)) {
                bad->Report(row, text);
                ms = 0;
            }
            ms = std::clamp<int64_t>(ms, 0, INT32_MAX);
            // Three decimals keep each millisecond: 1500 shows 1.5 and 1234 shows 1.234.
            static_cast<TFrameEdit*>(e)->SetText(FloatToStrTrim(double(ms) * 0.001, 3));
        });
    TFrameEdit* edit = CreateFrameEdit(p->CreateChildFrame());
    TSpinEditHelper* spin = SpinEditHelperOf(edit);
    spin->SetNumberKind(1);
    // Stored as 32-bit milliseconds: no more seconds than those hold.
    spin->SetRange(0, kMaxSecondsRowValue);
    spin->DecimalSeparator = u'.';
    spin->Decimals = 1;
    spin->StepSize = 0.5;
    p->SetEditor(edit, nullptr);
    return p;
}

TOptionsProp* CreateIntegerSpinProp(TDrawFrame* frame)
{
    auto bad = std::make_shared<TBadValueLog>();
    auto* p = MakeRow<TOptionsPropProxyEx>(
        frame,
        [](TFrameControl* e) {
            auto* edit = static_cast<TFrameEdit*>(e);
            int64_t v = 0;
            // The text is tried first as an exact integer; the spin helper's value serves only
            // when the text is empty or not a plain integer.
            if (!ParseInt64(edit->GetText(), v))
                v = SpinEditHelperOf(edit)->GetIntValue();
            return IntToStr(v);
        },
        [bad](TOptionsProp* row, TFrameControl* e, const UnicodeString& text) {
            int64_t v = 0;
            if (!text.empty() && !ParseInt64(text, v)) {
                bad->Report(row, text);
                v = 0;
            }
            // A stored -5 shows 0 and 3000000000 shows 2147483647, the same limits as the spin
            // range set below.
            static_cast<TFrameEdit*>(e)->SetText(IntToStr(std::clamp<int64_t>(v, 0, INT32_MAX)));
        });
    TFrameEdit* edit = CreateFrameEdit(p->CreateChildFrame());
    TSpinEditHelper* spin = SpinEditHelperOf(edit);
    spin->SetNumberKind(0);
    spin->SetRange(0, 2147483647.0);
    spin->DecimalSeparator = u'.';
    spin->StepSize = 1;
    edit->SetText(u"0");
    p->SetEditor(edit, nullptr);
    return p;
}

TOptionsProp* CreateSliderComboProp(TDrawFrame* frame)
{
    return SliderEditRow(frame, 0, 100.0, 0, 1, 0);
}

TOptionsProp* CreatePercentProp(TDrawFrame* frame)
{
    // The slider runs over whole percents, while the stored text is the fraction: position 40 is
    // stored as 0.4.
    return SliderEditRow(frame, 0, 100.0, 0, 0.01, 3);
}

TOptionsProp* CreatePercentFineProp(TDrawFrame* frame)
{
    // The lower end 0.1 percent is stored as 0.001, the smallest step that three decimals can
    // hold; the upper end 200 is stored as 2.
    return SliderEditRow(frame, 0.1, 200.0, 1, 0.01, 3);
}

TOptionsProp* CreateDirectionPairProp(TDrawFrame* frame)
{
    return PictureTableRow(frame, u"Dir2", 2, 1, 10, 10);
}

TOptionsProp* CreateDirection9Prop(TDrawFrame* frame)
{
    // The centre is an ordinary cell here, so the value has 9 characters, against 8 for the 3 x 3
    // setup tables, whose centre is the all-button.
    return PictureTableRow(frame, u"Dir9", 3, 3, 0, 0);
}

TOptionsProp* CreateDirection3Prop(TDrawFrame* frame)
{
    return PictureTableRow(frame, u"Three", 3, 1, 20, 0);
}

TOptionsProp* CreateButtonTableProp(TDrawFrame* frame) { return TableRow(frame); }

TOptionsProp* CreateTable4x2Prop(TDrawFrame* frame)
{
    return SetupTableRow(frame, u"col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15");
}

TOptionsProp* CreateTable3x3Prop(TDrawFrame* frame)
{
    // The double dash encloses an empty part, which leaves cell 4, the all-button, without an
    // icon; cells 5 to 8 then take icons 4 to 7.
    return SetupTableRow(frame, u"col:3;row:3;used:111121111;icons:0-1-2-3--4-5-6-7");
}

TOptionsProp* CreateTable3x3ReversedProp(TDrawFrame* frame)
{
    // Only the pictures are reversed: cell 0 shows icon 7 and cell 8 icon 0. The value text still
    // follows the cell order.
    return SetupTableRow(frame, u"col:3;row:3;used:111121111;icons:7-6-5-4--3-2-1-0");
}

TOptionsProp* CreateTableCrossProp(TDrawFrame* frame)
{
    // A dash is a separator, not a minus sign. The text splits into nine parts, of which the 2nd,
    // 4th, 6th and 8th are filled, so cells 1, 3, 5 and 7 get icons 1, 3, 4 and 6. The value has 4
    // characters.
    return SetupTableRow(frame, u"col:3;row:3;used:010121010;icons:-1--3--4--6-");
}

TOptionsProp* CreateCheckListProp(TDrawFrame* frame)
{
    auto* p = MakeRow<TOptionsPropProxyEx>(
        frame,
        [](TFrameControl* e) {
            auto* l = static_cast<TFrameCheckList*>(e);
            UnicodeString v;
            // The items are counted at each access, so the caller can add them after the row is
            // made; until then the value is empty.
            for (int32_t i = 0; i < l->Count(); ++i)
                v += l->IsChecked(i) ? u'1' : u'0';
            return v;
        },
        [](TOptionsProp*, TFrameControl* e, const UnicodeString& text) {
            auto* l = static_cast<TFrameCheckList*>(e);
            // Items beyond the end of the text are unchecked, and surplus characters are ignored.
            // Checking a radio button unchecks its siblings, so of several "1" the last one stays.
            for (int32_t i = 0; i < l->Count(); ++i)
                l->SetChecked(i, size_t(i) < text.size() && text[size_t(i)] == u'1');
        });
    p->SetEditor(CreateCheckList(p->CreateChildFrame(), u""), nullptr);
    return p;
}

TOptionsProp* CreateItemNumberProp(TDrawFrame* frame)
{
    auto bad = std::make_shared<TBadValueLog>();
    auto* p = MakeRow<TOptionsPropProxyEx>(
        frame,
        [](TFrameControl* e) {
            auto* b = static_cast<TFrameButton*>(e);
            TComboHelper* combo = ComboHelperOf(b);
            const UnicodeString& caption = b->GetCaption()->GetText();
            // The number is found by comparing the caption with the item texts, and the first
            // match counts, so item texts need to differ. Without a combo or a match the value is
            // empty.
            if (combo)
                for (size_t i = 0; i < combo->Items.size(); ++i)
                    if (combo->Items[i] == caption)
                        return IntToStr(int32_t(i) + 1);
            return UnicodeString();
        },
        [bad](TOptionsProp* row, TFrameControl* e, const UnicodeString& text) {
            auto* b = static_cast<TFrameButton*>(e);
            TComboHelper* combo = ComboHelperOf(b);
            if (!combo)
                return;
            int64_t n = 0;
            if (text.empty()) {
                // An empty stored value keeps a caption that is already set; only a blank button
                // falls to the first item.
                if (!b->GetCaption()->GetText().empty())
                    return;
                n = 1;
            } else if (!ParseInt64(text, n)) {
                bad->Report(row, text);
                n = 0;
            }
            // Zero, negative and unreadable numbers become item 1. The upper limit keeps the cast
            // of n - 1 below within 32 bits.
            n = std::clamp<int64_t>(n, 1, INT32_MAX);
            b->GetCaption()->SetText(combo->GetItemText(int32_t(n - 1)));
        });
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    b->SetAutoHeight(0);
    AttachButtonCombo(p, b, true);
    p->MarginRight += int32_t(10 * RowScale(p));
    p->SetEditor(b, b->GetCaption());
    return p;
}

bool SetupButtonTable(TFrameButtonTable* table, const UnicodeString& text)
{
    if (!table || text.empty())
        return false;
    std::vector<UnicodeString> fields;
    // Splits at each semicolon; the last field runs to the end of the text, so a closing semicolon
    // only adds an empty field.
    for (size_t start = 0;;) {
        const size_t semi = text.find(u';', start);
        fields.push_back(text.substr(start, semi == UnicodeString::npos ? semi : semi - start));
        if (semi == UnicodeString::npos)
            break;
        start = semi + 1;
    }
    // A missing or unreadable number gives 0, and thus an empty grid.
    auto number = [&](const char16_t* name) {
        int64_t v = 0;
        return ParseInt64(FindListValue(fields, name), v) ? int32_t(std::clamp<int64_t>(v, 0, 64))
                                                          : 0;
    };
    // Texts come from transition files: a grid of at most 64 x 64 cells.
    table->SetGrid(number(u"col"), number(u"row"));
    const int32_t cols = table->Columns, cells = table->Columns * table->Rows;
    const UnicodeString used = FindListValue(fields, u"used");
    // With no columns cells is 0 too, so the loop ends before it divides by cols. Characters past
    // the grid are ignored; cells past the text, or with a character other than 0, 1 or 2, stay as
    // they are.
    for (int32_t i = 0; i < int32_t(used.size()) && i < cells; ++i) {
        TFrameButton* b = table->GetButton(i % cols, i / cols);
        if (!b)
            continue;
        if (used[size_t(i)] == u'0')
            b->SetVisible(false);
        else if (used[size_t(i)] == u'1')
            b->SetVisible(true);
        else if (used[size_t(i)] == u'2')
            table->SetAllButton(i % cols, i / cols);
    }
    std::vector<int32_t> indexes(size_t(std::max(cells, 0)));
    // The default is the cell's own number, wrapped at the 8 x 3 = 24 tiles of the atlas: cell 25
    // takes tile 1.
    for (int32_t i = 0; i < cells; ++i)
        indexes[size_t(i)] = i % 24;
    const UnicodeString icons = FindListValue(fields, u"icons");
    if (!icons.empty()) {
        std::vector<UnicodeString> parts;
        for (size_t start = 0;;) {
            const size_t dash = icons.find(u'-', start);
            parts.push_back(icons.substr(start, dash == UnicodeString::npos ? dash : dash - start));
            if (dash == UnicodeString::npos)
                break;
            start = dash + 1;
        }
        // Cells without a part keep their default: "5-6" on four cells gives 5, 6, 2, 3.
        for (int32_t k = 0; k < int32_t(parts.size()) && k < cells; ++k) {
            int64_t v = 0;
            // An empty part means no icon, and one that is no number means icon 0. The clamp to 24
            // makes the cast fit and leaves large numbers just past the last tile, where the next
            // test turns them into no icon.
            int32_t index = parts[size_t(k)].empty() ? -1
                            : ParseInt64(parts[size_t(k)], v) ? int32_t(std::clamp<int64_t>(v, -1, 24))
                                                              : 0;
            if (index >= 24)
                index = -1;
            indexes[size_t(k)] = index;
        }
    }
    // Comes after the grid is set, as it gives tiles to the cells by index. It also sets the cell
    // size from the tile size, replacing an earlier one.
    table->SetIcons(GetEffectAtlases(), 8, 3, indexes);
    table->SetGap(int32_t(3 * ControlStylesOf(table)->ScaleX));
    return true;
}

}  // namespace kov
