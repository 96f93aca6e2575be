// qxIniUndo - undo of an INI document, section by section, and the undo objects' base.
//
// TIniUndo keeps the states of one document as blocks appended to a state stream: a memory
// stream, or a private file in the process's undo folder. Every section carries a key
// "undoid" that names one stored snapshot of its lines; a section that did not change keeps
// its id, so a state stores only the snapshots of the sections that changed, the section
// names when they changed, and a record that points at every snapshot of the state. Two back
// links at the end of each block let the stack walk back through the stream; the lengths of
// the blocks after the current state lie on a redo stack. The current state's snapshots live
// in memory and reach the stream with the next save or move. Callers name the sections they
// changed; renames, moves, new and dropped sections are found by the stack itself. The
// section arranger renames, creates and drops the numbered sections of a list ("Slide1",
// "Slide2", ...). TAbstractKovUndo is what the project talks to; TDumbUndo does nothing. Main
// thread only; the document is borrowed and must outlive the stack.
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
class TStream;

// The section's "undoid" value (empty for a nil section or no key).
UnicodeString GetUndoId(TIniSection* section);
// Sets it; nothing for a nil section, an empty id removes the key.
void SetUndoId(TIniSection* section, const UnicodeString& id);

class TIniUndo : public TRefObject {
public:
    // Over a memory stream.
    explicit TIniUndo(TIniFile* document);  // borrowed
    // Over stream (assertion: given), which the stack owns; fileName, when not empty, is the
    // stream's file, deleted when the stack goes.
    TIniUndo(TIniFile* document, TRef<TStream> stream, UnicodeString fileName = {});
    void Dispose() override;

    TIniFile* Document() const { return FDocument; }
    TStream* Stream() const;
    const UnicodeString& FileName() const;
    int32_t GetStateCount() const;
    int32_t GetCurrentState() const { return FCurrent; }
    bool IsValidState(int32_t index) const { return index >= 0 && index < GetStateCount(); }
    bool CanStep(bool forward) const { return forward ? CanStepForward() : CanStepBack(); }
    bool CanStepBack() const { return FCurrent > 0; }
    bool CanStepForward() const { return FCurrent + 1 < GetStateCount(); }

    // Makes the document's present content a new state after the current one (later states
    // are dropped). changed: the sections (of this document, or nil) edited since the current
    // state; they get new snapshots. Sections without "undoid", or whose id another section
    // took first, get a new one. Raises EStreamWriteError when the stream does not take the
    // current state's block, EIniUndoError for a section or state too large to store; then
    // the document, the states and the stream are as they were (after an undo, the later
    // states are kept until the new block is in; they are lost only when their bytes cannot
    // be put back either).
    void SaveState(const std::vector<TIniSection*>& changed);
    // Brings the document to state index: its sections, their order, names and contents. The
    // listed sections (edited since the current state, not saved) are replaced by stored
    // copies. Going to the current state throws the unsaved edits away. False (nothing
    // changed) for an index outside the stack. Everything the move needs is read and checked
    // before the document changes: a damaged or cut stream raises EIniUndoError or the
    // stream's error and leaves document and states as they were.
    bool GoToState(int32_t index, const std::vector<TIniSection*>& changed);
    bool Step(bool forward, const std::vector<TIniSection*>& changed);
    bool StepBack(const std::vector<TIniSection*>& changed) { return Step(false, changed); }
    bool StepForward(const std::vector<TIniSection*>& changed) { return Step(true, changed); }
    // Forgets every state and makes the document's present content state 0.
    void Reset();
    // The current state's snapshot of the named section, for a caller that makes the same
    // edit to it as to the section; nil when there is none. Borrowed until the next state
    // change. A stored snapshot gets a new undo id and is stored again with the next state.
    TIniSection* GetSnapshotForEdit(const UnicodeString& sectionName);
    // The current state's copy of the named section, to be read only (the section as it was
    // when the state was saved, whatever was edited since); nil when there is none. Borrowed
    // until the next state change.
    TIniSection* GetSavedSection(const UnicodeString& sectionName) const;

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

// A new stack for document: over a memory stream, or over a new file "{GUID}.dat" in the
// process's undo folder (a private temporary folder, made on first use), opened without
// sharing and deleted when the stack goes. Raises the file errors when it cannot be made.
TRef<TIniUndo> CreateIniUndo(bool inMemory, TIniFile* document);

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
