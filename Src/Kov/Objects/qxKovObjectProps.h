// qxKovObjectProps - the data side of show objects: their project blocks as a props tree with
// keyframes, and the 17 animated parameters computed for a slide time.
//
// Each TKovObjectProps is bound to an object block of the project document and each
// TKovKeyFrame to a "KeyPoint" block inside it. The document stays the stored truth: every
// setter writes its change into the block at once. Keyframes keep their parsed values, groups,
// time and origin (refreshed on load and by every setter), so CalcAtTime reads no text and
// allocates nothing. Not the drawable object, and no placement. One thread at a time (the
// owner of the document). A props owns its children and keyframes; keyframes own their filter
// and modifier chains.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include "qxByteStringLists.h"
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kov {

class TIniObject;
class TIniItem;
class TKovObjectProps;
class TObjectFilter;

// The parameters, groups and object types.
constexpr int32_t kObjectParamCount = 17;
constexpr int32_t kObjectGroupCount = 8;
enum : int32_t {
    kpOpacity = 0, kpPosX, kpPosY, kpPosZ, kpScaleX, kpScaleY, kpAngle, kpAngleX, kpAngleY,
    kpCenterX, kpCenterY, kpBlur, kpBlurDir, kpBlurBokeh, kpFrameS, kpFrameX, kpFrameY
};
enum : int32_t {
    kgOpacity = 0, kgPos, kgScale, kgAngle, kgCenter, kgBlur, kgColor, kgFrame
};
enum : uint8_t {
    kotUnknown = 0, kotFrame, kotBox, kotSplitter, kotImage, kotAniImage, kotText, kotButton,
    kotVideo, kotViewport, kotMaskStencil, kotMaskContent, kotAudio, kotRichText
};
// Keyframe origins: the slide moment a stored "Time" counts from.
enum : uint8_t { koSlideBegin = 0, koPrevEffectEnd, koNextEffectBegin, koSlideEnd };

// Caps on what a project block may hold; what lies beyond is ignored.
constexpr int32_t kMaxKeyFrames = 4096;
constexpr int32_t kMaxChildObjects = 65536;
constexpr int32_t kMaxModifierSlots = 255;  // slots 0..254

struct TObjectParamInfo {
    int32_t Group;              // 0-7; 255 ends the table
    int32_t Index;
    const char16_t* ExprName;   // how expressions and the editor name it
    const char16_t* FileKey;    // the keyframe key; null for the second of a pair
    int32_t PairOffset;         // 1 for the second of a pair
    double Multiplier;
    float Default;
};
// The 17 parameters in index order and a sentinel of group 255.
extern const TObjectParamInfo ObjectParamTable[kObjectParamCount + 1];
extern const char16_t* const ObjectGroupNames[kObjectGroupCount];

// First parameter and one past the last of group g (255, 0 for the Color group).
struct TParamRange {
    uint8_t First = 255;
    uint8_t End = 0;
};
TParamRange GetGroupRange(int32_t group);
// The first member of p's pair, -1 outside the pairs.
int32_t GetPairBase(int32_t param);
// The type of a block's type word (ignoring case); kotUnknown for any other word.
uint8_t ParseObjectType(const TByteString& word);
// The groups that keyframes of an object type may key.
int32_t GroupMaskOfType(uint8_t type);
// Splitters and masks have no keyframes.
inline bool TypeHasNoKeyFrames(uint8_t type)
{
    return type == kotSplitter || type == kotMaskStencil || type == kotMaskContent;
}

// The times of the slide that keyframe origins refer to, ms.
struct TKovSlideTimes {
    int32_t Duration = 0;
    int32_t InEffect = 0;   // incoming transition
    int32_t OutEffect = 0;  // outgoing transition
};

// The keyframes around the current time for one group, and the fraction T between them.
struct GroupSegment {
    int32_t FirstKeyed = 0;
    int32_t LastKeyed = -1;  // -1: no keyframe keys the group
    int32_t Left = 0;
    int32_t Right = 0;
    double InvSpan = 0;
    double T = 0;
};

// Modifier chains by slot (group or parameter index), each owned from its first member.
struct TKovModSlots {
    std::vector<TObjectFilter*> Slots;
    uint8_t First = 0;  // used range: First .. End - 1; empty when End == 0
    uint8_t End = 0;
    TObjectFilter* Get(int32_t slot) const
    {
        return uint32_t(slot) < Slots.size() ? Slots[size_t(slot)] : nullptr;
    }
    bool Has(int32_t slot) const { return Get(slot) != nullptr; }
};

class TKovKeyFrame : public TRefObject {
public:
    TKovObjectProps* Owner = nullptr;  // not owned
    int32_t Index = 0;
    TIniObject* Node = nullptr;  // the "KeyPoint" block; not owned
    double Time = 0;             // ms from the slide begin
    uint8_t Origin = koSlideBegin;
    TCommaList PositionList;
    TCommaList CenterList;
    int32_t Groups = 0;
    std::vector<TObjectFilter*> Modifiers;  // every modifier, not owning
    TKovModSlots GroupMods;
    TKovModSlots ParamMods;
    TObjectFilter* Filters = nullptr;  // owned chain
    float Smooth = 0;                  // smoothing of the Pos group

    // Binds to a keyframe block and reads it (groups, origin, time, values, filters and
    // modifiers, qxKovObjectMods).
    void LoadFromNode(TIniObject* node, const TKovSlideTimes& times);
    // The stored value (the default when its key is missing) and true when the keyframe keys
    // p's group; the default and false otherwise, and for a nil keyframe. p outside 0..16 is an
    // assertion failure.
    static bool GetParam(const TKovKeyFrame* frame, int32_t p, float& value);
    // The cached value, whether or not the group is keyed.
    float StoredParam(int32_t p) const { return FValues[p]; }
    bool KeysGroup(int32_t group) const { return (Groups >> group) & 1; }
    // Writes the value and keys its group; nothing for splitters and masks.
    void SetParam(int32_t p, float value);
    void SetGroups(int32_t mask);
    // Sets the time without re-sorting (KeyFramesChanged or SaveTimes do that).
    void SetTime(double ms);
    // Writes "Origin" and "Time".
    void SaveTime();
    bool GroupHasModifiers(int32_t group) const;
    int32_t ModifierCount() const { return int32_t(Modifiers.size()); }
    // The block when the owner has other keyframes too; nil otherwise.
    TIniObject* RemovableNode() const;
    // Puts a modifier chain in a group or parameter slot (0..254), replacing what was there
    // (released), and marks the owner's keyframes changed. For the modifier machinery.
    void SetGroupModifier(int32_t slot, TObjectFilter* first);
    void SetParamModifier(int32_t slot, TObjectFilter* first);
    // Reads the filters and modifiers of the block again after blocks were added, removed,
    // reordered or switched off (unchanged ones are kept) and marks the owner's keyframes
    // changed.
    void ReloadModifiers();

    // Takes the keyframe out of its owner's list.
    void Dispose() override;

private:
    friend class TKovObjectProps;
    void LoadFilters();
    void ReleaseModifiers();
    void SetModifier(TKovModSlots& slots, int32_t slot, TObjectFilter* first);
    void RefreshValues();
    void MarkChanged();
    float FValues[kObjectParamCount] = {};
};

// The keyframes of a props in time order.
class TKovKeyFrameList {
public:
    TKovKeyFrame* Get(int32_t index) const
    {
        return uint32_t(index) < FItems.size() ? FItems[size_t(index)] : nullptr;
    }
    int32_t Count() const { return int32_t(FItems.size()); }
    bool IsChanged() const { return FChangeCount != FSeenCount; }
    // bump: the change counter grows by one; otherwise the current count is marked seen.
    void MarkChanged(bool bump);
    int32_t ChangeCount() const { return FChangeCount; }
    bool Reordered() const { return FReorder != 0; }

private:
    friend class TKovObjectProps;
    friend class TKovKeyFrame;
    std::vector<TKovKeyFrame*> FItems;  // each holds the list's reference
    int32_t FChangeCount = 0;
    int32_t FSeenCount = 0;
    uint8_t FReorder = 0;
};

class TKovObjectProps : public TRefObject {
public:
    std::vector<TKovObjectProps*> Children;  // owned
    TIniObject* Node = nullptr;              // not owned
    TByteString GUID;
    TByteString Name;
    uint8_t Type = kotUnknown;
    TKovObjectProps* Parent = nullptr;
    int32_t IndexInParent = 0;
    TKovKeyFrameList KeyFrames;
    int32_t SegmentCounter = 0;
    GroupSegment Segments[kObjectGroupCount];
    float Values[kObjectParamCount] = {};
    double LastTime = 0;
    int32_t Duration = 0, InEffect = 0, OutEffect = 0;
    int32_t TreeNode = 1;
    TParamRange GroupModRange{0, 0};
    TParamRange ParamModRange{0, 0};
    uint8_t FixedOrigins = 0;
    float FrameFactorX = 0.01f;
    float FrameFactorY = 0.01f;
    double TimeScale = 1;
    double DeltaTime[2] = {0, 0};
    TRefObject* DrawObject = nullptr;  // one reference, released by Dispose

    TKovObjectProps();
    void Dispose() override;

    // Binds the props and its whole subtree to an object block; children are kept by GUID,
    // keyframe objects by position.
    void LoadFromNode(TIniObject* node, const TKovSlideTimes& times);
    void Clear();
    int32_t ChildCount() const { return int32_t(Children.size()); }
    // Takes over the caller's reference; the index.
    int32_t AddChild(TKovObjectProps* child);
    // Removes without releasing (the caller takes the references); the number removed.
    int32_t DeleteChildren(int32_t start, int32_t count);
    // The first child with that GUID; nil when none.
    TKovObjectProps* FindChild(const TByteString& guid) const;
    int32_t IndexOfChild(const TKovObjectProps* child) const;
    void ClearChildren();
    // Direct children first, then each child's subtree; not this props itself.
    TKovObjectProps* FindInTree(const TByteString& guid) const;
    // The props of root's tree standing where props stands in its own tree.
    static TKovObjectProps* FindSameInTree(TKovObjectProps* root, TKovObjectProps* props);
    void DetectType();
    // The drawable object's link: keeps one reference (released by Dispose or the next set).
    void SetDrawObject(TRefObject* obj);

    // Block access; nothing or the default without a node.
    TIniItem* FindValue(const UnicodeString& key) const;
    TIniItem* ForceValue(const UnicodeString& key);
    UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def) const;
    bool ReadBool(const UnicodeString& key, bool def) const;
    bool HasTextTransform() const;
    void GetTextTransform(UnicodeString& params, int64_t& baseTime) const;
    bool SetTextTransform(bool on, const UnicodeString& params, double baseTime);
    double GetDeltaTime(int32_t i) const;
    void SetDeltaTime(int32_t i, double ms);
    bool GetVisibleRange(int32_t& start, int32_t& end) const;
    void SetTreeNode(int32_t value);
    bool SetTreeNodeFlag(int32_t bits, bool on);
    bool IsSelected() const;
    void SetSelected(bool on);
    bool GetSelFrames(UnicodeString& text) const;
    void SetSelFrames(const UnicodeString& text);
    void ApplyAspect(int32_t nativeWidth, int32_t nativeHeight);
    void SetValue(int32_t index, float value);

    // Keyframes.
    // A new keyframe at time with template's keyed values (or the current values); nil for
    // splitters and masks, and when the list is full.
    TKovKeyFrame* AddKeyFrame(double time, const TKovKeyFrame* templ);
    // A new unbound keyframe at the end of the list.
    TKovKeyFrame* AppendKeyFrame();
    void SortKeyFrames();
    void RenumberKeyPoints();
    void RenameKeyPoints();
    void SaveTimes(bool recurse, bool writeDeltas);
    void KeyFramesChanged(bool resort);
    void GetKeyFrameSpan(double& first, double& span) const;
    bool GetKeyFrameRange(int32_t& first, int32_t& last) const;
    void RescaleTimes(const TKovSlideTimes& times, double scale, bool useOrigins);

    // Animation at a time (ms from the slide's first origin).
    void CalcAtTime(double time, bool recurse);
    void ResetSegments();
    void InitGroupSegment(int32_t group, GroupSegment& segment) const;
    void FindGroupSegment(int32_t group, GroupSegment& segment, double time) const;
    float InterpolateParam(int32_t p, const GroupSegment& segment) const;
    void UpdateModifierRanges();
    // The time of a slide moment for the props' times.
    double OriginTime(uint8_t origin) const;

private:
    void ReleaseKeyFramesFrom(int32_t start);
    void InvalidateChildHash() { FChildHashValid = false; }
    void DefaultValues();
    double TailFactor(const TKovKeyFrame* frame) const;
    mutable std::unordered_map<std::string, int32_t> FChildHash;
    mutable bool FChildHashValid = false;
};

// The time an object shows on its slide: from its first keyframe (0 without keyframes) to its
// last one when it has two or more, else to the end of the slide.
void GetDisplaySpan(const TKovObjectProps* props, double& start, double& span);
// The stored text animation rules ("TextParams", empty while "TextTransform" is off) and the
// display span they were made for ("TextBaseTime", ms; 0: they follow the span).
void GetTextAnimation(const TKovObjectProps* props, UnicodeString& params, int64_t& baseTime);
// Writes "TextTransform", "TextParams" and "TextBaseTime" (rounded to ms); false without a block.
bool SetTextAnimation(TKovObjectProps* props, const UnicodeString& params, bool enabled,
                      double baseTime);

// Validates the parameter table and builds its lookups; the end does nothing.
void InitObjectPropsModule();

}  // namespace kov
