// qxIniParser2 - the INI line scanner, the tree builder and the text loader.
//
// ScanLine classifies one line of UTF-8 text (comment or other text, key, section header,
// object line, "end") and finds its name and value by position, copying nothing.
// BuildIniList turns the lines into items, sections and object blocks. ReadTextBytes reads a
// stream's text as UTF-8 whatever its byte-order mark. Any byte sequence scans and builds:
// malformed lines become text lines. Not the writer (qxIni). A scan or a build belongs to one
// thread; the params record is the caller's.
#pragma once
#include "SysDefs.h"
#include "qxByteString.h"
#include <cstddef>
#include <cstdint>

namespace kov {

class TIniFile;
class TIniList;
class TStream;

// What ScanLine found.
enum TIniLineKind : int32_t {
    lkText = 0,     // a blank line, a comment or any line that is none of the others
    lkKey = 1,      // name=value
    lkSection = 2,  // [name]
    lkObject = 3,   // object name:type
    lkEnd = 4,      // end
};

// How a line ended.
enum TIniLineBreak : int32_t { lbNone = 0, lbCRLF = 1, lbLFCR = 2, lbCR = 3, lbLF = 4 };

// The longest text a loader takes (2^29 - 1 bytes); longer input fails to load.
constexpr int64_t kMaxIniTextBytes = 536870911;
// The deepest nesting of object blocks a build accepts. Real documents stay far below it; a
// deeper text is refused so that a small hostile file cannot make a tree whose text form is
// gigabytes of indentation.
constexpr int32_t kMaxIniDepth = 256;

// The scanner's state. Positions are 0-based byte offsets into Text; a length of 0 or less
// means empty.
struct TIniParserParams {
    int32_t NameStart = 0;
    int32_t NameLength = 0;
    int32_t ValueStart = 0;
    int32_t ValueLength = 0;
    TByteString Text;      // the whole text
    int32_t Position = 0;  // start of the next line
    int32_t TextEnd = 0;   // Text.Length(): scanning stops there
    int32_t LineStart = 0;
    int32_t Indent = 0;    // blank bytes before the line's first other byte
    int32_t LineBreak = lbNone;

    // Starts a scan of the whole text.
    void Start(const TByteString& text)
    {
        Text = text;
        Position = 0;
        TextEnd = text.Length();
    }
};

// Scans the line at Position, fills the fields and moves Position to the next line.
TIniLineKind ScanLine(TIniParserParams& params);
// The current line's name or value (sharing the text's bytes).
TByteString GetLineName(const TIniParserParams& params);
TByteString GetLineValue(const TIniParserParams& params);
UnicodeString GetLineNameText(const TIniParserParams& params);

// Builds the lines from Position on into list. document receives sections (and merges
// repeated ones); without it (inside an object block, or for part of a text) the build stops
// before a section header, leaving it unread, and returns at an "end" line. The end of the
// text closes every open object block. False, with Position left where the build stopped, when
// the text nests object blocks deeper than kMaxIniDepth; the caller then throws away what was
// built. Names and values share the text's bytes.
bool BuildIniList(TIniList* list, TIniParserParams& params, TIniFile* document);

// What ReadTextBytes found.
enum class TTextBytesForm : int32_t {
    Failed = 0,  // no stream, too long, or fewer bytes than announced
    UTF8 = 1,    // EF BB BF and UTF-8
    UTF16 = 2,   // FF FE and UTF-16 little-endian
    Plain = 3,   // no mark
};

// Reads the rest of the stream (at most kMaxIniTextBytes, else nothing is read) as UTF-8 text
// without its byte-order mark. Text without a mark is taken as it is with codePage 65001;
// otherwise it is kept as UTF-8 when the system's UTF-8 decoder takes it (its three-byte
// surrogates and four-byte sequences included) and read as Windows-1252 when not. A
// big-endian mark is not recognised. On failure text is empty. Raises what the stream raises.
TTextBytesForm ReadTextBytes(TByteString& text, TStream* stream, uint32_t codePage);
// Reads exactly count bytes into buffer; false when the stream gives fewer. Raises what the
// stream raises.
bool ReadStreamExact(TStream& stream, uint8_t* buffer, int32_t count);
// Asks the system to back the untouched block's whole 2 MiB pieces with large pages, which
// makes the first touch of a big block cheaper. A hint: nothing changes where it is refused.
void AdviseLargePages(void* data, size_t bytes);
// ReadTextBytes with code page 0; frees the stream when asked (also when reading raises).
bool ReadStreamText(TStream* stream, bool freeStream, TByteString& text);

}  // namespace kov
