// KovEditorGrid - grid settings and snapping.
#include "KovEditorGrid.h"
#include "qxFrameOptionsUtils.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxLocal.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

UnicodeString GridKeyPrefix = u":ObjectEditor:Grid_";

namespace {

// Reads pass a suffix with a default after a colon, such as "Cell:50", while writes pass the bare
// name, so the part before the colon has to match in both.
UnicodeString GridSpec(const char16_t* suffix)
{
    return GridKeyPrefix + suffix;
}

float GridFloat(TOptionsStore* store, const char16_t* suffix, float def)
{
    const UnicodeString text = store->ReadString(GridSpec(suffix));
    double v = 0;
    // A text that is no finite number keeps the default; the record is used for arithmetic.
    if (!TryLocalStrToFloat(text, v) || !std::isfinite(v) || std::fabs(v) > 3.0e38)
        return def;
    return float(v);
}

int32_t HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A whole number 0..255 in decimal, blanks around allowed.
bool ColorByte(const UnicodeString& text, uint32_t& value)
{
    int32_t v = 0;
    if (!TryParseInt(text, v) || v < 0 || v > 255)
        return false;
    value = uint32_t(v);
    return true;
}

// "#RRGGBB" or "r,g,b", each with an optional ",alpha"; false for anything else.
bool ParseGridColor(const UnicodeString& text, TColor32& color)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    // i runs one past the end so that the last part is closed too; an empty text gives one empty
    // part, which matches neither form below.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == u',') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    uint32_t alpha = 255, rgb = 0;
    if (!parts.empty() && parts[0].size() == 7 && parts[0][0] == u'#') {
        if (parts.size() > 2)
            return false;
        for (size_t i = 1; i < 7; ++i) {
            const int32_t d = HexValue(parts[0][i]);
            if (d < 0)
                return false;
            rgb = rgb << 4 | uint32_t(d);
        }
        if (parts.size() == 2 && !ColorByte(parts[1], alpha))
            return false;
    } else if (parts.size() == 3 || parts.size() == 4) {
        uint32_t c[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < parts.size(); ++i)
            if (!ColorByte(parts[i], c[i]))
                return false;
        rgb = c[0] << 16 | c[1] << 8 | c[2];
        alpha = c[3];
    } else {
        return false;
    }
    // "#FF8040,128" gives 0x80FF8040; "255,128,64" keeps alpha 255 and gives 0xFFFF8040.
    color = alpha << 24 | rgb;
    return true;
}

TColor32 GridColor(TOptionsStore* store, const char16_t* suffix, const char16_t* def,
                   TColor32 defColor)
{
    // The default is passed twice, as text in the key and as defColor for text that does not
    // parse, so both must name the same colour.
    const UnicodeString text = store->ReadString(GridSpec(suffix) + u":" + def);
    TColor32 c = 0;
    return ParseGridColor(text, c) ? c : defColor;
}

int32_t GridCells(TOptionsStore* store, const char16_t* suffix)
{
    int32_t v = 10;
    if (!TryParseInt(store->ReadString(GridSpec(suffix)), v))
        v = 10;
    // At least 1, because GridSnapDisplacement asserts that and divides by it; a stored 0 becomes
    // 1 and 5000 becomes 1000.
    return std::clamp(v, 1, kMaxGridCells);
}

float Nearest(float v)
{
    // In the default rounding mode a tie goes to the even number: 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(v);
}

// Over the four corners the candidate of least magnitude; the later corner wins a tie.
float Least(const float (&c)[4])
{
    float best = c[0];
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) <= std::fabs(best))
            best = c[i];
    return best;
}

}  // namespace

void ReadGridSettings(TEditorGridSettings& settings, TOptionsStore* store)
{
    if (!store) {
        settings = GridDefaultSettings;
        return;
    }
    // Fallbacks come from the field initialisers, so ordinary lines default to cyan here, unlike
    // the case without a store above.
    const TEditorGridSettings d;
    TEditorGridSettings s;
    s.Cell = GridFloat(store, u"Cell:50", d.Cell);
    s.Color = GridColor(store, u"Color", u"#00FFFF", d.Color);
    s.Color2 = GridColor(store, u"Color2", u"#FF8040", d.Color2);
    s.OffsetX = GridFloat(store, u"OffsetX:0", 0);
    s.OffsetY = GridFloat(store, u"OffsetY:0", 0);
    s.Magnetism = store->ReadBool(GridSpec(u"Magnetism:1"));
    s.SizeInPixels = store->ReadBool(GridSpec(u"SizeInPixels:1"));
    s.HorCellNumber = GridCells(store, u"HorCellNumber:10");
    s.VertCellNumber = GridCells(store, u"VertCellNumber:10");
    settings = s;
}

void WriteGridSettings(TOptionsStore* store, const TEditorGridSettings& s)
{
    if (!store)
        return;
    store->WriteFloat(GridSpec(u"Cell"), s.Cell);
    store->WriteString(GridSpec(u"Color"), ColorToText(s.Color, 1, true).ToUnicode());
    store->WriteString(GridSpec(u"Color2"), ColorToText(s.Color2, 1, true).ToUnicode());
    store->WriteFloat(GridSpec(u"OffsetX"), s.OffsetX);
    store->WriteFloat(GridSpec(u"OffsetY"), s.OffsetY);
    store->WriteBool(GridSpec(u"Magnetism"), s.Magnetism);
    store->WriteBool(GridSpec(u"SizeInPixels"), s.SizeInPixels);
    store->WriteInt(GridSpec(u"HorCellNumber"), s.HorCellNumber);
    store->WriteInt(GridSpec(u"VertCellNumber"), s.VertCellNumber);
}

// The grid first proposes a displacement per direction, the slide edges may then replace either
// one, and the distance limit is applied only at the end. Slide corners 0 and 2 supply the edges,
// so the slide is treated as upright in the view.
bool GridSnapDisplacement(const TGridSnapFrame& f, const TEditorGridSettings& s, bool snapToGrid,
                          bool snapToFrame, float& dx, float& dy)
{
    const float lx = f.Slide[0].X, ty = f.Slide[0].Y, rx = f.Slide[2].X, by = f.Slide[2].Y;
    // Far beyond the snapping distance, so a direction without a candidate is rejected below, and
    // large enough that a nearby edge wins when the grid is off.
    dx = dy = 10000;
    if (snapToGrid) {
        float w = 0, h = 0;
        if (s.SizeInPixels) {
            // Both sides use ScaleX, so these cells stay square: at 50 percent a cell of 50 is 25
            // view pixels, and at 10 percent the minimum of 10 applies.
            w = h = std::max(kMinGridCellPixels, f.ScaleX * s.Cell / 100);
        } else {
            KOV_ASSERT(s.HorCellNumber >= 1 && s.VertCellNumber >= 1);
            w = std::max(kMinGridCellPixels,
                         f.ScaleX * f.SlideSize.Width / 100 / float(s.HorCellNumber));
            h = std::max(kMinGridCellPixels,
                         f.ScaleY * f.SlideSize.Height / 100 / float(s.VertCellNumber));
        }
        // Offsets become whole view pixels: 20 percent of a 50 pixel cell is 10.
        const float ox = Nearest(s.OffsetX / 100 * w), oy = Nearest(s.OffsetY / 100 * h);
        float cx[4], cy[4];
        // Vertical lines lie at lx - ox + k * w. With lx 100, w 50, ox 0 and a corner at x 243,
        // 143 / 50 rounds to 3, the line is at 250 and the candidate is 250.5 - 243 = 7.5.
        for (int i = 0; i < 4; ++i) {
            const float x = f.Object[i].X, y = f.Object[i].Y;
            // The 0.5 puts the object's edge on the middle of the line's pixel.
            cx[i] = Nearest((ox + x - lx) / w) * w - ox + lx + 0.5f - x;
            cy[i] = Nearest((oy + y - ty) / h) * h - oy + ty + 0.5f - y;
        }
        dx = Least(cx);
        dy = Least(cy);
    }
    if (snapToFrame) {
        float hc[4], vc[4];
        for (int i = 0; i < 4; ++i) {
            const float x = f.Object[i].X, y = f.Object[i].Y;
            const float l = lx - x, r = rx - x, t = ty - y, b = by - y;
            // Each corner takes the nearer of two opposite edges, so the object can snap with
            // either side; right and bottom win a tie.
            hc[i] = std::fabs(r) <= std::fabs(l) ? r : l;
            vc[i] = std::fabs(b) <= std::fabs(t) ? b : t;
        }
        // An edge wins against the whole grid displacement, not only its own direction.
        const float hx = Least(hc);
        // With a grid displacement of (6, 8), an edge 9 away wins because 81 <= 100. The vertical
        // test then uses the dx left here, so the order of the two affects the result.
        if (hx * hx <= dx * dx + dy * dy)
            dx = hx;
        const float vy = Least(vc);
        if (vy * vy <= dx * dx + dy * dy)
            dy = vy;
    }
    // One direction out of reach does not spoil the other: (7, 40) becomes (7, 0). If both are
    // out, neither is cleared and the last test rejects them. A distance of exactly 10 counts as
    // out.
    if (std::fabs(dx) >= kGridSnapDistance && std::fabs(dy) < kGridSnapDistance)
        dx = 0;
    if (std::fabs(dy) >= kGridSnapDistance && std::fabs(dx) < kGridSnapDistance)
        dy = 0;
    if (std::fabs(dx) >= kGridSnapDistance || std::fabs(dy) >= kGridSnapDistance) {
        dx = dy = 0;
        return false;
    }
    return true;
}

TPointF GridPositionMove(float dx, float dy, TPointF ax, TPointF ay, uint8_t posMode,
                         TSizeF ownerSize)
{
    // Cramer's rule for u * ax + v * ay = (dx, dy). With ax (2, 0), ay (0, 2) and a displacement
    // of (10, -6) the determinant is 4, giving u = 5 and v = -3. Parallel axes make it zero, and
    // the move stays (0, 0).
    const float det = ax.X * ay.Y - ay.X * ax.Y;
    float u = 0, v = 0;
    if (std::fabs(det) > 1 / 3.4e38f) {
        u = (dx * ay.Y - dy * ay.X) / det;
        v = (dy * ax.X - dx * ax.Y) / det;
    }
    // Percent counts in halves of the owner's size: 5 units in a width of 400 are 2.5.
    if (posMode == kpmPercent) {
        // A degenerate owner has no percent: the move would be infinite.
        u = ownerSize.Width != 0 ? u / ownerSize.Width * 200 : 0;
        v = ownerSize.Height != 0 ? v / ownerSize.Height * 200 : 0;
    }
    return {u, v};
}

bool SnapObjectsToGrid(std::span<TKovObject* const> objects,
                       std::span<TKovKeyFrame* const> keyFrames,
                       const TEditorGridSettings& settings, bool snapToGrid, bool snapToFrame,
                       const TSlideToViewFunc& toView)
{
    KOV_ASSERT_MSG(!objects.empty() && objects[0], "KovEditorGrid: no object to snap");
    KOV_ASSERT_MSG(keyFrames.size() == objects.size(), "KovEditorGrid: key frames do not match");
    TKovObject* root = objects[0];
    // Climbs to the topmost owner, so an object nested in others still finds its slide.
    while (root->Owner)
        root = root->Owner;
    auto* slide = dynamic_cast<TKovSlide*>(root);
    if (!slide || !toView)
        return false;
    TGridSnapFrame f;
    TVec3F corners[4];
    objects[0]->GetCorners(corners, 0);
    for (int i = 0; i < 4; ++i)
        f.Object[i] = toView(corners[i]);
    slide->GetCorners(corners, 0);
    for (int i = 0; i < 4; ++i)
        f.Slide[i] = toView(corners[i]);
    f.ScaleX = slide->GetScaleX();
    f.ScaleY = slide->GetScaleY();
    f.SlideSize = slide->NativeSize;
    float dx = 0, dy = 0;
    if (!GridSnapDisplacement(f, settings, snapToGrid, snapToFrame, dx, dy))
        return false;
    bool moved = false;
    for (size_t i = 0; i < objects.size(); ++i) {
        TKovObject* obj = objects[i];
        if (!obj || !obj->Owner)
            continue;
        if (dx != 0 || dy != 0)
            moved = true;
        const TObjectMatrix& m = obj->Owner->Matrix;
        // Mapping the owner's origin and the tips of its X and Y axes gives each axis in view
        // pixels per owner unit. Objects with different owners can therefore need different
        // position changes for the same shift on screen.
        const TPointF o = toView(m.Origin);
        const TPointF px = toView({m.Origin.X + m.X.X, m.Origin.Y + m.X.Y, m.Origin.Z + m.X.Z});
        const TPointF py = toView({m.Origin.X + m.Y.X, m.Origin.Y + m.Y.Y, m.Origin.Z + m.Y.Z});
        const TPointF move = GridPositionMove(dx, dy, {px.X - o.X, px.Y - o.Y},
                                              {py.X - o.X, py.Y - o.Y}, obj->PosMode,
                                              obj->Owner->NativeSize);
        TKovKeyFrame* kf = keyFrames[i];
        if (!kf)
            continue;
        float x = 0, y = 0;
        TKovKeyFrame::GetParam(kf, kpPosX, x);
        TKovKeyFrame::GetParam(kf, kpPosY, y);
        kf->SetParam(kpPosX, x + move.X);
        kf->SetParam(kpPosY, y + move.Y);
    }
    return moved;
}

}  // namespace kov
