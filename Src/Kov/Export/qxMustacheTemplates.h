// qxMustacheTemplates - TMustacheParser expands a small subset of mustache over UTF-8 bytes:
// value tags {{name}}, sections {{#name}}...{{/name}}, inverted sections {{^name}}...{{/name}}
// and comments {{!text}}. Used for the HTML page of a video export.
//
// The parser knows no data: values and section switches come from its callbacks or from a
// subclass. No escaping of any kind: values go in as they are. One thread at a time. Any bytes
// expand without failing; sections nest at most kMaxMustacheDepth deep (deeper ones expand to
// nothing).
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <string>

namespace kov {

class TStream;

constexpr int32_t kMaxMustacheDepth = 64;

class TMustacheParser : public TRefObject {
public:
    using TValueMethod = TMethod<void(const UnicodeString& name, UnicodeString& value)>;
    using TSectionMethod = TMethod<bool(const UnicodeString& name)>;

    // Through the ReadFile hook; false (and an empty template) when it cannot be read whole.
    bool LoadFromFile(const UnicodeString& path);
    // The bytes from the stream's position to its end; false (and an empty template) when
    // fewer arrive.
    bool LoadFromStream(TStream& stream);
    // Expands into Output; a negative start means from the beginning, after a byte-order mark.
    void Execute(int32_t start = -1);
    // The output as text; bytes that are not UTF-8 read as the ANSI code page.
    UnicodeString GetResult() const;
    // The mark first when the template had one, then Output; false when the target took fewer
    // bytes (or could not be created).
    bool SaveToFile(const UnicodeString& path);
    bool SaveToStream(TStream& stream);
    bool HasBom() const;

    // OnValue, or empty.
    virtual UnicodeString GetValue(const UnicodeString& name);
    // OnSection, or false.
    virtual bool IsSectionOn(const UnicodeString& name);

    std::string Template;  // the loaded bytes, a byte-order mark included
    std::string Output;    // the expanded bytes
    TValueMethod OnValue;
    TSectionMethod OnSection;

private:
    bool FindTag(size_t& pos, size_t& tagLen, size_t& nameStart, size_t& nameLen) const;
    void Render(size_t& pos, const std::string* section, bool emit, int32_t depth);
};

}  // namespace kov
