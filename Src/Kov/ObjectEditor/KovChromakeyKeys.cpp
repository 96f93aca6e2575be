/*
 * Converts a chroma key between the text kept in a video object's block and the numbers a dialog
 * works with. Reading prefers the older colour key and converts it to RGB; writing removes that
 * key first, because while it stays the newer one is ignored. Both directions clamp colour
 * components to what a byte divided by 256 can reach. The remaining functions are pure conversions
 * for bytes, percent text and clip time.
 */
#include "KovChromakeyKeys.h"

#include "KovDocClipKeys.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxVideoFrameUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

constexpr float kMaxChromaComponent = 255.0f / 256.0f;

// Exactly three numbers separated by "," (blanks around them allowed).
bool ReadChromaTriple(const UnicodeString& text, float out[3])
{
    std::vector<UnicodeString> parts;
    UnicodeString part;
    for (char16_t c : text) {
        if (c == u',') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    if (parts.size() != 3)
        return false;
    for (size_t i = 0; i < 3; ++i) {
        UnicodeString t = parts[i];
        while (!t.empty() && t.back() == u' ')
            t.pop_back();
        size_t b = 0;
        while (b < t.size() && t[b] == u' ')
            ++b;
        t = t.substr(b);
        // The stored form always has "." as its decimal point.
        if (t.empty() || t.find(u',') != UnicodeString::npos)
            return false;
        double v = 0;
        if (!TryLocalStrToFloat(t, v) || !std::isfinite(v))
            return false;
        out[i] = float(v);
    }
    return true;
}

float ClampChromaComponent(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, kMaxChromaComponent) : 0.0f;
}

}  // namespace

TChromaKeyValues ReadChromaKey(TIniList* node)
{
    TChromaKeyValues k;
    if (!node)
        return k;
    float c[3] = {0, 0, 0};
    if (TIniItem* old = FindDocKey(node, DocKey::ChromakeyOld)) {
        if (ReadChromaTriple(TIniItem::GetValue(old), c)) {
            const std::array<float, 3> rgb = YUVToRGB(c);
            std::copy(rgb.begin(), rgb.end(), c);
        }
    } else if (!ReadChromaTriple(ReadDoc(node, DocKey::ChromakeyColor), c)) {
        // A failed parse may already have stored the leading numbers, as "0.5,0.2,x" does, so all
        // three are reset.
        c[0] = c[1] = c[2] = 0;
    }
    for (int i = 0; i < 3; ++i)
        k.Color[i] = ClampChromaComponent(c[i]);
    const double t = ReadDoc(node, DocKey::ChromaDelta);
    k.Tolerance = std::isfinite(t) && t > 0 && t < 1e6 ? float(t) : 0.0f;
    return k;
}

void WriteChromaKey(TIniList* node, const TChromaKeyValues& v)
{
    if (!node)
        return;
    // Loops so that duplicates go too; a failed Detach ends it, since the same item would be found
    // again forever.
    while (TIniItem* old = FindDocKey(node, DocKey::ChromakeyOld)) {
        if (!old->Detach())
            break;
        TRefObject::Release(old);  // the parent's reference, handed over by Detach
    }
    UnicodeString text;
    // Sixteen places hold any byte's component exactly, since 1/256 is 0.00390625.
    for (int i = 0; i < 3; ++i)
        text += (i ? u"," : u"") + FloatToStrTrim(ClampChromaComponent(v.Color[i]), 16);
    WriteDoc(node, DocKey::ChromakeyColor, text);
    const float t = std::isfinite(v.Tolerance) && v.Tolerance > 0 ? v.Tolerance : 0.0f;
    // Six decimals, as the tolerance edit shows it.
    TIniList::WriteString(node, DocKey::ChromaDelta.Name, FloatToStrTrim(t, 6));
}

float ChromaComponentOfByte(uint8_t c)
{
    return float(c) / 256.0f;
}

uint8_t ChromaByteOfComponent(float v)
{
    if (!std::isfinite(v) || v <= 0)
        return 0;
    // A component of 0.5 gives 128; 1.0 would give 256, which does not fit a byte, hence the cap
    // at 255.
    return uint8_t(std::min(255.0, std::round(double(v) * 256.0)));
}

float ChromaToleranceOfText(const UnicodeString& text)
{
    UnicodeString t = text;
    while (!t.empty() && t.back() == u' ')
        t.pop_back();
    size_t b = 0;
    while (b < t.size() && t[b] == u' ')
        ++b;
    double v = 0;
    if (!TryLocalStrToFloat(t.substr(b), v) || !std::isfinite(v))
        return kDefaultChromaTolerance;
    // Percentages outside the range are clamped: "5" gives 0.05 and "150" gives 1.
    return float(std::clamp(v, 0.0, 100.0) / 100.0);
}

double ChromakeyVideoPosition(double timeMs, double startShowMs, double startVideoMs,
                              double speed)
{
    // At 5000 ms, a clip shown from 2000 ms that starts 1000 ms into its file at speed 2 is at
    // 3000 * 2 + 1000 = 7000 ms.
    const double p = (timeMs - startShowMs) * speed + startVideoMs;
    return std::isfinite(p) ? p : 0;
}

}  // namespace kov
