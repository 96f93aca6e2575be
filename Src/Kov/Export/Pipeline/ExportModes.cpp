// ExportModes - dispatching the export modes.
#include "ExportModes.h"
#include "KovAudioServer.h"
#include "KovFrameEncoder.h"
#include "KovFrameServer3.h"
#include <cstdio>

namespace kov {

bool RunExportMode(const std::vector<UnicodeString>& args, int32_t& exitCode)
{
    if (args.size() < 2)
        return false;
    const UnicodeString& mode = args[1];
    if (mode != u"-encoder" && mode != u"-frameserver" && mode != u"-audserver")
        return false;
    if (args.size() < 3) {
        std::fprintf(stderr, "The mode needs its argument.\n");
        exitCode = 1;
        return true;
    }
    if (mode == u"-encoder")
        exitCode = RunEncoderModeHeadless(args[2]);
    else if (mode == u"-frameserver")
        exitCode = RunFrameServerMode(args[2]);
    else
        exitCode = RunAudServerMode(args[2]);
    return true;
}

}  // namespace kov
