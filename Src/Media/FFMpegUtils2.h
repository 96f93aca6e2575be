// FFMpegUtils2 - FFmpeg error codes as text and metadata values.
//
// Any thread. Needs the FFmpeg libraries loaded (LoadFFMpeg) for anything but the fallback.
#pragma once
#include "qyTypes.h"
#include <cstdint>

struct AVDictionary;

namespace kov {

// name + ": " + the text of an FFmpeg error code (name may be empty); codes FFmpeg has no text
// for read "Error number <code> occurred".
UnicodeString FFErrorText(const UnicodeString& name, int32_t code);
// The value of key in an FFmpeg dictionary, from UTF-8; def when absent.
UnicodeString FFDictValue(const AVDictionary* dict, const UnicodeString& key,
                          const UnicodeString& def);

}  // namespace kov
