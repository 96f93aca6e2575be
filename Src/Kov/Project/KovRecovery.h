// KovRecovery - the crash-recovery copy of the project being edited.
//
// While a project is edited, TKovRecoveryProject keeps a copy of its document in a file of its
// own ("RecoveredProjects/{GUID}.kov" in the user's folder), at most every seven minutes. The
// instance holds its copy open without sharing (an exclusive lock), so another instance tells a
// live copy from one left by a crash: FindRecoverableFile offers only copies nobody holds.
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
    // Seven minutes between copies; the first change only starts the clock.
    static constexpr uint32_t kIntervalMs = 420000;

    // Chooses the copy's name in folder; makes nothing on disk.
    explicit TKovRecoveryProject(const UnicodeString& folder);
    void Dispose() override;  // ReleaseRecoveryFile

    // Whether copies are made (the program's "Main"/"sav_autorecovery" when not set) and the
    // project's file name written into the copy (the program's current project file when not
    // set).
    std::function<bool()> IsEnabled;
    std::function<UnicodeString()> CurrentFileName;

    // Writes a copy of document when due (every change calls it) or at once with force (right
    // after a recovered project was opened). Failures are dropped: a later call tries again.
    void AutoSave(TIniFile* document, bool force);
    // Whether a call of AutoSave without force would write (or start the clock): callers that
    // must build the document first ask this before.
    bool Due() const;
    // The first copy of the folder that nobody holds; empty when none.
    UnicodeString FindRecoverableFile();
    // Lets the copy go and deletes it (after a save, when the project is closed or replaced).
    void ReleaseRecoveryFile();

    const UnicodeString& Folder() const { return FFolder; }
    const UnicodeString& RecoveryFile() const { return FFile; }
    bool Holding() const { return bool(FLock); }

private:
    bool Enabled() const;
    void WriteCopy(TIniFile* document);

    UnicodeString FFolder;
    UnicodeString FFile;
    bool FClockStarted = false;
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
