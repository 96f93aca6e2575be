// Fuzz target: a contour-curve record from the input, in its binary form or as an INI section.
// Nothing may crash or be undefined; a failed load leaves the identity curve named "Linear",
// and a loaded custom curve saves and loads again to the same table.
//
// Input: byte 0 even: the rest is a binary record; odd: the rest is INI text whose section
// "Curve" holds the curve.
#include "CurvesData.h"
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxIni.h"
#include "qxStream.h"
#include <cstdint>

namespace {

using namespace kov;

void CheckFailed(const TCurvesData& c)
{
    if (c.PresetIndex != 0 || !c.Points.empty())
        fuzz::FuzzFail("a failed load kept a curve");
    for (int i = 0; i < 256; ++i)
        if (c.Table[size_t(i)] != i)
            fuzz::FuzzFail("a failed load left a table that is not the identity");
}

void CheckRoundTrip(const TCurvesData& c)
{
    auto ini = New<TIniFile>();
    c.SaveToIni(*ini, u"Curve");
    TCurvesData again;
    if (!again.LoadFromIni(*ini, u"Curve"))
        fuzz::FuzzFail("a saved curve does not load");
    if (again.Table != c.Table || again.PresetIndex != c.PresetIndex)
        fuzz::FuzzFail("a curve changed through its INI form");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TCurvesData c;
    c.SetPresetIndex(data[0] / 2 % 12);  // a preset, or custom, before the load
    if (data[0] % 2 == 0) {
        c.PresetIndex = -1;  // a record holds points, never a preset
        auto s = fuzz::FuzzStream(data + 1, size - 1);
        if (!c.LoadFromStream(*s)) {
            CheckFailed(c);
            return 0;
        }
    } else {
        auto ini = New<TIniFile>();
        auto s = fuzz::FuzzStream(data + 1, size - 1);
        if (!ini->LoadFromStream(s.Get()))
            return 0;
        if (!c.LoadFromIni(*ini, u"Curve")) {
            CheckFailed(c);
            return 0;
        }
    }
    CheckRoundTrip(c);
    return 0;
}
