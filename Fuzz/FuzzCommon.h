// What every fuzz target shares: starting the modules it needs once, the fuzzer's bytes as one
// of our streams, and stopping the run when a check fails.
#pragma once
#include "BaseSeam.h"
#include "FFMpegImageDec.h"
#include "ImagingSeam.h"
#include "OsText.h"
#include "SoundVideoSource.h"
#include "Startup.h"
#include "SysObj.h"
#include "qxAudioSource.h"
#include "qxDev3DImageUtils.h"
#include "qxHeifUtils.h"
#include "qxKovFileAccessor2.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "winShellFolders.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <initializer_list>
#include <span>
#include <vector>
// The GUI core, in the targets that link it: their application is SDL's, as the programs'. A
// target that builds one GUI module of its own says so (KOV_FUZZ_OWN_GUI_MODULE): the application
// would pull in the library's copy of that module beside its own.
#if __has_include("SDLApplication.h") && !defined(KOV_FUZZ_OWN_GUI_MODULE)
#include "SDLApplication.h"
#define KOV_FUZZ_LINKS_GUI
#endif

namespace kov::fuzz {

// The input as a memory stream positioned at its start.
inline TRef<TMemoryStream> FuzzStream(const uint8_t* data, size_t size)
{
    auto s = New<TMemoryStream>();
    if (size)
        s->Write(std::span(data, size), int32_t(size));
    s->SetPosition(0);
    return s;
}

// Stops the run with what went wrong; the fuzzer keeps the input that got here.
[[noreturn]] inline void FuzzFail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The bytes as text when they are UTF-8; false (text empty) for any other bytes, which a
// target skips rather than feed the raising decoder.
inline bool FuzzText(std::string_view bytes, UnicodeString& text)
{
    return TryUTF8ToUnicode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 0,
                            int32_t(bytes.size()), text);
}

// A reader that refuses its input must leave the stream where it was.
inline void FuzzCheckUnmoved(TStream& s, const char* what)
{
    if (s.GetPosition() != 0)
        FuzzFail(what);
}

// Removes the folder, with everything in it, when the run ends.
inline void RemoveAtExit(const std::filesystem::path& folder)
{
    static std::vector<std::filesystem::path> folders;
    if (folders.empty())
        std::atexit([] {
            std::error_code ec;
            for (const auto& f : folders)
                std::filesystem::remove_all(f, ec);
        });
    folders.push_back(folder);
}

// The temporary folder the programs use: $TMPDIR when it names a folder, else /tmp. Every
// scratch file and folder of a target lies below it, so a run given its own $TMPDIR leaves
// nothing elsewhere.
inline std::filesystem::path FuzzTempRoot()
{
    return ToOsText(GetTempFolder(false));
}

// A scratch folder of this process under the temporary folder, "<name>-<pid>", made now and
// removed when the run ends.
inline std::filesystem::path FuzzScratch(const char* name)
{
    const std::filesystem::path f = FuzzTempRoot() /
                                    (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    RemoveAtExit(f);
    return f;
}

// Starts the given module tables in order (the base table first), with no leak report and no
// live-object list: a fuzzer runs millions of inputs and checks leaks through ASan. The private
// temporary root ($XDG_RUNTIME_DIR) is a scratch folder of the run: a fuzzer never runs the
// modules' finalisation, which removes the temporary folders they made, and a run must neither
// leave them behind nor clean the user's own root. The imaging seam gets the pieces the
// programs' wiring gives it from the media library, the 3D layer and the file access (every
// target links them); not the GUI core's pixels per inch (96 here) nor the show's colour tables,
// which would pull the GUI's and the show's start-up into targets that build modules of their
// own.
inline void StartFuzzing(std::initializer_list<std::span<const TModuleStep>> more = {})
{
    setenv("XDG_RUNTIME_DIR", FuzzScratch("kov-fuzz-run").c_str(), 1);
    ImagingSeam().Install({.StillDecoder = &CreateFFMpegStillDecoder,
                           .HeifRotation = &GetHeifFileRotation,
                           .VideoFileInfo = &VideoFileInfo,
                           .AudioFileDuration = &AudioFileDurationMs,
                           .ImageTexture = &CreateImageTexForManager,
                           .DamagedLevel = &MakeDamagedPictureLevel});
#ifdef KOV_FUZZ_LINKS_GUI
    // The base seam's application as the programs' wiring installs it: SDL's where the target
    // starts the GUI framework, the headless loop otherwise.
    BaseSeam().Install({.CreateApplication = &CreateSDLApplication});
#endif
    StartModules(BaseModuleSteps());
    for (const auto& steps : more)
        StartModules(steps);
    NoLeakReport = true;
    SetLiveObjectList(false);
}

// Points the user's settings, data and cache folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME,
// $XDG_CACHE_HOME) into a scratch folder of the run, so that what a target saves never lands in
// the user's own. Call it before the modules start: they look the folders up once.
inline void FuzzPrivateHome(const char* name)
{
    const std::filesystem::path home = FuzzScratch(name);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(v, home.c_str(), 1);
}

// A new folder "<name>-XXXXXX" under the temporary folder, removed when the run ends. Stops the
// run when none can be made: a target must not fall back to the user's own folders.
inline std::string FuzzTempFolder(const char* name)
{
    std::string folder = (FuzzTempRoot() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(folder.data()))
        FuzzFail("no temporary folder");
    RemoveAtExit(folder);
    return folder;
}

}  // namespace kov::fuzz
