// qxGlyphCache - the glyph cache, the font cache and cached vector text.
#include "qxGlyphCache.h"
#include "qxStream.h"
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {

// Keeps glyph outlines per font key and builds texts that hold only keys, glyph numbers, pen
// positions and sizes. GetCachedVectorText lays out lines through the vectorizer, caches the
// glyphs still missing and records pointers to them; GetGlyphPath later follows a pointer back
// through FontCache and scales the outline. Both stream formats go through one buffering writer
// and one checking reader, so a save method and its load method must keep the same field order.
// InitGlyphCacheModule must set FontCache before texts are built, and FinishGlyphCacheModule
// clears it under GlyphCacheLock.
TFontCache* FontCache = nullptr;

// A function-local static is made on the first call, whatever the order of static initialisation.
// It has to be recursive: GetCachedVectorText holds it while calling Find, which locks it again.
std::recursive_mutex& GlyphCacheLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {

using TCacheGuard = std::lock_guard<std::recursive_mutex>;

// Reads little-endian records of a stream whose every count is checked against the bytes
// left (when the stream knows its size) and a named cap before anything is allocated.
class TCacheReader {
public:
    TCacheReader(TStream& stream, const char* what) : FStream(stream), FWhat(what)
    {
        const int64_t size = stream.GetSize();
        // A negative size means the stream can't tell its length; then only the caps and short
        // reads stop a bad count, and FLeft has no meaning.
        FKnownSize = size >= 0;
        FLeft = FKnownSize ? std::max<int64_t>(size - stream.GetPosition(), 0) : 0;
    }

    void Bytes(uint8_t* dest, size_t count)
    {
        if (FKnownSize && int64_t(count) > FLeft)
            Fail(fmt::format("{} bytes wanted, {} left", count, FLeft));
        // Catches the end of a stream of unknown size, and one that delivers less than its size
        // promised.
        if (FStream.ReadUpTo({dest, count}) != count)
            Fail(fmt::format("stream ends within a {}-byte record", count));
        FLeft -= int64_t(count);
    }
    int32_t Int()
    {
        uint8_t b[4];
        Bytes(b, 4);
        // Widened to unsigned first, so that shifting the top byte by 24 can't overflow a signed
        // int.
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                       uint32_t(b[3]) << 24);
    }
    uint16_t Word()
    {
        uint8_t b[2];
        Bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    float Float(const char* field)
    {
        const int32_t bits = Int();
        float v;
        std::memcpy(&v, &bits, 4);
        // NaN and infinity stop here, so sizes and line metrics taken from a stream are finite.
        if (!std::isfinite(v))
            Fail(fmt::format("{} is not a finite number", field));
        return v;
    }
    // A count of records of at least recordBytes each, at most cap.
    int32_t Count(const char* field, int32_t cap, int32_t recordBytes)
    {
        const int32_t n = Int();
        if (n < 0 || n > cap)
            Fail(fmt::format("{} {} outside 0..{}", field, n, cap));
        // The product is taken in 64 bits so it can't wrap. A count of 100 points at 12 bytes with
        // 1000 bytes left fails here, before the caller allocates.
        if (FKnownSize && int64_t(n) * recordBytes > FLeft)
            Fail(fmt::format("{} {} needs {} bytes, {} left", field, n,
                             int64_t(n) * recordBytes, FLeft));
        return n;
    }
    UnicodeString Text(const char* field)
    {
        // The length counts UTF-16 units of two bytes each, not bytes.
        const int32_t n = Count(field, kMaxFontKeyLength, 2);
        UnicodeString s(size_t(n), u'\0');
        std::vector<uint8_t> raw(size_t(n) * 2);
        if (n > 0)
            Bytes(raw.data(), raw.size());
        for (int32_t i = 0; i < n; ++i)
            s[size_t(i)] = char16_t(raw[size_t(i) * 2] | raw[size_t(i) * 2 + 1] << 8);
        return s;
    }
    void Path(TPath& path)
    {
        const int32_t m = Count("point count", kMaxGlyphPathPoints, 12);
        // Points keeps at least one element even for an empty path; Count alone tells how many are
        // valid.
        path.Points.assign(size_t(std::max(m, 1)), TPathPoint());
        path.Count = 0;
        if (m == 0)
            return;
        std::vector<uint8_t> raw(size_t(m) * 12);
        Bytes(raw.data(), raw.size());
        for (int32_t i = 0; i < m; ++i) {
            const uint8_t* p = raw.data() + size_t(i) * 12;
            TPathPoint& pt = path.Points[size_t(i)];
            std::memcpy(&pt.X, p, 4);
            std::memcpy(&pt.Y, p + 4, 4);
            std::memcpy(&pt.Kind, p + 8, 4);
            if (!std::isfinite(pt.X) || !std::isfinite(pt.Y))
                Fail("a path point is not a finite number");
        }
        // Set last, so a path whose reading failed still counts as empty.
        path.Count = m;
    }
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw EGlyphCacheError(fmt::format("{}: {}", FWhat, why));
    }

private:
    TStream& FStream;
    const char* FWhat;
    bool FKnownSize = false;
    int64_t FLeft = 0;
};

// Collects little-endian fields in memory and hands them to the stream in blocks. The save methods
// call Commit after each glyph or line and leave the rest to the destructor, so the data is
// complete only once the writer is gone.
class TCacheWriter {
public:
    explicit TCacheWriter(TStream& stream) : FStream(stream) {}
    ~TCacheWriter() { Flush(); }
    void Int(int32_t v)
    {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        FBuf.insert(FBuf.end(), b, b + 4);
    }
    void Word(uint16_t v)
    {
        FBuf.push_back(uint8_t(v));
        FBuf.push_back(uint8_t(v >> 8));
    }
    void Float(float v)
    {
        int32_t bits;
        // Copies the bit pattern, so the value loads back exactly as it was.
        std::memcpy(&bits, &v, 4);
        Int(bits);
    }
    void Text(const UnicodeString& s)
    {
        Int(int32_t(s.size()));
        for (char16_t c : s)
            Word(uint16_t(c));
    }
    void Flush()
    {
        size_t done = 0;
        while (done < FBuf.size()) {
            // Write takes a 32-bit count, so a larger buffer goes out in pieces of at most 1 GiB.
            const int32_t n = int32_t(std::min<size_t>(FBuf.size() - done, 1 << 30));
            FStream.Write(std::span<const uint8_t>(FBuf.data() + done, size_t(n)), n);
            done += size_t(n);
        }
        FBuf.clear();
    }
    void Commit()
    {
        // Writes straight through once the buffer is large: a big cache need not sit twice in
        // memory.
        if (FBuf.size() >= (1 << 16))
            Flush();
    }

private:
    TStream& FStream;
    std::vector<uint8_t> FBuf;
};

// Smallest record sizes, for the bytes-left checks.
constexpr int32_t kGlyphRecordBytes = 2 + 5 * 4 + 4 + 4;
// Pen position, size, glyph number and key length make 14 bytes when the key is empty; a real key
// only adds to that. A line claiming 10 glyphs therefore needs at least 140 bytes.
constexpr int32_t kPointerRecordBytes = 4 + 4 + 2 + 4;

}  // namespace

// TGlyphCache

void TGlyphCache::Dispose()
{
    Glyphs.clear();
    FIndex.clear();
    TRefObject::Dispose();
}

// Looks the number up in FIndex, which holds positions in Glyphs; the two must change together.
TGlyphData* TGlyphCache::FindGlyph(TGlyphID glyphId, int32_t& index) const
{
    const auto it = FIndex.find(glyphId);
    if (it == FIndex.end()) {
        index = -1;
        return nullptr;
    }
    index = it->second;
    return Glyphs[size_t(index)].Get();
}

// Doesn't look for an existing entry: emplace leaves the first index in place, so a second glyph
// of the same number is reachable through Items but not through FindGlyph. Callers look first.
TGlyphData* TGlyphCache::AddGlyph(const TGlyphInfo& info, const TPath& path, int32_t& index)
{
    KOV_ASSERT_MSG(info.FontKey == FontKey, "TGlyphCache.AddGlyph: font key of another cache");
    auto g = New<TGlyphData>();
    g->Info = info;
    g->Path = path;
    index = int32_t(Glyphs.size());
    Glyphs.push_back(g);
    FIndex.emplace(info.GlyphId, index);
    return g.Get();
}

TGlyphData* TGlyphCache::Items(int32_t index) const
{
    if (index < 0 || size_t(index) >= Glyphs.size())
        return nullptr;
    return Glyphs[size_t(index)].Get();
}

// Writes the glyph count, then the key once, then the glyphs. Advance and Height are left out
// because LoadFromStream derives them from the other metrics.
void TGlyphCache::SaveToStream(TStream& stream) const
{
    TCacheWriter w(stream);
    w.Int(int32_t(Glyphs.size()));
    w.Text(FontKey);
    for (const TRef<TGlyphData>& g : Glyphs) {
        const TGlyphMetrics& m = g->Info.Metrics;
        w.Word(g->Info.GlyphId);
        w.Int(m.LeftBearing);
        w.Int(m.InkWidth);
        w.Int(m.RightBearing);
        w.Int(m.Ascent);
        w.Int(m.Descent);
        w.Float(g->Info.Size);
        w.Int(g->Path.Count);
        for (int32_t i = 0; i < g->Path.Count; ++i) {
            const TPathPoint& p = g->Path.Points[size_t(i)];
            w.Float(p.X);
            w.Float(p.Y);
            w.Int(p.Kind);
        }
        w.Commit();
    }
}

// Reads everything into locals and swaps them in at the end, so an exception on the way leaves the
// old glyphs, index and key untouched.
void TGlyphCache::LoadFromStream(TStream& stream)
{
    TCacheReader r(stream, "glyph cache stream");
    const int32_t n = r.Count("glyph count", kMaxGlyphCacheGlyphs, kGlyphRecordBytes);
    const UnicodeString key = r.Text("font key length");
    std::vector<TRef<TGlyphData>> glyphs;
    glyphs.reserve(size_t(n));
    std::unordered_map<TGlyphID, int32_t> index;
    for (int32_t i = 0; i < n; ++i) {
        auto g = New<TGlyphData>();
        TGlyphInfo& info = g->Info;
        // The key stands once in the stream but is repeated in each glyph's record, as AddGlyph
        // demands of its callers.
        info.FontKey = key;
        info.GlyphId = r.Word();
        TGlyphMetrics& m = info.Metrics;
        m.LeftBearing = r.Int();
        m.InkWidth = r.Int();
        m.RightBearing = r.Int();
        m.Ascent = r.Int();
        m.Descent = r.Int();
        // Wrapping sums, as the metrics were written: only the stored fields are trusted.
        m.Advance = int32_t(uint32_t(m.LeftBearing) + uint32_t(m.InkWidth) +
                            uint32_t(m.RightBearing));
        // Unsigned addition wraps where signed overflow would be undefined, so extreme stored
        // values can't break the load. Ascent 12 and Descent 3 give 15.
        m.Height = int32_t(uint32_t(m.Ascent) + uint32_t(m.Descent));
        info.Size = r.Float("glyph size");
        r.Path(g->Path);
        // Keeps the first index when a number occurs twice, the same rule as in AddGlyph.
        index.emplace(info.GlyphId, i);
        glyphs.push_back(std::move(g));
    }
    // Taken only after parsing, so a slow stream doesn't hold up other users of the cache.
    TCacheGuard lock(GlyphCacheLock());
    FontKey = key;
    Glyphs = std::move(glyphs);
    FIndex = std::move(index);
}

// TFontCache

void TFontCache::Dispose()
{
    Caches.clear();
    TRefObject::Dispose();
}

void TFontCache::SetKey(const UnicodeString& key)
{
    TCacheGuard lock(GlyphCacheLock());
    // Setting the same key again keeps the cached glyphs.
    if (key == Key)
        return;
    Key = key;
    Caches.clear();
}

UnicodeString TFontCache::GetKey() const
{
    TCacheGuard lock(GlyphCacheLock());
    return Key;
}

void TFontCache::Clear()
{
    TCacheGuard lock(GlyphCacheLock());
    Caches.clear();
}

// Searches in order of insertion, so of two caches with the same key the earlier one is found.
TGlyphCache* TFontCache::Find(const UnicodeString& fontKey, int32_t& index) const
{
    TCacheGuard lock(GlyphCacheLock());
    for (size_t i = 0; i < Caches.size(); ++i) {
        if (Caches[i]->FontKey == fontKey) {
            index = int32_t(i);
            return Caches[i].Get();
        }
    }
    index = -1;
    return nullptr;
}

void TFontCache::Add(TRef<TGlyphCache> cache)
{
    Caches.push_back(std::move(cache));
}

TGlyphCache* TFontCache::Items(int32_t index) const
{
    if (index < 0 || size_t(index) >= Caches.size())
        return nullptr;
    return Caches[size_t(index)].Get();
}

// Appends without looking for a cache of the same key; if there is one, Find goes on returning the
// older.
TGlyphCache* TFontCache::LoadFromStream(TStream& stream)
{
    auto cache = New<TGlyphCache>(UnicodeString());
    cache->LoadFromStream(stream);  // outside the lock: reading may be slow
    TCacheGuard lock(GlyphCacheLock());
    Caches.push_back(cache);
    return cache.Get();
}

// TGlyphLine

void TGlyphLine::Dispose()
{
    Glyphs.clear();
    TRefObject::Dispose();
}

TGlyphPointer* TGlyphLine::Items(int32_t index) const
{
    if (index < 0 || size_t(index) >= Glyphs.size())
        return nullptr;
    return Glyphs[size_t(index)].Get();
}

TGlyphPointer* TGlyphLine::AddPointer(const UnicodeString& fontKey, TGlyphID glyphId,
                                      int32_t penX, float size)
{
    auto p = New<TGlyphPointer>();
    p->FontKey = fontKey;
    p->GlyphId = glyphId;
    p->PenX = penX;
    p->Size = size;
    Glyphs.push_back(p);
    return p.Get();
}

// TCachedVectorText

TCachedVectorText::TCachedVectorText(const TOutlineMetrics& metrics, int32_t lineCount)
    : TVectorText(metrics, lineCount)
{
    GlyphLines.reserve(size_t(LineCount));
    // Each line gets its object at once, so a blank line counts zero glyphs instead of being
    // absent.
    for (int32_t i = 0; i < LineCount; ++i)
        GlyphLines.push_back(New<TGlyphLine>());
}

void TCachedVectorText::Dispose()
{
    GlyphLines.clear();
    TVectorText::Dispose();
}

TGlyphLine* TCachedVectorText::Line(int32_t line) const
{
    if (line < 0 || size_t(line) >= GlyphLines.size())
        return nullptr;
    return GlyphLines[size_t(line)].Get();
}

int32_t TCachedVectorText::GetGlyphCount(int32_t line)
{
    const TGlyphLine* l = Line(line);
    return l ? l->Count() : 0;
}

void TCachedVectorText::GetGlyphMetrics(int32_t line, int32_t index, TGlyphMetrics& metrics,
                                        int32_t& penX)
{
    metrics = TGlyphMetrics();
    penX = 0;
    const TGlyphLine* l = Line(line);
    const TGlyphPointer* p = l ? l->Items(index) : nullptr;
    if (!p)
        return;
    // The pen position comes from the text itself, so it is delivered even when the glyph is no
    // longer cached; the metrics then stay at their defaults.
    penX = p->PenX;
    TCacheGuard lock(GlyphCacheLock());
    if (!FontCache)
        return;
    int32_t i;
    const TGlyphCache* cache = FontCache->Find(p->FontKey, i);
    const TGlyphData* g = cache ? cache->FindGlyph(p->GlyphId, i) : nullptr;
    if (g)
        metrics = g->Info.Metrics;
}

// Leaves path.Count at 0 when the line, the pointer, the font or the glyph isn't found, so a
// caller sees an empty outline.
void TCachedVectorText::GetGlyphPath(int32_t line, int32_t index, TPath& path)
{
    path.Count = 0;
    const TGlyphLine* l = Line(line);
    const TGlyphPointer* p = l ? l->Items(index) : nullptr;
    if (!p)
        return;
    // Held until the points are copied, since the cache and glyph pointers are only borrowed.
    TCacheGuard lock(GlyphCacheLock());
    if (!FontCache)
        return;
    int32_t i;
    const TGlyphCache* cache = FontCache->Find(p->FontKey, i);
    const TGlyphData* g = cache ? cache->FindGlyph(p->GlyphId, i) : nullptr;
    if (!g)
        return;
    float ratio = 1;
    // Glyphs are cached at the size first asked for. One stored at size 100 and wanted at 25 gets
    // ratio 0.25, so x = 40 becomes 10. A stored size of zero or less leaves the outline unscaled.
    if (g->Info.Size > 0 && std::isfinite(p->Size))
        ratio = p->Size / g->Info.Size;
    path.Points.resize(std::max<size_t>(size_t(g->Path.Count), 1));
    for (int32_t k = 0; k < g->Path.Count; ++k) {
        const TPathPoint& s = g->Path.Points[size_t(k)];
        path.Points[size_t(k)] = {s.X * ratio, s.Y * ratio, s.Kind};
    }
    path.Count = g->Path.Count;
}

void TCachedVectorText::SaveToStream(TStream& stream) const
{
    TCacheWriter w(stream);
    w.Int(LineCount);
    w.Int(Metrics.Ascent);
    w.Int(Metrics.Descent);
    w.Float(Metrics.UnderlinePosition);
    w.Float(Metrics.UnderlineThickness);
    w.Float(Metrics.StrikeOutPosition);
    w.Float(Metrics.StrikeOutThickness);
    for (const TRef<TGlyphLine>& line : GlyphLines) {
        // The count precedes the glyphs of each line, so an empty line still takes four bytes;
        // LoadFromStream checks the line count against that minimum.
        w.Int(line->Count());
        for (int32_t i = 0; i < line->Count(); ++i) {
            const TGlyphPointer* p = line->Items(i);
            w.Int(p->PenX);
            w.Float(p->Size);
            w.Word(p->GlyphId);
            w.Text(p->FontKey);
        }
        w.Commit();
    }
}

TRef<TCachedVectorText> TCachedVectorText::LoadFromStream(TStream& stream,
                                                          const TFontKeyEvent& onKey)
{
    // Must come before the reader is made, because the reader works out the bytes left from the
    // current position.
    stream.SetPosition(0);
    TCacheReader r(stream, "cached text stream");
    const int32_t lines = r.Count("line count", kMaxCachedTextLines, 4);
    TOutlineMetrics m;
    m.Ascent = r.Int();
    m.Descent = r.Int();
    m.UnderlinePosition = r.Float("underline position");
    m.UnderlineThickness = r.Float("underline thickness");
    m.StrikeOutPosition = r.Float("strike-out position");
    m.StrikeOutThickness = r.Float("strike-out thickness");
    auto text = New<TCachedVectorText>(m, lines);
    UnicodeString lastKey;
    for (int32_t i = 0; i < lines; ++i) {
        TGlyphLine* line = text->GlyphLines[size_t(i)].Get();
        const int32_t n = r.Count("glyph count", kMaxCachedLineGlyphs, kPointerRecordBytes);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t penX = r.Int();
            const float size = r.Float("glyph size");
            const TGlyphID id = r.Word();
            UnicodeString key = r.Text("font key length");
            // Runs while the stream is still being read, so keys may already have been reported
            // when a later record raises.
            if (onKey)
                onKey(key);
            line->AddPointer(key, id, penX, size);
        }
    }
    return text;
}

// Building

TRef<TCachedVectorText> GetCachedVectorText(TFontParams& font,
                                            const std::vector<UnicodeString>& lines)
{
    TRef<TVectorizer> v = CreateVectorizer();
    if (!v || !FontCache)
        return nullptr;
    // Changes the caller's font before the metrics are taken, so metrics and glyphs belong to the
    // same font.
    if (!v->IsOutlineFont(font))
        font.FontName = u"Arial";
    auto text = New<TCachedVectorText>(v->GetOutlineMetrics(font), int32_t(lines.size()));
    // Covers the whole build, because the loop uses borrowed cache pointers that a Clear or SetKey
    // on another thread would free.
    TCacheGuard lock(GlyphCacheLock());
    TPath path;
    for (size_t i = 0; i < lines.size(); ++i) {
        TRef<TTextElementEx> element = v->CreateLine(font, lines[i]);
        // A line the vectorizer can't make stays empty, and the following lines keep their
        // numbers.
        if (!element)
            continue;
        TGlyphLine* line = text->Line(int32_t(i));
        const int32_t count = element->GetGlyphCount();
        for (int32_t k = 0; k < count; ++k) {
            const TGlyphInfo info = element->GetGlyphInfo(k);
            int32_t index;
            TGlyphCache* cache = FontCache->Find(info.FontKey, index);
            if (!cache) {
                auto made = New<TGlyphCache>(info.FontKey);
                // The raw pointer stays valid after made goes out of scope, as FontCache holds its
                // own reference.
                cache = made.Get();
                FontCache->Add(made);
            }
            // The size plays no part in the look-up: the first size met supplies the outline, and
            // later sizes reuse it scaled.
            if (!cache->FindGlyph(info.GlyphId, index)) {
                path.Count = 0;
                // A glyph without an outline is cached with an empty path, so it isn't asked for
                // again.
                if (!v->GetGlyphOutline(info, path))
                    path.Count = 0;
                cache->AddGlyph(info, path, index);
            }
            line->AddPointer(info.FontKey, info.GlyphId, info.PenX, info.Size);
        }
    }
    return text;
}

void InitGlyphCacheModule()
{
    if (FontCache)
        return;
    TUnlistedObjects off;  // lives for the whole run
    // Detach hands the reference to the raw global, which owns it until FinishGlyphCacheModule
    // frees it.
    FontCache = New<TFontCache>().Detach();
}

void FinishGlyphCacheModule()
{
    TCacheGuard lock(GlyphCacheLock());
    TFontCache* cache = FontCache;
    // Cleared under the lock before the object is freed, so GetGlyphPath and GetGlyphMetrics,
    // which test it under the same lock, find either a live cache or null.
    FontCache = nullptr;
    Free(cache);
}

}  // namespace kov
