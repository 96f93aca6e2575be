// ProjectBackEnd - the project library's back-end table: the readers it measures media and
// finds its texts with, and the head of the project converter chain. Not a seam: no program
// installs it. Every member has its default here; the old-layout converters chain their
// factory in at their start (StartOldLayoutConverter), and tests put their own readers in,
// putting the default back after.
#pragma once
#include "SysObj.h"
#include "qxKovConverter.h"
#include <cstdint>
#include <functional>

namespace kov {

struct TProjectBackEnd {
    // The interface texts GetLangText answers. Default (empty): the loaded language files.
    std::function<UnicodeString(const UnicodeString& section, const UnicodeString& key,
                                const UnicodeString& def)>
        LangText = {};
    // A picture's size for its preview and a style's picture (false: unknown). Default
    // (empty): the picture's header.
    std::function<bool(const UnicodeString& file, int32_t& w, int32_t& h)> ImageSize = {};
    // Whether a video can be played. Default (empty): every video (the decoder here opens every
    // kind the file dialogs offer).
    std::function<bool(const UnicodeString& file)> VideoSupport = {};
    // The converter chain's first factory: a converter for the file, or none when the factory
    // does not know it; raises EProjectLayoutError for a layout it knows it cannot read.
    // Default: the current layout's (the old-layout converters put theirs before it).
    TProjectConverterFactory ConverterFactory = &CurrentLayoutConverterFactory;
};

// The project library's back end (a test changes it and puts the default back).
TProjectBackEnd& ProjectBackEnd();

// A picture's size through the back end's ImageSize (the header by default); false (0 x 0)
// when unknown.
bool BackEndImageSize(const UnicodeString& file, int32_t& w, int32_t& h);

}  // namespace kov
