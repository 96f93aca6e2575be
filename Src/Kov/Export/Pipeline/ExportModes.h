// ExportModes - the program's export modes as calls for a main block.
//
// "-encoder <job> [--headless]" runs a job in its progress window (the export seam's EncoderWindow) where
// there is a display, else (and with "--headless") headless, "-frameserver <string>" renders into the encoder's
// shared pool, "-audserver <channel|project>" streams the soundtrack. "--export SHOW OUT" is the
// users' short form of a job: one show into one MP4 file. The main block starts the program's
// modules first (the frame server draws only when the renderer is installed). Main thread.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TShowModel;

// When args (args[0] is the program) name an export mode, runs it, sets exitCode and returns
// true; otherwise returns false and runs nothing. A mode without its argument exits with 1.
bool RunExportMode(const std::vector<UnicodeString>& args, int32_t& exitCode);

// What "--export" reads: SHOW OUT [--size WxH] [--fps R or N/D] [--preview SECONDS].
struct TExportCommand {
    UnicodeString Project, Output;  // absolute
    UnicodeString WriteTo;  // where the encoder writes; empty: Output itself
    int32_t Width = 0, Height = 0;  // 0: the show's own size (even), else 1920 x 1080
    int32_t FpsNum = 30, FpsDen = 1;
    int32_t PreviewSeconds = 0;
};
// Parses the arguments after "--export"; false with error set for anything it cannot take.
bool ParseExportCommand(const std::vector<UnicodeString>& args, TExportCommand& command,
                        UnicodeString& error);
// The job of a command: H.264 (libx264, CRF 20, "-preset veryfast") and AAC at 48 kHz in an
// MP4 file. Raises EEncoderJob or EExportProject as MakeJob and OpenExportProject do,
// EExportProject naming the files (MissingFilesText) when the show's media are missing, and
// when the output is the project or one of its media. opened (when given) gets the show it
// opened to check, for the job to play.
UnicodeString ExportCommandJob(const TExportCommand& command, TRef<TShowModel>* opened = nullptr);
// "--export ...": when args[1] is "--export", runs the job headless into a new file beside the
// output, which replaces the output only once it is written (a run stopped by SIGINT included:
// its shorter file plays), names the file written on standard output, sets exitCode and
// returns true. exitCode: 0 when the whole show went into the file; kExportHeldStandIns when it
// did but media that do not decode stand there as placeholders or silence (each named once,
// and the last line says so); 1 when the run did not finish (the output is then as it was,
// unless SIGINT stopped it). The show is opened once for the whole run; standard error says
// how often this process loaded it and walked its times (once each).
bool RunExportCommand(const std::vector<UnicodeString>& args, int32_t& exitCode);
inline constexpr int32_t kExportHeldStandIns = 2;

}  // namespace kov
