// qxKovObjectEditorSettings - the "ObjectEditor" options of the object editor.
#include "qxKovObjectEditorSettings.h"

#include "qxFrameOptionsUtils.h"
#include "qxStringUtils.h"
#include <algorithm>

namespace kov {

namespace {

const UnicodeString kEditorPrefix = u":ObjectEditor:";

// The default travels in the path after the key and a colon: KFScale asks for
// ":ObjectEditor:KFScale:100". A text longer than kMaxEditorSettingText is replaced by the whole
// default, not cut short.
UnicodeString EditorText(TOptionsStore* store, const UnicodeString& prefix,
                         const UnicodeString& key, const UnicodeString& def)
{
    UnicodeString v = store->ReadString(prefix + key + u":" + def);
    return v.size() > kMaxEditorSettingText ? def : v;
}

// Text that is not a number becomes def, and the clamp comes after that: a stored KFScale of "abc"
// gives 100 and "5" gives 25. lo must not exceed hi, as std::clamp requires.
int32_t EditorInt(TOptionsStore* store, const UnicodeString& prefix, const UnicodeString& key,
                  int32_t def, int32_t lo, int32_t hi)
{
    const UnicodeString text = EditorText(store, prefix, key, IntToStr(def));
    return std::clamp(StrToIntDef(text, def), lo, hi);
}

// The whole int32 range is let through, so no number is altered before the test: "1", "2" and "-1"
// are true, "0" is false, and text that is not a number gives def.
bool EditorBool(TOptionsStore* store, const UnicodeString& prefix, const UnicodeString& key,
                bool def)
{
    return EditorInt(store, prefix, key, def ? 1 : 0, -2147483647 - 1, 2147483647) != 0;
}

// The path ends with a bare colon where EditorText appends the default, so a key must be spelled
// the same in the reader and the writer or its value is lost on the next read.
void WriteText(TOptionsStore* store, const UnicodeString& prefix, const UnicodeString& key,
               const UnicodeString& value)
{
    store->WriteString(prefix + key + u":", value);
}

void WriteNumber(TOptionsStore* store, const UnicodeString& prefix, const UnicodeString& key,
                 int32_t value)
{
    WriteText(store, prefix, key, IntToStr(value));
}

}  // namespace

// Takes six hex digits from bit 23 down to bit 0, so the top byte is ignored: 0xFF12AB9C gives
// "#12AB9C".
UnicodeString EditorColorText(TColor32 c)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    UnicodeString s = u"#";
    for (int shift = 20; shift >= 0; shift -= 4)
        s += kDigits[(c >> shift) & 15];
    return s;
}

TObjectEditorSettings ReadObjectEditorSettings(TOptionsStore* store, bool withPos)
{
    TObjectEditorSettings s;
    // Without a store the field initialisers are the result. The defaults passed below repeat
    // them, so the two have to change together.
    if (!store)
        return s;
    const UnicodeString& p = kEditorPrefix;
    s.Scale = EditorText(store, p, u"Scale", u"");
    if (withPos)
        s.Pos = EditorText(store, p, u"Pos", u"");
    // Clamped before it is narrowed to a byte, so a stored 256 becomes 2 instead of wrapping to 0.
    s.CloseWindowMode = uint8_t(EditorInt(store, p, u"CloseWindowMode", 0, 0, 2));
    s.GridEnabled = EditorBool(store, p, u"Grid_Enabled", false);
    ReadGridSettings(s.Grid, store);
    s.IgnoreNonSelected = EditorBool(store, p, u"IgnoreNonSelected", false);
    s.HideSelectionOnDragging = EditorBool(store, p, u"HideSelctionOnDraging", true);
    s.SafeTVZone = EditorBool(store, p, u"SafeTVZone", false);
    s.GlobalKFTime = EditorBool(store, p, u"GlobalKFTime", true);
    s.ShowWaveforms = EditorBool(store, p, u"ShowWaveforms", false);
    s.WaveformScale =
        EditorInt(store, p, u"WaveformScale", 100, kMinWaveformScale, kMaxWaveformScale);
    // The record holds the opposite of the stored flag, and the writer inverts it again; the
    // default false means compact.
    s.WaveformCompact = !EditorBool(store, p, u"WaveformFullView", false);
    s.ActiveTab = EditorInt(store, p, u"ActiveTab", 1, 0, 1);
    s.PropModes = EditorText(store, p, u"PropModes", u"");
    s.ShadowPos = EditorText(store, p, u"ShadowPos", u"");
    s.TimelineH = EditorInt(store, p, u"TimelineH", 200, 0, kMaxEditorPaneSize);
    s.TracksH = EditorInt(store, p, u"TracksH", 100, 0, kMaxEditorPaneSize);
    s.PropsW = EditorInt(store, p, u"PropsW", 300, 0, kMaxEditorPaneSize);
    s.PropsDiv = EditorInt(store, p, u"PropsDiv", 400, 0, kMaxEditorPaneSize);
    s.KFScale = EditorInt(store, p, u"KFScale", 100, kMinKFScale, kMaxKFScale);
    return s;
}

void WriteObjectEditorSettings(TOptionsStore* store, const TObjectEditorSettings& s,
                               bool withPos)
{
    if (!store)
        return;
    const UnicodeString& p = kEditorPrefix;
    WriteNumber(store, p, u"CloseWindowMode", s.CloseWindowMode);
    WriteNumber(store, p, u"KFScale", s.KFScale);
    WriteNumber(store, p, u"TimelineH", s.TimelineH);
    WriteNumber(store, p, u"TracksH", s.TracksH);
    WriteNumber(store, p, u"PropsW", s.PropsW);
    WriteNumber(store, p, u"PropsDiv", s.PropsDiv);
    WriteNumber(store, p, u"ActiveTab", s.ActiveTab);
    WriteText(store, p, u"PropModes", s.PropModes);
    WriteText(store, p, u"ShadowPos", s.ShadowPos);
    WriteNumber(store, p, u"IgnoreNonSelected", s.IgnoreNonSelected);
    WriteNumber(store, p, u"HideSelctionOnDraging", s.HideSelectionOnDragging);
    WriteNumber(store, p, u"SafeTVZone", s.SafeTVZone);
    WriteNumber(store, p, u"GlobalKFTime", s.GlobalKFTime);
    WriteNumber(store, p, u"ShowWaveforms", s.ShowWaveforms);
    WriteNumber(store, p, u"WaveformScale", s.WaveformScale);
    WriteNumber(store, p, u"WaveformFullView", !s.WaveformCompact);
    WriteGridSettings(store, s.Grid);
    WriteNumber(store, p, u"Grid_Enabled", s.GridEnabled);
    WriteText(store, p, u"Scale", s.Scale);
    if (withPos)
        WriteText(store, p, u"Pos", s.Pos);
}

bool ShouldStoreEditorPlacement(const TRect& editor, bool editorMaximized, const TRect& owner,
                                bool ownerMaximized)
{
    if (editorMaximized && ownerMaximized)
        return false;
    const bool editorEmpty = editor.Right <= editor.Left || editor.Bottom <= editor.Top;
    const bool ownerEmpty = owner.Right <= owner.Left || owner.Bottom <= owner.Top;
    if (editorEmpty && ownerEmpty)
        return false;
    return !(editor.Left == owner.Left && editor.Top == owner.Top &&
             editor.Right == owner.Right && editor.Bottom == owner.Bottom);
}

// Works inwards from the window size. With the default input and a window of 1000 by 800: P = 300,
// L = 700, M = 800 - 34 - 41 = 725 and T = 200, so the horizontal bar starts at 34 + 725 - 200 -
// 16 = 543 and ends at 559, where the timeline begins; the timeline ends at 759.
TObjectEditorLayout ComputeObjectEditorLayout(const TObjectEditorLayoutInput& in)
{
    TObjectEditorLayout r;
    const int32_t W = in.Width, H = in.Height;
    const int32_t top = in.TopHeight, bottom = in.BottomHeight;
    r.TopPanel = {0, 0, W, top};
    // The minimum is applied last, so it wins over the window's width: at W = 200 the column is
    // still 280 wide and L is -80. T and D follow the same pattern.
    const int32_t P = std::max(in.MinPropsW, std::min(in.PropsW, W));
    const int32_t L = W - P;
    const int32_t M = H - top - bottom;
    const int32_t T = std::max(in.MinTimelineH, std::min(in.TimelineH, M));
    const int32_t hbarTop = top + M - T - in.HorzBarH;
    r.HorzBar = {0, hbarTop, L - in.VertBarW, hbarTop + in.HorzBarH};
    r.VertBar = {L - in.VertBarW, top, L, hbarTop};
    r.SlideView = {0, top, L - in.VertBarW, hbarTop};
    r.Corner = {L - in.VertBarW, hbarTop, L, hbarTop + in.HorzBarH};
    r.RightPanel = {L, top, W, top + M};
    const int32_t panelW = W - L, panelH = M;
    const int32_t D =
        std::max(in.MinPropsDiv, std::min(in.PropsDiv, panelH - in.PropsDivReserve));
    // The children start at x = 1 because PropsSplitter takes the column's first pixel. The tree's
    // bottom never rises above its top, even when D exceeds the column's height.
    r.PropList = {1, 0, panelW - 1, D};
    r.PropsDivSplitter = {1, D, panelW - 1, D + 1};
    r.ObjectsTree = {1, D + 1, panelW - 1, std::max(D + 1, panelH)};
    r.PropsSplitter = {0, 0, 1, panelH};
    r.Timeline = {0, H - bottom - T, L, H - bottom};
    r.TimelineSplitter = {0, H - bottom - T, L, H - bottom - T + in.SplitterH};
    r.StatusBar = {0, H - bottom + 1, W, H};
    return r;
}

}  // namespace kov
