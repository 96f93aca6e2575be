// KovRecovery - the crash-recovery copy.
#include "KovRecovery.h"
#include "ProgramTypes.h"
#include "SysLock.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include <vector>

namespace kov {

const char16_t* const kRecoveryPartialSuffix = u".kov.partial";

namespace {

bool EndsWithText(const UnicodeString& text, const UnicodeString& end)
{
    return text.size() >= end.size() &&
           SameText(text.substr(text.size() - end.size()), end);
}

// Opens path for reading and writing without sharing; empty when another handle holds it, it
// is a folder or it cannot be opened.
TRef<TFileStream> OpenUnshared(const UnicodeString& path, uint32_t creation)
{
    try {
        return New<TFileStream>(path, GENERIC_READ | GENERIC_WRITE, 0, creation);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

TKovRecoveryProject::TKovRecoveryProject(const UnicodeString& folder)
    : FFolder(ExcludeTrailingBackslash(folder))
{
    TGUID id{};
    CreateGUID(id);
    FFile = FFolder + u"/" + GUIDToString(id) + u".kov";
}

void TKovRecoveryProject::Dispose()
{
    ReleaseRecoveryFile();
    TRefObject::Dispose();
}

bool TKovRecoveryProject::Enabled() const
{
    if (IsEnabled)
        return IsEnabled();
    return GetKovProgram()->ReadBool(u":Main:sav_autorecovery:1");
}

void TKovRecoveryProject::AutoSave(TIniFile* document, bool force)
{
    if (!document || !Enabled())
        return;
    FPending = true;
    if (!force && !Due())
        return;
    FLastSaveTick = SysTickCount();
    try {
        if (WriteCopy(document)) {
            FWritten = true;
            FPending = false;
        }
    } catch (const std::exception&) {
        // The editor goes on; the change stays pending and a later call tries again.
    }
}

void TKovRecoveryProject::NoteChange()
{
    if (Enabled())
        FPending = true;
}

bool TKovRecoveryProject::WriteCopy(TIniFile* document)
{
    // The marks follow the document as a section of their own: a reader takes the last section
    // of a name, so the copy reads as the document with them, and the document is not copied.
    auto marks = New<TIniFile>();
    marks->WriteString(u"RecoveryData", u"IsRecoveredProject", u"1");
    marks->WriteString(u"RecoveryData", u"OriginalFN",
                       CurrentFileName ? CurrentFileName() : GetKovProgram()->CurrentProjectFile);
    if (!ForceDirectories(FFolder))
        return false;
    // The new copy is written whole under a name of its own, held, then renamed over the old
    // one: the held handle then holds the copy.
    const UnicodeString partial = FFile.substr(0, FFile.size() - 4) + kRecoveryPartialSuffix;
    TRef<TFileStream> stream = OpenUnshared(partial, CREATE_ALWAYS);
    if (!stream)
        return false;
    bool complete = false;
    try {
        complete = document->SaveToStream(stream.Get(), true) &&
                   marks->SaveToStream(stream.Get(), false);
        if (complete) {
            stream->SetSize(stream->GetPosition());
            stream->Flush();
        }
    } catch (const std::exception&) {
        complete = false;
    }
    if (!complete || !FileAPI->MoveFileEx(partial, FFile, MOVEFILE_REPLACE_EXISTING)) {
        stream->Close();
        FileAPI->DeleteFile(partial);
        return false;
    }
    FLock = stream;
    return true;
}

bool TKovRecoveryProject::Due() const
{
    return FPending && Enabled() && MsUntilDue() == 0;
}

uint32_t TKovRecoveryProject::MsUntilDue() const
{
    if (!FPending || !FWritten)
        return 0;
    const uint32_t since = SysTickCount() - FLastSaveTick;
    // A call at exactly the interval is not due yet: the next millisecond is.
    return since > kIntervalMs ? 0 : kIntervalMs - since + 1;
}

UnicodeString TKovRecoveryProject::FindRecoverableFile()
{
    if (!DirectoryExists(FFolder))
        return {};
    std::vector<TFileParams> entries;
    try {
        EnumFolder(FFolder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            entries.push_back(p);
            return true;
        });
    } catch (const std::exception&) {
        return {};
    }
    UnicodeString found;
    for (const TFileParams& entry : entries) {
        if (entry.IsFolder)
            continue;
        const UnicodeString path = FFolder + u"/" + entry.Name;
        if (path == FFile)
            continue;
        TRef<TFileStream> stream = OpenUnshared(path, OPEN_EXISTING);
        if (!stream)
            continue;  // held by a running instance
        if (EndsWithText(entry.Name, kRecoveryPartialSuffix)) {
            // A copy that was being written when its instance ended: never complete.
            stream->Close();
            FileAPI->DeleteFile(path);
            continue;
        }
        // Only copies are offered: a lock file or anything else left in the folder is no project.
        if (found.empty() && EndsWithText(entry.Name, u".kov"))
            found = path;
    }
    return found;
}

void TKovRecoveryProject::ReleaseRecoveryFile()
{
    // Saved or closed: nothing waits, and the next change is copied at once.
    FPending = false;
    FWritten = false;
    if (FLock)
        FLock->Close();
    FLock = nullptr;
    if (FileExists(FFile))
        FileAPI->DeleteFile(FFile);
}

TStartProjectRule ChooseStartProject(const TStartProjectFacts& facts, UnicodeString& file)
{
    file.clear();
    if (!facts.RecoveryFile.empty() && FileExists(facts.RecoveryFile)) {
        file = facts.RecoveryFile;
        return TStartProjectRule::Recovery;
    }
    if (facts.Arguments.size() > 1 && SameText(ExtractFileExt(facts.Arguments[1]), u".kov")) {
        file = facts.Arguments[1];
        return TStartProjectRule::CommandLine;
    }
    if (facts.OpenLast && !facts.LastProject.empty() && FileExists(facts.LastProject)) {
        file = facts.LastProject;
        return TStartProjectRule::LastProject;
    }
    if (facts.FirstRun && !facts.SampleFile.empty() && FileExists(facts.SampleFile)) {
        file = facts.SampleFile;
        return TStartProjectRule::Sample;
    }
    if (!facts.OpenLast || facts.LastProject.empty())
        return TStartProjectRule::DefaultTemplate;
    return TStartProjectRule::None;
}

}  // namespace kov
