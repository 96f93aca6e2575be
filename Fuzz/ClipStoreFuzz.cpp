// Fuzz target: fuzzed INI text as a project's slides, clip store and navigation-bar layouts.
// Every slide section is walked for its file keys with a callback that renames some of them,
// the clip masters are reconciled and orphan clips removed, the first slide's pictures are
// renumbered as if pasted into the second, and the document is merged as a navigation-bar
// layout with its second half. Nothing may crash, hang, overflow or leave a used clip behind.
#include "FuzzCommon.h"
#include "KovObjectUtils.h"
#include "KovShowModel.h"
#include "qxIni.h"
#include "qxKovUtils.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int32_t kMaxSectionsWalked = 64;

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return;
    TIniSection* tracks = TIniFile::FindSection(doc.Get(), u"Tracks");
    auto scanner = New<TKovFileScanner>();
    int32_t reports = 0;
    scanner->OnFile = [&reports](TKovFileScanner*, TIniObject*, UnicodeString& name,
                                 bool& changed, bool, bool) {
        // Every other file moves: a name of its own title, another extension, or nothing.
        if (++reports % 2 == 0) {
            name = reports % 4 == 0 ? ExtractFileTitle(name) + u".png" : UnicodeString();
            changed = true;
        }
    };
    TSectionList* sections = doc->SectionList();
    const int32_t n = std::min(TObjectList::GetCount(sections), kMaxSectionsWalked);
    for (int32_t i = 0; i < n; ++i)
        scanner->ScanObjects(sections->GetSection(i), tracks, (i & 1) != 0);

    const TSectionLookup lookup = DocumentSectionLookup(doc.Get());
    (void)ReconcileClipMasters(lookup);
    (void)RemoveOrphanClips(lookup);
    if (RemoveOrphanClips(lookup))
        fuzz::FuzzFail("a second clean-up of the clip store still removed clips");
    // Clips used by the first slide are still there.
    auto used = New<TIniFile>();
    TIniSection* target = used->ForceSection(u"Used");
    CollectUsedClips(doc->FindSectionNumbered(u"Slide", 1), tracks, target);
    MergeClips(target, tracks);

    MergeImageIndices(doc->FindSectionNumbered(u"Slide", 1),
                      doc->FindSectionNumbered(u"Slide", 2));
    (void)GetMainImageFile(doc->FindSectionNumbered(u"Slide", 2), tracks);
    (void)GetClipStartTime(ShowModelOf(doc.Get()).Get(), u"");
    (void)ProjectHasAudibleVideo(doc.Get());

    auto second = New<TIniFile>();
    second->LoadFromStream(fuzz::FuzzStream(data + size / 2, size - size / 2).Get());
    TRef<TIniFile> merged = MergeNavBarLayout(doc.Get(), second.Get());
    (void)MergeNavBarLayout(merged.Get(), doc.Get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
