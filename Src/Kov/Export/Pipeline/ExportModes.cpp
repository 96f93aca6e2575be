// ExportModes - dispatching the export modes, and the short export command.
#include "ExportModes.h"
#include "ExportSeam.h"
#include "KovShowModel.h"
#include "ExportProject.h"
#include "KovAudioServer.h"
#include "KovEncoderJob.h"
#include "KovFrameEncoder.h"
#include "KovFrameServer3.h"
#include "KovObjectUtilsLite.h"
#include "MediaFileCheck.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kov {

namespace {

// Frames of an export are at most this large on a side, as the pools take them.
constexpr int32_t kMaxCommandSide = 8192;
// The rates the short command takes: whole frames per second up to this.
constexpr int32_t kMaxCommandFps = 240;

void CommandLine(const std::string& text)
{
    std::fprintf(stdout, "KovVantorStudio: %s\n", text.c_str());
    std::fflush(stdout);
}

UnicodeString AbsolutePath(const UnicodeString& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(UnicodeToUTF8(path), ec);
    return ec ? path : UTF8ToUnicode(p.lexically_normal().string());
}

bool ParseSize(const UnicodeString& text, int32_t& w, int32_t& h)
{
    const size_t x = text.find_first_of(u"xX");
    if (x == UnicodeString::npos)
        return false;
    return ParseJobInteger(text.substr(0, x), w) && ParseJobInteger(text.substr(x + 1), h) &&
           w >= 2 && h >= 2 && w <= kMaxCommandSide && h <= kMaxCommandSide;
}

bool ParseRate(const UnicodeString& text, int32_t& num, int32_t& den)
{
    const size_t slash = text.find(u'/');
    if (slash == UnicodeString::npos) {
        den = 1;
        return ParseJobInteger(text, num) && num >= 1 && num <= kMaxCommandFps;
    }
    return ParseJobInteger(text.substr(0, slash), num) &&
           ParseJobInteger(text.substr(slash + 1), den) && num >= 1 && den >= 1 &&
           int64_t(num) <= int64_t(den) * kMaxCommandFps;
}

int64_t FileSizeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

int32_t EvenUp(int32_t v)
{
    return v + (v & 1);
}

}  // namespace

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
    if (mode == u"-encoder") {
        // The window where there is a display to show it on; "--headless" after the job
        // asks for the plain run.
        const bool headless = args.size() > 3 && args[3] == u"--headless";
        const auto window = ExportSeam().Get().EncoderWindow;
        exitCode = headless || !window ? -1 : window(args[2]);
        if (exitCode < 0)
            exitCode = RunEncoderModeHeadless(args[2]);
    } else if (mode == u"-frameserver")
        exitCode = RunFrameServerMode(args[2]);
    else
        exitCode = RunAudServerMode(args[2]);
    return true;
}

bool ParseExportCommand(const std::vector<UnicodeString>& args, TExportCommand& c,
                        UnicodeString& error)
{
    std::vector<UnicodeString> names;
    for (size_t i = 0; i < args.size(); ++i) {
        const UnicodeString& a = args[i];
        const bool valued = a == u"--size" || a == u"--fps" || a == u"--preview";
        if (valued && i + 1 >= args.size()) {
            error = a + u" needs a value";
            return false;
        }
        if (a == u"--size") {
            if (!ParseSize(args[++i], c.Width, c.Height)) {
                error = u"the size \"" + args[i] + u"\" is not WIDTHxHEIGHT within 2.." +
                        IntToStr(kMaxCommandSide);
                return false;
            }
        } else if (a == u"--fps") {
            if (!ParseRate(args[++i], c.FpsNum, c.FpsDen)) {
                error = u"the frame rate \"" + args[i] + u"\" is not a rate of 1.." +
                        IntToStr(kMaxCommandFps) + u" frames a second (R or N/D)";
                return false;
            }
        } else if (a == u"--preview") {
            if (!ParseJobInteger(args[++i], c.PreviewSeconds) || c.PreviewSeconds < 0) {
                error = u"the preview length \"" + args[i] + u"\" is not a number of seconds";
                return false;
            }
        } else if (a.size() > 2 && a[0] == u'-' && a[1] == u'-') {
            error = u"unknown option " + a;
            return false;
        } else {
            names.push_back(a);
        }
    }
    if (names.size() != 2) {
        error = u"name the show and the MP4 file to write: --export SHOW.kov OUT.mp4 "
                u"[--size WxH] [--fps R] [--preview SECONDS]";
        return false;
    }
    c.Project = AbsolutePath(names[0]);
    c.Output = AbsolutePath(names[1]);
    return true;
}

UnicodeString ExportCommandJob(const TExportCommand& c, TRef<TShowModel>* opened)
{
    TEncoderJob job;
    job.Kind = kExportHD;
    job.Width = c.Width;
    job.Height = c.Height;
    // Opened whatever the size: a missing, foreign or damaged project is named here, before
    // the encoder starts on the output.
    TRef<TShowModel> show = OpenExportProject(c.Project);
    TIniFile* ini = show->Doc.Get();
    // Nor is a show with media missing exported, as it is not published: its video would show
    // placeholders where its pictures belong and silence for its sound. The player, which
    // only plays, names the same files and plays on.
    const std::vector<UnicodeString> missing = MissingExportFiles(show.Get());
    if (!missing.empty())
        throw EExportProject(u"The project \"" + c.Project +
                             u"\" is not exported: files of the show are missing: " +
                             MissingFilesText(missing));
    // Writing over what the show is made of would destroy it before a frame is read.
    const UnicodeString read = ShowFileAt(show.Get(), c.Project, c.Output);
    if (!read.empty())
        throw EExportProject(u"The project \"" + c.Project + u"\" is not exported to \"" +
                             c.Output + u"\": " +
                             (read == c.Project ? UnicodeString(u"that is the project itself")
                                                : u"that is the show's file \"" + read + u"\""));
    // Media that do not decode are said before the first frame; the export plays on with
    // stand-ins, and its last line says so.
    if (TRef<TFileAccessorIntf> accessor = GetFileAccessor())
        NameUndecodableShowFiles(ini, *accessor,
                                 kMediaPicture | kMediaSound | kMediaVideo);
    if (job.Width <= 0 || job.Height <= 0) {
        const TSize size = show->Size;
        const bool usable = size.Width >= 2 && size.Height >= 2 &&
                            size.Width <= kMaxCommandSide && size.Height <= kMaxCommandSide;
        job.Width = usable ? EvenUp(size.Width) : DocKey::ScreenWidth.Default;
        job.Height = usable ? EvenUp(size.Height) : DocKey::ScreenHeight.Default;
    }
    job.CodecV = u"libx264";
    job.CodecA = u"aac";
    job.VideoRate = 200;  // CRF 20 in quality mode
    job.QualityPrefix = u"-crf";
    job.FpsNum = c.FpsNum;
    job.FpsDen = c.FpsDen;
    job.AudioKbps = 192;
    job.SampleRate = 48000;
    job.PreviewSeconds = c.PreviewSeconds;
    job.Flags = jfQualityMode;
    job.VidCmdLine = u"-preset veryfast";
    if (opened)
        *opened = show;
    return MakeJob(job, {c.Project}, {c.WriteTo.empty() ? c.Output : c.WriteTo});
}

bool RunExportCommand(const std::vector<UnicodeString>& args, int32_t& exitCode)
{
    if (args.size() < 2 || args[1] != u"--export")
        return false;
    exitCode = 1;
    TExportCommand c;
    UnicodeString error;
    if (!ParseExportCommand(std::vector<UnicodeString>(args.begin() + 2, args.end()), c,
                            error)) {
        CommandLine(UnicodeToUTF8(error));
        return true;
    }
    // The encoder writes a new file beside the output (its extension kept: it names the
    // container); the output is replaced only by a file that was written to its end.
    const std::string out = UnicodeToUTF8(c.Output);
    const std::filesystem::path target(out);
    const std::string ext = target.extension().string();
    const std::string name = "." + target.stem().string() + ".kovexport-XXXXXX" + ext;
    std::string temp = (target.parent_path() / name).string();
    const int fd = mkstemps(temp.data(), int(ext.size()));
    if (fd < 0) {
        CommandLine("cannot write beside " + out + ": " + std::strerror(errno));
        return true;
    }
    close(fd);
    c.WriteTo = UTF8ToUnicode(temp);
    UnicodeString job;
    TRef<TShowModel> show;
    try {
        job = ExportCommandJob(c, &show);
    } catch (const TCommonException& e) {
        std::remove(temp.c_str());
        CommandLine(UnicodeToUTF8(e.Message()));
        return true;
    }
    CommandLine("exporting " + UnicodeToUTF8(c.Project) + " to " + out);
    const int32_t code = RunEncoderModeHeadless(job, show.Get());
    show.Reset();
    // Read once, whoever renders and mixes it.
    std::fprintf(stderr, "KovVantorStudio: show loads %d, walks of its times %d\n",
                 int(ShowLoadCounts().Loads), int(ShowLoadCounts().TimeWalks));
    const bool written = code == 0 || (HeadlessRunInterrupted() && FileSizeOf(temp) > 0);
    const mode_t mask = umask(0);
    umask(mask);
    if (!written || chmod(temp.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        CommandLine("the export did not finish; " + out + " was not written");
        return true;
    }
    if (code != 0) {
        CommandLine("the export was stopped; " + out + " holds the show up to there");
        return true;
    }
    const size_t standIns = StandInFilesNamed();
    if (standIns == 0) {
        exitCode = 0;
        CommandLine("wrote " + out);
        return true;
    }
    exitCode = kExportHeldStandIns;
    CommandLine("wrote " + out + " with stand-ins for " + std::to_string(standIns) +
                (standIns == 1 ? " media file" : " media files") +
                " that do not decode (named above)");
    return true;
}

}  // namespace kov
