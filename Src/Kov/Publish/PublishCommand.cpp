// PublishCommand - the authoring program's "--publish" mode.
#include "PublishCommand.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "BuildExecutable.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxKovUnpack.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kov {

namespace {

constexpr const char* kUsage =
    "usage: KovVantorStudio --publish <project> <target> [--kind exe|scr|zip|mac]";

// Case does not matter, so "ZIP" and "zip" both give kPublishZip. An unknown word returns false
// and leaves kind as it was. kPublishPreview has no word here, so the command line cannot ask for
// it.
bool KindFromWord(const UnicodeString& word, uint8_t& kind)
{
    const UnicodeString w = LowerCase(word);
    if (w == u"exe")
        kind = kPublishExe;
    else if (w == u"scr")
        kind = kPublishScreenSaver;
    else if (w == u"zip")
        kind = kPublishZip;
    else if (w == u"mac")
        kind = kPublishMac;
    else
        return false;
    return true;
}

// Works on the text of the path, so a target that does not exist yet is fine: "out/../a.exe"
// becomes a.exe in the current folder. Symbolic links are not resolved. When the current folder
// cannot be determined, the path comes back unchanged.
UnicodeString Absolute(const UnicodeString& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(UnicodeToUTF8(path), ec);
    return ec ? path : UTF8ToUnicode(p.lexically_normal().string());
}

// The project option the target of kind is kept in.
const TDocTextKey& TargetOption(uint8_t kind)
{
    switch (kind) {
    case kPublishZip:
        return DocKey::ZipFile;
    case kPublishScreenSaver:
        return DocKey::ScreenSaverFile;
    case kPublishMac:
        return DocKey::MacFolder;
    default:
        return DocKey::ExeFile;
    }
}

}  // namespace

TRef<TKovProject> LoadProjectForPublishing(const UnicodeString& projectFile,
                                           UnicodeString& error)
{
    // Cleared first because the checks below take an empty error to mean that no reason was given,
    // and then fill in a general one.
    error.clear();
    const UnicodeString path = Absolute(projectFile);
    TKovProgram* program = GetKovProgram();
    bool newer = false, converted = false;
    TRef<TIniFile> doc;
    TRef<TShowModel> checked;
    try {
        // Without the program's buttons folder (a build tree) button themes are not merged.
        const UnicodeString buttons =
            DirectoryExists(program->ButtonsFolder) ? program->ButtonsFolder : UnicodeString();
        doc = OpenProjectFile(path, buttons, program->GetVersionText(true), false, newer,
                              converted, false, &error, &checked);
    } catch (const std::exception& e) {
        error = u"cannot open the project " + path + u": " + UTF8ToUnicode(e.what());
        return {};
    }
    if (!doc) {
        if (error.empty())
            error = u"cannot open the project " + path;
        return {};
    }
    // A show document the player plays (layout 33 or 34) that no editor saved lacks only the
    // editor's mark: it publishes as it plays.
    const int32_t layout = ReadDoc(doc.Get(), DocKey::Layout);
    if (!ReadDoc(doc.Get(), DocKey::GlobalVersion) && (layout == 33 || layout == 34))
        WriteDoc(doc.Get(), DocKey::GlobalVersion, true);
    // Set only once the document has opened, so a project that fails to open leaves the program's
    // current file alone. It is the absolute path, and it is in place before the project is
    // loaded.
    program->CurrentProjectFile = path;
    auto project = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), project.Get(), &error, checked.Get())) {
        if (error.empty())
            error = u"the project " + path + u" cannot be loaded";
        return {};
    }
    return project;
}

int32_t RunPublishCommand(const UnicodeString& projectFile, const UnicodeString& target,
                          uint8_t kind, UnicodeString& error)
{
    const UnicodeString out = Absolute(target);
    TKovProgram* program = GetKovProgram();
    TRef<TKovProject> project = LoadProjectForPublishing(projectFile, error);
    if (!project)
        return 1;
    // The target as the publish dialog would have stored it: the show's caption and the name
    // its player looks for follow it. The project file is not written.
    WriteDoc(project.Get(), TargetOption(kind), out);

    // Starts below any real percentage so that 0% is printed too. Reports are cut to whole
    // percents: 41.2 followed by 41.9 prints 41% once.
    int lastPercent = -1;
    program->OnBuildProgress = [&lastPercent](const UnicodeString& caption, float percent) {
        const int p = int(std::floor(percent));
        if (p == lastPercent)
            return;
        lastPercent = p;
        std::printf("%s: %d%%\n", UnicodeToUTF8(caption).c_str(), p);
        std::fflush(stdout);
    };
    program->OnConvertProgress = [](const UnicodeString& text, int32_t index, int32_t count) {
        if (count > 0)
            std::printf("Converting %d of %d: %s\n", int(index), int(count),
                        UnicodeToUTF8(text).c_str());
    };
    auto builder = New<TThreadCreateExecutable>();
    // With this set, CreateExecutable builds and calls OnDone before it returns. The handlers may
    // therefore capture locals by reference, and done and LastError can be read straight after the
    // call.
    builder->Synchronous = true;
    bool done = false;
    builder->OnDone = [&done](TThreadCreateExecutable*, const UnicodeString&, uint8_t) {
        done = true;
    };
    builder->CreateExecutable(kind, project.Get(), out);
    // Copied out before the builder is released below, since LastError returns a reference to the
    // builder's own field.
    error = builder->LastError();
    // The program object outlives this call, while the build handler refers to lastPercent on this
    // stack frame. It must be gone before the function returns.
    program->OnBuildProgress = nullptr;
    program->OnConvertProgress = nullptr;
    builder.Reset();
    project.Reset();
    // Neither a completion nor a reason counts as a failure, so a build that never reported cannot
    // pass as a success.
    if (!done && error.empty())
        error = u"the build did not finish";
    if (!error.empty())
        return 1;
    // A show file must open as one; a zip holds one that opened before it was zipped.
    const bool zipped = kind == kPublishZip ||
                        (kind == kPublishMac && LowerCase(ExtractFileExt(out)) == u".zip");
    if (!zipped) {
        UnicodeString version;
        bool opens = false;
        // An exception while reading leaves opens false, so an unreadable target gets the same
        // message as one that is not a show.
        try {
            opens = ReadPackVersion(out, version);
        } catch (const std::exception&) {
        }
        if (!opens) {
            error = u"the written " + out + u" does not open as a show";
            return 1;
        }
    } else if (!FileExists(out)) {
        error = u"no " + out + u" was written";
        return 1;
    }
    std::printf("Published %s\n", UnicodeToUTF8(out).c_str());
    std::fflush(stdout);
    return 0;
}

bool RunPublishMode(const std::vector<UnicodeString>& args, int32_t& exitCode)
{
    // Skips the program's name. Arguments between it and "--publish" are ignored.
    size_t at = 1;
    while (at < args.size() && args[at] != u"--publish")
        ++at;
    if (at >= args.size())
        return false;
    // Set before parsing, so each early return for wrong arguments already reports failure.
    exitCode = 1;
    std::vector<UnicodeString> plain;
    uint8_t kind = 0;
    bool kindGiven = false;
    // "--kind" may stand before, between or after the two paths, and the last one given wins. Any
    // other word counts as a path, so a mistyped option fails the count of two below.
    for (size_t i = at + 1; i < args.size(); ++i) {
        if (args[i] == u"--kind") {
            // The bounds test comes first, so a trailing "--kind" never reads past the end of
            // args.
            if (i + 1 >= args.size() || !KindFromWord(args[i + 1], kind)) {
                std::fprintf(stderr, "KovVantorStudio: --kind takes exe, scr, zip or mac\n%s\n",
                             kUsage);
                return true;
            }
            kindGiven = true;
            ++i;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2) {
        std::fprintf(stderr, "KovVantorStudio: --publish takes a project and a target\n%s\n",
                     kUsage);
        return true;
    }
    // Without "--kind", "Trip.SCR" gives a screen saver. No extension selects the Mac form, which
    // has to be asked for by word.
    if (!kindGiven) {
        const UnicodeString ext = LowerCase(ExtractFileExt(plain[1]));
        kind = ext == u".scr" ? kPublishScreenSaver : ext == u".zip" ? kPublishZip : kPublishExe;
    }
    UnicodeString error;
    exitCode = RunPublishCommand(plain[0], plain[1], kind, error);
    if (exitCode != 0)
        std::fprintf(stderr, "KovVantorStudio: %s\n", UnicodeToUTF8(error).c_str());
    // True even when publishing failed: it tells the caller that the mode was handled, and
    // exitCode carries the result.
    return true;
}

}  // namespace kov
