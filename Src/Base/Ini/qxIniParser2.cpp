// qxIniParser2 - the INI line scanner, the tree builder and the text loader.
#include "qxIniParser2.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

namespace {

// Byte classes: every control byte but CR and LF, and the space, is blank; CR and LF end a
// line; letters, digits and "_" make identifiers.
enum : uint8_t { kIniBlank = 1, kIniBreak = 2, kIniIdent = 4 };

constexpr auto kIniByteClass = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b <= 32; ++b)
        t[size_t(b)] = kIniBlank;
    t[10] = kIniBreak;
    t[13] = kIniBreak;
    for (int b = '0'; b <= '9'; ++b)
        t[size_t(b)] = kIniIdent;
    for (int b = 'A'; b <= 'Z'; ++b)
        t[size_t(b)] = kIniIdent;
    for (int b = 'a'; b <= 'z'; ++b)
        t[size_t(b)] = kIniIdent;
    t[size_t('_')] = kIniIdent;
    return t;
}();

inline bool IniIsBlank(uint8_t b)
{
    return kIniByteClass[b] & kIniBlank;
}

inline bool IniIsBreak(uint8_t b)
{
    return kIniByteClass[b] & kIniBreak;
}

// The first position at or after p whose byte is one of the three (pass a byte twice for two),
// or end. Most of a text's bytes are passed over here, sixteen at a time where there is room.
inline int32_t IniFindAny(const uint8_t* s, int32_t p, int32_t end, uint8_t a, uint8_t b,
                          uint8_t c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(char(a)), vb = _mm_set1_epi8(char(b)),
                  vc = _mm_set1_epi8(char(c));
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                         _mm_cmpeq_epi8(x, vc));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && s[p] != a && s[p] != b && s[p] != c)
        ++p;
    return p;
}

// The first CR or LF at or after p, or end.
inline int32_t IniLineEnd(const uint8_t* s, int32_t p, int32_t end)
{
    return IniFindAny(s, p, end, 13, 10, 10);
}

// The first non-blank position at or after p (CR and LF are not blank), or end.
inline int32_t IniSkipBlanks(const uint8_t* s, int32_t p, int32_t end)
{
    while (p < end && IniIsBlank(s[p]))
        ++p;
    return p;
}

// The length of [start, e) without its trailing blanks (0 when all blank).
inline int32_t IniTrimmedLength(const uint8_t* s, int32_t start, int32_t e)
{
    while (e > start && IniIsBlank(s[e - 1]))
        --e;
    return e - start;
}

// The bytes of a keyword of up to eight letters as one word, the first in the lowest byte.
constexpr uint64_t IniKeywordWord(const char* word, int32_t n)
{
    uint64_t w = 0;
    for (int32_t i = 0; i < n; ++i)
        w |= uint64_t(uint8_t(word[i])) << (8 * i);
    return w;
}

constexpr uint64_t kIniObjectKeyword = IniKeywordWord("object", 6);
constexpr uint64_t kIniEndKeyword = IniKeywordWord("end", 3);

// The keyword at p, its letters compared without ASCII case; it must not run on into an
// identifier, and the first non-blank byte after it must not be "=". On success the position
// after the keyword and its blanks. word is the keyword in lower case, packed by
// IniKeywordWord.
template <int32_t N>
inline bool IniMatchKeyword(const uint8_t* s, int32_t p, int32_t end, uint64_t word,
                            int32_t& after)
{
    static_assert(N >= 1 && N <= 8);
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    if (end - p < N)
        return false;
    // Every byte of a keyword is a lower-case letter: setting the 0x20 bit of a byte matches
    // exactly that letter in either case.
    constexpr uint64_t kMask = ~uint64_t(0) >> (64 - 8 * N);
    constexpr uint64_t kLower = 0x2020202020202020ull & kMask;
    uint64_t text = 0;
    if (end - p >= 8)
        std::memcpy(&text, s + p, 8);
    else
        std::memcpy(&text, s + p, size_t(N));
    if (((text & kMask) | kLower) != word)
        return false;
    int32_t q = p + N;
    if (q < end) {
        if (kIniByteClass[s[q]] & kIniIdent)
            return false;
        q = IniSkipBlanks(s, q, end);
        if (q < end && s[q] == '=')
            return false;
    }
    after = q;
    return true;
}

}  // namespace

TIniLineKind ScanLine(TIniParserParams& params)
{
    const uint8_t* s = params.Text.Data();
    const int32_t end = params.TextEnd;
    params.LineStart = params.Position;
    int32_t p = IniSkipBlanks(s, params.Position, end);
    params.Indent = p - params.Position;
    params.NameLength = 0;
    params.ValueLength = 0;
    TIniLineKind kind = lkText;
    if (p < end && !IniIsBreak(s[p])) {
        const uint8_t b = s[p];
        int32_t after = 0;
        if (b == ';' || b == '=') {
            // A comment keeps its first character.
            params.ValueStart = p;
            p = IniLineEnd(s, p + 1, end);
            params.ValueLength = IniTrimmedLength(s, params.ValueStart, p);
        } else if (b == '[') {
            const int32_t q = IniSkipBlanks(s, p + 1, end);
            int32_t e = q;
            while (e < end && !IniIsBreak(s[e]) && s[e] != ']')
                ++e;
            if (e < end && s[e] == ']') {
                params.NameStart = q;
                params.NameLength = IniTrimmedLength(s, q, e);
                p = IniLineEnd(s, e + 1, end);  // whatever follows "]" is ignored
                kind = lkSection;
            } else {
                // No "]" before the line's end: a text line, kept whole like any other.
                params.ValueStart = p;
                p = IniLineEnd(s, e, end);
                params.ValueLength = IniTrimmedLength(s, params.ValueStart, p);
            }
        } else if ((b | 0x20) == 'o' && IniMatchKeyword<6>(s, p, end, kIniObjectKeyword, after)) {
            // The name runs to the last ":" of the line, so it may hold ":" itself.
            const int32_t e = IniLineEnd(s, after, end);
            int32_t colon = e - 1;
            while (colon >= after && s[colon] != ':')
                --colon;
            params.NameStart = after;
            if (colon >= after) {
                params.NameLength = IniTrimmedLength(s, after, colon);
                params.ValueStart = IniSkipBlanks(s, colon + 1, e);
                params.ValueLength = IniTrimmedLength(s, params.ValueStart, e);
            } else {
                params.NameLength = IniTrimmedLength(s, after, e);
            }
            p = e;
            kind = lkObject;
        } else if ((b | 0x20) == 'e' && IniMatchKeyword<3>(s, p, end, kIniEndKeyword, after)) {
            p = IniLineEnd(s, p, end);  // the rest of the line is ignored
            kind = lkEnd;
        } else {
            // A key when "=" comes before the line's end; the first "=" splits.
            const int32_t start = p;
            p = IniFindAny(s, p + 1, end, 13, 10, '=');
            if (p < end && s[p] == '=') {
                params.NameStart = start;
                params.NameLength = IniTrimmedLength(s, start, p);
                const int32_t q = IniSkipBlanks(s, p + 1, end);
                if (q < end && !IniIsBreak(s[q])) {
                    params.ValueStart = q;
                    p = IniLineEnd(s, q + 1, end);
                    params.ValueLength = IniTrimmedLength(s, q, p);
                } else {
                    params.ValueStart = q;
                    p = q;
                }
                kind = lkKey;
            } else {
                params.ValueStart = start;
                params.ValueLength = IniTrimmedLength(s, start, p);
            }
        }
    }
    // The line break: CR LF and LF CR are one break.
    if (p >= end) {
        params.LineBreak = lbNone;
        params.Position = end;
    } else if (s[p] == 13) {
        const bool pair = p + 1 < end && s[p + 1] == 10;
        params.LineBreak = pair ? lbCRLF : lbCR;
        params.Position = p + (pair ? 2 : 1);
    } else {
        const bool pair = p + 1 < end && s[p + 1] == 13;
        params.LineBreak = pair ? lbLFCR : lbLF;
        params.Position = p + (pair ? 2 : 1);
    }
    return kind;
}

TByteString GetLineName(const TIniParserParams& params)
{
    return params.NameLength > 0 ? params.Text.Slice(params.NameStart, params.NameLength)
                                 : TByteString();
}

TByteString GetLineValue(const TIniParserParams& params)
{
    return params.ValueLength > 0 ? params.Text.Slice(params.ValueStart, params.ValueLength)
                                  : TByteString();
}

UnicodeString GetLineNameText(const TIniParserParams& params)
{
    return params.NameLength > 0 ? params.Text.ToUnicode(params.NameStart, params.NameLength)
                                 : UnicodeString();
}

TIniRawLine TIniRawLine::Make(int32_t nameStart, int32_t nameLength, int32_t valueStart,
                              int32_t valueLength)
{
    TIniRawLine r;
    r.NameStart = uint32_t(std::max(nameStart, 0));
    r.ValueStart = uint32_t(std::max(valueStart, 0));
    // Lengths from kBlock up are markers: such a name is measured again, as a long one.
    r.NameLength = nameLength <= 0 ? 0 : nameLength < kBlock ? uint16_t(nameLength) : kLong;
    r.ValueLength = valueLength <= 0 ? 0 : valueLength < kLong ? uint16_t(valueLength) : kLong;
    return r;
}

// A key's name runs to the first "=", a value to the line's end, both without trailing
// blanks: that is how the scanner measured them, and how a long one is measured again.
int32_t TIniRawLine::NameLengthIn(const TByteString& text) const
{
    if (NameLength < kLong)
        return NameLength;
    const uint8_t* s = text.Data();
    const int32_t start = int32_t(NameStart);
    int32_t e = start;
    while (e < text.Length() && s[e] != '=')
        ++e;
    return IniTrimmedLength(s, start, e);
}

int32_t TIniRawLine::ValueLengthIn(const TByteString& text) const
{
    if (ValueLength < kLong)
        return ValueLength;
    const uint8_t* s = text.Data();
    const int32_t start = int32_t(ValueStart);
    return IniTrimmedLength(s, start, IniLineEnd(s, start, text.Length()));
}

// Fills the lists of one build. Lines go into the lists' compact form: the section or list at
// the bottom takes them at once (a section may be taken up again later, when a repeated
// header merges into it); an open object block collects them in a scratch array of its depth
// and, when it closes, goes into the build's line store as a block with its lines, which its
// container takes as one entry. No list object is made for an object block until its
// container is looked into.
class TIniTreeBuilder {
public:
    TIniTreeBuilder(const TByteString& text, TIniList* base) : FText(text), FBase(base) {}
    TIniTreeBuilder(const TIniTreeBuilder&) = delete;
    TIniTreeBuilder& operator=(const TIniTreeBuilder&) = delete;
    // Blocks still open here were left by an exception: no list holds them yet, so they just
    // go; the lists that took blocks hold the store themselves.
    ~TIniTreeBuilder() { TIniLineStore::Release(FStore); }

    int32_t Depth() const { return FDepth; }
    void SetBase(TIniList* base) { FBase = base; }

    void AddLine(const TIniRawLine& line)
    {
        if (FDepth == 0) {
            FBase->AppendRaw(line, FText);
            return;
        }
        TOpenBlock& open = FOpen[size_t(FDepth - 1)];
        open.Lines.push_back(line);
        if (line.IsKey()) {
            ++open.NamedCount;
            open.KeyInsertPos = int32_t(open.Lines.size());
        }
    }

    // Opens a new object block in the current container; false when that would nest deeper
    // than kMaxIniDepth.
    bool OpenObject(const TIniParserParams& params)
    {
        if (FDepth >= kMaxIniDepth)
            return false;
        if (FOpen.size() <= size_t(FDepth))
            FOpen.emplace_back();
        TOpenBlock& open = FOpen[size_t(FDepth)];
        open.Lines.clear();
        open.NameStart = params.NameLength > 0 ? params.NameStart : 0;
        open.NameLength = std::max(params.NameLength, 0);
        open.TypeStart = params.ValueLength > 0 ? params.ValueStart : 0;
        open.TypeLength = std::max(params.ValueLength, 0);
        open.NamedCount = 0;
        open.KeyInsertPos = 0;
        open.HasBlocks = false;
        ++FDepth;
        return true;
    }

    void CloseObject()
    {
        TOpenBlock& open = FOpen[size_t(FDepth - 1)];
        if (!FStore)
            FStore = TIniLineStore::Create(FText.Length());
        const int32_t count = int32_t(open.Lines.size());
        TIniRawBlock* block = FStore->NewBlock(count);
        block->NameStart = uint32_t(open.NameStart);
        block->NameLength = uint32_t(open.NameLength);
        block->TypeStart = uint32_t(open.TypeStart);
        block->TypeLength = uint32_t(open.TypeLength);
        block->Count = count;
        block->NamedCount = open.NamedCount;
        block->KeyInsertPos = open.KeyInsertPos;
        block->HasBlocks = open.HasBlocks ? 1 : 0;
        if (count > 0)
            std::memcpy(static_cast<void*>(block->Lines()), open.Lines.data(),
                        size_t(count) * sizeof(TIniRawLine));
        --FDepth;
        if (FDepth == 0) {
            FBase->AppendRawBlock(block, FStore, FText);
            return;
        }
        TOpenBlock& parent = FOpen[size_t(FDepth - 1)];
        parent.Lines.push_back(TIniRawLine::ForBlock(block));
        if (block->NameLength > 0)
            ++parent.NamedCount;
        parent.HasBlocks = true;
    }

    void CloseAll()
    {
        while (FDepth > 0)
            CloseObject();
    }

    // The section a header names: the last of that name in the document, which the lines
    // that follow continue, or a new one at the document's end (always for an empty name).
    TIniSection* SectionFor(TIniFile* document, const TIniParserParams& params)
    {
        if (params.NameLength > 0) {
            if (TIniItem* found = document->FindItemBytesOf(FText, params.NameStart,
                                                            params.NameLength,
                                                            TIniItemKind::Section))
                return static_cast<TIniSection*>(found);
        }
        auto guard = TRef<TIniSection>::Adopt(new TIniSection(false));
        if (params.NameLength > 0)
            guard->FName = FText.Slice(params.NameStart, params.NameLength);
        document->AppendRawChild(guard.Get(), FText);
        return guard.Detach();
    }

    // Gives back the spare room of the lists that took lines directly.
    static void Trim(TIniList* list, TIniFile* document)
    {
        list->TrimRaw();
        if (!document)
            return;
        const TSectionList* sections = document->SectionList();
        for (int32_t i = 0; i < sections->Count(); ++i)
            sections->GetSection(i)->TrimRaw();
    }

private:
    // An object block being read: its header and what it has collected so far. The scratch
    // arrays are kept from block to block of the same depth.
    struct TOpenBlock {
        std::vector<TIniRawLine> Lines;
        int32_t NameStart = 0;
        int32_t NameLength = 0;
        int32_t TypeStart = 0;
        int32_t TypeLength = 0;
        int32_t NamedCount = 0;
        int32_t KeyInsertPos = 0;
        bool HasBlocks = false;
    };

    const TByteString& FText;
    TIniList* FBase;
    TIniLineStore* FStore = nullptr;  // made with the first block; the builder's reference
    std::vector<TOpenBlock> FOpen;     // FDepth of them are open
    int32_t FDepth = 0;
};

bool BuildIniList(TIniList* list, TIniParserParams& params, TIniFile* document)
{
    const TByteString text = params.Text;  // the lists keep parts of it
    TIniTreeBuilder builder(text, list);
    bool ok = true;
    while (params.Position < params.TextEnd) {
        const TIniLineKind kind = ScanLine(params);
        switch (kind) {
        case lkText:
            builder.AddLine(TIniRawLine::Make(0, 0, params.ValueStart, params.ValueLength));
            continue;
        case lkKey:
            builder.AddLine(TIniRawLine::Make(params.NameStart, params.NameLength,
                                              params.ValueStart, params.ValueLength));
            continue;
        case lkSection: {
            // A header closes every open object block; without a document it is left for the
            // caller.
            builder.CloseAll();
            if (!document) {
                params.Position = params.LineStart;
                break;
            }
            builder.SetBase(builder.SectionFor(document, params));
            continue;
        }
        case lkObject:
            if (!builder.OpenObject(params)) {
                ok = false;
                break;
            }
            continue;
        case lkEnd:
            if (builder.Depth() > 0) {
                builder.CloseObject();
                continue;
            }
            if (document) {
                TIniRawLine line;
                line.NameLength = TIniRawLine::kEndLine;
                builder.AddLine(line);
                continue;
            }
            break;  // the end of the list being read
        }
        break;
    }
    builder.CloseAll();
    TIniTreeBuilder::Trim(list, document);
    return ok;
}

// ---- Loading ------------------------------------------------------------------------------

namespace {

constexpr uint32_t kIniCodePageUTF8 = 65001;
constexpr uint32_t kIniCodePage1252 = 1252;

// Whether the system's UTF-8 decoder takes the bytes: well-formed sequences of up to four
// bytes (its own three-byte surrogates included), none above U+10FFFF.
bool IniIsSystemUTF8(std::span<const uint8_t> data)
{
    // Most text is ASCII: skip it eight bytes at a time.
    size_t i = 0;
    const size_t n = data.size();
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, data.data() + i, 8);
        if (w & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < n && data[i] < 0x80)
        ++i;
    if (i == n)
        return true;
    int32_t pos = int32_t(i);
    int32_t units = 0;
    const TUTF8Class c = ScanUTF8(data, pos, units, int32_t(n));
    if (c == TUTF8Class::Invalid || c == TUTF8Class::Truncated)
        return false;
    // The scan lets four-byte values above U+10FFFF pass; the decoder does not.
    for (size_t k = i; k < n; ++k) {
        const uint8_t b = data[k];
        if (b >= 0xF5 || (b == 0xF4 && k + 1 < n && data[k + 1] >= 0x90))
            return false;
    }
    return true;
}

}  // namespace

void AdviseLargePages(void* data, size_t bytes)
{
    // A project of some megabytes is read into fresh memory, and each 4 KiB page the kernel
    // hands in on first touch costs more than the parsing of its bytes. Where the system
    // offers large pages on request, the whole 2 MiB pieces inside the block are asked for as
    // such; the parts at the ends stay small. Only a hint: nothing changes where it is
    // refused.
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool ReadStreamExact(TStream& stream, uint8_t* buffer, int32_t count)
{
    return count <= 0 || stream.ReadUpTo({buffer, size_t(count)}) == size_t(count);
}

TTextBytesForm ReadTextBytes(TByteString& text, TStream* stream, uint32_t codePage)
{
    text.Clear();
    if (!stream)
        return TTextBytesForm::Failed;
    const int64_t start = stream->GetPosition();
    const int64_t n = stream->GetSize() - start;
    if (n < 0 || n > kMaxIniTextBytes)
        return TTextBytesForm::Failed;
    // The whole rest is read in one piece; the mark is looked for in its first bytes.
    TByteStringBuilder b;
    if (n > 0) {
        b.InsertSpace(0, int32_t(n), -1);
        AdviseLargePages(b.Data(), size_t(n));
        if (!ReadStreamExact(*stream, b.Data(), int32_t(n)))
            return TTextBytesForm::Failed;
    }
    const TByteString raw = b.Build();
    const uint8_t* s = raw.Data();
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        text = raw.Slice(3, int32_t(n) - 3);
        return TTextBytesForm::UTF8;
    }
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        const int32_t units = int32_t((n - 2) / 2);  // an odd last byte is ignored
        UnicodeString wide(size_t(units), u'\0');
        for (int32_t i = 0; i < units; ++i)
            wide[size_t(i)] = char16_t(s[2 + 2 * i] | (s[3 + 2 * i] << 8));
        text.SetUnicode(wide);
        return TTextBytesForm::UTF16;
    }
    // Without a mark: UTF-8 when it decodes as such, else Windows-1252 (where every byte is a
    // character, its five undefined ones being the C1 controls of the same value).
    const std::span<const uint8_t> bytes(s, size_t(n));
    if (codePage == kIniCodePageUTF8 || IniIsSystemUTF8(bytes))
        text = raw;
    else
        text.SetUnicode(CodePageToUnicode(bytes, 0, int32_t(n), kIniCodePage1252));
    return TTextBytesForm::Plain;
}

bool ReadStreamText(TStream* stream, bool freeStream, TByteString& text)
{
    const auto owned = TRef<TStream>::Adopt(freeStream ? stream : nullptr);
    return ReadTextBytes(text, stream, 0) != TTextBytesForm::Failed;
}

}  // namespace kov
