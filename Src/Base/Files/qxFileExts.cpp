// qxFileExts - the program's lists of file extensions, and the list test.
#include "qxFileExts.h"
#include "qxCaseFolding.h"
#include "qyFileUtils.h"

namespace kov {

int32_t IndexOfFileExt(const UnicodeString& fileName, std::u16string_view list)
{
    const int32_t dot = GetExtPos(fileName);  // 1-based; length + 1 when there is none
    const int32_t extLength = int32_t(fileName.size()) - dot;
    if (extLength <= 0)
        return -1;
    const UnicodeString ext = fileName.substr(size_t(dot));
    int32_t index = 0;
    size_t pos = 0;
    for (;;) {
        while (pos < list.size() && list[pos] <= u' ')
            ++pos;
        const size_t start = pos;
        while (pos < list.size() && list[pos] > u' ')
            ++pos;
        if (pos == start)
            return -1;
        if (int32_t(pos - start) == extLength &&
            CompareTextPart(ext, UnicodeString(list.substr(start, pos - start)), 1, 1, extLength,
                            extLength) == 0)
            return index;
        ++index;
    }
}

}  // namespace kov
