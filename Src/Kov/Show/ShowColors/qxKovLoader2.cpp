// qxKovLoader2 - the opened shows' colour spaces and their embedded conversion tables.
#include "qxKovLoader2.h"
#include "ColorGradeGenerator.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxCaseFolding.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

namespace kov {

namespace qxKovLoader2 {

// Keeps a stack of opened shows and switches the global colour settings to match whichever show is
// on top. Pushing or popping a show re-reads its ColorManagement setting, which picks the display
// profile and sets UsesShowProfile. That flag later decides whether CreateShowColorTransform may
// use the conversion tables embedded in the current show. Such a table becomes a transform that
// maps pixels in place by blending neighbouring table entries. All of this state is global, so a
// transform request is answered for the show that is current at that moment.
TKovShowLocator* CurrentShow = nullptr;
// Nonzero while the display profile is a forced one or one other than sRGB that the show selected;
// embedded tables are then bypassed. The "*" setting leaves it 0.
uint8_t UsesShowProfile = 0;
uint8_t ColorManagementOff = 0;
// When set, it replaces whatever colour space a show names, but a show with an empty setting still
// turns management off. One reference is held here and released in FinishShowColorsModule.
TColorProfile* ForcedProfile = nullptr;
UnicodeString DefaultProfileName = u"sRGB";

}  // namespace qxKovLoader2

using namespace qxKovLoader2;

namespace {

std::vector<TKovShowLocator*> gShowStack;  // each holds a reference

// Where a byte value falls between the table's grid points: the grid holds the identity
// values 0, 8, 16, 24, 33 ... 255, so a value that is one of them hits its point exactly.
struct TGridPos {
    uint8_t Index;
    float Frac;
};

// Built once, on the first call. Value 28 lies between grid values 24 and 33, so it gets Index 3
// and Frac 4/9.
const std::array<TGridPos, 256>& GridPositions()
{
    static const std::array<TGridPos, 256> table = [] {
        std::array<TGridPos, 256> t{};
        const int32_t n = kColorLutSize;
        for (int32_t v = 0; v < 256; ++v) {
            int32_t i = 0;
            // Stopping at n - 2 keeps Index + 1 inside the table: 255 gets the last cell with Frac
            // 1 instead of a cell past the end.
            while (i < n - 2 && IdentityLutValue(i + 1) <= v)
                ++i;
            const int32_t a = IdentityLutValue(i), b = IdentityLutValue(i + 1);
            t[size_t(v)] = {uint8_t(i), std::clamp(float(v - a) / float(b - a), 0.0f, 1.0f)};
        }
        return t;
    }();
    return table;
}

// Trilinear blend of the eight table entries around the colour; the weights add up to 1. Only the
// first three bytes of the pixel are read and written, so a fourth byte keeps its value.
void ApplyTable(const TSysBitmap* lut, uint8_t* px)
{
    const auto& g = GridPositions();
    const TGridPos pb = g[px[0]], pg = g[px[1]], pr = g[px[2]];
    const int32_t n = kColorLutSize;
    float out[3] = {0, 0, 0};
    for (int32_t db = 0; db < 2; ++db)
        for (int32_t dg = 0; dg < 2; ++dg)
            for (int32_t dr = 0; dr < 2; ++dr) {
                const float w = (db ? pb.Frac : 1 - pb.Frac) * (dg ? pg.Frac : 1 - pg.Frac) *
                                (dr ? pr.Frac : 1 - pr.Frac);
                // A value exactly on a grid point gives its upper neighbour zero weight, so a
                // colour on the grid in all three channels reads a single entry.
                if (w == 0)
                    continue;
                // Blue and green together choose the row and red the column: blue index 3 with
                // green index 2 is row 3 * n + 2.
                const uint8_t* e = lut->ScanLine((pb.Index + db) * n + pg.Index + dg) +
                                   (pr.Index + dr) * 3;
                out[0] += w * e[0];
                out[1] += w * e[1];
                out[2] += w * e[2];
            }
    for (int32_t c = 0; c < 3; ++c)
        px[c] = uint8_t(std::clamp(std::lround(out[c]), 0L, 255L));
}

}  // namespace

bool IsColorTableImage(const TImage* image)
{
    return image && image->Params.Width == kColorLutSize &&
           image->Params.Height == kColorLutSize * kColorLutSize;
}

TEmbededColorTransform::TEmbededColorTransform(TColorProfile* source, TColorProfile* target,
                                               TImage* lutImage)
    : TColorTransform(source, target)
{
    KOV_ASSERT_MSG(IsColorTableImage(lutImage), "TEmbededColorTransform: not a colour table");
    Lut = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
    // The pixels are copied into a bitmap of the transform's own, so the identity is added without
    // altering the caller's image.
    Lut->CopyRect({0, 0, Lut->Width(), Lut->Height()}, lutImage->GetBitmap(), {0, 0}, 0);
    // Tables are stored as differences from the identity: they pack better.
    AddIdentityColorLut(Lut.Get());
}

void TEmbededColorTransform::Dispose()
{
    Lut.Reset();
    TColorTransform::Dispose();
}

void TEmbededColorTransform::TransformLut(TSysBitmap* bitmap)
{
    if (bitmap)
        bitmap->CopyRect({0, 0, bitmap->Width(), bitmap->Height()}, Lut.Get(), {0, 0}, 0);
}

// Works in place. Returns false with the pixels unchanged for a null bitmap, after Dispose, or for
// a depth other than 3 or 4 bytes.
bool TEmbededColorTransform::Transform(TSysBitmap* bitmap)
{
    if (!bitmap || !Lut)
        return false;
    const int32_t bpp = bitmap->GetBytesPerPixel();
    if (bpp != 3 && bpp != 4)
        return false;
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x, p += bpp)
            ApplyTable(Lut.Get(), p);
    }
    return true;
}

// Copies first and then converts the copy, so on a false result from Transform dest already holds
// the unconverted pixels.
bool TEmbededColorTransform::TransformTo(TSysBitmap* dest, TSysBitmap* source)
{
    if (!dest || !source)
        return false;
    dest->CopyRect({0, 0, dest->Width(), dest->Height()}, source, {0, 0}, 0);
    return Transform(dest);
}

// The name is built from the source profile's name: "sRGB" gives "ColorSpaceExe_sRGB].QXGFX".
UnicodeString ShowColorTableName(const UnicodeString& profileName)
{
    return u"ColorSpaceExe_" + profileName + u"].QXGFX";
}

TRef<TColorProfile> LoadProfileFromFile(const UnicodeString& fileName)
{
    if (fileName.empty())
        return {};
    const std::string path = UnicodeToUTF8(fileName);
    struct stat st {};
    // A show names the file: only a regular file of a sane size is read (never a FIFO that
    // would block, a device, or a file that would fill the memory).
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > kMaxShowProfileBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::vector<uint8_t> data(size_t(st.st_size));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    // A short read shrinks the buffer to the bytes really received, so no zero padding reaches the
    // profile parser.
    data.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
    return ProfileFromData(std::move(data), fileName);
}

// A null show or one without an Ini counts as an empty setting, which turns management off and
// leaves the display profile as it was.
void ApplyShowColorSpace(TKovShowLocator* show)
{
    UsesShowProfile = 0;
    UnicodeString value;
    if (show && show->Ini)
        value = show->Ini->ReadString(u"Main", u"ColorManagement", u"");
    if (qxKovLoader2::ColorManagementOff || value.empty()) {
        // Two flags share this name: the one in qxKovLoader2 is the input switch, the one in kov
        // is the result. The qualifiers are required, since the using directive makes the bare
        // name ambiguous.
        kov::ColorManagementOff = true;
        return;
    }
    // A show that names a colour space has its pictures managed, whatever the one before said.
    kov::ColorManagementOff = false;
    if (value == u"*" && !ForcedProfile) {
        SetDisplayColorProfile(FunkyRGBProfile, false);
        return;
    }
    if (ForcedProfile) {
        SetDisplayColorProfile(ForcedProfile, false);
        UsesShowProfile = 1;
        return;
    }
    // "?" is replaced before the name comparisons, so the default may be a built-in name or a file
    // name.
    if (value == u"?")
        value = DefaultProfileName;
    TRef<TColorProfile> profile;
    if (SameText(value, u"sRGB"))
        profile = TRef<TColorProfile>::Share(SRGBProfile);
    else if (SameText(value, u"AdobeRGB"))
        profile = TRef<TColorProfile>::Share(AdobeRGBProfile);
    else if (SameText(value, u"FunkyRGB"))
        profile = TRef<TColorProfile>::Share(FunkyRGBProfile);
    else
        profile = LoadProfileFromFile(value);
    // A profile file that is missing or rejected falls back to sRGB, which also leaves
    // UsesShowProfile at 0.
    if (!profile)
        profile = TRef<TColorProfile>::Share(SRGBProfile);
    SetDisplayColorProfile(profile.Get(), false);
    UsesShowProfile = profile.Get() != SRGBProfile;
}

// Takes over the caller's reference without adding one; PopShow releases it. A null show changes
// nothing.
void PushShow(TKovShowLocator* show)
{
    if (!show)
        return;
    if (CurrentShow)
        gShowStack.push_back(CurrentShow);
    CurrentShow = show;
    ApplyShowColorSpace(show);
}

// Returns true while a show is still current. Popping the last one leaves the colour settings as
// that show set them.
bool PopShow()
{
    if (CurrentShow) {
        TRefObject::Release(CurrentShow);
        CurrentShow = nullptr;
    }
    if (!gShowStack.empty()) {
        CurrentShow = gShowStack.back();
        gShowStack.pop_back();
        // The settings are global and still belong to the show just released, so the uncovered
        // show must apply its own again.
        ApplyShowColorSpace(CurrentShow);
    }
    return CurrentShow != nullptr;
}

// An empty result leaves the conversion to the imaging library, while a table missing from the
// show yields the empty transform instead.
TRef<TColorTransform> CreateShowColorTransform(TColorProfile* source, TColorProfile* target)
{
    TKovShowLocator* show = CurrentShow;
    if (!UsesShowProfile && show && show->HasColorTables && show->Accessor && source) {
        TRef<TStream> stream = show->Accessor->OpenStream(ShowColorTableName(source->ProfileName));
        if (!stream)
            return GetEmptyColorTransform();
        TRef<TImage> image;
        try {
            image = LoadImageFromStream(stream.Detach(), u".QXGFX", true);
        } catch (const TCommonException&) {
            image.Reset();
        }
        // Also catches a failed load, because the image is then null.
        if (!IsColorTableImage(image.Get()))
            return {};
        try {
            return New<TEmbededColorTransform>(source, target, image.Get());
        } catch (const TCommonException&) {
            return {};  // a table whose pixels cannot be had
        }
    }
    return {};  // the imaging library's own transform answers
}

void InitShowColorsModule()
{
    DefaultProfileName = u"sRGB";
}

void FinishShowColorsModule()
{
    // Each pop may apply the settings of the show beneath, which can read ForcedProfile and
    // DefaultProfileName, so both are cleared only after the stack is empty.
    while (PopShow()) {
    }
    if (ForcedProfile) {
        TRefObject::Release(ForcedProfile);
        ForcedProfile = nullptr;
    }
    DefaultProfileName.clear();
    ReplacePair = {};
}

}  // namespace kov
