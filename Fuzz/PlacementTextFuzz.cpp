// Form placement texts as settings files hold them: the bytes, taken as UTF-16 units and as
// ASCII, are read as a placement. Every reading must give sides of 1..32767 and offsets that
// keep the form's coordinates inside 32 bits; a placement written back as text must read back
// the same. Nothing may raise.
#include "FuzzCommon.h"
#include "qxFormPlacement.h"
#include <cstring>
#include <string>

using namespace kov;

namespace {

void Check(const UnicodeString& text, int32_t defW, int32_t defH, TSize limit)
{
    const TFormPlacement p = ReadPlacementText(text, defW, defH, limit);
    if (p.W < 1 || p.W > kMaxFormSide || p.H < 1 || p.H > kMaxFormSide)
        fuzz::FuzzFail("a placement side out of 1..32767");
    if (p.DX < -4 * kMaxFormSide || p.DX > 4 * kMaxFormSide || p.DY < -4 * kMaxFormSide ||
        p.DY > 4 * kMaxFormSide)
        fuzz::FuzzFail("a placement offset out of bounds");
    const std::string own = std::to_string(p.DX) + "," + std::to_string(p.DY) + "," +
                            std::to_string(p.W) + "," + std::to_string(p.H) +
                            (p.Maximized ? ",1" : "");
    const TFormPlacement q =
        ReadPlacementText(UnicodeString(own.begin(), own.end()), defW, defH, limit);
    if (q.DX != p.DX || q.DY != p.DY || q.W != p.W || q.H != p.H || q.Maximized != p.Maximized)
        fuzz::FuzzFail("a placement's own text does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes pick the defaults and the limit, as callers may pass anything.
    const int32_t defW = int16_t(data[0] | data[1] << 8) * 3;
    const int32_t defH = int16_t(data[2] | data[3] << 8) * 3;
    data += 4;
    size -= 4;
    UnicodeString wide(size / 2, u'\0');
    if (!wide.empty())
        std::memcpy(wide.data(), data, wide.size() * 2);
    UnicodeString narrow(data, data + size);
    Check(wide, defW, defH, {defH, defW});
    Check(narrow, defW, defH, {1920, 1040});
    return 0;
}
