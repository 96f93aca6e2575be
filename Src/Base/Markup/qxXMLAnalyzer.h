// qxXMLAnalyzer - the streaming XML tokenizer, and the loading of a stream into an element.
//
// TXMLAnalyzer pulls UTF-16 characters in blocks from a source (a text reader, which detects
// the encoding), classifies the markup into tokens and hands their pieces to the element
// classes that drive the parse (qxDOM). Its buffer grows only while a single token does not
// fit. Malformed markup raises EXMLError with the position where it was found; structural
// errors the tokenizer accepts (a mismatched or missing end tag) make the parse fail instead.
// Not a validating parser: declarations and processing instructions are skipped. One thread.
#pragma once
#include "qxDOM.h"
#include "qyExceptions.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace kov {

class TStream;

// Malformed markup. The message is the analyzer's text (such as "Analyzer Error") followed by
// the character position.
class EXMLError : public TCommonException {
public:
    EXMLError(std::string_view text, int64_t position);
    int64_t Position;  // character position in the source
};

// Fills buffer from limit on and raises limit; false at the end of the source.
using TXMLReadChars = std::function<bool(std::span<char16_t> buffer, int32_t& limit)>;

class TXMLAnalyzer : public TAnalyzer {
public:
    static constexpr int32_t kInitialBuffer = 65536;  // units
    // A single token larger than this (units) is refused rather than buffered.
    static constexpr int32_t kMaxBuffer = 1 << 26;

    std::unique_ptr<char16_t[]> Buffer;  // characters read and not yet consumed
    int32_t Capacity = 0;
    int32_t Pos = 0;    // current position in Buffer
    int32_t Limit = 0;  // valid units in Buffer
    bool InTag = false;  // inside a start tag, between its name and its > or />
    TXMLReadChars ReadChars;
    UnicodeString TagName;   // name of the last start or end tag
    int64_t BaseOffset = 0;  // characters consumed before the start of Buffer
    int32_t TokenStart = 0;
    int32_t TokenLength = 0;
    TXMLTokenKind TokenKind = xtEnd;

    int64_t GetTokenPos() override { return BaseOffset + TokenStart; }
    int32_t GetTokenLength() override { return TokenLength; }
    // The next token; xtEnd at the end of the input (TokenKind then keeps its value).
    TXMLTokenKind NextToken() override;
    bool GetTagName(UnicodeString& name) override;
    bool CheckEndTag(const UnicodeString& name) override;
    bool GetAttribute(UnicodeString& name, UnicodeString& value) override;
    void FillText(TXMLText* node) override;
    void FillComment(TXMLText* node) override;
    void FillCDATA(TXMLText* node) override;

private:
    bool Refill();
    // Makes Buffer[Pos + offset] readable; false when the input ends before it.
    bool Need(int32_t offset)
    {
        while (Pos + offset >= Limit)
            if (!Refill())
                return false;
        return true;
    }
    char16_t At(int32_t offset) const { return Buffer[size_t(Pos + offset)]; }
    [[noreturn]] void Fail(const char* text, int32_t offset);
    TXMLTokenKind Token(int32_t length, TXMLTokenKind kind);
    TXMLTokenKind ScanMarkup();
    TXMLTokenKind ScanInTag();
    TXMLTokenKind ScanTag();
    TXMLTokenKind ScanComment();
    TXMLTokenKind ScanCDATA();
    TXMLTokenKind ScanDeclaration();
    TXMLTokenKind ScanInstruction();
    int32_t SkipBlanks(int32_t offset);
};

// Parses stream into element: 0 on success, 1 when no text encoding was recognised, 2 when
// the parse failed (the partial tree stays in element), 3 without an element. Malformed
// markup raises EXMLError. onProgress, when given, hears the source's position and size.
int32_t LoadXML(TStream* stream, TXMLElement* element, const TXMLProgressEvent& onProgress = {});

}  // namespace kov
