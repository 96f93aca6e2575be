// KovUndo - the project's undo object: which sections changed, and the slides around states.
//
// Before a state is taken it brings the document up to date with the slide objects (new
// slides written into their "Slide<n>" sections, the sections renamed to the slide order,
// "Times" rewritten); after a state is restored it binds the slide objects to the sections
// again and reads their durations back. The stack itself is TIniUndo. Main thread only.
#pragma once
#include "qxIniUndo.h"
#include <set>

namespace kov {

class TKovProject;

class TKovUndo : public TAbstractKovUndo {
public:
    explicit TKovUndo(TKovProject* project);
    void Dispose() override;

    TKovProject* Project;  // borrowed: the project owns this
    std::function<void(TKovUndo*, int32_t state)> OnStateRestored;
    // A new state was taken (the states that an undo had left behind are gone).
    std::function<void(TKovUndo*, int32_t state)> OnStateSaved;
    bool SlidesBound = false;

    void CommitSnapshot() override;
    void DoGoToState(int32_t index) override;
    bool Undo() override;
    bool Redo() override;
    void MarkSectionChanged(const UnicodeString& name) override;
    void MarkSlideChanged(int32_t index) override;
    void MarkAllSlidesChanged() override;

    // The case-folded names of sections marked changed.
    const std::set<UnicodeString>& ChangedSections() const { return FChanged; }
    // Binds slide i to "Slide<i+1>" for the "Times" count; raises EKovProjectError when a
    // section is missing (nothing is changed then).
    void BindSlides();

private:
    void PrepareSections();
    std::vector<TIniSection*> CollectChangedSections(bool withTimes);
    void ClearChangeMarks();
    void AfterRestore();
    std::set<UnicodeString> FChanged;
    // The sections the slides were bound to, in order, and whether this commit found them
    // unchanged (then nothing needs arranging or binding again).
    std::vector<TIniSection*> FBound;
    bool FBoundUnchanged = false;
};

}  // namespace kov
