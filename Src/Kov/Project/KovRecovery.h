// KovRecovery - the crash-recovery copy of the project being edited.
//
// While a project is edited, TKovRecoveryProject keeps a copy of its document in a file of its
// own ("RecoveredProjects/{GUID}.kov" in the user's folder): the first change after the project
// was opened or saved is copied at once, later ones at most every seven minutes. A change that
// came too soon is remembered (Pending) and is due once the seven minutes are over, whether or
// not another change follows: the editor asks Due() on a timer, so quiet minutes after a burst
// of edits do not leave them uncopied. The instance holds its copy open without sharing (an
// exclusive lock), so another instance tells a live copy from one left by a crash:
// FindRecoverableFile offers only copies nobody holds.
//
// A copy is never rewritten in place: each one is written whole to a held temporary file
// beside it (".kov.partial") and renamed over the copy only when complete, so a write that
// fails half way (a full disk, a crash) leaves the previous copy whole. The finder never offers
// temporary files and removes those nobody holds. Main thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFileStream;
class TIniFile;

class TKovRecoveryProject : public TRefObject {
public:
    // Seven minutes at least between two copies.
    static constexpr uint32_t kIntervalMs = 420000;

    // Chooses the copy's name in folder; makes nothing on disk.
    explicit TKovRecoveryProject(const UnicodeString& folder);
    void Dispose() override;  // ReleaseRecoveryFile

    // Whether copies are made (the program's "Main"/"sav_autorecovery" when not set) and the
    // project's file name written into the copy (the program's current project file when not
    // set).
    std::function<bool()> IsEnabled;
    std::function<UnicodeString()> CurrentFileName;

    // Counts as a change of document, then writes a copy of it when due, or at once with force
    // (right after a recovered project was opened). Failures are dropped and the change stays
    // pending: a later call tries again.
    void AutoSave(TIniFile* document, bool force);
    // The project changed: a copy is due now when none was written since the project was
    // opened or saved, else once the interval since the last copy is over.
    void NoteChange();
    // Whether a change waits for its copy and AutoSave without force would write it now:
    // callers that must build the document first ask this before.
    bool Due() const;
    // A change waits for its copy (due or not yet).
    bool Pending() const { return FPending; }
    // Milliseconds until the pending change is due (0: due now or nothing pending).
    uint32_t MsUntilDue() const;
    // The first copy of the folder that nobody holds; empty when none.
    UnicodeString FindRecoverableFile();
    // Lets the copy go and deletes it (after a save, when the project is closed or replaced).
    void ReleaseRecoveryFile();
    // The next change is copied at once, as the first one after an open or a save is (after
    // an undo: the change that follows it must not wait for the interval).
    void RestartInterval() { FWritten = false; }

    const UnicodeString& Folder() const { return FFolder; }
    const UnicodeString& RecoveryFile() const { return FFile; }
    bool Holding() const { return bool(FLock); }

private:
    bool Enabled() const;
    bool WriteCopy(TIniFile* document);  // false: nothing written

    UnicodeString FFolder;
    UnicodeString FFile;
    bool FWritten = false;  // a copy was written since the start or the last release
    bool FPending = false;  // a change is not in the copy yet
    uint32_t FLastSaveTick = 0;
    TRef<TFileStream> FLock;
};

// Which project the editor opens at start, the first rule that applies: a recovery copy left
// behind, a ".kov" file (any letter case) named as the first argument, the last project when
// "open the last project" is on and it exists, the sample project on the first start, else the
// default template (only when the last project is off or unknown: a last project that is gone
// leaves the empty project).
enum class TStartProjectRule {
    Recovery = 1,
    CommandLine,
    LastProject,
    Sample,
    DefaultTemplate,
    None
};
struct TStartProjectFacts {
    UnicodeString RecoveryFile;              // what FindRecoverableFile gave
    std::vector<UnicodeString> Arguments;    // the command line, item 0 the program
    bool OpenLast = true;
    UnicodeString LastProject;
    bool FirstRun = false;
    UnicodeString SampleFile;
};
// The rule and, for the first four, the file to open.
TStartProjectRule ChooseStartProject(const TStartProjectFacts& facts, UnicodeString& file);

// The suffix of a copy being written.
extern const char16_t* const kRecoveryPartialSuffix;

}  // namespace kov
