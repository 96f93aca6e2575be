// qxKovSlideViewDragdrop - operations on the object tree of one slide that the object editor,
// its property list and its objects tree share: drawing order of the selected objects, copies
// of object blocks dropped at a place in the tree, select-all of children, collecting the
// selected draw objects, and new text lines that keep the letters their size.
//
// They work on the props records and their INI blocks; the order of the child blocks in a block
// is the drawing order, the first drawn first. Operations that cannot apply return false or 0
// and change nothing. Main thread only.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov {

class TIniObject;
class TKovObject;
class TKovObjectProps;
class TSlideView3D;

// Reorders the selected objects among their siblings at every level below root: toward the end
// of the list (the front) or the start (the back), all the way or one step. A button's first
// child keeps its place; a viewport's own children are not reordered (their children are).
// Several selected siblings keep their order. The props tree follows the blocks. True when
// anything moved.
bool MoveSelectedInOrder(TKovObjectProps* root, bool towardEnd, bool oneStep);

// Inserts copies of the sources' blocks (with new GUIDs, keyframes keeping theirs) relative to
// target: into it (at its end when after, else at its start) or beside it (after or before);
// a nil target puts them at the start of the first source's root. The copies keep the
// sources' order. removeSources frees the source blocks once copied. False, nothing changed,
// when there is no source or parent, a source has no block, or a moved source would contain
// the place it is dropped on. The caller reloads the slide.
bool InsertObjectBlocks(std::span<TKovObjectProps* const> sources, TKovObjectProps* target,
                        bool intoTarget, bool after, bool removeSources);
// A copy of block (name, type, keys, child blocks) in no parent, the caller's; nil for nil.
TIniObject* CloneObjectBlock(TIniObject* block);
// The top of the props' parent chain.
TKovObjectProps* RootOfProps(TKovObjectProps* props);
// Props given and not a text object.
bool IsNotText(TKovObjectProps* props);
// False for nil or a text object; first is 1 for a button (its label), else 0.
bool GetFirstSelectableChild(TKovObjectProps* props, int32_t& first);
// Sets the selected flag of every child from the first selectable one down the whole subtree
// (text objects' children excepted); the number of flags that changed.
int32_t SetSelectedRecursive(TKovObjectProps* props, bool value);
// Adds the top-most selected draw objects at or below obj.
void CollectSelectedObjects(TKovObject* obj, std::vector<TKovObject*>& list);
// Removes every object that has an ancestor in the list.
void RemoveNestedObjects(TKovObject* slide, std::vector<TKovObject*>& list);

// Moves the top-most selected objects of the slide shown in view by (dx, dy) pixels of their
// parents (slide pixels for objects on the slide): every keyframe that keys the position moves
// by the same amount (the first keyframe takes the position when none does). The slide is
// placed again at the view's edit time. The number of objects moved.
int32_t NudgeSelectedObjects(TSlideView3D* view, float dx, float dy);

// New lines for the text object of props shown in view (nil lines: apply its "LineSpacing"),
// keeping its letters their size: when the text's height changes, every keyframe of the
// object that keys the scale group has ScaleX and ScaleY multiplied by the new height over
// the old one. With lines, "Text" holds them. False when props' draw object is not a text.
bool SetTextLines(TSlideView3D* view, TKovObjectProps* props,
                  const std::vector<UnicodeString>* lines);

}  // namespace kov
