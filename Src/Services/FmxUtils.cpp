// FmxUtils - folder listings and the read-only attribute.
#include "FmxUtils.h"
#include "qyFileUtilsEx.h"
#include "winFileAPI.h"

namespace kov {

// Collects a folder's non-folder names through EnumFolder's callback, and switches the read-only
// bit by reading, changing and rewriting the attribute word.
void ListFileNames(std::vector<UnicodeString>& names, const UnicodeString& folder,
                   const UnicodeString& mask)
{
    // Cleared first, so the caller's old names are gone even when the listing raises.
    names.clear();
    EnumFolder(folder, mask, [&](int32_t, const TFileParams& params, bool&) {
        if (!params.IsFolder)
            names.push_back(params.Name);
        return true;
    });
}

void SetReadOnly(bool flag, const UnicodeString& path)
{
    uint16_t attributes = 0;
    if (!GetFileAttr(path, attributes))
        return;
    // Only this bit changes; the others go back as read.
    if (flag)
        attributes |= FILE_ATTRIBUTE_READONLY;
    else
        attributes &= uint16_t(~FILE_ATTRIBUTE_READONLY);
    SetFileAttr(path, attributes);
}

}  // namespace kov
