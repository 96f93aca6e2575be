// qxGlyphCache - the process-wide cache of glyph outlines, and texts that point into it.
//
// Every outline ever made is kept once per font key and glyph number in FontCache, so a
// published show can carry its glyphs and play without its fonts: TGlyphCache streams as
// format A (one font's glyphs), TCachedVectorText as format B (a text's glyph pointers).
// Every look-up, insertion, key change, clear and load holds the cache lock (re-entrant);
// building a whole text holds it from the first line to the last. A cached text refers to
// glyphs by key, so it stays valid across a Clear; its glyphs read as missing until the
// cache is refilled. Readers of both formats check every count and length against the bytes
// left and the caps below: a damaged stream raises EGlyphCacheError and changes nothing.
#pragma once
#include "SysObj.h"
#include "qxVectorText.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kov {

class TStream;

// A damaged or implausible glyph cache or cached text stream.
KOV_EXCEPTION(EGlyphCacheError, TCommonException)

// Caps of the stream readers, far above any real font or text.
constexpr int32_t kMaxGlyphCacheGlyphs = 1 << 20;
constexpr int32_t kMaxGlyphPathPoints = 1 << 20;
constexpr int32_t kMaxFontKeyLength = 4096;
constexpr int32_t kMaxCachedTextLines = 1 << 16;
constexpr int32_t kMaxCachedLineGlyphs = 1 << 20;

class TGlyphData : public TRefObject {
public:
    TGlyphInfo Info;  // the size and metrics the outline was made at
    TPath Path;
};

class TGlyphCache : public TRefObject {
public:
    explicit TGlyphCache(const UnicodeString& fontKey) : FontKey(fontKey) {}
    void Dispose() override;

    // The first glyph of that number (borrowed: lives while the cache keeps it), or null and
    // -1.
    TGlyphData* FindGlyph(TGlyphID glyphId, int32_t& index) const;
    // Appends copies of both. info.FontKey must be the cache's (assertion).
    TGlyphData* AddGlyph(const TGlyphInfo& info, const TPath& path, int32_t& index);
    int32_t Count() const { return int32_t(Glyphs.size()); }
    TGlyphData* Items(int32_t index) const;

    // Format A. Loading replaces the glyphs and the key only when the whole stream is sound.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

    UnicodeString FontKey;

private:
    std::vector<TRef<TGlyphData>> Glyphs;
    std::unordered_map<TGlyphID, int32_t> FIndex;  // first index of each number
};

class TFontCache : public TRefObject {
public:
    void Dispose() override;

    // A key other than the stored one is stored and empties the cache.
    void SetKey(const UnicodeString& key);
    UnicodeString GetKey() const;
    void Clear();
    // The cache of exactly this key (case-sensitive) with its index, or null and -1.
    // Borrowed while the cache keeps it: hold the cache lock while using it.
    TGlyphCache* Find(const UnicodeString& fontKey, int32_t& index) const;
    // Appends; callers hold the cache lock.
    void Add(TRef<TGlyphCache> cache);
    // No lock: for the publisher, while no text is being built.
    int32_t Count() const { return int32_t(Caches.size()); }
    TGlyphCache* Items(int32_t index) const;
    // Reads one format A stream into a new cache, appended when the read succeeds; raises
    // EGlyphCacheError (and appends nothing) otherwise. Borrowed result.
    TGlyphCache* LoadFromStream(TStream& stream);

private:
    std::vector<TRef<TGlyphCache>> Caches;
    UnicodeString Key;
};

// The one font cache of the process (between the module's start and end) and its lock.
extern TFontCache* FontCache;
std::recursive_mutex& GlyphCacheLock();

class TGlyphPointer : public TRefObject {
public:
    TGlyphID GlyphId = 0;
    UnicodeString FontKey;
    int32_t PenX = 0;
    float Size = 0;  // the font size the text asked for
};

class TGlyphLine : public TRefObject {
public:
    int32_t Count() const { return int32_t(Glyphs.size()); }
    TGlyphPointer* Items(int32_t index) const;  // null outside
    TGlyphPointer* AddPointer(const UnicodeString& fontKey, TGlyphID glyphId, int32_t penX,
                              float size);
    void Dispose() override;

private:
    std::vector<TRef<TGlyphPointer>> Glyphs;
};

// Called once per glyph pointer read, in stream order, with its font key.
using TFontKeyEvent = std::function<void(const UnicodeString& fontKey)>;

class TCachedVectorText : public TVectorText {
public:
    TCachedVectorText(const TOutlineMetrics& metrics, int32_t lineCount);
    void Dispose() override;
    void GetGlyphMetrics(int32_t line, int32_t index, TGlyphMetrics& metrics,
                         int32_t& penX) override;
    void GetGlyphPath(int32_t line, int32_t index, TPath& path) override;
    int32_t GetGlyphCount(int32_t line) override;

    TGlyphLine* Line(int32_t line) const;  // null outside

    // Format B.
    void SaveToStream(TStream& stream) const;
    // Reads format B from the stream's start; the caller owns the text. Raises
    // EGlyphCacheError for a damaged stream.
    static TRef<TCachedVectorText> LoadFromStream(TStream& stream, const TFontKeyEvent& onKey);

private:
    std::vector<TRef<TGlyphLine>> GlyphLines;
};

// A cached text of the lines built from the system fonts, filling the cache on the way; null
// without a vectorizer. A font without outlines is replaced by "Arial" in the caller's
// record. The caller owns the result.
TRef<TCachedVectorText> GetCachedVectorText(TFontParams& font,
                                            const std::vector<UnicodeString>& lines);

void InitGlyphCacheModule();
void FinishGlyphCacheModule();

}  // namespace kov
