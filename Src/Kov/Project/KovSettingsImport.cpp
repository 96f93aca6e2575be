// KovSettingsImport - the settings of an earlier version.
#include "KovSettingsImport.h"
#include "ProjectHostSeam.h"
#include "ProgramTypes.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxStringUtils.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyStringUtils.h"
#include "qxUTF8.h"
#include "winShellFolders.h"
#include <algorithm>

namespace kov {

namespace {

// The importer of this start: kept until the program ends (its completion may run late,
// from the dialog).
TRef<TKovImportSettings> GImporter;

// Sizes the stack buffer of ReadVersionLine and bounds its single read, so a huge file named
// "Version" costs no more than this.
constexpr int32_t kMaxVersionLine = 1024;
// Numbers are cut here: a "Version" file of digits only must not overflow.
constexpr int64_t kMaxVersionPart = 1000000;

// The first line of a "Version" file (at most 1024 bytes); false when it cannot be read.
bool ReadVersionLine(const UnicodeString& file, UnicodeString& line)
{
    try {
        TRef<TFileStream> stream = OpenFileStreamRead(file);
        if (!stream)
            return false;
        uint8_t bytes[kMaxVersionLine];
        const int32_t got = stream->Read(std::span<uint8_t>(bytes), 0, kMaxVersionLine);
        // When nothing was read the loop does not run: the line is empty and the call succeeds.
        // VersionNumber then gives 0, which keeps the candidate.
        int32_t end = 0;
        while (end < got && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        // Only the digits matter: other bytes (a binary or damaged file) stand as themselves
        // below 128 and as a replacement character above.
        line.clear();
        for (int32_t i = 0; i < end; ++i)
            line += bytes[i] < 0x80 ? char16_t(bytes[i]) : u'\uFFFD';
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

UnicodeString LastComponent(const UnicodeString& path)
{
    return ExtractFileName(ExcludeTrailingBackslash(path));
}

}  // namespace

// Digits are gathered and other characters only separate them, so "v9.5 build 3" gives the parts 9
// and 5, that is 905, and the 3 is not read.
int32_t VersionNumber(const UnicodeString& text)
{
    int64_t parts[2] = {0, 0};
    int32_t found = 0;
    size_t i = 0;
    while (i < text.size() && found < 2) {
        if (text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        int64_t n = 0;
        // The cut is applied at each digit while the digits are still consumed, so an overlong
        // number stays one part. With both parts at their largest the result is 100000099, which
        // fits 32 bits.
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            n = std::min<int64_t>(n * 10 + (text[i] - u'0'), kMaxVersionPart);
        parts[found++] = n;
    }
    if (found == 0)
        return 0;
    int64_t minor = parts[1];
    // Whole division drops the last digits: 105 becomes 10, and 1234 becomes 123, then 12. The
    // minor part so stays below the hundreds that carry the major one.
    while (minor > 99)
        minor /= 10;
    return int32_t(parts[0] * 100 + minor);
}

UnicodeString SettingsFolderSortKey(const UnicodeString& folderName)
{
    // Tested before "Beta", so a name holding both words gets the empty key too. Both searches
    // mind the letter case.
    if (folderName.find(u"Developer") != UnicodeString::npos)
        return {};
    // In natural order "12.0 Beta 1000000" comes after "12.0 Beta 3", because the trailing numbers
    // are compared by value.
    if (folderName.find(u"Beta") == UnicodeString::npos)
        return folderName + u" Beta 1000000";
    return folderName;
}

void SortSettingsCandidates(std::vector<UnicodeString>& folders)
{
    // Stable, because several folders can share a key: "Developer" folders have the empty one and
    // keep the order they were found in.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const UnicodeString& a, const UnicodeString& b) {
                         return CompareNatural(SettingsFolderSortKey(LastComponent(a)),
                                               SettingsFolderSortKey(LastComponent(b))) < 0;
                     });
}

void OfferSettingsImport(TKovImportSettings& importer, const UnicodeString& userFolder,
                         const UnicodeString& versionText, const UnicodeString& betaText)
{
    importer.Active = false;
    auto complete = [&importer] {
        if (importer.OnComplete)
            importer.OnComplete();
    };
    const UnicodeString user = ExcludeTrailingBackslash(userFolder);
    // Settings already present end the offer. The check also keeps the user folder out of its own
    // candidates, since the listing below takes the folders that hold this file.
    if (FileExists(user + u"/apr.ini")) {
        complete();
        return;
    }
    importer.BetaText = betaText;
    const UnicodeString parent = ExcludeTrailingBackslash(ExtractFilePath(user, false));
    std::vector<UnicodeString> candidates;
    try {
        EnumFolder(parent, u"*", [&](int32_t, const TFileParams& p, bool&) {
            const UnicodeString folder = parent + u"/" + p.Name;
            if (p.IsFolder && FileExists(folder + u"/apr.ini"))
                candidates.push_back(folder);
            return true;
        });
    } catch (const std::exception&) {
        // A listing that broke off is dropped whole, and the start goes on as if there were
        // nothing to offer.
        candidates.clear();
    }
    const int32_t running = VersionNumber(versionText);
    // Runs from the back because erasing moves the later entries, which have been visited by then.
    for (size_t i = candidates.size(); i-- > 0;) {
        UnicodeString line;
        if (!ReadVersionLine(candidates[i] + u"/Version", line))
            continue;  // no "Version", or unreadable: kept
        const int32_t version = VersionNumber(line);
        // A 0 means that no number was found, and such a folder is kept. With 1200 running, a
        // folder at 1210 goes and one at 1200 stays.
        if (version > 0 && running > 0 && version > running)
            candidates.erase(candidates.begin() + std::ptrdiff_t(i));
    }
    SortSettingsCandidates(candidates);
    const auto& dialog = ProjectHostSeam().Get().ImportSettingsDialog;
    if (candidates.empty() || !dialog) {
        if (!candidates.empty())
            GetLog()->WriteLine(u"Settings import: no import dialog; nothing imported");
        complete();
        return;
    }
    // Both fields are set before the dialog is called, since its callback clears Active and reads
    // Destination and may run before the call returns.
    importer.Active = true;
    importer.Destination = user;
    // The importer outlives the dialog: the program object keeps it until completion.
    TKovImportSettings* target = &importer;
    dialog(candidates, [target](const UnicodeString& chosen) {
        target->Active = false;
        // An empty choice skips the copy, but OnComplete below still runs, so the program's start
        // goes on either way. The result of ImportSettingsFrom is not needed here: it tells
        // whether old folders were moved, not whether the copy worked.
        if (!chosen.empty()) {
            target->Source = chosen;
            ImportSettingsFrom(*target, chosen, target->Destination);
        }
        if (target->OnComplete)
            target->OnComplete();
    });
}

bool ImportFilterCopies(const UnicodeString& source, const UnicodeString& folder,
                        const UnicodeString& name, bool isFolder, const UnicodeString& betaText)
{
    const bool top = SameText(ExcludeTrailingBackslash(folder), ExcludeTrailingBackslash(source));
    // The exclusions hold for the top level of the source. A folder called "Sample Project" deeper
    // down is copied.
    if (!top)
        return true;
    const UnicodeString lower = LowerCase(name);
    if (isFolder)
        return lower != u"convertedimages" && lower != u"videotestcache" &&
               lower != u"sample project" && lower != u"reelwright";
    // The source's version mark stays behind, so it cannot later be read as the version of the
    // user folder.
    if (lower == u"version")
        return false;
    // Copied when the source's path contains the running version's beta text: with "12.0 Beta", a
    // folder ending in "12.0 Beta 3" qualifies. An empty text has to be ruled out first, because a
    // search for it would succeed in every path.
    if (lower == u"toolbar.ini") {
        const UnicodeString beta = LowerCase(betaText);
        const UnicodeString path = LowerCase(IncludeTrailingBackslash(folder) + name);
        return !beta.empty() && path.find(beta) != UnicodeString::npos;
    }
    return true;
}

bool ImportSettingsFrom(TKovImportSettings& importer, const UnicodeString& source,
                        const UnicodeString& destination)
{
    auto copier = New<TFileCopier>();
    copier->Overwrite = true;
    const UnicodeString beta = importer.BetaText;
    // The filter holds its own copies of source and beta, so it does not depend on the caller's
    // references.
    copier->OnFilter = [source, beta](TFileCopier&, const UnicodeString& folder,
                                      const TFileParams& entry) {
        return ImportFilterCopies(source, folder, entry.Name, entry.IsFolder, beta);
    };
    copier->CopyFolder(source, destination);

    const UnicodeString options = IncludeTrailingBackslash(source) + u"apr.ini";
    const UnicodeString combined =
        IncludeTrailingBackslash(GetDocumentsFolder(false, false)) + u"Kovalite/Styles and Transitions";
    // An existing combined folder is left alone: the migration is asked for when there is none
    // yet.
    if (!FileExists(options) || DirectoryExists(combined))
        return false;
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromFile(options))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    const UnicodeString styles = ini->ReadString(u"Main", u"SlideStylesFolder", UnicodeString());
    const UnicodeString effects = ini->ReadString(u"Main", u"EffectsFolder", UnicodeString());
    const UnicodeString current =
        ini->ReadString(u"Main", u"StylesAndEffectsFolder", UnicodeString());
    // The migration needs both old folders named and present, and no combined folder set in the
    // source's options. One missing folder is enough to leave both where they are.
    if (styles.empty() || effects.empty() || !DirectoryExists(styles) ||
        !DirectoryExists(effects) || !current.empty())
        return false;
    const auto& migrate = ProjectHostSeam().Get().MigrateStylesAndTransitions;
    if (!migrate) {
        GetLog()->WriteLine(u"Settings import: the old style and transition folders stay "
                            u"(no migration)");
        return false;
    }
    return migrate(styles, effects, combined);
}

void RunSettingsImport(TKovProgram* program, std::function<void()> done)
{
    GImporter = New<TKovImportSettings>();
    // Set before the offer, because OfferSettingsImport may complete at once and done then runs
    // before this call returns.
    GImporter->OnComplete = std::move(done);
    // The label itself is not used, just whether there is one: version "12.0" with any label gives
    // "12.0 Beta".
    const UnicodeString beta =
        program->BetaLabel.empty() ? UnicodeString() : program->Version + u" Beta";
    OfferSettingsImport(*GImporter, program->UserConfigFolder, program->Version, beta);
}

void FreeSettingsImport()
{
    // The dialog's callback holds a plain pointer to the importer, so this must wait until that
    // callback has run.
    GImporter = nullptr;
}

}  // namespace kov
