// RichTextUndoUtils - undo and redo of rich-text edits, the formatted copy of a selection, the
// formatted paste and restyling.
//
// Every change of a store goes through its one primitive that replaces the selection by a text
// and reports to its listener what it removes; TRichTextUndoHelper is that listener. Per change
// it records the removed text with its styles and the positions before and after, and undoes a
// change by selecting what the change inserted and putting back what it removed, through the
// same primitive. Consecutive typing at the caret is one step, as is a run of Backspaces or of
// Deletes. One thread: the store's.
#pragma once
#include "RichTextStore.h"
#include "RichTextTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

// The text a change removed, with where it happened.
class TRichUndoItem : public TFormatedText {
public:
    RichTextStore::TTextStore* Store = nullptr;  // not counted: the store owns its listener
    RichTextStore::TTextPosition Anchor;         // selection anchor before the change
    RichTextStore::TTextPosition Caret;          // caret before the change
    RichTextStore::TTextPosition EndCaret;       // caret after the change
    TRef<TRichUndoItem> Linked;  // on a redo item: the undo item it undid
    uint8_t Kind = 0;            // 0 ordinary, 1 Backspace, 2 Delete
    bool Closed = false;         // no later typing merges into it

    void Dispose() override;
};

// Attribute mask bits of Restyle.
enum : uint32_t {
    rmFace = 1,
    rmSize = 2,
    rmBold = 4,
    rmItalic = 8,
    rmUnderline = 16,
    rmStrikeOut = 32,
    rmColor = 64,
    rmBackColor = 128,
};

// Appends source to dest: source's first paragraph continues dest's last.
void AppendFormatedText(TFormatedText& dest, const TFormatedText& source);

class TRichTextUndoHelper : public RichTextStore::TTextStoreEvents {
public:
    enum TMode : uint8_t { umNormal, umUndoing, umRedoing, umCopying, umPasting, umRestyling };

    std::vector<TRef<TRichUndoItem>> UndoStack;  // last = most recent change
    std::vector<TRef<TRichUndoItem>> RedoStack;  // last = most recently undone
    uint8_t Mode = umNormal;
    TRef<TRichUndoItem> Pending;
    TRef<TFormatedText> Replay;
    uint32_t RestyleMask = 0;

    void Dispose() override;

    void BeginChange(RichTextStore::TTextStore* store) override;
    void RunDeleting(RichTextStore::TTextStore* store, RichTextStore::TTextBlock* block,
                     RichTextStore::TTextRun* run) override;
    void ParagraphBreakDeleting(RichTextStore::TTextStore* store,
                                RichTextStore::TTextBlock* block) override;
    TRef<TFormatedText> GetInsertText(RichTextStore::TTextStore* store,
                                      const UnicodeString& text) override;
    void EndChange(RichTextStore::TTextStore* store) override;

    // Marks the last step as a Backspace (1) or Delete (2) step and merges it with the one
    // before when that continues the same run.
    void MarkLastStep(uint8_t kind);
    // The formatted text of the selection (the caller owns it); nothing without one. Records
    // no step.
    TRef<TFormatedText> CopySelection(RichTextStore::TTextStore* store);
    // Replaces the selection by the text as one step that later typing never extends.
    void PasteFormatted(RichTextStore::TTextStore* store, const TFormatedText* text);
    // Applies the typing style's attributes of the mask to the selection as one step.
    void Restyle(RichTextStore::TTextStore* store, uint32_t mask);
    // Undoes (false) or redoes (true) one step; true when something was done.
    bool UndoStep(bool redo);
    bool CanUndo() const { return Pending || !UndoStack.empty(); }
    bool CanRedo() const { return !RedoStack.empty(); }

    void Flush();

private:
    TRef<TFormatedText> RestyledText(RichTextStore::TTextStore* store);
};

}  // namespace kov
