// qxJSONParser - the JSON tokenizer: text in, builder callbacks out.
//
// Reads JSON text held in a byte string and reports what it finds to a builder (begin
// container, end container, add value). The syntax is a lenient superset of JSON that reads
// back what the system's writer produces: member names may be bare identifiers, trailing
// commas are allowed, null, true and false are recognised without regard to case, and strings
// know the escapes \a, \e, \v and \0 too. Comments and single-quoted strings are refused. Text
// after the first complete value is not examined. Nesting deeper than kMaxJSONDepth fails like
// any syntax error, without using the native stack. A parser belongs to one thread.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include <cstdint>
#include <vector>

namespace kov {

// Containers nested deeper than this make the parse fail.
constexpr int32_t kMaxJSONDepth = 512;

// What the tokenizer reports to. Kinds are those of the JSON tree (0 null, 1 boolean, 2 string,
// 3 integer, 4 float). Name is the member name inside an object and empty everywhere else.
class TCustomJSONBuilder : public TRefObject {
public:
    // At "{" (isObject) or "["; returns the depth before.
    virtual int32_t BeginContainer(const TByteString& name, bool isObject) = 0;
    // At the matching "}" or "]".
    virtual void EndContainer() = 0;
    // A scalar: strings unescaped, numbers as their text, booleans as "1" or "0", null empty.
    virtual void AddValue(const TByteString& name, const TByteString& text, uint8_t kind) = 0;

    // AddValue with the UTF-8 form of value.
    void AddValueStr(const TByteString& name, const UnicodeString& value, uint8_t kind);
};

struct TJSONParser {
    TByteString Text;  // the UTF-8 input
    int32_t Pos = 0;   // current byte position
    int32_t Len = 0;
    TCustomJSONBuilder* Builder = nullptr;  // the callback target while parsing
    UnicodeString Error;  // message of the last failure

    void Init(const TByteString& text);
    // Parses one value with an empty name into builder (required); false with Error set on a
    // syntax error, which ends the parse at once.
    bool Parse(TCustomJSONBuilder* builder);

private:
    bool Run();
    bool Fail(const char* message);
    void SkipBlanks();
    bool ReadIdent(int32_t& start, int32_t& length);
    bool ReadString(TByteString& s);
    bool ReadNumber(TByteString& number, bool& isFloat);
    bool ReadScalar(const TByteString& name);

    std::vector<uint8_t> FScratch;   // unescaped string bytes
    std::vector<uint8_t> FClosers;   // the closing bracket of each open container
};

}  // namespace kov
