// kovEffectProps - the row editors of transition parameters: seconds, counts, percentages,
// direction pickers and setup-string button tables, check lists and item numbers.
//
// Every row is a value editor bound by a key spec; its value text is the stored form of the
// transition parameter: seconds as whole milliseconds, counts as decimal integers, percentages
// as the fraction with "." (at most 3 decimals), button tables and check lists as one "1" or
// "0" per cell or item, item numbers 1-based. A stored value that is no number reads as the
// row's empty value (0) and is logged once per row; the stored text stays until the user saves.
// Main thread only; the line owns its rows.
#pragma once
#include "qxFrameOptionsList.h"

namespace kov {

class TFrameButtonTable;

// The seconds row: no behaviour of its own beyond the proxy.
class TOptionsPropProxy_ : public TOptionsPropProxy {
public:
    using TOptionsPropProxy::TOptionsPropProxy;
};

// The other rows: the setup text "1" switches a button table to single selection.
class TOptionsPropProxyEx : public TOptionsPropProxy {
public:
    using TOptionsPropProxy::TOptionsPropProxy;
    void SetSetup(const UnicodeString& setup) override;
};

// The largest number of seconds the seconds row takes: its value is stored as 32-bit
// milliseconds.
constexpr double kMaxSecondsRowValue = 2147483.647;

TOptionsProp* CreateSecondsProp(TDrawFrame* frame);
TOptionsProp* CreateIntegerSpinProp(TDrawFrame* frame);
TOptionsProp* CreateSliderComboProp(TDrawFrame* frame);
TOptionsProp* CreatePercentProp(TDrawFrame* frame);
TOptionsProp* CreatePercentFineProp(TDrawFrame* frame);
TOptionsProp* CreateDirectionPairProp(TDrawFrame* frame);
TOptionsProp* CreateDirection9Prop(TDrawFrame* frame);
TOptionsProp* CreateDirection3Prop(TDrawFrame* frame);
TOptionsProp* CreateButtonTableProp(TDrawFrame* frame);
TOptionsProp* CreateTable4x2Prop(TDrawFrame* frame);
TOptionsProp* CreateTable3x3Prop(TDrawFrame* frame);
TOptionsProp* CreateTable3x3ReversedProp(TDrawFrame* frame);
TOptionsProp* CreateTableCrossProp(TDrawFrame* frame);
TOptionsProp* CreateCheckListProp(TDrawFrame* frame);
TOptionsProp* CreateItemNumberProp(TDrawFrame* frame);

// Configures a button table from "col:..;row:..;used:..;icons:.." (names ignoring case, other
// fields ignored); false, changing nothing, for an empty text.
bool SetupButtonTable(TFrameButtonTable* table, const UnicodeString& text);

// A number text as the rows read it: every "," a ".", empty gives 0; false for anything else.
bool ParseLocalFloat(const UnicodeString& text, double& value);

}  // namespace kov
