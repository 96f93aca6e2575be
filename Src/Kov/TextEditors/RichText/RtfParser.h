// RtfParser - reads Rich Text Format, as other programs put it on the clipboard, into a
// rich-text store.
//
// A small subset: fonts with their character sets, sizes, bold, italic, underline, strikeout,
// text and background colours from the colour table, paragraphs and line breaks, tabs, special
// characters, hexadecimal and Unicode escapes. Destinations that hold no body text (pictures,
// objects, document information, headers, footers, footnotes, field instructions and every
// group marked ignorable) are skipped whole; other control words are dropped and the text
// around them still counts. Text goes in through the store's typing style and InsertText at
// the caret, so each piece follows the previous one and an undo listener records the paste
// like typing. Hostile data (deep nesting, huge numbers, unknown code pages, truncation) gives
// false or a partial insert, never a crash. One thread.
#pragma once
#include "RichTextTypes.h"
#include "SysObj.h"
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov {

namespace RichTextStore {
class TTextStore;
}

class TRtfParser;

// A font of the font table.
class TRtfFontTableItem : public TRefObject {
public:
    TRtfParser* Parser = nullptr;  // not counted
    int32_t Index = 0;             // font number 0..32767
    TRtfFontTableItem* Next = nullptr;  // the chain of all items, owned through the parser
    std::string Name;              // bytes as read
    int32_t CodePage = -1;         // -1: the entry sets none
};

// The code page of an RTF character set number (1: the system's ANSI code page, 255: OEM).
uint16_t CodePageOfCharset(int32_t charset);

class TRtfParser : public TRefObject {
public:
    // Groups nested deeper than this make Parse fail; ordinary RTF uses a few dozen levels.
    static constexpr int32_t kMaxDepth = 256;

    // A parser over the store; a new empty store when none is given.
    explicit TRtfParser(RichTextStore::TTextStore* store = nullptr);

    std::vector<uint8_t> Data;
    int32_t Size = 0;
    int32_t Pos = 0;
    uint16_t CodePage = 65001;
    TRef<RichTextStore::TTextStore> Store;
    uint8_t Flags = 0;  // destination bits of the current group
    TTextFontParams DefaultFont;
    int32_t UnicodeSkip = 1;
    std::vector<TTextColor> ColorTable;
    std::vector<TRtfFontTableItem*> FontTable;  // by font number; borrowed from the chain
    TRtfFontTableItem* FontChain = nullptr;     // owned
    TRtfFontTableItem* CurrentFont = nullptr;

    void Dispose() override;
    // Empties the data and both tables and frees every font entry.
    virtual void Reset();
    // Reset, then a copy of the bytes.
    void SetText(std::span<const uint8_t> bytes);
    void SetText(const std::string& bytes);
    // True when the data is RTF and its outer group closes; what was inserted before a failure
    // stays in the store. With clear the store is emptied first.
    bool Parse(bool clear);

private:
    enum class TGroupEnd { Closed, Exhausted, TooDeep };
    enum : uint8_t { dfFontTable = 1, dfColorTable = 2, dfStyleSheet = 4 };

    TGroupEnd ReadGroup(int32_t depth);
    void SkipGroupRest();
    void ReadControlWord();
    bool ReadWord(std::string& word, int32_t& param, bool& hasParam);
    void ReadHexRun();
    void ReadUnicode(int32_t first);
    void ReadTextRun();
    void HandleText(const UnicodeString& text);
    void InsertChar(char16_t c);
    UnicodeString Convert(std::span<const uint8_t> bytes) const;
    void SetTargetCodePage(int32_t codePage);
    TRtfFontTableItem* FontEntry(int32_t n, bool create);
    void FreeFonts();
};

}  // namespace kov
