// qxXMLUtils - reading and writing the system's XML files (style templates and themes).
//
// Loads one named element from a stream or a file, writes an element tree to a stream as
// UTF-8 or to a list of lines, and escapes text with hexadecimal character references (and
// back). Loading never creates or changes files. Trees and lists belong to one thread.
#pragma once
#include "qxDOM.h"
#include "qxByteString.h"
#include <cstdint>

namespace kov {

class TStream;
class TStringList;

// Parses stream and takes out its first top-level element named name (the caller owns it);
// nothing on any failure. Malformed markup raises EXMLError.
TRef<TXMLElement> LoadXMLElement(TStream* stream, const UnicodeString& name);
// The same for a file opened through the ReadFile hook; nothing for a missing file.
TRef<TXMLElement> LoadXMLElementFromFile(const UnicodeString& fileName, const UnicodeString& name);

// Writes the tree as UTF-8, 2 spaces of indentation per depth level before each element, no
// line breaks; comments write nothing. Text and attribute values are held raw, so the
// references in them that resolve are written as they stand; other characters of a text are
// escaped as EscapeXMLText does, and a double-quoted attribute value has its ", < and lone &
// escaped. A CDATA node writes its content as a section (a "]]>" in it splits the section).
// Returns 1; a stream that takes fewer bytes raises EStreamWriteError.
int32_t SaveXMLElement(TXMLElement* element, TStream* stream, int32_t depth);
// The same tree as lines: only named elements as elements (attribute values written as
// SaveXMLElement does), text nodes raw, any other node an empty line.
void XMLElementToLines(TXMLElement* element, TStringList* lines, int32_t depth);

// Every unit 0-31 and each of " & < > as "&#x" + two upper-case hexadecimal digits + ";"; the
// rest copied; the result in UTF-8.
void EscapeXMLText(const UnicodeString& s, TByteString& out);
// The reverse of EscapeXMLText. errorPos is 0 on success, else the byte position (from 0) where
// a reference is malformed; out then holds the text before that reference.
void DecodeXMLHexEscapes(const TByteString& text, UnicodeString& out, int32_t& errorPos);

}  // namespace kov
