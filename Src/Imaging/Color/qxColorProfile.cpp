// qxColorProfile - colour profiles, the abstract colour transform and the built-in profiles.
#include "qxColorProfile.h"
#include "ImagingBackEnd.h"
#include "ImagingSeam.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxCaseFolding.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cstring>
#include <string_view>

namespace kov {

// The profile blocks of qxColorProfileData.cpp.
extern const uint8_t kSRGBProfile[];
extern const size_t kSRGBProfileSize;
extern const uint8_t kAdobeRGBProfile[];
extern const size_t kAdobeRGBProfileSize;
extern const uint8_t kBT2020Profile[];
extern const size_t kBT2020ProfileSize;
extern const uint8_t kBT2020G24Profile[];
extern const size_t kBT2020G24ProfileSize;
extern const uint8_t kFunkyRGBProfile[];
extern const size_t kFunkyRGBProfileSize;

std::atomic<bool> ColorManagementOff{false};

// The built-in profiles hold one reference each from InitColorProfileModule to
// FinishColorProfileModule and are null outside that span. Code that compares profiles does so by
// address, so these objects also serve as identities.
TColorProfile* SRGBProfile = nullptr;
TColorProfile* YUVsRGBProfile = nullptr;
TColorProfile* AdobeRGBProfile = nullptr;
TColorProfile* BT2020Profile = nullptr;
TColorProfile* BT2020G24Profile = nullptr;
TColorProfile* FunkyRGBProfile = nullptr;

namespace {

// Serialises the building of lookup cubes (one at a time in the process is plenty: each
// is built once per profile).
std::mutex gProfileCubeLock;
// Guards the display profile and the empty transform.
std::mutex gProfileStateLock;
TColorProfile* gDisplayProfile = nullptr;
TColorTransform* gEmptyTransform = nullptr;
// LoadColorProfile tries the readers in the order they were registered. No lock guards the list,
// so registration has to be over before other threads load profiles.
std::vector<TColorProfileReaderEntry> gProfileReaders;

// The cube has 32 lattice points per axis, 0 to 255.
constexpr int kCubeSide = 32;
// Spreads 0..31 over 0..255 in steps of 8, with one extra at every fourth point: 3 gives 24, 4
// gives 33, 31 gives 248 + 7 = 255.
constexpr int CubeLattice(int i) { return 8 * i + i / 4; }
static_assert(CubeLattice(31) == 255);

// One step between lattice values a and b at fraction f (0..65535). The division truncates
// toward zero, so a falling value rounds differently from a rising one, as the cube always has.
inline int CubeLerp(int a, int b, int f)
{
    if (f == 0)
        return a;
    if (f == 65535)
        return b;
    // Halfway (f = 32768) from 10 to 20 gives 10 + 360447 / 65536 = 15, but from 20 to 10 it gives
    // 20 - 294913 / 65536 = 16.
    return a + ((b - a) * f + 32767) / 65536;
}

// Interpolates between the eight lattice points around the colour: first along red within a row,
// then between the two green rows, last between the two blue slices. Since the steps round, their
// order affects the result.
TFColor CubeLookup(const TSysBitmap& lut, TFColor c)
{
    auto split = [](int v, int& index, int& fraction) {
        // 255 * 7967 = 2031585 splits into index 30 and fraction 65505, so index + 1 is at most 31
        // and the reads of the next lattice point stay inside the cube. 128 gives index 15 and
        // fraction 36736.
        const int p = v * 7967;  // 16.16: 255 lands just below the last lattice point
        index = p >> 16;
        fraction = p & 65535;
    };
    int ri, rf, gi, gf, bi, bf;
    split(c.r, ri, rf);
    split(c.g, gi, gf);
    split(c.b, bi, bf);
    int out[3][2][2];  // channel (b, g, r) x blue step x green step
    for (int db = 0; db < 2; ++db) {
        for (int dg = 0; dg < 2; ++dg) {
            // The same layout as BuildLut writes: 32 rows of green for each blue step, so blue 2
            // and green 5 are in row 69.
            const TFColor* row = lut.Row24((bi + db) * kCubeSide + gi + dg);
            const TFColor& p0 = row[ri];
            const TFColor& p1 = row[ri + 1];
            out[0][db][dg] = CubeLerp(p0.b, p1.b, rf);
            out[1][db][dg] = CubeLerp(p0.g, p1.g, rf);
            out[2][db][dg] = CubeLerp(p0.r, p1.r, rf);
        }
    }
    uint8_t result[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int g0 = CubeLerp(out[ch][0][0], out[ch][0][1], gf);
        const int g1 = CubeLerp(out[ch][1][0], out[ch][1][1], gf);
        result[ch] = uint8_t(std::clamp(CubeLerp(g0, g1, bf), 0, 255));
    }
    return {result[0], result[1], result[2]};
}

TColorProfile* MakeBuiltInProfile(std::span<const uint8_t> data, const char16_t* name)
{
    return New<TColorProfile>(data, UnicodeString(name)).Detach();
}

TRef<TColorProfile> ColorProfileDisplayOrNull()
{
    // The reference is taken under the lock; otherwise SetDisplayColorProfile could free the
    // profile between reading the pointer and counting the new reference.
    std::lock_guard lock(gProfileStateLock);
    return TRef<TColorProfile>::Share(gDisplayProfile);
}

bool ExtensionAccepted(const TColorProfileReaderEntry& entry, const UnicodeString& ext)
{
    // A reader without extensions takes every file, and a name without an extension is offered to
    // every reader.
    if (entry.Extensions.empty() || ext.empty())
        return true;
    return std::any_of(entry.Extensions.begin(), entry.Extensions.end(),
                       [&](const UnicodeString& e) { return SameText(e, ext); });
}

}  // namespace

// TColorProfile

TColorProfile::TColorProfile(std::span<const uint8_t> data, const UnicodeString& profileName)
    : ProfileName(profileName), Data(data.begin(), data.end())
{
}

TColorProfile::TColorProfile(std::vector<uint8_t>&& data, const UnicodeString& profileName)
    : ProfileName(profileName), Data(std::move(data))
{
}

void TColorProfile::Dispose()
{
    Free(FLut);
    FLut = nullptr;
    TRefObject::Dispose();
}

// Makes the cube by sending a picture of all lattice colours through the transform from sRGB to
// this profile. FLut stays null when there is no transform, as for SRGBProfile itself, and
// ConvertColor then returns colours unchanged.
void TColorProfile::BuildLut()
{
    std::lock_guard lock(gProfileCubeLock);
    // A thread that waited for the lock finds the cube already tried and leaves.
    if (FLutBuilt.load(std::memory_order_acquire))
        return;
    // A failed attempt is not repeated: the flag is set whatever happens below.
    struct TMarkBuilt {
        std::atomic<bool>& Flag;
        // Runs on every way out, exceptions included. The release store comes after FLut is set,
        // so a thread that sees the flag also sees the finished cube, and it comes before the lock
        // is released, because mark is destroyed first.
        ~TMarkBuilt() { Flag.store(true, std::memory_order_release); }
    } mark{FLutBuilt};
    TRef<TColorTransform> t = CreateColorTransform(SRGBProfile, this);
    if (!t)
        return;
    TRef<TSysBitmap> lut = CreateSysBitmap(kCubeSide, kCubeSide * kCubeSide, R8G8B8);
    for (int b = 0; b < kCubeSide; ++b) {
        for (int g = 0; g < kCubeSide; ++g) {
            TFColor* row = lut->Row24(b * kCubeSide + g);
            for (int r = 0; r < kCubeSide; ++r)
                row[r] = MakeColor3(uint8_t(CubeLattice(r)), uint8_t(CubeLattice(g)),
                                    uint8_t(CubeLattice(b)));
        }
    }
    if (t->Transform(lut.Get()))
        FLut = lut.Detach();
}

TFColor TColorProfile::ConvertColor(TColorProfile* profile, TFColor color)
{
    // Keeps the display profile alive for the whole call, even if another thread replaces it
    // meanwhile.
    TRef<TColorProfile> display;
    if (!profile) {
        display = ColorProfileDisplayOrNull();
        profile = display.Get();
        if (!profile)
            return color;
    }
    if (!profile->FLutBuilt.load(std::memory_order_acquire))
        profile->BuildLut();
    if (!profile->FLut)
        return color;
    return CubeLookup(*profile->FLut, color);
}

// TColorTransform

TColorTransform::TColorTransform(TColorProfile* source, TColorProfile* dest)
    : FSource(source), FDest(dest)
{
    TRefObject::AddRef(FSource);
    TRefObject::AddRef(FDest);
}

void TColorTransform::Dispose()
{
    FreeAndNil(FSource);
    FreeAndNil(FDest);
    TRefObject::Dispose();
}

UnicodeString TColorTransform::GetProfileName(bool)
{
    return {};
}

// Profiles and transforms

TRef<TColorProfile> ProfileFromData(std::vector<uint8_t>&& data, const UnicodeString& name)
{
    if (data.empty())
        return {};
    static constexpr std::string_view kSRGBDescription = "sRGB IEC61966-2.1";
    if (SRGBProfile) {
        // Only the first 512 bytes are searched. On a match the shared built-in profile is
        // returned and the given data and name are dropped, so CreateColorTransform can recognise
        // sRGB by its address.
        const size_t head = std::min<size_t>(data.size(), 512);
        const auto end = data.begin() + ptrdiff_t(head);
        if (std::search(data.begin(), end, kSRGBDescription.begin(), kSRGBDescription.end()) !=
            end)
            return TRef<TColorProfile>::Share(SRGBProfile);
    }
    return New<TColorProfile>(std::move(data), name);
}

TRef<TColorProfile> GetDisplayColorProfile()
{
    TRef<TColorProfile> p = ColorProfileDisplayOrNull();
    return p ? p : TRef<TColorProfile>::Share(SRGBProfile);
}

void SetDisplayColorProfile(TColorProfile* profile, bool takeReference)
{
    // With takeReference the caller's own reference passes to the global; without it a new one is
    // counted. This happens before the old profile is released, so setting the current profile
    // again does not destroy it.
    if (!takeReference)
        TRefObject::AddRef(profile);
    TColorProfile* old;
    {
        std::lock_guard lock(gProfileStateLock);
        old = std::exchange(gDisplayProfile, profile);
    }
    // Released after the lock is gone, so a profile's destruction never runs while
    // gProfileStateLock is held.
    Free(old);
}

TRef<TColorTransform> GetEmptyColorTransform()
{
    std::lock_guard lock(gProfileStateLock);
    if (!gEmptyTransform)
        gEmptyTransform = New<TEmptyColorTransform>().Detach();
    return TRef<TColorTransform>::Share(gEmptyTransform);
}

TRef<TColorTransform> CreateColorTransform(TColorProfile* source, TColorProfile* dest)
{
    TRef<TColorProfile> display;
    if (!source)
        source = SRGBProfile;
    if (!dest) {
        display = GetDisplayColorProfile();
        dest = display.Get();
    }
    // Null means that nothing is to be converted. Profiles are compared by address, not by
    // content, so two objects with equal data still get a transform.
    if (!source || !dest || source == dest)
        return {};
    TRef<TColorTransform> t;
    if (const auto& before = ImagingSeam().Get().ColorTransform)
        t = before(source, dest);
    const TColorTransformFunc own = ImagingBackEnd().ColorTransform;
    if (!t && own)
        t = own(source, dest);
    // The empty transform is an answer, not a failure: when the seam returns it, the back end is
    // not asked, and the caller gets null.
    if (t && dynamic_cast<TEmptyColorTransform*>(t.Get()))
        return {};
    return t;
}

// Readers

void RegisterColorProfileReader(TColorProfileReader reader,
                                std::vector<UnicodeString> extensions)
{
    KOV_ASSERT(reader);
    gProfileReaders.push_back({reader, std::move(extensions)});
}

// Offers the data to each reader that accepts the extension until one returns a profile. Without a
// stream the file is opened once, for the first such reader, and reused by the next ones. Failures
// that raise TCommonException end as null.
TRef<TColorProfile> LoadColorProfile(TStream* stream, const UnicodeString& fileName)
{
    if (gProfileReaders.empty())
        return {};
    if (!stream && !FileExists(fileName))
        return {};
    const UnicodeString ext = ExtractFileExt(fileName);
    TRef<TStream> own;
    int64_t start = 0;
    try {
        if (stream)
            start = stream->GetPosition();
        for (const TColorProfileReaderEntry& entry : gProfileReaders) {
            if (!ExtensionAccepted(entry, ext))
                continue;
            if (!stream) {
                own = ReadFile(fileName);
                if (!own)
                    return {};
                stream = own.Get();
            }
            TRef<TColorProfile> p;
            try {
                p = entry.Reader(*stream, fileName, entry);
            } catch (const TCommonException&) {
                // A damaged file: the next reader tries from the same place.
            }
            if (p) {
                if (p->ProfileName.empty())
                    p->ProfileName = fileName;
                return p;
            }
            // Reached when a reader returned nothing or raised: the next one must start where the
            // first did, at the caller's position or at 0 for a file opened here.
            stream->SetPosition(start);
        }
    } catch (const TCommonException&) {
        // The file cannot be opened or the stream moved back: no profile, as for no reader.
    }
    return {};
}

TRef<TColorProfile> LoadColorProfileFromFile(const UnicodeString& fileName)
{
    return LoadColorProfile(nullptr, fileName);
}

// Start-up

void InitColorProfileModule()
{
    SRGBProfile = MakeBuiltInProfile({kSRGBProfile, kSRGBProfileSize}, u"sRGB");
    // The same bytes as SRGBProfile but an object of its own, so CreateColorTransform does not
    // take the two for one profile.
    YUVsRGBProfile = MakeBuiltInProfile({kSRGBProfile, kSRGBProfileSize}, u"YUVsRGB");
    AdobeRGBProfile = MakeBuiltInProfile({kAdobeRGBProfile, kAdobeRGBProfileSize}, u"AdobeRGB");
    BT2020Profile = MakeBuiltInProfile({kBT2020Profile, kBT2020ProfileSize}, u"BT2020");
    BT2020G24Profile =
        MakeBuiltInProfile({kBT2020G24Profile, kBT2020G24ProfileSize}, u"BT2020_G24");
    FunkyRGBProfile = MakeBuiltInProfile({kFunkyRGBProfile, kFunkyRGBProfileSize}, u"FunkyRGB");
    gProfileReaders.reserve(8);
    GetEmptyColorTransform();
}

void FinishColorProfileModule()
{
    // Drops the global's reference to the display profile; there is no reference to count for
    // null, hence true.
    SetDisplayColorProfile(nullptr, true);
    {
        std::lock_guard lock(gProfileStateLock);
        FreeAndNil(gEmptyTransform);
    }
    FreeAndNil(SRGBProfile);
    FreeAndNil(YUVsRGBProfile);
    FreeAndNil(AdobeRGBProfile);
    FreeAndNil(BT2020Profile);
    FreeAndNil(BT2020G24Profile);
    FreeAndNil(FunkyRGBProfile);
    gProfileReaders.clear();
    gProfileReaders.shrink_to_fit();
}

}  // namespace kov
