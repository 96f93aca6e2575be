// qxNameProbe - whether a file and its link file exist, answered from cached folder listings.
//
// Resolving a name through several roots asks mostly after names that are not there, and a
// name not found as written is looked up again without regard to case, folder by folder, which
// costs a listing each time. The probe keeps one listing per folder (names folded, and the
// items of link files read there), watched through inotify: every change in the folder, by this
// process or another, drops the listing before the next question is answered. Folders that
// cannot be watched are asked directly. Any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

struct TNameProbe {
    bool File = false;  // path names an existing file (not a folder)
    bool Link = false;  // path with ".kovlnk" appended names an existing file
};

// The questions asked while one lives on this thread share one reading of the change queue,
// made when it begins: one resolution asks about several folders at once.
class TNameProbeBatch {
public:
    TNameProbeBatch();
    ~TNameProbeBatch();
    TNameProbeBatch(const TNameProbeBatch&) = delete;
    TNameProbeBatch& operator=(const TNameProbeBatch&) = delete;
    // The generation of the kept listings when this batch began (after its reading of the
    // queue): it moves on whenever a kept listing is dropped (a change in its folder, or the
    // cache starting afresh). An answer worked out from listings alone within this batch still
    // holds in a later batch that finds the same generation.
    uint64_t Generation() const { return FGeneration; }

private:
    uint64_t FGeneration = 0;
};

// Whether the questions this thread asked since the watch began were all answered from kept
// listings (none went to the disk directly, which no change would report).
class TProbeAnswerWatch {
public:
    TProbeAnswerWatch();
    bool AllFromListings() const;

private:
    uint64_t FStart;
};

// path: an absolute path; the answers are what FileExists would give.
TNameProbe ProbeName(const UnicodeString& path);
bool ProbeFileExists(const UnicodeString& path);
// Whether path (absolute, "/" separators) is a regular file of its folder's kept listing; no
// question goes to the disk, and false means only "not known". Inside a batch the listing is
// as the batch's reading of the change queue left it; outside one, the queue is read first
// when the folder's listing is kept. For opening a name a resolution has just found.
bool ProbeListedRegularFile(const UnicodeString& path);
// item1 of a link file as remembered from an earlier read of its unchanged folder; false when
// not remembered. serial names the folder's listing now (0: none); a read of the file made
// afterwards is remembered with it, unless the folder changed in between.
bool ProbeLinkItem(const UnicodeString& linkFile, UnicodeString& item, uint64_t& serial);
void RememberLinkItem(const UnicodeString& linkFile, const UnicodeString& item, uint64_t serial);

}  // namespace kov
