// qxIniUndo - undo of an INI document, section by section, and the undo objects' base.
//
// TIniUndo keeps a stack of states of one document in memory. Every state records, for the
// sections that changed since the state before, what they were and what they became (name and
// content, or absence); a section is known across states by its key "undoid", which the stack
// gives every section it sees without one. The first state is taken from the whole document,
// so every section can be brought back. The section arranger renames, creates and drops the
// numbered sections of a list ("Slide1", "Slide2", ...) and records what it did for the next
// state. TAbstractKovUndo is what the project talks to; TDumbUndo does nothing. Main thread
// only; the document is borrowed and must outlive the stack.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TEvents;
class TIniFile;
class TIniSection;

// The section's "undoid" value (empty when it has none).
UnicodeString GetUndoId(TIniSection* section);

class TIniUndo : public TRefObject {
public:
    explicit TIniUndo(TIniFile* document);  // borrowed
    void Dispose() override;

    TIniFile* Document() const { return FDocument; }
    int32_t GetStateCount() const;
    int32_t GetCurrentState() const { return FCurrent; }
    bool CanStepBack() const { return FCurrent > 0; }
    bool CanStepForward() const { return FCurrent + 1 < GetStateCount(); }

    // A new state after the current one (later states are dropped) from the listed sections
    // and what the arranger did since the last state. The first state records the whole
    // document instead. Sections without "undoid" get one.
    void SaveState(const std::vector<TIniSection*>& sections);
    // Brings the document to state index: first the listed sections (changed since the
    // current state, not saved) go back to what the current state holds, then the states
    // between are undone or redone. False (nothing changed) for an index outside the stack.
    bool GoToState(int32_t index, const std::vector<TIniSection*>& pending);
    bool StepBack(const std::vector<TIniSection*>& pending);
    bool StepForward(const std::vector<TIniSection*>& pending);

    // Makes the document's sections prefix + first, prefix + first + 1, ... be the listed
    // sections in order: a listed section of the document is renamed, a listed section outside
    // it (a slide's private section) gets a new empty section in its place, and numbered
    // sections up to first + oldCount - 1 that are not listed are dropped. oldCount is capped
    // to the sections that exist.
    void ArrangeSections(const UnicodeString& prefix, int32_t first, int32_t oldCount,
                         const std::vector<TIniSection*>& sections);

private:
    struct TImpl;
    TIniFile* FDocument;
    int32_t FCurrent = -1;
    std::unique_ptr<TImpl> FImpl;
};

// The undo object of a project: the stack and the notices around it.
class TAbstractKovUndo : public TRefObject {
public:
    TAbstractKovUndo();
    // Fires listener code 0, then frees the listener list and the stack.
    void Dispose() override;

    bool OptionsChanged = false;
    TRef<TIniUndo> Stack;  // none in a TDumbUndo
    // Codes: 0 released, 1 a state was saved, 2 a state was restored by GoToState.
    TEvents* Listeners() const { return FListeners; }
    // The project's UndoChanged (undo, modified).
    std::function<void(TAbstractKovUndo* undo, bool modified)> OnChange;

    virtual int32_t GetStateCount();
    virtual void CommitSnapshot() = 0;
    virtual void DoGoToState(int32_t index) = 0;
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    virtual void MarkSectionChanged(const UnicodeString& name) = 0;
    virtual void MarkSlideChanged(int32_t index) = 0;
    virtual void MarkAllSlidesChanged() = 0;

    // CommitSnapshot, listener code 1; the current state index.
    int32_t SaveState();
    // The slot, listener code 2.
    void GoToState(int32_t index);
    bool CanUndo() { return GetCurrentState() > 0; }
    bool CanRedo() { return GetCurrentState() + 1 < GetStateCount(); }
    int32_t GetCurrentState();
    void MarkOptionsChanged() { OptionsChanged = true; }

private:
    TEvents* FListeners;
};

class TDumbUndo : public TAbstractKovUndo {
public:
    int32_t GetStateCount() override { return 0; }
    void CommitSnapshot() override {}
    void DoGoToState(int32_t) override {}
    bool Undo() override { return false; }
    bool Redo() override { return false; }
    void MarkSectionChanged(const UnicodeString&) override {}
    void MarkSlideChanged(int32_t) override {}
    void MarkAllSlidesChanged() override {}
};

}  // namespace kov
