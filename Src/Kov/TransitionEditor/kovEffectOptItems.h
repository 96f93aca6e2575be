// kovEffectOptItems - the option rows of a transition: a fixed set of groups and rows per
// built-in transition type, the rows an object-tree transition declares in its "userprops", the
// column formats of the options list, the caption lookup of transition texts, and the centre
// target row that picks the centre of an effect by dragging onto the preview.
//
// Every row that edits a value is named after the entry key it edits ("time", "direction",
// "centerx" ...) and gets that key's value as its text; reading rows back into the entry is the
// transition list panel's business. Builders append lines and keep no state; the options list
// owns the rows. Main thread only.
#pragma once
#include "qxFrameOptionsList.h"
#include <cstdint>
#include <functional>

namespace kov {

class TEffectProp;
class TFrameEdit;

// Gives the user-facing text of key, def when there is none.
using TEffectTextLookup =
    std::function<UnicodeString(const UnicodeString& key, const UnicodeString& def)>;

// The language key made of key (TextToLangKey) in the sections "Effects", "Objects" and
// "Common", the first non-empty text; def when all three miss.
UnicodeString GetEffectText(const UnicodeString& key, const UnicodeString& def);

// Line formats 1, 2 and 4 of list (field rows; caption and field; wide control); format 3 is
// FitFieldColumns's.
void SetupOptionFormats(TFrameOptionsList* list, const TEffectTextLookup& text);
// Format 3 from the lines that use it: a column per row position, as wide as the widest row
// there and at least the field width.
void FitFieldColumns(TFrameOptionsList* list);

// Builders: each appends its lines (none clears the list) and returns the list's line count
// after its option rows (0 for default and quick; AddUserPropOptions the lines it added).
// single: the panel belongs to one slide's options (radio items, one chosen cell).
int32_t AddTimeOptions(TEffectProp* e, TFrameOptionsList* list, const TEffectTextLookup& text);
int32_t AddCommonOptions(TEffectProp* e, TFrameOptionsList* list, const TEffectTextLookup& text);
int32_t AddDefaultOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                          const TEffectTextLookup& text);
int32_t AddQuickOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text);
int32_t AddDefOwnTimeOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                             const TEffectTextLookup& text);
int32_t AddDissolveOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                           const TEffectTextLookup& text);
int32_t AddHourhandOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                           const TEffectTextLookup& text);
// hitRect: the preview panel, mapRect: the slide area in it, both in screen pixels.
int32_t AddShapesOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                         const TEffectTextLookup& text, const TRect& hitRect,
                         const TRect& mapRect);
int32_t AddGatesOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text);
int32_t AddPageOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text);
int32_t AddMosaicOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                         const TEffectTextLookup& text);
int32_t AddPushOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text);
int32_t AddSlideOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text);
int32_t AddCurlingOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                          const TEffectTextLookup& text);
int32_t AddFlipOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text);
int32_t AddSwapOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text);
// The rows that the entry's "prop1" .. "prop<userprops>" declare, after the time block. Only
// props present are visited, whatever "userprops" claims.
int32_t AddUserPropOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                           const TEffectTextLookup& text);
// A line that says the project's default plays no transition (the project checks none).
void AddNoTransitionNote(TFrameOptionsList* list, const TEffectTextLookup& text);
// The builder of the entry's name (ignoring case; every other name the user-prop builder).
int32_t AddEffectOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                         const TEffectTextLookup& text, const TRect& hitRect,
                         const TRect& mapRect);

// One option item of kind ("floatslider", "combo", "edit", "editint", "group", "list",
// "buttons", ignoring case) from its spec: the row holding the value, nil for "group" and
// unknown kinds.
TOptionsProp* AddOptionItem(TFrameOptionsList* list, bool single, const TEffectTextLookup& text,
                            const UnicodeString& kind, const UnicodeString& spec,
                            const UnicodeString& value);
TOptionsProp* AddFloatSliderItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                                 const UnicodeString& spec, const UnicodeString& value);
TOptionsProp* AddEditIntItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                             const UnicodeString& spec, const UnicodeString& value);
TOptionsProp* AddEditItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                          const UnicodeString& spec, const UnicodeString& value);
TOptionsProp* AddComboItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                           const UnicodeString& spec, const UnicodeString& value);
TOptionsProp* AddListItem(TFrameOptionsList* list, bool single, const TEffectTextLookup& text,
                          const UnicodeString& spec, const UnicodeString& value);
TOptionsProp* AddButtonsItem(TFrameOptionsList* list, bool single, const TEffectTextLookup& text,
                             const UnicodeString& spec, const UnicodeString& value);

// The centre target row: a link "Choose center of effect?"; pressing on it and releasing over
// the preview commits the point relative to the slide area as "x,y" and shows it in percent in
// the centre edits.
class TOptionsProp_CenterTarget : public TOptionsProp {
public:
    explicit TOptionsProp_CenterTarget(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    bool IsValueEditor() override { return true; }

    // Both in screen pixels; a point is accepted inside hit (right and bottom exclusive) and
    // related to map.
    void SetTargetRects(const TRect& hit, const TRect& map);
    // The edits that show the point in percent (not owned; forgotten when they go).
    void SetCoordinateEdits(TFrameEdit* editX, TFrameEdit* editY);

    TFrameControl* LinkImage = nullptr;  // in front of the link text
    bool Capturing = false;
    TRect MapRect{}, HitRect{};
    TFrameEdit* EditX = nullptr;
    TFrameEdit* EditY = nullptr;
    float PointX = 0, PointY = 0;
    bool HasPoint = false;  // no point committed yet: the value is empty

private:
    void Commit(bool notify);
};

// Fired on the centre target row when the user committed a point.
constexpr int32_t kCenterTargetCommitted = 101;

TOptionsProp* CreateCenterTargetProp(TDrawFrame* frame);

}  // namespace kov
