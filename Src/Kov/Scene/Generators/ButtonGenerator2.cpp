// ButtonGenerator2 - theme buttons.
#include "ButtonGenerator2.h"
#include "GeneratorNames.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxCaseFolding.h"
#include "qxButtonGenerator.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovTypes2.h"
#include "qxNinePatchUtils.h"
#include "qxParamText.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {


namespace {

// Builds theme buttons of a requested width from a picture cut into nine parts, for three states.
// An ini document, read from a stream or made up for a custom button, fills a producer's part
// table; the host finds the producer by name and has it compose the button, shift its colours and
// name the result. Theme pictures are kept in one cache that producers share and that is guarded
// by a lock. InitButtonGenerator must run before rendering, or buttons come out as error pictures,
// and FinishButtonGenerator gives the cache back.
THashBitmaps* gHashBitmaps = nullptr;  // one reference

// Indexed by state 0 to 2; the names are the ini sections, and the file names below follow the
// same order.
constexpr const char16_t* kButtonStates[3] = {u"NormalState", u"HoverState", u"ClickState"};
constexpr const char16_t* kButtonStateFiles[3] = {u"preset_normal", u"preset_hover",
                                                  u"preset_click"};
// Must stay in the order of the bp constants, since the same index picks the ini key and the entry
// in Parts.
constexpr const char16_t* kButtonParts[bpPartCount] = {
    u"LeftTop", u"Top", u"RightTop", u"Right", u"RightBottom",
    u"Bottom",  u"LeftBottom", u"Left", u"Center"};

const char16_t* ButtonPartKey(int32_t part)
{
    return kButtonParts[part];
}

// The picture a message stands for, named by the message: the text in the default font, or
// a plain white square when no text can be drawn.
TRef<TImage> ButtonErrorPicture(const UnicodeString& message)
{
    TRef<TImage> text;
    // Failing text must not fail the error picture itself, so the exception is dropped and the
    // white square takes over.
    try {
        auto producer = New<TTextProducer>();
        producer->SetVectorText(CreateVectorText(DefaultFontParams, {message}).Detach(), true);
        text = producer->GetBitmap(0xFF000000, 0xFFFFFFFF, 1);
    } catch (const TCommonException&) {
        text.Reset();
    }
    TRef<TBitmap> bitmap;
    if (text && text->GetBitmap())
        bitmap = TRef<TBitmap>::Share(text->GetBitmap());
    if (!bitmap) {
        TRef<TSysBitmap> white = CreateSysBitmap(16, 16, A8R8G8B8);
        white->FillRect({0, 0, 16, 16}, 0xFFFFFFFF);
        bitmap = white;
    }
    return CreateImageFromBitmap(bitmap.Get(), true, message);
}

// Copies picture rows srcTop..srcBottom - 1 to canvas rows from dstTop on, into canvas columns
// dstLeft..dstRight - 1: from srcColumn on (one column each), or repeating srcColumn when
// repeat is set. Everything is cut to both bitmaps. False when the progress asked to stop.
bool CopyButtonPart(TButtonProducer* producer, const TSysBitmap* picture, TSysBitmap* canvas,
                    int32_t srcTop, int32_t srcBottom, int32_t dstTop, int32_t dstLeft,
                    int32_t dstRight, int32_t srcColumn, bool repeat)
{
    const int32_t pw = picture->Width(), ph = picture->Height();
    const int32_t cw = canvas->Width(), ch = canvas->Height();
    // Only rows that lie in both bitmaps: a theme may name rows far outside either.
    const int64_t first = std::max<int64_t>({srcTop, 0, int64_t(srcTop) - dstTop});
    // With srcTop 0, srcBottom 40, a picture 30 high and a canvas 20 high, dstTop 5 ends the copy
    // at row 15, the last one to fit being 14.
    const int64_t last = std::min<int64_t>({srcBottom, ph, int64_t(srcTop) + ch - dstTop});
    for (int64_t y = first; y < last; ++y) {
        const int64_t dy = dstTop + (y - srcTop);
        {
            const TFColorA* s = picture->Row32(int32_t(y));
            TFColorA* d = canvas->Row32(int32_t(dy));
            const int32_t x0 = std::max(dstLeft, 0), x1 = std::min(dstRight, cw);
            for (int32_t x = x0; x < x1; ++x) {
                // Without repeat the source column is counted from dstLeft, not from the clipped
                // x0, so cutting the left side doesn't shift the picture. Columns outside the
                // picture leave the canvas pixel as it was.
                const int64_t sx = repeat ? srcColumn : int64_t(srcColumn) + (x - dstLeft);
                if (sx >= 0 && sx < pw)
                    d[x] = s[sx];
            }
        }
        // Asked after each copied row. On a stop the rows done so far remain on the canvas.
        if (producer->Progress) {
            bool stop = false;
            producer->Progress(producer, stop);
            if (stop)
                return false;
        }
    }
    return true;
}

}  // namespace

// Reads "file,left,top,right,bottom". The loop pushes a field before it can end, so f[0] exists
// even for empty text. Text after a fifth comma is dropped, a number that can't be read becomes 0,
// and missing fields keep the struct's defaults: "a.png, 4,x" gives Left 4 and Top 0.
TBtnIniString ParseBtnIniString(const UnicodeString& text)
{
    TBtnIniString s;
    std::vector<UnicodeString> f;
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(u',', pos);
        f.push_back(text.substr(pos, comma == UnicodeString::npos ? UnicodeString::npos
                                                                   : comma - pos));
        if (comma == UnicodeString::npos || f.size() == 5)
            break;
        pos = comma + 1;
    }
    s.File = f[0];
    int32_t* numbers[4] = {&s.Left, &s.Top, &s.Right, &s.Bottom};
    for (size_t i = 1; i < f.size() && i <= 4; ++i) {
        int32_t n = 0;
        *numbers[i - 1] = TryParseNameInt(SkipLeadingSpaces(f[i]), n) ? n : 0;
    }
    return s;
}

// The reverse of ParseBtnIniString. The file name is written as it is, so it must hold no comma,
// or the numbers would move by one field.
UnicodeString BtnIniStringText(const TBtnIniString& p)
{
    return p.File + u"," + IntToStr(p.Left) + u"," + IntToStr(p.Top) + u"," + IntToStr(p.Right) +
           u"," + IntToStr(p.Bottom);
}

// Gives for example "Button: 1:200:0:0:0:Blue". ParseButtonName reads it back, so field order and
// prefix must change in both.
UnicodeString MakeButtonName(int32_t state, int32_t width, int32_t hue, int32_t saturation,
                             int32_t lightness, const UnicodeString& producerName)
{
    return u"Button: " + IntToStr(state) + u":" + IntToStr(width) + u":" + IntToStr(hue) + u":" +
           IntToStr(saturation) + u":" + IntToStr(lightness) + u":" + producerName;
}

TButtonName ParseButtonName(const UnicodeString& text)
{
    TButtonName n;
    // Skips the 8 characters of "Button: ". The producer comes last because its name may hold
    // colons itself, as "CustomBtn:" names do.
    const std::vector<UnicodeString> f = SplitNameFields(text, 8, 5);
    int32_t* numbers[5] = {&n.State, &n.Width, &n.Hue, &n.Saturation, &n.Lightness};
    for (size_t i = 0; i < f.size(); ++i) {
        if (i < 5) {
            int32_t v = 0;
            *numbers[i] = TryParseNameInt(f[i], v) ? v : 0;
        } else {
            n.Producer = f[i];
        }
    }
    return n;
}

// For "CustomBtn:2:Round", field 0 is the prefix, field 1 the state 2 and field 2 the name. A
// missing or unreadable state gives 0, a missing name an empty string.
void ParseCustomButtonName(const UnicodeString& text, int32_t& state, UnicodeString& name)
{
    const std::vector<UnicodeString> f = SplitNameFields(text, 0, 2);
    state = 0;
    name.clear();
    int32_t v = 0;
    if (f.size() > 1 && TryParseNameInt(f[1], v))
        state = v;
    if (f.size() > 2)
        name = f[2];
}

// TButtonProducer

void TButtonProducer::Dispose()
{
    for (TRef<TImage>& i : StateImages)
        i.Reset();
    TRefObject::Dispose();
}

void TButtonProducer::LoadFromIni(TIniFile* ini)
{
    KOV_ASSERT_MSG(ini, "TButtonProducer.LoadFromIni: no document");
    // Parts is one flat table, state after state, so state 1 begins at index bpPartCount. A
    // missing entry is parsed from empty text.
    for (int32_t s = 0; s < 3; ++s)
        for (int32_t p = 0; p < bpPartCount; ++p)
            Parts[size_t(s * bpPartCount + p)] =
                ParseBtnIniString(ini->ReadString(kButtonStates[s], ButtonPartKey(p), u""));
    TFColor colour{};
    IniValueToColor3(colour, TIniList::FindKey(TIniFile::FindSection(ini, u"TextParams"),
                                               u"Color"),
                     TFColor{});
    TextColor[0] = colour.r;
    TextColor[1] = colour.g;
    TextColor[2] = colour.b;
    BtnOffset = float(ini->ReadFloat(u"TextParams", u"BtnOffset", 0));
    BtnMinWidth = float(ini->ReadFloat(u"TextParams", u"BtnMinWidth", 0));
    const UnicodeString filtering = ini->ReadString(u"TextParams", u"Filtering", u"Default");
    // Nearest is 0, Bilinear 1, and any other word, "Default" included, 2.
    Filtering = SameText(filtering, u"Nearest") ? 0 : SameText(filtering, u"Bilinear") ? 1 : 2;
    // Taken from state 0: the right edge of its Right part and the bottom edge of its Bottom part.
    // RenderButton holds the pictures of the other states to this size too.
    NaturalWidth = Parts[bpRight].Right;
    NaturalHeight = Parts[bpBottom].Bottom;
    // Set last, as RenderButton and RenderByName return null until the table is filled.
    Loaded = true;
}

// If the document can't be read, the producer keeps its old name and parts.
bool TButtonProducer::LoadFromStream(TStream* stream, const UnicodeString& name)
{
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(stream))
        return false;
    Name = name;
    LoadFromIni(ini.Get());
    return true;
}

// Turns three whole pictures and their inner rectangles into the same ini entries a theme would
// have, then loads them through LoadFromIni. The load function is preferred to the accessor when
// both are given.
void TButtonProducer::LoadCustomButton(const UnicodeString& customName,
                                       TFileAccessorIntf* accessor, const TLoadImage& load)
{
    Name = u"CustomBtn:" + customName;
    if (!accessor && !load)
        return;
    auto ini = New<TIniFile>();
    for (int32_t s = 0; s < 3; ++s) {
        const UnicodeString picture = u"CustomBtn:" + IntToStr(s) + u":" + customName;
        StateImages[s] = load ? load(picture) : accessor->GetImage(picture);
        TRect r;
        // One missing rectangle or picture ends the whole load. LoadFromIni is then not reached,
        // so Loaded isn't set by this call, though the name and the images fetched so far stay.
        if (!CustomButtonRect(customName, s, r) || !StateImages[s])
            return;
        const UnicodeString f = kButtonStateFiles[s];
        const int32_t w = StateImages[s]->Params.Width, h = StateImages[s]->Params.Height;
        auto key = [&](int32_t part, int32_t l, int32_t t, int32_t rr, int32_t b) {
            ini->WriteString(kButtonStates[s], ButtonPartKey(part),
                             BtnIniStringText({f, l, t, rr, b}));
        };
        // The inner rectangle r cuts the picture into nine. For 100 by 40 pixels and r = (10, 8,
        // 90, 32), LeftTop is 0,0,10,8 and Right is 90,8,100,32, and the natural size comes out as
        // 100 by 40.
        key(bpLeftTop, 0, 0, r.Left, r.Top);
        key(bpTop, r.Left, 0, r.Right, r.Top);
        key(bpRightTop, r.Right, 0, w, r.Top);
        key(bpRight, r.Right, r.Top, w, r.Bottom);
        key(bpRightBottom, r.Right, r.Bottom, w, h);
        key(bpBottom, r.Left, r.Bottom, r.Right, h);
        key(bpLeftBottom, 0, r.Bottom, r.Left, h);
        key(bpLeft, 0, r.Top, r.Left, r.Bottom);
        key(bpCenter, r.Left, r.Top, r.Right, r.Bottom);
    }
    // A custom button has no document of its own, so its text settings are fixed here.
    ini->WriteString(u"TextParams", u"Color", u"0,0,0");
    ini->WriteString(u"TextParams", u"BtnOffset", u"50");
    ini->WriteString(u"TextParams", u"BtnMinWidth", u"100");
    ini->WriteString(u"TextParams", u"Filtering", u"Default");
    LoadFromIni(ini.Get());
}

// Gives null when the request can't be met at all (not loaded, bad state or width, no canvas), and
// an error picture when the cache or a fitting source picture is lacking.
TRef<TImage> TButtonProducer::RenderButton(int32_t state, bool ninePatch, int32_t width,
                                           int32_t hue, int32_t saturation, int32_t lightness)
{
    if (!Loaded || state < 0 || state > 2 || width < 1 || NaturalHeight < 1)
        return nullptr;
    THashBitmaps* cache = GetHashBitmaps();
    if (!cache)
        return ButtonErrorPicture(u"FileOpenError");
    // Points at the state's first part, so the bp constants index it directly.
    const TBtnIniString* p = &Parts[size_t(state * bpPartCount)];
    TRef<TSysBitmap> canvas;
    try {
        canvas = CreateSysBitmap(width, NaturalHeight, A8R8G8B8);
    } catch (const EBitmapError&) {
        return nullptr;
    }
    const int32_t nh = NaturalHeight;
    // Border thicknesses: L and T are the inner edges of the left and top parts, R and B the sizes
    // of the right and bottom ones. The 100 by 40 example gives 10, 8, 10 and 8.
    const int32_t L = p[bpLeft].Right, T = p[bpTop].Bottom;
    const int32_t R = p[bpRight].Right - p[bpRight].Left;
    const int32_t B = p[bpBottom].Bottom - p[bpBottom].Top;
    const UnicodeString wanted = Name + u"\\" + p[bpCenter].File;
    // Custom buttons bring their own images and pass by the cache; theme pictures are looked up as
    // producer name, backslash and the Center part's file. The reference must live to the end,
    // because bitmap is borrowed from the picture's store.
    TRef<TImage> picture = StateImages[state] ? StateImages[state] : cache->GetBitmap(wanted, this);
    TSysBitmap* bitmap = nullptr;
    try {
        if (picture)
            bitmap = dynamic_cast<TSysBitmap*>(
                picture->Store()->GetMipBitmap(0, A8R8G8B8, BitmapClassOf<TSysBitmap>()));
    } catch (const EImageError&) {
        bitmap = nullptr;
    }
    // The part rectangles are positions in a picture of the natural size, so another size would
    // cut at the wrong places.
    if (!bitmap || bitmap->Width() != NaturalWidth || bitmap->Height() != nh)
        return ButtonErrorPicture(u"Incorrect Image: " + wanted);

    if (ninePatch) {
        TNinePatch record;
        NinePatchLoad(record, bitmap, L, T, R, B);
        NinePatchDraw(canvas.Get(), {0, 0, width, nh}, record);
    } else {
        // At width 200, with borders of 10 and 8 and height 40, the middle spans columns 10 to
        // 189, the right part starts at 190 and the bottom row at 32. If width is below L + R the
        // middle is empty and copies nothing.
        const int32_t band0 = L, band1 = width - R, right = width - R, bottomRow = nh - B;
        auto copy = [&](int32_t srcTop, int32_t srcBottom, int32_t dstTop, int32_t dstLeft,
                        int32_t dstRight, int32_t srcColumn, bool repeat) {
            CopyButtonPart(this, bitmap, canvas.Get(), srcTop, srcBottom, dstTop, dstLeft,
                           dstRight, srcColumn, repeat);
        };
        const TBtnIniString &lt = p[bpLeftTop], &top = p[bpTop], &rt = p[bpRightTop];
        const TBtnIniString &rgt = p[bpRight], &rb = p[bpRightBottom], &bot = p[bpBottom];
        const TBtnIniString &lb = p[bpLeftBottom], &lft = p[bpLeft], &ctr = p[bpCenter];
        // The middle goes first and the corners last, so where parts overlap on a narrow button
        // the corners stay on top. Middle, top and bottom repeat one source column across the
        // band; sides and corners keep their own width.
        copy(T, nh - B, T, band0, band1, ctr.Left, true);
        copy(top.Top, top.Bottom, top.Top, band0, band1, top.Left, true);
        copy(bot.Top, bot.Bottom, bottomRow, band0, band1, bot.Left, true);
        copy(T, nh - B, T, lft.Left, lft.Right, lft.Left, false);
        copy(T, nh - B, T, right, right + (rgt.Right - rgt.Left), rgt.Left, false);
        copy(lt.Top, lt.Bottom, lt.Top, lt.Left, lt.Right, lt.Left, false);
        copy(rt.Top, rt.Bottom, rt.Top, right, right + (rt.Right - rt.Left), rt.Left, false);
        copy(rb.Top, rb.Bottom, bottomRow, right, right + (rb.Right - rb.Left), rb.Left, false);
        copy(lb.Top, lb.Bottom, bottomRow, lb.Left, lb.Right, lb.Left, false);
    }
    if (hue != 0 || saturation != 0 || lightness != 0)
        ShiftBitmapHSL(canvas.Get(), {0, 0, width, nh}, {}, hue, saturation, lightness);
    // The name carries the whole request, so RenderByName can make the same button again from it.
    return CreateImageFromBitmap(canvas.Get(), true,
                                 MakeButtonName(state, width, hue, saturation, lightness, Name));
}

// TButtonProducerHost

void TButtonProducerHost::Dispose()
{
    FProducers.clear();
    TRefObject::Dispose();
}

// Finds the producer or adds a new, still unloaded one, which the caller has to load. The
// callbacks are copied at that moment, so later changes on the host don't reach it. The host keeps
// the reference and the result is borrowed.
TButtonProducer* TButtonProducerHost::GetProducer(const UnicodeString& name)
{
    for (size_t i = FProducers.size(); i-- > 0;)
        if (FProducers[i]->Name == name)
            return FProducers[i].Get();
    auto p = New<TButtonProducer>();
    p->Name = name;
    p->LoadImage = LoadImage;
    p->Progress = Progress;
    FProducers.push_back(p);
    return p.Get();
}

// Unlike GetProducer it adds nothing: an unknown or unloaded producer gives null.
TRef<TImage> TButtonProducerHost::RenderByName(const UnicodeString& name)
{
    const TButtonName n = ParseButtonName(name);
    for (size_t i = FProducers.size(); i-- > 0;) {
        TButtonProducer* p = FProducers[i].Get();
        if (p->Name != n.Producer)
            continue;
        if (!p->Loaded)
            return nullptr;
        // rfind with start 0 tests whether the name begins with the prefix. Such producers are
        // drawn as nine-patches, others by copying parts.
        return p->RenderButton(n.State, n.Producer.rfind(u"CustomBtn:", 0) == 0, n.Width, n.Hue,
                               n.Saturation, n.Lightness);
    }
    return nullptr;
}

// THashBitmaps

TRef<TImage> THashBitmaps::GetBitmap(const UnicodeString& name, TButtonProducer* producer)
{
    {
        std::lock_guard lock(FLock);
        auto it = FItems.find(name);
        if (it != FItems.end())
            return it->second;
    }
    // Loaded outside the lock: two threads may load one picture, the first one stored wins.
    TRef<TImage> image = producer && producer->LoadImage ? producer->LoadImage(name) : nullptr;
    // A failed load isn't stored, so the next request tries again.
    if (!image)
        return nullptr;
    std::lock_guard lock(FLock);
    // emplace leaves an existing entry alone, and returning the stored one gives both threads the
    // same image.
    auto [it, added] = FItems.emplace(name, image);
    return it->second;
}

void THashBitmaps::Clear()
{
    // Declared outside the locked block so that the images are released after the lock is let go.
    // Freeing them can take time or call back into this cache.
    std::unordered_map<UnicodeString, TRef<TImage>> items;
    {
        std::lock_guard lock(FLock);
        items.swap(FItems);
    }
}

// Null before InitButtonGenerator and after FinishButtonGenerator. No reference is added for the
// caller.
THashBitmaps* GetHashBitmaps()
{
    return gHashBitmaps;
}

void InitButtonGenerator()
{
    // Detach hands the single reference to the global. A second call changes nothing.
    if (!gHashBitmaps)
        gHashBitmaps = New<THashBitmaps>().Detach();
}

void FinishButtonGenerator()
{
    // Emptied before the reference is dropped, so the pictures go even if someone else still holds
    // the cache.
    if (gHashBitmaps)
        gHashBitmaps->Clear();
    FreeAndNil(gHashBitmaps);
}

}  // namespace kov
