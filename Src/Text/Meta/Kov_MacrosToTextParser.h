// Kov_MacrosToTextParser - expands the macros of slide texts.
//
// Replaces "<%SlideIndex%>", "<%SlidesCount%>" and the image macros ("<%MainImg" with an
// optional image number and a suffix such as ".FileName%>") by values a host callback answers.
// Matching ignores letter case. Values are never searched again, so a value that holds a macro
// text stays as it is. One thread at a time.
#pragma once
#include "SysObj.h"
#include <functional>
#include <vector>

namespace kov {

// The host's answer for a macro text (a suffix for image macros) and an image number.
using TMTGetValueEvent =
    std::function<void(const UnicodeString& macro, int32_t number, UnicodeString& value)>;

class TMTParser : public TRefObject {
public:
    TMTParser();

    // The text with every macro replaced; an empty result is one space. OnGetValue must be set.
    UnicodeString Parse(const UnicodeString& text);

    std::vector<UnicodeString> Suffixes;  // the 27 image-macro suffixes
    TMTGetValueEvent OnGetValue;
};

// Image macro suffix indexes answered from the path.
enum : int32_t {
    mtPathNameExt = 0, mtFileNameExt, mtPathName, mtFileName, mtFolderPath, mtFolderName,
    mtWidth, mtHeight, mtExifDate, mtExifTime, mtExifComment, mtExifDescription,
    mtIPTCFirst = 12, mtIPTCLast = 26,
};

// The IPTC dataset (record 2) of an IPTC suffix index (12 .. 26).
uint8_t MacroIPTCDataset(int32_t suffixIndex);

}  // namespace kov
