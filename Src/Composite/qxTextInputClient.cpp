// qxTextInputClient - the typing target a focused editor attaches to its form.
#include "qxTextInputClient.h"

namespace kov {

// Keeps a text selection, reports to the owner through one replaceable handler and maps key codes
// to navigation command numbers. Notify is the path to that handler for SetSelection and OfferKey;
// since it passes 0 as param, a key and its answer travel through the client's own Key, Shift and
// Handled fields. InsertText relies on the derived class's ReplaceText and moves the caret only
// when that succeeds.
bool TTextInputClient::SetSelection(const TTextRange& range)
{
    if (SameTextRange(range, Selection))
        return true;
    Selection = range;
    return Notify(this, ticSelectionChanged);
}

bool TTextInputClient::Notify(TTextInputClient* client, int32_t kind)
{
    if (!client || !client->Handler)
        return false;
    client->Handler(client, kind, 0);
    return true;
}

bool TTextInputClient::OfferKey(TTextInputClient* client, uint16_t key, TShiftState shift)
{
    if (!client || (shift & ssCtrl) || key == vkTab || key == vkReturn || key == vkEscape ||
        NavigationCommandOf(key, shift) != 0)
        return false;
    client->Key = key;
    client->Shift = shift;
    // Cleared before the call, otherwise an answer left from an earlier key would count for this
    // one.
    client->Handled = false;
    return Notify(client, ticOfferKey) && client->Handled;
}

void TTextInputClient::InsertText(TTextInputClient* client, const UnicodeString& text)
{
    if (!client)
        return;
    // Taking the smaller end makes backward selections work: Anchor 7, Active 3 replaces 4
    // characters from 3, and a text of 2 leaves the caret at 5.
    const int32_t start = TextRangeStart(client->Selection);
    if (client->ReplaceText(text, start, TextRangeLength(client->Selection))) {
        const int32_t caret = start + int32_t(text.size());
        client->SetSelection({caret, caret});
    }
}

int32_t NavigationCommandOf(uint16_t key, TShiftState shift)
{
    const bool ctrl = shift & ssCtrl;
    switch (key) {
    case vkLeft: return ctrl ? 5 : 1;
    case vkRight: return ctrl ? 6 : 2;
    case vkUp: return ctrl ? 9 : 3;
    case vkDown: return ctrl ? 10 : 4;
    case vkHome: return ctrl ? 13 : 7;
    case vkEnd: return ctrl ? 14 : 8;
    case vkPrior: return 11;
    case vkNext: return 12;
    default: return 0;
    }
}

int32_t NavigationOf(uint16_t key, TShiftState shift, bool& extend)
{
    extend = shift & ssShift;
    return NavigationCommandOf(key, shift);
}

TTextClientHandler SwapClientHandler(TTextInputClient* client, const TTextClientHandler& handler)
{
    if (!client)
        return {};
    TTextClientHandler old = client->Handler;
    client->Handler = handler;
    return old;
}

}  // namespace kov
