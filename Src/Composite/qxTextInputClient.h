// qxTextInputClient - the typing target a focused editor attaches to its form.
//
// The client shows the editor's text and selection in one way to the form's controller, which
// routes printable characters straight into it and lets it see every key first. The owner (the
// edit control) listens through Handler. Editors derive their own client and supply the text
// operations. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxInputTypes.h"
#include <cstdint>

namespace kov {

// Anchor and Active, either may be the larger.
struct TTextRange {
    int32_t Anchor = 0;
    int32_t Active = 0;
};

class TTextInputClient;

// Handler kinds.
enum : int32_t {
    ticSelectionChanged = 0,
    ticBeforeKey = 1,  // the form is about to process a key event
    ticAfterKey = 2,   // it has processed it
    ticOfferKey = 3,   // Key and Shift are set; the handler sets Handled when it used the key
};

using TTextClientHandler = TMethod<void(TTextInputClient* client, int32_t kind, intptr_t param)>;

class TTextInputClient : public TRefObject {
public:
    // True when range is the selection already (nothing is told); else stores it and answers
    // whether the owner was told (kind 0).
    virtual bool SetSelection(const TTextRange& range);
    // Replaces length characters from start (0-based) by text.
    virtual bool ReplaceText(const UnicodeString& text, int32_t start, int32_t length) = 0;
    virtual UnicodeString GetText(int32_t start, int32_t count) = 0;
    virtual int32_t GetTextLength() = 0;

    // Calls client's Handler with (client, kind, 0); false for nil or no handler.
    static bool Notify(TTextInputClient* client, int32_t kind);
    // Offers a key to the owner (kind 3). False for nil, with Ctrl held, for Tab, Enter, Escape
    // and navigation keys; else whether a handler took it (set Handled).
    static bool OfferKey(TTextInputClient* client, uint16_t key, TShiftState shift);
    // Replaces the selection by text and puts the caret after it; nothing for nil.
    static void InsertText(TTextInputClient* client, const UnicodeString& text);

    TTextRange Selection;
    TTextClientHandler Handler;
    int32_t Key = 0;
    int32_t Shift = 0;
    bool Handled = false;
};

// The navigation command of a key (0: none): 1 left, 2 right, 3 up, 4 down, 5 word left,
// 6 word right, 7 line start, 8 line end, 9, 10 (Ctrl+Up/Down), 11 page up, 12 page down,
// 13 text start, 14 text end.
int32_t NavigationCommandOf(uint16_t key, TShiftState shift);
// The same, and whether Shift extends the selection.
int32_t NavigationOf(uint16_t key, TShiftState shift, bool& extend);
// Installs handler on client and gives back the one it replaced; for nil, an empty method.
TTextClientHandler SwapClientHandler(TTextInputClient* client, const TTextClientHandler& handler);

inline TTextRange MakeTextRange(int32_t anchor, int32_t active) { return {anchor, active}; }
inline TTextRange TextRangeAt(int32_t pos, int32_t length) { return {pos, pos + length}; }
inline int32_t TextRangeStart(const TTextRange& r) { return r.Anchor < r.Active ? r.Anchor : r.Active; }
inline int32_t TextRangeEnd(const TTextRange& r) { return r.Anchor < r.Active ? r.Active : r.Anchor; }
inline int32_t TextRangeLength(const TTextRange& r) { return TextRangeEnd(r) - TextRangeStart(r); }
inline bool SameTextRange(const TTextRange& a, const TTextRange& b)
{
    return a.Anchor == b.Anchor && a.Active == b.Active;
}

}  // namespace kov
