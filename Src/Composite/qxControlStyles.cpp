// qxControlStyles - the style store and the style file.
#include "qxControlStyles.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxFileUtils.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxTextServices.h"
#include "qxVectorIcons.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qxUTF8.h"
#include <cmath>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

// Colour names may name each other; a chain deeper than this (or a loop) gives the default.
constexpr int32_t kMaxColorNameDepth = 16;
// Frame widths and radii beyond this many design units are not boxes any control draws.
constexpr float kMaxBoxUnits = 1000.0f;

TRef<TStylesStore> GStores[2];
bool GTried[2] = {false, false};

// Only A to Z are folded, so keys that differ in the case of other letters stay distinct.
UnicodeString LowerText(const UnicodeString& s)
{
    UnicodeString r = s;
    for (char16_t& c : r)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return r;
}

// Gives -1 for a character that is not a hex digit, so the caller can reject the text by sign.
int32_t HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads the longest numeric start of the value and ignores what follows, so "1.5px" gives 1.5. A
// missing key, text with no number, infinity and NaN give 0, and the rest is clamped to 0..1000 so
// that box geometry stays finite.
float ReadBoxUnits(TIniList* node, const UnicodeString& key)
{
    const UnicodeString text = TIniList::ReadString(node, key, u"");
    const std::string s = UnicodeToUTF8(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end == s.c_str() || !std::isfinite(v))
        return 0;
    return float(std::clamp(v, 0.0, double(kMaxBoxUnits)));
}

// Drops the alpha byte and hands over blue, green, red, lowest byte first.
TFColor BytesOf(TColor32 c)
{
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

}  // namespace

// --- TStyleState ---------------------------------------------------------------------------

void TStyleState::Load()
{
    // FrameColor first serves as a temporary for the "color" key, because the font takes its
    // colour from it before "framecolor" may replace it. For a state with color=1 and
    // framecolor=0.8 the text gets the ramp's end and the frame a paler step; without "framecolor"
    // both are the same.
    FrameColor = Store->ParseColor(TIniList::ReadString(Node, u"color", u""), Store->DefColor);
    Fone = Store->ParseColor(TIniList::ReadString(Node, u"fone", u""), Store->DefFone);
    Font = Store->DefaultFont;
    Font.Colors.Color = BytesOf(FrameColor);
    Font.Colors.Color2 = BytesOf(Fone);
    FrameColor = Store->ParseColor(TIniList::ReadString(Node, u"framecolor", u""), FrameColor);
    Kind = 0;
    const UnicodeString typ = LowerText(TIniList::ReadString(Node, u"typ", u""));
    if (typ == u"9patch")
        Kind = 1;
    // A missing key means 0 here, not the value of the "def" state: keys are read from this one
    // node, and only the colours fall back to the store's defaults.
    FrameWidth = ReadBoxUnits(Node, u"frame");
    Round = ReadBoxUnits(Node, u"round");
}

// The generator takes scale, colours and sizes when it is made, so changing these fields later
// does not alter boxes already in use. The assertion on Scale also means a state that still waits
// for its scale has no generator, which lets GetState fill the scale in afterwards.
TBoxGenerator* TStyleState::Generator()
{
    // A nine-patch state comes from the file: it has no image rather than a failure.
    if (Kind != 0)
        return nullptr;
    KOV_ASSERT_MSG(Scale > 0, "TStyleState.Scale=0");
    if (!FGenerator)
        FGenerator = New<TBoxGenerator>(Scale, Fone, FrameColor, FrameWidth, Round);
    return FGenerator.Get();
}

TRef<TStageView> TStyleState::GetView(int32_t width, int32_t height)
{
    TBoxGenerator* g = Generator();
    return g ? g->GetView(width, height) : TRef<TStageView>();
}

// Comparing pointers is enough to detect a change, because a generator hands out the same view for
// the same size while someone holds it. The old view is released only after the new one has been
// obtained, and a state without a generator leaves var empty.
bool TStyleState::UpdateView(TStyleState* state, TRef<TStageView>& var, int32_t width,
                             int32_t height)
{
    if (!state) {
        const bool held = bool(var);
        var.Reset();
        return held;
    }
    TRef<TStageView> v = state->GetView(width, height);
    if (v.Get() == var.Get())
        return false;
    var = v;
    return true;
}

TRef<TStyleState> TStyleItem::GetState(const UnicodeString& state, float scale)
{
    // The store keeps its own reference in FStates; Share adds one for the caller to the raw
    // pointer.
    return TRef<TStyleState>::Share(Store->GetState(Section, state, scale));
}

// --- TStylesStore --------------------------------------------------------------------------

TStylesStore::TStylesStore(TStream* stream, const UnicodeString& colorsSection)
{
    // The order of the steps below matters: colours are looked up in ColorsSection, ramp positions
    // need MinColor and MaxColor, and the defaults may be written as ramp positions.
    FIni = New<TIniFile>();
    if (stream)
        FIni->LoadFromStream(stream);
    ColorsSection = FIni->ForceSection(colorsSection);
    DefaultSection = FIni->ForceSection(u"default");
    DefState = DefaultSection->FindObject(u"def");
    // An empty "def" object is added when the file has none, so GetState has a last resort and the
    // lookups below have a node to read.
    if (!DefState)
        DefState = TIniObject::Create(DefaultSection, u"def", u"");
    if (FontUtils)
        DefaultFont = FontUtils->GetDefaultFont();
    MinColor = ReadColor(u"min", 0xFFFFFFFF);
    MaxColor = ReadColor(u"max", 0xFF000000);
    DefFone = ParseColor(TIniList::ReadString(DefState, u"fone", u""), MinColor);
    DefColor = ParseColor(TIniList::ReadString(DefState, u"color", u""), MaxColor);
    // The theme counts as dark by the mean of the three channels of MinColor, not by the section
    // name. #F0F0F0 has mean 240 and is light; #383838 has mean 56 and is dark.
    IsDark = (int32_t(MinColor & 0xFF) + ((MinColor >> 8) & 0xFF) + ((MinColor >> 16) & 0xFF)) /
                 3 <
             128;
    // Entry 0 equals MinColor and entry 255 equals MaxColor; the bitmap remapping indexes this
    // table instead of computing the ramp per pixel.
    for (int32_t i = 0; i < 256; ++i)
        Ramp[i] = RampColor(double(i) * (1.0 / 255.0));
}

void TStylesStore::Dispose()
{
    // The renderer's colour callback captures this store, and states and items hold plain pointers
    // into the tree of FIni, so they are let go before the tree.
    FIconRenderer.Reset();
    FStates.clear();
    FItems.clear();
    FIni.Reset();
    TRefObject::Dispose();
}

// Moves each channel, alpha included, from MinColor towards MaxColor by the fraction t. With 240
// and 16 as ends, t = 0.8 gives 240 - 179 = 61. Values outside 0..1 are allowed and extrapolate: t
// = -0.1 gives 240 + 22 = 262, which is clamped to 255. A result that is not finite falls back to
// the MinColor channel.
TColor32 TStylesStore::RampColor(double t) const
{
    TColor32 r = 0;
    for (int k = 0; k < 4; ++k) {
        const double lo = double((MinColor >> (8 * k)) & 0xFF);
        const double hi = double((MaxColor >> (8 * k)) & 0xFF);
        double v = lo + std::nearbyint((hi - lo) * t);
        if (!std::isfinite(v))
            v = lo;
        r |= uint32_t(std::clamp(v, 0.0, 255.0)) << (8 * k);
    }
    return r;
}

TColor32 TStylesStore::ParseColor(const UnicodeString& text, TColor32 def) const
{
    return ParseColorDepth(text, def, 0);
}

// The first character picks the form: "#" for hex digits, a digit or minus for a ramp position,
// anything else for a name whose value is parsed in turn. The depth counts the names followed so
// far, and def is passed down unchanged, so a broken chain ends in the caller's own default.
TColor32 TStylesStore::ParseColorDepth(const UnicodeString& text, TColor32 def,
                                       int32_t depth) const
{
    if (text.empty())
        return def;
    const char16_t first = text[0];
    if (first == u'#') {
        // Six hex digits are required; shorter text or a bad digit gives the default rather than a
        // partial colour.
        if (text.size() < 7)
            return def;
        uint32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            const int32_t d = HexDigit(text[i]);
            if (d < 0)
                return def;
            rgb = rgb << 4 | uint32_t(d);
        }
        uint32_t alpha = 255;
        // After the sixth digit only a comma and a decimal alpha of 0 to 255 may follow, up to the
        // end of the text. "#E1E1E1,128" becomes 0x80E1E1E1, while "#E1E1E1," and "#E1E1E1,300"
        // give the default.
        if (text.size() > 7) {
            if (text[7] != u',')
                return def;
            const std::string s = UnicodeToUTF8(text.substr(8));
            char* end = nullptr;
            const long a = std::strtol(s.c_str(), &end, 10);
            if (s.empty() || *end != 0 || a < 0 || a > 255)
                return def;
            alpha = uint32_t(a);
        }
        return alpha << 24 | rgb;
    }
    if (first == u'-' || (first >= u'0' && first <= u'9')) {
        // The number is cut out by hand, as digits with at most one point, so exponents and
        // trailing text never reach strtod. A lone "-" leaves nothing to convert and counts as
        // position 0, which is MinColor.
        size_t n = 1;
        while (n < text.size() && text[n] >= u'0' && text[n] <= u'9')
            ++n;
        if (n < text.size() && text[n] == u'.') {
            ++n;
            while (n < text.size() && text[n] >= u'0' && text[n] <= u'9')
                ++n;
        }
        const std::string s = UnicodeToUTF8(text.substr(0, n));
        char* end = nullptr;
        double t = std::strtod(s.c_str(), &end);
        if (end == s.c_str() || !std::isfinite(t))
            t = 0;
        return RampColor(t);
    }
    // This check ends a loop such as a=b, b=a after sixteen lookups; without it the recursion
    // would not stop.
    if (depth >= kMaxColorNameDepth)
        return def;
    TIniItem* key = TIniList::FindKey(ColorsSection, text);
    if (!key)
        return def;
    return ParseColorDepth(TIniItem::GetValue(key), def, depth + 1);
}

// The name is looked up before its form is examined, so a name that starts with a digit, such as
// "3DLight", is found; ParseColor alone would read it as ramp position 3. Text that is not a key
// is then parsed as a colour. The depth starts at 1 because one lookup is already spent.
TColor32 TStylesStore::ReadColor(const UnicodeString& name, TColor32 def) const
{
    if (name.empty())
        return def;
    if (TIniItem* key = TIniList::FindKey(ColorsSection, name))
        return ParseColorDepth(TIniItem::GetValue(key), def, 1);
    return ParseColor(name, def);
}

TIniList* TStylesStore::FindSection(const UnicodeString& name)
{
    // The light section is asked first, so in a light store "btn" gives [light_btn] if the file
    // has it and [btn] if not. Unknown names end at the default section.
    if (TIniList* s = SelectLightSection(this, name))
        return s;
    if (TIniSection* s = TIniFile::FindSection(FIni.Get(), name))
        return s;
    return DefaultSection;
}

// Items are made on first request and kept until Dispose, so the plain pointer returned stays good
// for the store's life. Requests that differ only in ASCII case share one item, whose Name keeps
// the first spelling.
TStyleItem* TStylesStore::FindStyle(const UnicodeString& name)
{
    const UnicodeString key = LowerText(name);
    auto it = FItems.find(key);
    if (it != FItems.end())
        return it->second.Get();
    auto item = New<TStyleItem>();
    item->Name = name;
    item->Store = this;
    item->Section = FindSection(name);
    // Taken before the move below, which empties item.
    TStyleItem* raw = item.Get();
    FItems.emplace(key, std::move(item));
    return raw;
}

// A state is either an object in the section or a key that refers to one. A value with a dot is a
// path from the file's root, as in press=radiobtn.hot; without a dot it names an object of the
// default section. When such a key exists but leads nowhere, the section's own objects are not
// tried and the caller goes on to the default section.
TIniList* TStylesStore::LookUpState(TIniList* section, const UnicodeString& state)
{
    if (TIniItem* key = TIniList::FindKey(section, state)) {
        const UnicodeString ref = TIniItem::GetValue(key);
        TIniItem* target = nullptr;
        if (ref.find(u'.') != UnicodeString::npos)
            target = FIni->ResolvePath(ref, u'.', false);
        else if (!ref.empty())
            target = DefaultSection->FindObject(ref);
        // A reference to anything but an object counts as absent.
        if (target && target->Is<TIniObject>())
            return static_cast<TIniList*>(target);
        return nullptr;
    }
    return section->FindObject(state);
}

// Finds the node, then the state made for that node and scale, and makes it if there is none. The
// cache lives in the style tree itself: hidden keys on the node hold indexes into FStates.
// Sections that refer to the same node therefore share its states.
TStyleState* TStylesStore::GetState(TIniList* section, const UnicodeString& state, float scale)
{
    TIniList* node = section ? LookUpState(section, state) : nullptr;
    if (!node)
        node = LookUpState(DefaultSection, state);
    if (!node)
        node = DefState;
    // The key carries the scale as a whole percentage: "%idx" for 1, "%idx125" for 1.25, "%idx0"
    // for 0. Scales that round to the same percentage, such as 1.25 and 1.251, share one state,
    // which keeps the scale it was made with.
    UnicodeString cacheName = u"%idx";
    if (scale != 1.0f) {
        const std::string digits = std::to_string(int64_t(std::nearbyint(double(scale) * 100)));
        cacheName += UTF8ToUnicode(digits);
    }
    // Only an index this store wrote for this very node counts: the file may carry any value.
    auto written = [&](TIniItem* key) -> TStyleState* {
        // An index passes if it is in range and its state belongs to this node. Entries of FStates
        // are not removed or moved before Dispose, so an index once written keeps its meaning.
        const int32_t idx = TIniItem::GetInteger(key, -1);
        if (idx < 0 || size_t(idx) >= FStates.size() || FStates[size_t(idx)]->Node != node)
            return nullptr;
        return FStates[size_t(idx)].Get();
    };
    TIniItem* cache = TIniList::ForceKey(node, cacheName);
    if (TStyleState* s = written(cache))
        return s;
    TIniItem* cache0 = nullptr;
    // A state first asked for without a scale is recorded under "%idx0" with Scale 0. The first
    // request with a real scale adopts it: it sets the scale and records the same index under its
    // own key, so holders of the earlier pointer can then make views too.
    if (scale > 0) {
        cache0 = TIniList::ForceKey(node, u"%idx0");
        if (TStyleState* s = written(cache0)) {
            if (s->Scale == 0) {
                s->Scale = scale;
                cache->SetInteger(TIniItem::GetInteger(cache0, 0));
                return s;
            }
        }
    }
    auto st = New<TStyleState>();
    st->Store = this;
    st->Scale = scale;
    st->Node = node;
    // Load reads through Store and Node, so both are set before it.
    st->Load();
    const int32_t index = int32_t(FStates.size());
    FStates.push_back(st);
    cache->SetInteger(index);
    // A later request without a scale then finds this state instead of making another.
    if (cache0 && !written(cache0))
        cache0->SetInteger(index);
    return st.Get();
}

TStyleState* TStylesStore::GetItemState(const UnicodeString& item, const UnicodeString& state,
                                        float scale)
{
    return GetState(FindSection(item), state, scale);
}

// Each colour channel is inverted and sent through the ramp, while alpha stays. With ends 56 and
// 240, white (255) takes Ramp[0] and becomes 56, black becomes 240, and 128 takes Ramp[127] and
// becomes 148.
TRef<TImage> TStylesStore::ThemeBitmap(TRef<TImage> image)
{
    if (!IsDark || !image)
        return image;
    TPixelFormat* pf = image->Params.PixelFormat;
    const bool alpha = pf && pf->HasAlpha;
    auto b = New<TDirectBitmap>(image->Params.Width, image->Params.Height,
                                alpha ? A8R8G8B8 : R8G8B8);
    b->CopyFrom(image->GetBitmap());
    image.Reset();
    // The step must match the format chosen above: four bytes with alpha, three without.
    const int32_t bpp = alpha ? 4 : 3;
    for (int32_t y = 0; y < b->Height(); ++y) {
        uint8_t* p = b->Row(y);
        for (int32_t x = 0; x < b->Width(); ++x, p += bpp)
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(Ramp[255 - p[k]] >> (8 * k));
    }
    return CreateImageFromBitmap(b.Get(), true, u"");
}

TRef<TImage> TStylesStore::DrawIcon(const UnicodeString& name, int32_t width, int32_t height,
                                    TColor32 defaultColor, int32_t rotation)
{
    TIniSection* icons = TIniFile::FindSection(FIni.Get(), u"icons");
    TIniObject* node = icons ? icons->FindObject(name) : nullptr;
    if (!node || width < 1 || height < 1)
        return {};
    // One renderer serves all icons, so Load has to run before each Draw. Its callback captures
    // this store, which owns the renderer, and goes through ReadColor so that icon colours may be
    // names.
    if (!FIconRenderer) {
        FIconRenderer = New<TVectorIcon>();
        FIconRenderer->ColorResolver = [this](const UnicodeString& text, TColor32 def) {
            return ReadColor(text, def);
        };
    }
    if (!FIconRenderer->Load(node))
        return {};
    return FIconRenderer->Draw(width, height, defaultColor, rotation);
}

// --- module functions ----------------------------------------------------------------------

TColor32 RampRemapColor(TColor32 c, const TColor32* ramp)
{
    TColor32 r = c & 0xFF000000;
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = (c >> (8 * k)) & 0xFF;
        r |= ((ramp[255 - v] >> (8 * k)) & 0xFF) << (8 * k);
    }
    return r;
}

// Works in three passes over a copy and uses the blue and green bytes as scratch space between
// them: grey value in byte 0, distance from grey in byte 1. Alpha is left alone. The image must
// not be nil.
TRef<TDirectBitmap> ColorizeImage(TImage* image, const TFColor& color)
{
    auto b = New<TDirectBitmap>(image->Params.Width, image->Params.Height, A8R8G8B8);
    b->CopyFrom(image->GetBitmap());
    int32_t most = 0;
    for (int32_t y = 0; y < b->Height(); ++y) {
        uint8_t* p = b->Row(y);
        for (int32_t x = 0; x < b->Width(); ++x, p += 4) {
            const int32_t grey = (p[0] + 2 * p[1] + p[2]) / 4;
            const int32_t dev = std::max({std::abs(p[2] - grey), std::abs(p[1] - grey),
                                          std::abs(p[0] - grey)});
            p[0] = uint8_t(grey);
            p[1] = uint8_t(dev);
            most = std::max(most, dev);
        }
    }
    // Stretches the distances so that the largest becomes 255. With a largest value of 100, k is
    // 655, so 100 gives 255 and 50 gives 127. An image of pure greys skips this, which also avoids
    // dividing by zero.
    if (most > 0) {
        const int32_t k = 65536 / most;
        for (int32_t y = 0; y < b->Height(); ++y) {
            uint8_t* p = b->Row(y);
            for (int32_t x = 0; x < b->Width(); ++x, p += 4)
                p[1] = uint8_t(std::min(255, (k * p[1]) / 256));
        }
    }
    const int32_t target[3] = {color.b, color.g, color.r};
    for (int32_t y = 0; y < b->Height(); ++y) {
        uint8_t* p = b->Row(y);
        for (int32_t x = 0; x < b->Width(); ++x, p += 4) {
            // Both values are read before the loop below overwrites their bytes. Distance 0 leaves
            // the grey; grey 100 with target 200 and distance 255 gives 100 + 99 = 199.
            const int32_t g = p[0], s = p[1];
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(std::clamp(g + (s * (target[k] - g)) / 256, 0, 255));
        }
    }
    return b;
}

TIniList* SelectLightSection(TStylesStore* store, const UnicodeString& name)
{
    if (store->IsDark || (name != u"btn" && name != u"spdbtn"))
        return nullptr;
    return TIniFile::FindSection(store->Ini(), u"light_" + name);
}

// Tries the candidates in order and moves on when one is missing or does not open; the built-in
// text ends the search. The streams are local because the constructor does all its reading before
// it returns.
TRef<TStylesStore> LoadStylesStore(uint8_t theme)
{
    const UnicodeString colors = theme == 0 ? u"lightcolors" : u"darkcolors";
    std::vector<UnicodeString> candidates{MakeAbsoluteTo(u"styles.txt", true)};
    if (const char* root = std::getenv("QXROOT"))
        candidates.push_back(UTF8ToUnicode(root) + u"/Src/Composite/Controls/styles.txt");
    for (const UnicodeString& path : candidates) {
        if (!FileExists(path))
            continue;
        TRef<TFileStream> f = OpenFileStreamRead(path);
        if (f)
            return New<TStylesStore>(f.Get(), colors);
    }
    auto text = New<TStringStream>(std::string(BuiltInStyleText()));
    return New<TStylesStore>(text.Get(), colors);
}

TStylesStore* GetStylesStore(uint8_t theme)
{
    const size_t i = theme == 0 ? 0 : 1;
    if (!GTried[i]) {
        // Marked before loading, so a load that throws is not repeated on each call; later calls
        // stop at the assertion until the module is finished.
        GTried[i] = true;
        GStores[i] = LoadStylesStore(uint8_t(i));
    }
    KOV_ASSERT_MSG(GStores[i], "\"styles.txt\" not found!");
    return GStores[i].Get();
}

// Nothing to prepare, since stores are loaded on first request.
void InitControlStylesModule()
{
}

// Clearing the flags as well lets a later GetStylesStore load again.
void FinishControlStylesModule()
{
    for (size_t i = 0; i < 2; ++i) {
        GStores[i].Reset();
        GTried[i] = false;
    }
}

// The text leans on the lookup rules. [edit] is empty, so its states come from [default]. The
// "def" of [checkbox] sets only the frame, so its colours are the store defaults and its corners
// are square, not the radius 2 of the default section.
const char* BuiltInStyleText()
{
    return R"INI([lightcolors]
min=#F0F0F0
max=#101010
selfone=#1080C0
selcolor=#F0F0F0
3DLight=0.8
3DHiLight=0.7
3DShadow=0.4
3DDkShadow=0.3
ScrollDef=0.18
ScrollHot=0.4

[darkcolors]
min=#383838
max=#F0F0F0
selfone=#0078d7
selcolor=#F0F0F0
3DLight=0.8
3DHiLight=0.7
3DShadow=0.4
3DDkShadow=0.3
ScrollDef=0.3
ScrollHot=0.5

[icons]
object Arrow:vi
  size=5,9
  color=
  object layer1:vl
    pen=
    color=
    pos=0,0
    scale=1,1
    path=m 0,0 l 5,4.5 l -5,4.5 l 0,-9
  end
end
object CheckBox:vi
  size=13,13
  object layer1:vl
    path=m0,0 l13,0 l0,13 l-13,0 l0,-13 m1,1 l0,11 l11,0 l0,-11 l-11,0
  end
end
object Check:vi
  size=13,13
  object layer1:vl
    path=M3,5 L5.5,8 L10,3 L10,5.5 L5.5,10 L3,7.5
  end
end
object CheckNet:vi
  size=13,13
  object layer1:vl
    path=m 3,3 l 7,0 l 0,7 l -7,0 l 0,-7
  end
end
object CheckOpt:vi
  size=13,13
  object layer1:vl
    path=m 10,6.5 c 0,1.932 -1.932,1.568 -1.568,0 c -1.932,0 -1.568,-1.568 0,-1.932 c 0,-1.932 1.568,-1.568 1.932,0 c 1.932,0 1.568,1.569 0,1.932
  end
end
object DropDownSep:vi
  size=16,21
  object layer1:vl
    pos=0,0
    scale=1,1
    color=0.4
    path=m 0,0 l 0,21 l 1,0 l 0,-21 l -1,0
  end
end
object DropDown:vi
  size=16,21
  object layer1:vl
    pos=0,0
    scale=1,1
    path=m 4,9 l 3.5,4 l 3.5,-4 l -7,0
  end
end

[default]
object def
  fone=0
  color=1
  frame=1
  round=2
end
object hot
  fone=0.2
  color=selfone
  frame=2
  round=3
  ani_t=500,300
end
object focused
  color=selfone
  frame=2
  round=3
end
object down
  fone=0.3
  color=1
  frame=0
  round=3
  offs=1
end
object disabled
  fone=0.2
  color=0.5
  frame=1
  round=2
end
object info
  fone=#FFFFE0
  color=#101010
  typ=box
end
object dlg
  fone=-0.05
  color=1
end

[edit]

[txt]
object def
  fone=-0.1
  color=1
  framecolor=0.8
end
object sel
  fone=selfone
  color=selcolor
end

[btn]
def_w=85
content_marg=10,6,10,6

[spdbtn]
def_w=29
def_h=27
drop_w=16
content_marg=10,6,10,6

[scroll]
object disabled
  fone=0
  color=0
  frame=0
  round=2
end
object press
  fone=0.6
  color=0
  frame=0
  round=2
end
object def
  fone=ScrollDef
  color=0
  frame=0
  round=2
  ani_t=500,300
end
object hot
  fone=ScrollHot
  color=0
  frame=0
  round=2
  ani_t=500,300
end
object down
  fone=0.6
  color=0
  frame=0
  round=2
  ani_t=500,300
end

[checkbox]
object def
  frame=1.5
end

[radiobtn]
press=radiobtn.hot
object def
  fone=0
  frame=1.2
  round=100
end
object hot
  fone=0
  color=selfone
  frame=1.4
  round=100
end
object down
  fone=0.2
  frame=0
  round=100
end

[light_spdbtn]
def_w=29
def_h=27
drop_w=16
content_marg=10,6,10,6
def=light_btn.def
hot=light_btn.hot
focused=light_btn.focused
down=light_btn.down
disabled=light_btn.disabled

[light_btn]
def_w=85
content_marg=10,6,10,6
object def
  fone=#E1E1E1
  color=#ADADAD
  frame=1
  round=0
end
object hot
  fone=#E5F1FB
  color=#0078D7
  frame=1
  round=0
  ani_t=500,300
end
object focused
  fone=#E1E1E1
  color=#0078D7
  frame=2
  round=0
end
object down
  fone=#CCE4F7
  color=#005499
  frame=1
  round=0
  offs=1
end
object disabled
  fone=#CDCDCD
  color=#C0C0C0
  frame=1
  round=0
end
)INI";
}

}  // namespace kov
