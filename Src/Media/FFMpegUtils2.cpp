// FFMpegUtils2 - FFmpeg error codes as text and metadata values.
#include "FFMpegUtils2.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "qxUTF8.h"
#include <cstring>
#include <string>

namespace kov {

UnicodeString FFErrorText(const UnicodeString& name, int32_t code)
{
    UnicodeString text;
    char buf[AV_ERROR_MAX_STRING_SIZE + 64] = {};
    // FFmpeg knows its own tags and the C library's errno values; anything else it calls
    // "Unknown error" or leaves to its own fallback, which we spell ourselves.
    if (code < 0 && LoadFFMpeg(0) && FF.av_strerror(code, buf, sizeof buf) == 0 &&
        std::strncmp(buf, "Unknown error", 13) != 0)
        text = UTF8ToUnicode(buf);
    else
        text = u"Error number " + UTF8ToUnicode(std::to_string(code)) + u" occurred";
    return name.empty() ? text : name + u": " + text;
}

UnicodeString FFDictValue(const AVDictionary* dict, const UnicodeString& key,
                          const UnicodeString& def)
{
    if (!dict || !LoadFFMpeg(0))
        return def;
    const AVDictionaryEntry* e = FF.av_dict_get(dict, UnicodeToUTF8(key).c_str(), nullptr, 0);
    return e && e->value ? UTF8ToUnicode(e->value) : def;
}

}  // namespace kov
