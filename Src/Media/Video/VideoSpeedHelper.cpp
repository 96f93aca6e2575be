// VideoSpeedHelper - show time and video time of a video object's speed settings.
#include "VideoSpeedHelper.h"
#include "KovDocClipKeys.h"
#include "KovDocTimeKeys.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cmath>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

// A number of a "Speeds" field: "." decimals; unreadable text reads 0; NaN and infinities
// are refused (false).
bool SpeedField(const std::string& field, double& value)
{
    const char* s = field.c_str();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "1.5x" reads 1.5. A number too large
    // for a double comes back infinite and is refused at the end.
    value = std::strtod(s, &end);
    if (end == s)
        value = 0;
    return std::isfinite(value);
}

// True when x rounds to zero as a float, which takes a magnitude below about 7e-46. A rounding
// residue such as 1e-17 still counts as non-zero.
bool TinyF(double x)
{
    return float(x) == 0.0f;
}

}  // namespace

TSpeedHelper::TSpeedHelper(TIniList* node)
{
    Update(node);
}

double TSpeedHelper::Key(const char16_t* key, double def) const
{
    // A stored NaN or infinity is replaced by def as well, so the time arithmetic below starts
    // from finite values.
    const double v = TIniItem::GetFloat(TIniList::FindKey(FNode, key), def);
    return std::isfinite(v) ? v : def;
}

void TSpeedHelper::Update(TIniList* node)
{
    const bool use = ReadDoc(node, DocKey::UseSpeeds);
    const TByteString text = TIniItem::GetRawValue(TIniList::FindKey(node, DocKey::Speeds.Name));
    // The raw text is the cache key. While it and the flag stay the same, the points are kept even
    // if node is another block, and so is a curve installed through SetCurve.
    if (FNode && use == FUseSpeeds && text.Compare(FSpeedsText) == 0) {
        FNode = node;
        return;
    }
    FNode = node;
    FUseSpeeds = use;
    FSpeedsText = text;
    if (!use) {
        FPoints.clear();
        return;
    }
    // Only freshly parsed points may be normalised. The pass folds freezes out of T, so a second
    // pass over the same points would lose their length. A refused text leaves the previous curve
    // in force.
    if (ParseSpeeds(FPoints, TIniItem::GetValue(TIniList::FindKey(node, DocKey::Speeds.Name))))
        NormalizeSpeeds(FPoints);
}

bool TSpeedHelper::ParseSpeeds(std::vector<TSpeedPoint>& points, const UnicodeString& text)
{
    std::vector<double> fields;
    const std::string s = UnicodeToUTF8(text);
    // An empty text yields no fields and so clears the points. A trailing comma counts as one more
    // field that reads 0, so "0,1," has three fields and is refused as odd.
    if (!s.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t comma = s.find(',', start);
            double v = 0;
            if (!SpeedField(s.substr(start, comma - start), v))
                return false;
            fields.push_back(v);
            if (fields.size() > 2 * kMaxSpeedPoints)
                return false;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    if (fields.size() % 2)
        return false;
    bool changed = fields.size() / 2 != points.size();
    std::vector<TSpeedPoint> out(fields.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].T = fields[2 * i];
        out[i].S = fields[2 * i + 1];
        if (!changed && (points[i].T != out[i].T || points[i].S != out[i].S))
            changed = true;
    }
    if (changed)
        points = std::move(out);
    return changed;
}

// Between two points the speed changes linearly over show time, so a span of video time d takes 2d
// / (a + S) of show time. Points (T 0, S 1) and (T 1000, S 3) get X 0 and 500. With a freeze, (0,
// 0), (2000, 0), (3000, 2) become T 0, 0, 1000 and X 0, 2000, 3000.
void TSpeedHelper::NormalizeSpeeds(std::vector<TSpeedPoint>& p)
{
    if (p.empty())
        return;
    double a = p[0].S;
    // Before the first point the first speed holds: (T 1000, S 2) gets X 500. If that speed is
    // zero, show time starts equal to the point's T, and the first pass through the loop adds
    // nothing.
    double sum = TinyF(p[0].S) ? p[0].T : 0;
    double total = 0;
    double b = sum;
    for (TSpeedPoint& q : p) {
        // Incoming times include the freezes before them, so their total is taken off to leave
        // pure video time.
        q.T -= total;
        double c;
        if (!TinyF(a + q.S)) {
            c = q.T;
            sum += (c - b) * 2 / (a + q.S);
        } else {
            const double len = q.T - b;  // a freeze: show time passes, video time stands
            q.T = b;
            sum += len;
            total += len;
            c = b;
        }
        q.X = sum;
        a = q.S;
        b = c;
    }
}

void TSpeedHelper::SetCurve(std::vector<TSpeedPoint> points)
{
    NormalizeSpeeds(points);
    FPoints = std::move(points);
}

bool TSpeedHelper::SpeedsUsed() const
{
    return ReadDoc(FNode, DocKey::UseSpeeds) && !FPoints.empty();
}

// Finds the segment holding x, interpolates the speed v there, and adds the area under the speed
// line to the segment's start. On the curve X 0, 500 with speeds 1, 3, x = 250 gives v = 2 and (1
// + 2) * 250 / 2 = 375.
double TSpeedHelper::ShowToVideo(double x) const
{
    const std::vector<TSpeedPoint>& p = FPoints;
    const size_t n = p.size();
    if (n == 0)
        return x;
    if (n == 1)
        return p[0].S == 0 ? x : p[0].S * x;
    size_t i = 0;
    // Afterwards i is the right end of the segment: 0 means before the first point, n means past
    // the last.
    while (i < n && !(x <= p[i].X))
        ++i;
    if (i == 0 && p[0].S == 0)
        return x;
    // After a final speed of zero, video runs on at normal speed from the last point instead of
    // standing still.
    if (i == n && p[n - 1].S == 0)
        return x - p[n - 1].X + p[n - 1].T;
    const double x0 = i == 0 ? 0 : p[i - 1].X;
    const double t0 = i == 0 ? 0 : p[i - 1].T;
    const double u = i == 0 ? p[0].S : p[i - 1].S;
    // Past the last point the speed stays constant. Two points at the same show time would
    // otherwise divide by zero.
    const double v = (i == n || p[i].X == x0) ? u : u + (p[i].S - u) * (x - x0) / (p[i].X - x0);
    return t0 + (u + v) * (x - x0) / 2;
}

// Inverse of ShowToVideo. On the curve X 0, 500 with speeds 1, 3, t = 375 gives h = 1 + 2 * 2 *
// 375 / 500 = 4, v = 2, and 2 * 375 / 3 = 250.
double TSpeedHelper::VideoToShow(double t) const
{
    const std::vector<TSpeedPoint>& p = FPoints;
    const size_t n = p.size();
    if (n == 0)
        return t;
    if (n == 1)
        return p[0].S == 0 ? t : t / p[0].S;
    size_t i = 0;
    // Both ends of a freeze share one T, so the search stops at the first of them and the frozen
    // time maps to the moment the freeze begins.
    while (i < n && !(t <= p[i].T))
        ++i;
    if (i == 0 && p[0].S == 0)
        return t;
    if (i == n && p[n - 1].S == 0)
        return t - p[n - 1].T + p[n - 1].X;
    const double x0 = i == 0 ? 0 : p[i - 1].X;
    const double t0 = i == 0 ? 0 : p[i - 1].T;
    const double u = i == 0 ? p[0].S : p[i - 1].S;
    double v = u;
    if (i != n && std::fabs(p[i].X - x0) > 2.9411764705882355e-39) {
        const double h = u * u + 2 * (p[i].S - u) * (t - t0) / (p[i].X - x0);
        // Rounding can push h slightly below zero where the speed falls to nothing; such values
        // become 0 so that the root never yields NaN.
        v = h >= 0.00001 ? std::sqrt(h) : 0;
    }
    if (TinyF(u + v))
        return x0 + (t - t0);
    return x0 + 2 * (t - t0) / (u + v);
}

double TSpeedHelper::GetShowStart() const
{
    const double start = Key(DocKey::StartVideoTime.Name, 0);
    if (SpeedsUsed())
        return VideoToShow(start);
    const double rate = Key(DocKey::FpsMultiplier.Name, 1);
    return rate != 0 ? start / rate : start;
}

// The curve is not linear, so both ends are mapped and subtracted. On the curve X 0, 500 with
// speeds 1, 3, start 375 and duration 625 give 500 - 250 = 250.
double TSpeedHelper::GetShowDuration() const
{
    const double start = Key(DocKey::StartVideoTime.Name, 0);
    const double dur = Key(DocKey::ClipDuration.Name, 0);
    if (SpeedsUsed())
        return VideoToShow(dur + start) - VideoToShow(start);
    const double rate = Key(DocKey::FpsMultiplier.Name, 1);
    return rate != 0 ? dur / rate : dur;
}

// Stores the video duration that plays for ms from the current start. Under a curve FpsMultiplier
// receives the average rate, for example 625 / 250 = 2.5, while GetRate keeps returning 1.
void TSpeedHelper::SetShowDuration(double ms)
{
    if (!FNode || !std::isfinite(ms))
        return;
    const double start = Key(DocKey::StartVideoTime.Name, 0);
    if (SpeedsUsed()) {
        const double end = ShowToVideo(VideoToShow(start) + ms);
        const double dur = end - start;
        TIniList::ForceKey(FNode, DocKey::ClipDuration.Name)->SetFloat(dur);
        TIniList::ForceKey(FNode, DocKey::FpsMultiplier.Name)->SetFloat(ms != 0 ? dur / ms : 1);
        return;
    }
    TIniList::ForceKey(FNode, DocKey::ClipDuration.Name)
        ->SetFloat(ms * Key(DocKey::FpsMultiplier.Name, 1));
}

double TSpeedHelper::GetRate() const
{
    return SpeedsUsed() ? 1 : Key(DocKey::FpsMultiplier.Name, 1);
}

double TSpeedHelper::GetStartTime() const
{
    return Key(DocKey::StartKovTime.Name, 0);
}

double TSpeedHelper::GetFreezeTime(double t) const
{
    double total = 0;
    const std::vector<TSpeedPoint>& p = FPoints;
    for (size_t i = 1; i < p.size(); ++i) {
        // After NormalizeSpeeds a freeze has the same T at both ends, so its length can be read
        // only from X.
        if (p[i].S == 0 && p[i - 1].S == 0)
            total += p[i].X - p[i - 1].X;
        // The segment ending at point i + 1 is looked at only once t has reached that point's
        // video time.
        if (i + 1 < p.size() && t < p[i + 1].T)
            break;
    }
    return total;
}

}  // namespace kov
