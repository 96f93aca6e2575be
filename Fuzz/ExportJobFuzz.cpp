// Fuzz target: the export job and the frame-server string parsers on any text. Parsing never
// fails; numbers land in their fields' ranges (sizes even unless at the top), and a job made
// from the parsed values parses back to the same values, or is refused for a path the job
// cannot carry.
#include "FuzzCommon.h"
#include "KovEncoderJob.h"
#include "qxUTF8.h"
#include <cstdint>

namespace {

void NoProbe(const kov::UnicodeString&, int32_t& num, int32_t& den)
{
    num = 0;
    den = 0;
}

bool SameJob(const kov::TEncoderJob& a, const kov::TEncoderJob& b)
{
    return a.Kind == b.Kind && a.Width == b.Width && a.Height == b.Height &&
           a.CodecA == b.CodecA && a.CodecV == b.CodecV && a.VideoRate == b.VideoRate &&
           a.FpsNum == b.FpsNum && a.FpsDen == b.FpsDen && a.AudioKbps == b.AudioKbps &&
           a.SampleRate == b.SampleRate && a.PreviewSeconds == b.PreviewSeconds &&
           a.Flags == b.Flags && a.QualityPrefix == b.QualityPrefix &&
           a.VidCmdLine == b.VidCmdLine && a.CaptionSuffix == b.CaptionSuffix;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 14)
        return 0;
    // Bytes as UTF-16 units, so bars, question marks, signs and digits all occur.
    UnicodeString text(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        text[i / 2] = char16_t(data[i] | (data[i + 1] << 8));

    TEncoderJob job;
    ParseJob(text, job, &NoProbe);
    if (job.Width % 2 != 0 && job.Width != INT32_MAX)
        fuzz::FuzzFail("odd width");
    if (job.Height % 2 != 0 && job.Height != INT32_MAX)
        fuzz::FuzzFail("odd height");
    const std::vector<UnicodeString> projects = SplitJobList(job.Project);
    const std::vector<UnicodeString> outputs = SplitJobList(job.Output);
    try {
        const UnicodeString again = MakeJob(job, projects, outputs);
        TEncoderJob back;
        ParseJob(again, back, &NoProbe);
        if (!SameJob(job, back) || back.Project != job.Project || back.Output != job.Output)
            fuzz::FuzzFail("a made job does not parse back");
    } catch (const EEncoderJob&) {
        // Refused: an empty path, counts that differ, or a bar inside a text field.
    }

    const TFrameServerParams p = ParseFrameServerString(text);
    try {
        const TFrameServerParams q = ParseFrameServerString(MakeFrameServerString(p));
        if (q.PoolName != p.PoolName || q.Project != p.Project || q.Flags != p.Flags ||
            q.FrameSize.Width != p.FrameSize.Width || q.FpsDen != p.FpsDen)
            fuzz::FuzzFail("a made frame-server string does not parse back");
    } catch (const EEncoderJob&) {
    }
    return 0;
}
