// qxKovObjectPropsExt - slide objects copied, cut and pasted through the system clipboard.
//
// The objects travel as text: the line ";KOV Clipboard V9", then an INI document whose section
// "CopiedObjects" holds whole copies of the objects' blocks (keys, children, keyframes), so
// they paste into another slide, project or running program. Works on a slide's props tree
// (the selected flags) and its INI blocks; the caller takes the undo step and rebuilds the
// slide's objects from the changed blocks. Mask parts are never copied, cut or counted as
// selected here. No state; main thread (the clipboard's).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TIniList;
class TKovObjectProps;

inline constexpr const char16_t* kObjectsClipboardHeader = u";KOV Clipboard V9";

// The walk's callback answers: go into the object's children, skip them, stop this level.
enum : int32_t { kwalkDescend = 0, kwalkSkipChildren = 1, kwalkStopLevel = 2 };
using TWalkSelectedFunc = int32_t (*)(void* arg, TKovObjectProps* props);

// Calls callback for each selected object below root (children in list order; an unselected
// one is always descended into; with skipMasks mask parts count as unselected); the number of
// calls. Stopping returns at once from that level; the levels above go on.
int32_t WalkSelectedObjects(void* arg, TKovObjectProps* root, TWalkSelectedFunc callback,
                            bool skipMasks);
// Puts the selected objects on the clipboard (a group once, with its children); false, the
// clipboard unchanged, for a nil root or nothing selected.
bool CopySelectedObjects(TKovObjectProps* root);
// Removes the selected objects' blocks from the document; true when one went. The props
// keep pointers to the freed blocks: the caller rebuilds the slide's props after it.
bool DeleteSelectedObjects(TKovObjectProps* root);
bool HasSelectedObjects(TKovObjectProps* root);
// Clears every selected flag below root, mask parts included; the number cleared.
int32_t DeselectAllObjects(TKovObjectProps* root);
// Whether the clipboard text starts with the header (ignoring case).
bool ClipboardHasObjects();
// A slide root without a splitter among its children.
bool CanPasteSplitter(TKovObjectProps* target);
// Inserts the clipboard's objects into target's block (in front of target when it is a
// splitter) with new GUIDs and main-object indexes fitted to the slide; lastGUID is the last
// copied block's GUID. False, with nothing changed, for a foreign, damaged or empty clipboard
// or a target without a block. Assertion: target given.
bool PasteObjects(TKovObjectProps* target, UnicodeString& lastGUID);

}  // namespace kov
