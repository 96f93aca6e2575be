// qxFileMasks - file names against masks with wildcards ("*.jpg", "*.jpg;*.png |*.tmp").
//
// A single mask holds one pattern; a compound mask holds include patterns and an optional
// exclude section after "|", separated by "," or ";". Texts are parsed once, when set, into
// chains of parts; matching walks the chain, ignores letter case and needs no parsing. "*" is
// any run, "?" one character, "." a dot (a first dot also matches the end of a dotless name),
// double quotes make "*", "?" and "." faults and keep blanks. Matching remembers the spans that
// failed, so a mask like "*a*a*a*b" costs about parts x name length steps, never exponential
// time. Not thread-safe: one thread per mask object (matching keeps no state in
// the object, so a mask that nobody sets may be shared for reading).
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

class EFileMaskParsing : public TCommonException {
public:
    using TCommonException::TCommonException;
};

struct TCheckParams;

// One element of a pattern; owns the rest of its chain.
class TMaskPart : public TRefObject {
public:
    void Dispose() override;
    // Matches the name from 0-based position p, dots having passed d dots of the name so far.
    virtual bool Match(const UnicodeString& name, TCheckParams& params, int32_t p,
                       int32_t dots) = 0;

    TMaskPart* Next = nullptr;  // owned; nil for the last part
    int32_t Index = 0;          // place in its chain, from 0
};

class TEqualPart : public TMaskPart {
public:
    bool Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots) override;
    UnicodeString Text;  // lower case
    int32_t Len = 0;
};

class TAnyChars : public TMaskPart {
public:
    bool Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots) override;
};

class TSingleChar : public TMaskPart {
public:
    bool Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots) override;
};

class TDotChar : public TMaskPart {
public:
    bool Match(const UnicodeString& name, TCheckParams& params, int32_t p, int32_t dots) override;
    int32_t DotIndex = 0;  // 0 for the pattern's first dot
};

class TSingleFileMask : public TRefObject {
public:
    void Dispose() override;
    // Parses text as one pattern (leading blanks belong to it). Raises EFileMaskParsing when
    // a ",", ";" or "|" ends the pattern early; the text is kept all the same. The text held
    // already: nothing happens.
    void SetMask(const UnicodeString& text);
    // False when the mask has no parts.
    bool Matches(const UnicodeString& name) const;

    TSingleFileMask* Next = nullptr;  // owned: the next mask of a compound mask's list
    TMaskPart* FirstPart = nullptr;   // owned
    UnicodeString Mask;
    int32_t PartCount = 0;
};

class TCompoundFileMask : public TRefObject {
public:
    void Dispose() override;
    // Parses text into the include and exclude lists. Raises EFileMaskParsing on a fault;
    // the text is stored first, so setting it again raises nothing and keeps what was built.
    // Callers that take texts from users or settings catch the exception.
    void SetMask(const UnicodeString& text);
    // False when an exclude pattern matches; else true when there is no include pattern or
    // one matches.
    bool Matches(const UnicodeString& name) const;
    // Frees both lists; Mask stays.
    void Clear();

    UnicodeString Mask;
    TSingleFileMask* Include = nullptr;  // owned
    TSingleFileMask* Exclude = nullptr;  // owned
};

// Patterns longer than this many parts are refused (the matcher recurses once per part).
constexpr int32_t kMaxMaskParts = 1024;

}  // namespace kov
