// qxKovObjectPropUtils - the less regular keys of one slide object, as the object editor reads
// and writes them.
//
// The click action (name and argument in one text), the comment flag of text objects, the
// main-object index with the file it adopts, the object's source file, the slide and dialog
// identifiers the action rows offer, aspect ratio texts, the check of a show chosen for a
// "run presentation" action, and the border, aspect and crop helper of one image-like object.
// Everything works on the object's props and its INI node; nothing is kept beyond the helper
// objects and two tables made on first use. Not the player's action parser (that knows more
// kinds). Main thread only.
#pragma once
#include "SysObj.h"
#include "Dev3DMath.h"
#include "qxByteString.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TKovObject;
class TKovObjectProps;
class TKovProject;

// Action kinds of the editor's action rows.
enum : int32_t {
    kakNone = 0, kakRunPresentation = 1, kakRunApp = 2, kakOpenWebsite = 3, kakWriteEmail = 4,
    kakGoToSlide = 5, kakOpenDialog = 6
};

// The kind of an action name (ignoring case); 0 for any name not in the table.
int32_t ActionKindOf(const UnicodeString& name);
// "None", made on first use.
const TByteString& DefaultActionName();
// The name part of the object's "Action" (created empty when missing); "None" when empty.
void GetActionName(TByteString& name, TKovObjectProps* props);
// Name, argument and kind of the object's "Action" (created empty when missing). The argument
// of GoToSlide stands bare in the parentheses, the others' between single quotes; one without
// them reads as empty.
int32_t ParseAction(TKovObjectProps* props, UnicodeString& name, UnicodeString& argument);
// Writes "Action": empty for "None", the name alone for kind 0, else name(argument) or
// name('argument'); the argument is written as it is.
void SetAction(TKovObjectProps* props, const UnicodeString& name, const UnicodeString& argument);

// Whether fileName holds a show this program version can run: 0 yes, 1 no readable show in
// it (missing, damaged, cut, not a show), 2 the show was built by another version (compared
// exactly). Never throws for the file's content.
int32_t CheckShowExecutable(const UnicodeString& fileName, const UnicodeString& programVersion);

// The comment flag of a text object (other types are left alone): setting it clears it on
// every other text object of the slide first, so one text at most is the comment.
void SetIsComment(TKovObjectProps* props, bool value);
// Writes "ImageIndex" and gives the object the file of another object of the slide that has
// that index (the last one in tree order wins). project (may be nil) gives the clip store.
void SetMainObjectIndex(TKovObjectProps* props, int32_t index, TKovProject* project);
// The picture, clip or file the object shows; false (and empty) when it has none or its clip
// is not in the project's clip store (project may be nil).
bool GetObjectSourceFile(TKovProject* project, TKovObjectProps* props, UnicodeString& fileName);
// The "SlideID" of each custom dialog section "dialog_<n>_", n = 1, 2, ... to the first gap.
std::vector<UnicodeString> GetDialogSlideIDs(TKovProject* project);
// Each slide's id, or its main picture's bare name without extension when it has none.
std::vector<UnicodeString> GetSlideLabels(TKovProject* project);
// The drawn object of props under root: root for a props without parent, else the child of
// the parent's object with props' GUID; nil when none (or for nil props). Borrowed from root.
TKovObject* FindObjectByProps(TKovObject* root, TKovObjectProps* props);

// The templates' module has a ParseAspectRatio of its own ("w:h" only): this one also reads
// plain numbers.
namespace qxKovObjectPropUtils {
// "w:h" (integers, a product below 1 refused) or a number with "," or "." as decimal point;
// false and 0 when the text gives no ratio.
bool ParseAspectRatio(const UnicodeString& text, double& ratio);
}  // namespace qxKovObjectPropUtils

struct TAspectPreset {
    double Ratio;
    UnicodeString Text;
};
// The 13 presets, "16:9" first; built on first use.
const std::vector<TAspectPreset>& AspectPresets();
int32_t GetAspectPresets();

// The slide whose objects the helpers find (the slide view's); called at every bind.
using TSlideRootGetter = std::function<TKovObject*()>;

class TKovKeyFrame;

// Position and size of one object at one of its keyframes, in the property list's measures:
// mode 0 pixels of the parent, mode 1 the source picture's points (percent of the native
// size for sizes, positions measured from the parent's pivot). Converting places the object
// at the keyframe's time and back at the time it was last placed at.
class TKovObjectPropHelper : public TRefObject {
public:
    explicit TKovObjectPropHelper(TSlideRootGetter owner);  // assertion: given

    TSlideRootGetter Owner;
    TKovObject* Object = nullptr;  // borrowed until the next Bind; nil when not drawn
    TByteString GUID;
    int32_t KeyIndex = 0;
    double RatioCache[3] = {-1, -1, -1};

    void Bind(TKovObjectProps* props, int32_t keyIndex);
    // Assertion: an object is bound. A key index outside the keyframes converts nothing:
    // reads give the zero pair, writes change nothing.
    TPointF GetPos(int32_t mode);
    void SetPos(int32_t mode, TPointF pos);
    TPointF GetSize(int32_t mode);
    void SetSize(int32_t mode, TPointF size);
    // Width / height of the keyframe's Scale (fromSize false) or of GetSize(mode); 1 when a
    // side is 0.0001 or less. Cached until the next Bind.
    double GetAspectRatio(bool fromSize, int32_t mode);
    void ResetCache();

private:
    TKovKeyFrame* KeyFrame() const;
    // Runs convert with the object placed at the keyframe's time.
    template <typename F>
    bool AtKeyFrame(F&& convert);
};

// Border, aspect and crop keys of one image-like object, in percent of its frame (the native
// picture cut to the aspect ratio) or in pixels of it. An object without a native size (its
// picture is missing) converts nothing: pixel reads give the stored percent, pixel writes and
// aspect fallbacks write nothing.
class TKovSimplePropHelper : public TRefObject {
public:
    explicit TKovSimplePropHelper(TSlideRootGetter owner);  // assertion: given

    TSlideRootGetter Owner;
    TKovObjectProps* Props = nullptr;  // borrowed until the next Bind
    TKovObject* Object = nullptr;      // borrowed likewise; nil when not drawn
    int32_t NativeWidth = 0, NativeHeight = 0;
    bool AspectDirty = true, CropDirty = true;
    double Aspect = 0;
    float Crop[4] = {0, 0, 0, 0};

    void Bind(TKovObjectProps* props);
    void GetNativeSize(int32_t& width, int32_t& height) const;
    uint32_t GetBorderColor();
    void SetBorderColor(uint32_t color);
    bool GetEnableBorder();
    void SetEnableBorder(bool on);
    bool GetEnableAspect();
    void SetEnableAspect(bool on);
    bool GetEnableCrop();
    void SetEnableCrop(bool on);
    void LoadAspect();
    void GetAspectText(UnicodeString& text);
    void SetAspectText(const UnicodeString& text);
    // mode 1 pixels, anything else percent of the frame height.
    float GetBorderWidth(int32_t mode);
    void SetBorderWidth(int32_t mode, float value);
    void LoadCropRect();
    // side 0 left, 1 top, 2 right, 3 bottom; mode 1 pixels, anything else percent.
    float GetCrop(int32_t mode, int32_t side);
    void SetCrop(int32_t mode, int32_t side, float value);

private:
    bool HasNativeSize() const { return NativeWidth >= 1 && NativeHeight >= 1; }
    void FrameSize(double& w, double& h) const;
    void WriteCropRect();
};

}  // namespace kov
