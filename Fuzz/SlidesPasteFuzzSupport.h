// What the slide paste targets share: a private folder with a source folder of a few files and a
// project folder, the modules the paste needs, a clipboard of the process, and the clipboard
// text made of the fuzzer's bytes ("@S" in them stands for the source folder).
#pragma once
#include "BaseBackEnd.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxClipbrd.h"
#include "qxTimer2.h"
#include "qxUTF8.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace kov::fuzz {

inline std::string gPasteRoot;  // the private folder of the run

// The bytes as text: UTF-8 when they are, else one character per byte.
inline UnicodeString FuzzText(const uint8_t* data, size_t size)
{
    UnicodeString text;
    if (TryUTF8ToUnicode(std::span<const uint8_t>(data, size), 0, int32_t(size), text))
        return text;
    text.clear();
    for (size_t i = 0; i < size; ++i)
        text += char16_t(data[i]);
    return text;
}

// The clipboard's change timer never ticks here: no application loop runs.
class TFuzzPasteTimer : public TCustomTimer {
public:
    TFuzzPasteTimer() : TCustomTimer(1000) {}
    static TCustomTimer* Create() { return new TFuzzPasteTimer; }
};

// The folders, the files given (paths below the run's folder, one byte each), the modules and
// the clipboard.
inline void StartPasteFuzzing(std::initializer_list<const char*> files)
{
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    gPasteRoot = dir;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    std::filesystem::create_directories(gPasteRoot + "/source/pics");
    std::filesystem::create_directories(gPasteRoot + "/project");
    for (const char* f : files)
        if (FILE* out = std::fopen((gPasteRoot + f).c_str(), "wb")) {
            std::fputs("x", out);
            std::fclose(out);
        }
    StartFuzzing({ImagingModuleSteps(), FileAccessModuleSteps(), TransitionsModuleSteps(),
                  ProjectModuleSteps()});
    BaseBackEnd().CreateTimer = &TFuzzPasteTimer::Create;
    SetClipbrd(New<TProcessClipbrd>());
}

// The clipboard header, then the fuzzer's text (the source folder is a real one by default);
// "@S" in the input stands for the source folder, so that inputs can name files below it.
inline UnicodeString PasteClipboardText(const uint8_t* data, size_t size)
{
    const UnicodeString text =
        UTF8ToUnicode(";Kovalite-Slides-Clipboard-V9\r\n[Main]\r\nPathToProjectStore=" +
                      gPasteRoot + "/source\r\n") +
        FuzzText(data, size);
    const UnicodeString source = UTF8ToUnicode(gPasteRoot + "/source");
    UnicodeString withSource;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] == u'S') {
            withSource += source;
            ++i;
        } else {
            withSource += text[i];
        }
    }
    return withSource;
}

// One input through Exercise: errors of ours are a refusal; a broken rule of ours is a finding.
template <class F>
int RunPasteInput(F exercise, const uint8_t* data, size_t size)
{
    try {
        exercise(data, size);
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const TCommonException&) {
        // Damaged input may be refused with an error of ours; never with anything else.
    }
    return 0;
}

}  // namespace kov::fuzz
