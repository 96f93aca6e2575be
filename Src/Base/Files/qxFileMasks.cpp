/*
 * Parses wildcard texts into linked parts and tests names against them. ParsePattern turns one
 * pattern into a chain; a single mask holds one chain, and a compound mask strings single masks
 * into an include and an exclude list. Matching starts at the first part with position 0, and a
 * part that accepts its piece of the name calls the next one, so the last part's answer comes back
 * through its callers. One TCheckParams travels along that path with the lowered name and the
 * failures already found, so matching leaves the masks unchanged.
 */
#include "qxFileMasks.h"
#include "qyStringUtils.h"
#include <fmt/format.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace kov {

// Lives for one call of TSingleFileMask::Matches.
struct TCheckParams {
    // The first TEqualPart that needs the lowered name makes it, so masks without text parts do
    // not pay for it.
    bool LowerDone = false;
    UnicodeString LowerName;
    int32_t LowerLen = 0;
    int32_t NameLen = 0;
    int32_t PartCount = 0;
    // Positions from which the part of a given index is known to fail (a bit per part and
    // position 0..NameLen+1), made on the first backtracking "*".
    std::vector<uint8_t> Failed;
    // For each "*": the smallest position from which it is known to fail. What it tries from a
    // later position is a subset of what it tried, so it fails from there too.
    std::vector<int32_t> StarFailedFrom;
    // An empty table means that no star has failed yet. With 3 stored for a star, positions 3, 4
    // and on fail at once, while 2 still has to be tried.
    bool StarFails(int32_t part, int32_t p) const
    {
        return !StarFailedFrom.empty() && StarFailedFrom[size_t(part)] <= p;
    }
    void MarkStarFailed(int32_t part, int32_t p)
    {
        if (StarFailedFrom.empty())
            StarFailedFrom.assign(size_t(PartCount), INT32_MAX);
        StarFailedFrom[size_t(part)] = std::min(StarFailedFrom[size_t(part)], p);
    }
    bool Known(int32_t part, int32_t p) const
    {
        if (Failed.empty())
            return false;
        // Each part has a row of NameLen + 2 bits, because a first dot matched at the end of the
        // name hands on position NameLen + 1. For a name of 6 characters, part 2 at position 3 is
        // bit 19: byte 2, bit 3. MarkFailed must use the same formula.
        const size_t bit = size_t(part) * size_t(NameLen + 2) + size_t(p);
        return (Failed[bit >> 3] >> (bit & 7)) & 1;
    }
    void MarkFailed(int32_t part, int32_t p)
    {
        if (Failed.empty())
            Failed.assign((size_t(PartCount) * size_t(NameLen + 2) + 7) / 8, 0);
        const size_t bit = size_t(part) * size_t(NameLen + 2) + size_t(p);
        Failed[bit >> 3] |= uint8_t(1u << (bit & 7));
    }
};

namespace {

// Each element is unlinked before it is freed, so its Dispose finds Next empty. A long chain thus
// goes in this loop and not through one nested Dispose per element.
template <class T>
void FreeChain(T*& first)
{
    T* p = first;
    first = nullptr;
    while (p) {
        T* next = p->Next;
        p->Next = nullptr;
        Free(p);
        p = next;
    }
}

[[noreturn]] void RaiseMask(const std::string& text)
{
    throw EFileMaskParsing(std::string_view(text));
}

// Builds the part chain of one pattern; owns what it has appended until Take.
class TPatternBuilder {
public:
    // Works on references to the mask's own fields, so an appended part belongs to the mask at
    // once and is still freed with it when parsing raises halfway.
    TPatternBuilder(TMaskPart*& first, int32_t& count) : FFirst(first), FCount(count)
    {
        TMaskPart* last = first;
        while (last && last->Next)
            last = last->Next;
        FLast = last;
    }
    TMaskPart* Last() const { return FLast; }
    void Append(TMaskPart* part)
    {
        // The refused part is not linked yet, so it has to be freed here before the raise.
        if (FCount >= kMaxMaskParts) {
            Free(part);
            RaiseMask(fmt::format("File Mask longer than {} parts", kMaxMaskParts));
        }
        part->Index = FCount++;
        if (FLast)
            FLast->Next = part;
        else
            FFirst = part;
        FLast = part;
    }

private:
    TMaskPart*& FFirst;
    int32_t& FCount;
    TMaskPart* FLast = nullptr;
};

bool IsPatternEnd(char16_t c)
{
    return c == u',' || c == u';' || c == u'|';
}

// Parses one pattern of text from 0-based start into first; returns the 0-based position of
// the character that ended it, or the text length.
int32_t ParsePattern(const UnicodeString& text, int32_t start, TMaskPart*& first,
                     int32_t& count)
{
    TPatternBuilder b(first, count);
    const int32_t len = int32_t(text.size());
    int32_t runStart = start;
    bool quoted = false;
    int32_t dots = 0;
    auto closeRun = [&](int32_t end) {
        if (end > runStart) {
            TEqualPart* part = new TEqualPart;
            // LowerCasePart counts from 1, hence runStart + 1. Empty runs make no part, so "*.jpg"
            // becomes a star, a dot and "jpg".
            part->Text = LowerCasePart(text, runStart + 1, end - runStart);
            part->Len = int32_t(part->Text.size());
            b.Append(part);
        }
    };
    int32_t i = start;
    for (; i < len; ++i) {
        const char16_t c = text[size_t(i)];
        if (IsPatternEnd(c))
            break;
        if (c == u'"') {
            closeRun(i);
            runStart = i + 1;
            quoted = !quoted;
            continue;
        }
        if (c != u'*' && c != u'?' && c != u'.')
            continue;
        if (quoted)
            RaiseMask(" Incorrect File Mask: Brace hasn't been closed ");
        closeRun(i);
        runStart = i + 1;
        if (c == u'*') {
            if (!dynamic_cast<TAnyChars*>(b.Last()))  // a run of stars is one part
                b.Append(new TAnyChars);
        } else if (c == u'?') {
            b.Append(new TSingleChar);
        } else {
            TDotChar* dot = new TDotChar;
            // Dots are numbered within their pattern because only number 0 may stand for the end
            // of a dotless name.
            dot->DotIndex = dots++;
            b.Append(dot);
        }
    }
    // The last run loses its trailing blanks, never reaching back before the pattern.
    int32_t end = i;
    // Only the run still open is trimmed; blanks before a closing quote were stored when that
    // quote closed its run. "*.jpg ;*.png" thus gives "jpg" without the blank.
    while (end > start && end > runStart && text[size_t(end - 1)] == u' ')
        --end;
    closeRun(end);
    return i;
}

// Whether the rest of the chain after part matches from p; the last part decides alone.
inline bool MatchNext(const TMaskPart* part, const UnicodeString& name, TCheckParams& params,
                      int32_t p, int32_t dots)
{
    return part->Next->Match(name, params, p, dots);
}

}  // namespace

void TMaskPart::Dispose()
{
    FreeChain(Next);
    TRefObject::Dispose();
}

bool TEqualPart::Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots)
{
    if (params.NameLen - p < Len)
        return false;
    if (!params.LowerDone) {
        params.LowerName = LowerCase(name);
        params.LowerLen = int32_t(params.LowerName.size());
        params.LowerDone = true;
    }
    // The lowered name could be shorter than the name itself; this test keeps compare from
    // starting past its end, which would throw.
    if (params.LowerLen - p < Len)
        return false;
    if (params.LowerName.compare(size_t(p), size_t(Len), Text) != 0)
        return false;
    if (!Next)
        return p + Len == params.NameLen;
    // The dot count goes on unchanged, because ParsePattern never leaves a dot inside a text part.
    return MatchNext(this, name, params, p + Len, dots);
}

bool TAnyChars::Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots)
{
    // A trailing star accepts whatever is left, even nothing, and also position NameLen + 1.
    if (!Next)
        return true;
    // The dot count at a position follows from the position, so a failure of the rest of the
    // chain there holds for every way of reaching it.
    if (params.StarFails(Index, p))
        return false;
    const int32_t next = Next->Index;
    for (int32_t q = p; q <= params.NameLen; ++q) {
        // Character q - 1 has just joined the star's run, so a dot there must count before the
        // rest is tried from q.
        if (q > p && name[size_t(q - 1)] == u'.')
            ++dots;
        // The rest may already have failed here under another star; without the skip, masks with
        // several stars would repeat the same walks.
        if (params.Known(next, q))
            continue;
        if (MatchNext(this, name, params, q, dots))
            return true;
        params.MarkFailed(next, q);
    }
    params.MarkStarFailed(Index, p);
    return false;
}

bool TSingleChar::Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots)
{
    if (p >= params.NameLen)
        return false;
    if (!Next)
        return p == params.NameLen - 1;
    return MatchNext(this, name, params, p + 1, dots + (name[size_t(p)] == u'.' ? 1 : 0));
}

// Traced with "*.*" and "readme": the star reaches position 6, the end, with no dot passed, so the
// dot accepts there and hands on 7, which the last star takes. With "*.txt" the text part refuses
// 7, so "readme" does not match.
bool TDotChar::Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots)
{
    const int32_t n = params.NameLen;
    if (p == n) {
        // A first dot also stands for the end of a name without dots ("*.*", "name.").
        if (DotIndex == 0 && dots > 0)
            return false;
        if (!Next)
            return true;
        if (DotIndex != 0)
            return false;
        return MatchNext(this, name, params, p + 1, dots + 1);
    }
    if (p > n || name[size_t(p)] != u'.')
        return false;
    if (!Next)
        return p == n - 1;
    return MatchNext(this, name, params, p + 1, dots + 1);
}

void TSingleFileMask::Dispose()
{
    FreeChain(Next);
    FreeChain(FirstPart);
    TRefObject::Dispose();
}

void TSingleFileMask::SetMask(const UnicodeString& text)
{
    if (text == Mask)
        return;
    FreeChain(FirstPart);
    PartCount = 0;
    Mask = text;
    const int32_t end = ParsePattern(text, 0, FirstPart, PartCount);
    // For "*.a;b" parsing stops at index 3; the message counts from 1 and names position 4.
    if (end < int32_t(text.size()))
        RaiseMask(fmt::format("Incorrect Single File Mask Format at pos: {}", end + 1));
}

bool TSingleFileMask::Matches(const UnicodeString& name) const
{
    if (!FirstPart)
        return false;
    TCheckParams params;
    params.NameLen = int32_t(name.size());
    params.PartCount = PartCount;
    return FirstPart->Match(name, params, 0, 0);
}

void TCompoundFileMask::Dispose()
{
    Clear();
    TRefObject::Dispose();
}

void TCompoundFileMask::Clear()
{
    FreeChain(Include);
    FreeChain(Exclude);
}

void TCompoundFileMask::SetMask(const UnicodeString& text)
{
    if (text == Mask)
        return;
    Clear();
    Mask = text;
    const int32_t len = int32_t(text.size());
    // The first two flags tell whether a separator or "|" may come next, needPattern whether the
    // text may not end yet. A text may begin with "|" but not with a separator.
    bool canSeparator = false;
    bool canPrefix = true;
    bool needPattern = true;
    bool excluding = false;
    TSingleFileMask* last = nullptr;
    int32_t i = 0;
    while (i < len) {
        const char16_t c = text[size_t(i)];
        if (c == u' ') {
            ++i;
            continue;
        }
        if (c == u',' || c == u';') {
            if (!canSeparator) {
                const char sep = char(c);
                RaiseMask(fmt::format("Incorrect separator \"{}\" at pos: {}", sep, i + 1));
            }
            ++i;
            // A run such as ";," counts as one separator, and one at the very end asks for no
            // further pattern, so "*.a;" is accepted.
            while (i < len && (text[size_t(i)] == u',' || text[size_t(i)] == u';'))
                ++i;
            canSeparator = canPrefix = false;
            needPattern = i < len;
            continue;
        }
        if (c == u'|') {
            if (!canPrefix)
                RaiseMask(fmt::format("Incorrect Exclude File Mask Prefix \"|\" at pos: {}", i + 1));
            if (excluding)
                RaiseMask(fmt::format("Duplicate Exclude File Mask Prefix \"|\" at pos: {}", i + 1));
            excluding = true;
            // Cleared so that the next mask starts the Exclude list instead of joining the include
            // chain.
            last = nullptr;
            ++i;
            canSeparator = canPrefix = false;
            needPattern = i < len;
            continue;
        }
        TSingleFileMask* mask = new TSingleFileMask;
        // The mask is linked before it is parsed, so Clear still reaches it when ParsePattern
        // raises.
        if (last)
            last->Next = mask;
        else if (excluding)
            Exclude = mask;
        else
            Include = mask;
        last = mask;
        i = ParsePattern(text, i, mask->FirstPart, mask->PartCount);
        canSeparator = canPrefix = true;
        needPattern = false;
    }
    if (needPattern)
        RaiseMask("File Mask Expected");
}

bool TCompoundFileMask::Matches(const UnicodeString& name) const
{
    // Excludes are asked first: with "*.jpg|a*" the name "abc.jpg" is refused although an include
    // pattern fits.
    for (const TSingleFileMask* m = Exclude; m; m = m->Next) {
        if (m->Matches(name))
            return false;
    }
    if (!Include)
        return true;
    for (const TSingleFileMask* m = Include; m; m = m->Next) {
        if (m->Matches(name))
            return true;
    }
    return false;
}

}  // namespace kov
