// CurvesData - contour curves: a level mapping 0..255 -> 0..255 through a Catmull-Rom spline.
#include "CurvesData.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Keeps a level curve as control points plus a 256-entry table computed from them. Points come
// from a built-in preset, a binary stream or an INI section; the loaders check them, and a failed
// load falls back to the identity so that no half-read curve remains. Whenever new points are in
// place ComputeTable must run, since GetTableValue reads only the table. SaveToIni writes either
// the preset index or the points, depending on PresetIndex.
struct TCurvePreset {
    const char16_t* Name;
    std::initializer_list<TCurvePoint> Points;  // first to last
};

const TCurvePreset kCurvePresets[kCurvePresetCount] = {
    {u"Linear", {{0, 0}, {255, 255}}},
    {u"Cone", {{0, 0}, {128, 255}, {255, 0}}},
    {u"Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}},
    {u"Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}},
    {u"Cove - Shallow", {{0, 127}, {83, 174}, {128, 255}}},
    {u"Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}},
    {u"Half Round", {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}}},
    {u"Ring", {{0, 0}, {86, 255}, {172, 0}, {255, 255}}},
    {u"Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}},
    {u"Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}},
};

// Nearest integer, halves to even, kept to a level.
int32_t CurveLevel(double v)
{
    if (!(v > 0))  // NaN too
        return 0;
    if (v >= 255)
        return 255;
    // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
    // 4.
    return int32_t(std::nearbyint(v));
}

// The number is not padded: 0 with X gives cd0X, 12 with Y gives cd12Y. Loading and saving share
// this, so a change here breaks stored sections.
UnicodeString CurveKey(int32_t number, char16_t axis)
{
    UnicodeString key = u"cd";
    for (char c : std::to_string(number))
        key += char16_t(c);
    key += axis;
    return key;
}

}  // namespace

TCurvesData::TCurvesData() { Reset(); }

void TCurvesData::Reset()
{
    FirstPoint = {0, 0};
    LastPoint = {255, 255};
    Points.clear();
    for (int i = 0; i < 256; ++i)
        Table[size_t(i)] = uint8_t(i);
}

UnicodeString TCurvesData::PresetName(int32_t index)
{
    KOV_ASSERT(index >= 0 && index < kCurvePresetCount);
    return kCurvePresets[index].Name;
}

void TCurvesData::SetPresetIndex(int32_t index)
{
    // The table stays too, as it still fits the points that are kept.
    if (index < 0 || index >= kCurvePresetCount) {
        PresetIndex = -1;
        Name.clear();
        return;
    }
    const TCurvePreset& preset = kCurvePresets[index];
    const std::vector<TCurvePoint> pts(preset.Points);
    FirstPoint = pts.front();
    LastPoint = pts.back();
    // Needs at least two points in every preset; Linear has exactly two and leaves the middle
    // empty.
    Points.assign(pts.begin() + 1, pts.end() - 1);
    Name = preset.Name;
    PresetIndex = index;
    ComputeTable();
}

void TCurvesData::FailLoad()
{
    // The table is the identity now: a preset index kept from before would be written by the
    // next save while the curve no longer is that preset.
    Reset();
    PresetIndex = 0;
    Name.clear();
}

bool TCurvesData::LoadFromStream(TStream& stream)
{
    try {
        const int32_t count = stream.ReadWordBE();
        if (count < kMinCurvePoints || count > kMaxCurvePoints) {
            FailLoad();
            return false;
        }
        Points.clear();
        TCurvePoint p;
        p.X = stream.ReadWordBE();
        p.Y = stream.ReadWordBE();
        if (!IsValidCurvePoint(p)) {
            FailLoad();
            return false;
        }
        FirstPoint = p;
        for (int32_t i = 0; i < count - 2; ++i) {
            p.X = stream.ReadWordBE();
            p.Y = stream.ReadWordBE();
            if (!IsValidCurvePoint(p))
                break;  // the record's further middle points are not skipped
            Points.push_back(p);
        }
        p.X = stream.ReadWordBE();
        p.Y = stream.ReadWordBE();
        if (!IsValidCurvePoint(p)) {
            FailLoad();
            return false;
        }
        LastPoint = p;
    } catch (const EStreamReadError&) {
        // The first point and some middle ones may already be overwritten here, hence the full
        // reset.
        FailLoad();
        return false;
    }
    ComputeTable();
    return true;
}

bool TCurvesData::LoadFromIni(TIniFile& ini, const UnicodeString& section)
{
    // A section without cdCount reads as 0 and is refused below; -1 is the mark SaveToIni writes
    // for a preset.
    const int32_t count = ini.ReadInteger(section, u"cdCount", 0);
    if (count == -1) {
        SetPresetIndex(ini.ReadInteger(section, u"cdIndex", 0));
        return true;
    }
    if (count < kMinCurvePoints || count > kMaxCurvePoints) {
        FailLoad();
        return false;
    }
    Points.clear();
    auto readPoint = [&](int32_t number) {
        // A missing key reads as 0, which is a valid level, so it does not end the middle points.
        return TCurvePoint{ini.ReadInteger(section, CurveKey(number, u'X'), 0),
                           ini.ReadInteger(section, CurveKey(number, u'Y'), 0)};
    };
    const TCurvePoint first = readPoint(0);
    if (!IsValidCurvePoint(first)) {
        FailLoad();
        return false;
    }
    FirstPoint = first;
    for (int32_t i = 1; i <= count - 2; ++i) {
        const TCurvePoint p = readPoint(i);
        if (!IsValidCurvePoint(p))
            break;
        Points.push_back(p);
    }
    // Read by its number, so a middle point that ended the loop early does not shift it, unlike in
    // the stream form.
    const TCurvePoint last = readPoint(count - 1);
    if (!IsValidCurvePoint(last)) {
        FailLoad();
        return false;
    }
    LastPoint = last;
    // Without this SaveToIni would write the former preset's index instead of these points.
    PresetIndex = -1;
    ComputeTable();
    return true;
}

void TCurvesData::SaveToIni(TIniFile& ini, const UnicodeString& section) const
{
    if (PresetIndex != -1) {
        ini.WriteInteger(section, u"cdCount", -1);
        ini.WriteInteger(section, u"cdIndex", PresetIndex);
        return;
    }
    const int32_t count = int32_t(Points.size()) + 2;
    ini.WriteInteger(section, u"cdCount", count);
    auto writePoint = [&](int32_t number, const TCurvePoint& p) {
        ini.WriteInteger(section, CurveKey(number, u'X'), p.X);
        ini.WriteInteger(section, CurveKey(number, u'Y'), p.Y);
    };
    writePoint(0, FirstPoint);
    for (size_t i = 0; i < Points.size(); ++i)
        writePoint(int32_t(i) + 1, Points[i]);
    writePoint(count - 1, LastPoint);
}

// Walks each spline segment in 1000 small steps and stores the rounded y under the rounded x. With
// points kept to 0..255, x moves by less than half a level per step, so no level between two
// neighbouring points is skipped and the old table need not be cleared. Where x turns back, the
// later y wins.
void TCurvesData::ComputeTable()
{
    // A middle point on the X of the point before it would make a vertical segment.
    // Points set directly may lie outside the levels: they are kept to them, so the table is
    // never written outside.
    auto level = [](const TCurvePoint& p) {
        return TCurvePoint{std::clamp(p.X, 0, 255), std::clamp(p.Y, 0, 255)};
    };
    std::vector<TCurvePoint> pts;
    pts.reserve(Points.size() + 2);
    pts.push_back(level(FirstPoint));
    for (const TCurvePoint& p : Points) {
        // Compared after clamping and with the last point kept, so X values of -3 and 0 count as
        // the same.
        if (level(p).X != pts.back().X)
            pts.push_back(level(p));
    }
    // The last point goes in even when it shares its X with the one before; the final loop then
    // lets its Y win.
    pts.push_back(level(LastPoint));
    const int32_t n = int32_t(pts.size());

    // Rows are the cubic, square, linear and constant coefficients, columns the four neighbouring
    // points. The constant row picks the second point, where the segment starts; at t = 1 the rows
    // add up to the third.
    static constexpr double kBasis[4][4] = {
        {-0.5, 1.5, -1.5, 0.5},
        {1.0, -2.5, 2.0, -0.5},
        {-0.5, 0.0, 0.5, 0.0},
        {0.0, 1.0, 0.0, 0.0},
    };
    // The step is the single-precision 0.001 widened, as the stored tables were made with.
    const double d = double(0.001f);
    const double d2 = d * d;
    const double d3 = d2 * d;
    for (int32_t k = 0; k + 1 < n; ++k) {
        TCurvePoint g[4];
        for (int32_t r = 0; r < 4; ++r)
            g[r] = pts[size_t(std::clamp(k - 1 + r, 0, n - 1))];
        double cx[4], cy[4];
        for (int32_t r = 0; r < 4; ++r) {
            cx[r] = 0;
            cy[r] = 0;
            for (int32_t c = 0; c < 4; ++c) {
                cx[r] += kBasis[r][c] * g[c].X;
                cy[r] += kBasis[r][c] * g[c].Y;
            }
        }
        double x = cx[3], y = cy[3];
        // Forward differences of the cubic: each step then needs only additions. In the loop every
        // value must be advanced before the difference it depends on, so the order of those lines
        // matters.
        double dx1 = d3 * cx[0] + d2 * cx[1] + d * cx[2];
        double dy1 = d3 * cy[0] + d2 * cy[1] + d * cy[2];
        double dx2 = 6 * d3 * cx[0] + 2 * d2 * cx[1];
        double dy2 = 6 * d3 * cy[0] + 2 * d2 * cy[1];
        const double dx3 = 6 * d3 * cx[0];
        const double dy3 = 6 * d3 * cy[0];
        int32_t lastX = CurveLevel(x), lastY = CurveLevel(y);
        Table[size_t(lastX)] = uint8_t(lastY);
        for (int32_t step = 0; step < 1000; ++step) {
            x += dx1;
            y += dy1;
            dx1 += dx2;
            dy1 += dy2;
            dx2 += dx3;
            dy2 += dy3;
            const int32_t rx = CurveLevel(x), ry = CurveLevel(y);
            if (rx != lastX || ry != lastY) {
                Table[size_t(rx)] = uint8_t(ry);
                lastX = rx;
                lastY = ry;
            }
        }
    }
    const TCurvePoint& first = pts.front();
    const TCurvePoint& last = pts.back();
    // Levels outside the end points are held flat, which also replaces anything the spline wrote
    // there by overshooting. Cove - Deep gives level 0 the value 63 and levels 192 to 255 the
    // value 255.
    for (int32_t i = 0; i < first.X; ++i)
        Table[size_t(i)] = uint8_t(first.Y);
    for (int32_t i = last.X; i <= 255; ++i)
        Table[size_t(i)] = uint8_t(last.Y);
    // Runs last so that the control points are met exactly, whatever neighbouring steps rounded
    // into their entries.
    for (const TCurvePoint& p : pts)
        Table[size_t(p.X)] = uint8_t(p.Y);
}

}  // namespace kov
