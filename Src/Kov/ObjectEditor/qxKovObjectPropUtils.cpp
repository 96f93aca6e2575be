/*
 * Turns stored document values of a presentation object into the values an editor shows, and
 * writes edited values back. The free functions read or change one props node or its tree: action
 * texts, the comment flag, main-object indexes and source files, plus lists of dialogs, slides and
 * aspect presets. The two helper classes work on one bound object each, so Bind comes before their
 * getters and setters. The key frame helper converts positions and sizes while the object stands
 * at the key's time. The simple helper keeps the native size, aspect and crop in fields, loads the
 * last two on first use, and converts between stored percentages and pixels in mode 1.
 */
#include "qxKovObjectPropUtils.h"
#include "KovDocTextKeys.h"
#include "KovDocTextObjectKeys.h"

#include "qxKovObjectUtils.h"

#include "KovDocFrameKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocObjectKeys.h"
#include "KovProject.h"
#include "qxByteStringLists.h"
#include "qxCaseFolding.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxKovImage.h"
#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxKovSlideViewIni.h"
#include "qxKovUnpack.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxVideoSourceFactory.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Several names may share a kind, so a kind cannot be turned back into its name; ParseAction
// therefore hands out both.
struct TActionName {
    const char16_t* Name;
    int32_t Kind;
};
constexpr TActionName kActionNames[] = {
    {u"RunPresentation", kakRunPresentation}, {u"RunPresentationAndReturn", kakRunPresentation},
    {u"RunApp", kakRunApp},                   {u"RunAppAndExit", kakRunApp},
    {u"OpenWebsite", kakOpenWebsite},         {u"WriteEmail", kakWriteEmail},
    {u"GoToSlide", kakGoToSlide},             {u"OpenDialog", kakOpenDialog},
};

// The name's end in an action text: the first "(" before a final ")", else the whole text
// (a final ")" without any "(" ends the name before it when cutAtParen).
int32_t ActionNameEnd(const UnicodeString& text, bool cutAtParen, int32_t& open)
{
    open = -1;
    const int32_t n = int32_t(text.size());
    if (n == 0 || text[n - 1] != u')')
        return n;
    // The first "(" is taken and the text must end in ")", so parentheses inside an argument
    // survive: "GoToSlide(a(1))" has its name end at 9 and "a(1)" as the argument.
    const size_t p = text.find(u'(');
    if (p != UnicodeString::npos && int32_t(p) < n - 1) {
        open = int32_t(p);
        return open;
    }
    return cutAtParen ? n - 1 : n;
}

}  // namespace

// Compares without regard to case. Names outside the table give kakNone, the same result as
// "None", so callers that must tell the two apart look at the name.
int32_t ActionKindOf(const UnicodeString& name)
{
    for (const TActionName& a : kActionNames)
        if (SameText(name, a.Name))
            return a.Kind;
    return kakNone;
}

const TByteString& DefaultActionName()
{
    // Built once on first use; callers get a reference that stays valid, and GetActionName copies
    // from it.
    static const TByteString none = [] {
        TByteString b;
        b.SetUnicode(u"None");
        return b;
    }();
    return none;
}

// Passes false for cutAtParen, so a text like "Foo)" with no "(" is returned whole, whereas
// ParseAction drops the final ")".
void GetActionName(TByteString& name, TKovObjectProps* props)
{
    const UnicodeString text = TIniItem::GetValue(props->ForceValue(DocKey::Action.Name));
    if (text.empty()) {
        name = DefaultActionName();
        return;
    }
    int32_t open;
    name.SetUnicode(text.substr(0, size_t(ActionNameEnd(text, false, open))));
}

// Splits an action text into name and argument and returns the kind. For "RunApp('a.exe')" the
// name ends at 6, the region between the parentheses is 'a.exe' with its quotes, and the argument
// becomes a.exe. The argument stays empty for an unknown name, for empty parentheses and for a
// missing quote.
int32_t ParseAction(TKovObjectProps* props, UnicodeString& name, UnicodeString& argument)
{
    argument.clear();
    const UnicodeString text = TIniItem::GetValue(props->ForceValue(DocKey::Action.Name));
    if (text.empty()) {
        name = u"None";
        return kakNone;
    }
    int32_t open;
    const int32_t end = ActionNameEnd(text, true, open);
    name = text.substr(0, size_t(end));
    const int32_t kind = ActionKindOf(name);
    if (kind == kakNone || int32_t(text.size()) == end)
        return kind;
    const int32_t start = end + 1;
    const int32_t length = int32_t(text.size()) - 1 - start;
    // Zero for "RunApp()", and -1 for "RunApp)", where the name ends at the closing parenthesis
    // itself; substr must not see either.
    if (length <= 0)
        return kind;
    const UnicodeString region = text.substr(size_t(start), size_t(length));
    // The go-to-slide argument is stored bare; the other kinds need a quote at both ends, and only
    // that outer pair is removed, so quotes inside the argument are kept.
    if (kind == kakGoToSlide)
        argument = region;
    else if (length >= 2 && region.front() == u'\'' && region.back() == u'\'')
        argument = region.substr(1, region.size() - 2);
    return kind;
}

// Writes the forms that ParseAction reads. "None" is stored as an empty text, and a name outside
// the table is stored alone, dropping the argument.
void SetAction(TKovObjectProps* props, const UnicodeString& name, const UnicodeString& argument)
{
    UnicodeString text;
    const int32_t kind = ActionKindOf(name);
    if (name == u"None")
        text.clear();
    else if (kind == kakNone)
        text = name;
    else if (kind == kakGoToSlide)
        text = name + u"(" + argument + u")";
    else
        text = name + u"('" + argument + u"')";
    TIniItem::SetValue(props->ForceValue(DocKey::Action.Name), text);
}

// Returns 0 when the file's pack version equals programVersion, 2 when it has another version, and
// 1 when no version can be read, whether the reader reports that or throws TCommonException.
int32_t CheckShowExecutable(const UnicodeString& fileName, const UnicodeString& programVersion)
{
    UnicodeString version;
    try {
        if (!ReadPackVersion(fileName, version))
            return 1;
    } catch (const TCommonException&) {
        return 1;
    }
    return version == programVersion ? 0 : 2;
}

static void ClearCommentFlags(TKovObjectProps* props)
{
    if (props->Type == kotText)
        WriteDoc(props->Node, DocKey::IsComment, false);
    for (TKovObjectProps* child : props->Children)
        ClearCommentFlags(child);
}

// Keeps at most one comment text per object tree when setting the flag: every text from the root
// down is cleared first. The clearing also reaches props itself, so its own flag has to be written
// last. Switching off touches this object alone.
void SetIsComment(TKovObjectProps* props, bool value)
{
    if (!props || props->Type != kotText)
        return;
    if (value) {
        TKovObjectProps* root = props;
        while (root->Parent)
            root = root->Parent;
        ClearCommentFlags(root);
    }
    WriteDoc(props->Node, DocKey::IsComment, value);
}

namespace {

// The file a node of the tree holds for a main-object index: false when it has none.
bool MainObjectFile(TKovObjectProps* node, TIniList* tracks, UnicodeString& file,
                    UnicodeString& clipId)
{
    switch (node->Type) {
    case kotImage:
    case kotAniImage:
        file = ReadImageName(node->Node);
        clipId.clear();
        return true;
    case kotVideo: {
        clipId = ReadClipGuid(node->Node);
        // A video with a clip id takes its file from the clip in the tracks. With no id, or an id
        // that finds no clip, the node's own file name is used and the id is handed on as "-".
        if (TIniList* clip = clipId.empty() ? nullptr : FindVideoClip(tracks, clipId)) {
            file = ReadFileName(clip);
            return true;
        }
        file = ReadFileName(node->Node);
        clipId = u"-";
        return true;
    }
    default:
        return false;
    }
}

void AdoptMainObjectFile(TKovObjectProps* node, TKovObjectProps* changed, int32_t index,
                         TIniList* tracks, TIniObject* rootNode)
{
    // A missing or unreadable index (overflowing, not a number) matches no index, not even
    // the value that stands for it.
    if (node != changed && IsNumberedPicture(node->Node) && ReadImageIndex(node->Node) == index) {
        UnicodeString file, clipId;
        if (MainObjectFile(node, tracks, file, clipId) && changed->Node) {
            SetObjectFile(changed->Node, tracks, file, clipId, rootNode, false);
            // Ends only this branch of the walk. Siblings of the match and of its ancestors are
            // still visited, so with several objects of the same index the last one in tree order
            // is applied last.
            return;
        }
    }
    for (TKovObjectProps* child : node->Children)
        AdoptMainObjectFile(child, changed, index, tracks, rootNode);
}

}  // namespace

// Gives props the index, then lets it take over the file of another object in the same tree that
// already carries this index. The index is stored even when no such object is found.
void SetMainObjectIndex(TKovObjectProps* props, int32_t index, TKovProject* project)
{
    if (props->Node)
        WriteImageIndex(props->Node, index);
    TKovObjectProps* root = props;
    while (root->Parent)
        root = root->Parent;
    TIniList* tracks = project ? project->GetTracks(false) : nullptr;
    AdoptMainObjectFile(root, props, index, tracks, root->Node);
}

// True means the object has a source to name, not that the name is non-empty. A text has one only
// when it is rasterized.
bool GetObjectSourceFile(TKovProject* project, TKovObjectProps* props, UnicodeString& fileName)
{
    fileName.clear();
    if (!props)
        return false;
    switch (props->Type) {
    case kotImage:
    case kotAniImage:
        fileName = ReadImageName(props->Node);
        return true;
    case kotText:
        if (!ReadDoc(props->Node, DocKey::Rasterize))
            return false;
        fileName = ReadImageName(props->Node);
        return true;
    case kotVideo:
    case kotAudio: {
        const UnicodeString clipId = ReadClipGuid(props->Node);
        if (clipId.empty()) {
            fileName = ReadFileName(props->Node);
            return true;
        }
        TIniList* clip = project ? FindVideoClip(project->GetTracks(false), clipId) : nullptr;
        // An id that leads to no clip is a failure here; there is no falling back to the node's
        // own file name as MainObjectFile does.
        if (!clip)
            return false;
        fileName = ReadFileName(clip);
        return true;
    }
    default:
        return false;
    }
}

std::vector<UnicodeString> GetDialogSlideIDs(TKovProject* project)
{
    std::vector<UnicodeString> ids;
    // Dialogs are numbered from 0 and the first missing number ends the list, so a position in the
    // result is also the dialog's number.
    for (int32_t n = 0;; ++n) {
        TIniSection* s = TIniFile::FindSection(project->Document(), GetDialogKeyPrefix(n, false));
        if (!s)
            break;
        ids.push_back(ReadDoc(s, DocKey::SlideId));
    }
    return ids;
}

// One label per slide in slide order, so an index into the result is a slide index. The slide ID
// is preferred; an empty one is replaced by the main file's name without path and extension.
std::vector<UnicodeString> GetSlideLabels(TKovProject* project)
{
    std::vector<UnicodeString> labels;
    TSlides* slides = project->Slides;
    for (int32_t i = 0; slides && i < slides->GetCount(); ++i) {
        TSlide* slide = slides->GetItem(i);
        UnicodeString label = slide->GetSlideID();
        if (label.empty()) {
            label = ExtractFileName(slide->GetMainFileName());
            // GetExtPos counts from 1, so ext - 1 characters stand before the extension:
            // "intro.png" gives 6 and keeps 5. A position beyond the text means there is nothing
            // to cut.
            const int32_t ext = GetExtPos(label);
            if (ext <= int32_t(label.size()))
                label.resize(size_t(ext - 1));
        }
        labels.push_back(label);
    }
    return labels;
}

// Climbs the props' parents to the top, then descends through the object tree on the way back,
// matching one level at a time by GUID. The parentless props is taken to be root without comparing
// GUIDs, so root must belong to the same tree. A level without a match makes the whole search nil.
TKovObject* FindObjectByProps(TKovObject* root, TKovObjectProps* props)
{
    if (!props)
        return nullptr;
    if (!props->Parent)
        return root;
    TKovObject* parent = FindObjectByProps(root, props->Parent);
    if (!parent)
        return nullptr;
    for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
        TKovObject* child = parent->GetChild(i);
        if (child->Props && child->Props->GUID.SameBytes(props->GUID))
            return child;
    }
    return nullptr;
}

// Reads "w:h" in whole numbers or a single local-format number. "16:9" gives about 1.7778, and
// anything after a second colon is ignored. On failure ratio is left at 0.
bool qxKovObjectPropUtils::ParseAspectRatio(const UnicodeString& text, double& ratio)
{
    ratio = 0;
    const size_t colon = text.find(u':');
    if (colon != UnicodeString::npos) {
        const size_t second = text.find(u':', colon + 1);
        const int64_t a = StrToIntDef(text.substr(0, colon), 0);
        const int64_t b = StrToIntDef(
            text.substr(colon + 1, second == UnicodeString::npos ? UnicodeString::npos
                                                                 : second - colon - 1), 0);
        // A part that is no whole number counts as 0, so this one test refuses unreadable parts,
        // zeros (and with them a division by zero) and parts of opposite sign.
        if (a * b < 1)
            return false;
        ratio = double(a) / double(b);
        return true;
    }
    double x = 0;
    if (!TryLocalStrToFloat(text, x) || !std::isfinite(x))
        return false;
    ratio = x;
    return true;
}

// Thirteen presets from widest to narrowest: seven given ones, then the first six turned round.
const std::vector<TAspectPreset>& AspectPresets()
{
    static const std::vector<TAspectPreset> presets = [] {
        static const char16_t* const kGiven[] = {u"16:9", u"15:9", u"16:10", u"3:2",
                                                 u"4:3",  u"5:4",  u"1:1"};
        std::vector<TAspectPreset> list(13);
        for (int32_t i = 0; i < 7; ++i)
            list[size_t(i)].Text = kGiven[i];
        for (int32_t i = 0; i < 6; ++i) {
            const UnicodeString& t = list[size_t(i)].Text;
            const size_t colon = t.find(u':');
            // Filling from the back keeps the order falling: "16:9" at 0 puts "9:16" at 12, and
            // "5:4" at 5 puts "4:5" at 7. "1:1" at 6 has no counterpart.
            list[size_t(12 - i)].Text = t.substr(colon + 1) + u":" + t.substr(0, colon);
        }
        for (TAspectPreset& p : list)
            qxKovObjectPropUtils::ParseAspectRatio(p.Text, p.Ratio);
        return list;
    }();
    return presets;
}

int32_t GetAspectPresets()
{
    return int32_t(AspectPresets().size());
}

// ---- TKovObjectPropHelper

TKovObjectPropHelper::TKovObjectPropHelper(TSlideRootGetter owner) : Owner(std::move(owner))
{
    KOV_ASSERT(Owner);
}

// Finds the live object for props under the root that Owner returns at this moment. When none is
// found, Object is nil and GUID empty, and the position and size methods must not be called, since
// AtKeyFrame asserts an object.
void TKovObjectPropHelper::Bind(TKovObjectProps* props, int32_t keyIndex)
{
    ResetCache();
    Object = props ? FindObjectByProps(Owner(), props) : nullptr;
    GUID = Object ? props->GUID : TByteString();
    KeyIndex = keyIndex;
}

void TKovObjectPropHelper::ResetCache()
{
    // -1 marks a slot as not computed; real ratios are always positive, so they cannot be mistaken
    // for it.
    for (double& r : RatioCache)
        r = -1;
}

TKovKeyFrame* TKovObjectPropHelper::KeyFrame() const
{
    return Object && Object->Props ? Object->Props->KeyFrames.Get(KeyIndex) : nullptr;
}

// Runs convert while the object is placed at the key frame's time, because position and size
// depend on the time shown, then returns it to the time it had. Key times count from the slide's
// start: a key at 2 on a slide starting at 10 is placed at 12. Without a key frame or slide
// convert is not run, so getters give zeros and setters write nothing.
template <typename F>
bool TKovObjectPropHelper::AtKeyFrame(F&& convert)
{
    KOV_ASSERT(Object);
    TKovKeyFrame* key = KeyFrame();
    TKovSlide* slide = Object->GetSlide();
    if (!key || !slide)
        return false;
    // Must be read before the first UpdateAndPlace, as it is the time to return to.
    const double before = Object->Props->LastTime;
    Object->UpdateAndPlace(key->Time + slide->Start, false, true);
    convert(key);
    Object->UpdateAndPlace(before + slide->Start, false, true);
    return true;
}

TPointF TKovObjectPropHelper::GetPos(int32_t mode)
{
    TPointF pos{0, 0};
    AtKeyFrame([&](TKovKeyFrame*) {
        pos = mode == 1 ? PixelPosition(Object) : TopLeftInParent(Object);
    });
    return pos;
}

// Takes pos in pixels for mode 1, else as the top left corner in the parent, and stores the
// matching position parameters in the key frame. If the conversion fails, the key stays as it was.
void TKovObjectPropHelper::SetPos(int32_t mode, TPointF pos)
{
    AtKeyFrame([&](TKovKeyFrame* key) {
        TPointF value;
        if (mode == 1 ? PositionForPixels(Object, pos, value)
                      : PositionForTopLeft(Object, pos, value)) {
            key->SetParam(kpPosX, value.X);
            key->SetParam(kpPosY, value.Y);
        }
    });
}

TPointF TKovObjectPropHelper::GetSize(int32_t mode)
{
    TPointF size{0, 0};
    AtKeyFrame([&](TKovKeyFrame*) {
        if (mode == 1) {
            size = DisplayPercent(Object);
        } else {
            const TSizeF s = DisplaySize(Object);
            size = {s.Width, s.Height};
        }
    });
    return size;
}

// The key frame stores scales, not sizes: mode 1 takes percentages of the native size, other modes
// a display size, and both are turned into scales. The cached ratios are not reset here, so
// GetAspectRatio keeps answering with the proportion from before the change until ResetCache or
// Bind.
void TKovObjectPropHelper::SetSize(int32_t mode, TPointF size)
{
    AtKeyFrame([&](TKovKeyFrame* key) {
        double sx = 0, sy = 0;
        if (mode == 1 ? NativePercentToScale(Object, size.X, size.Y, sx, sy)
                      : SizeToScale(Object, size.X, size.Y, sx, sy)) {
            key->SetParam(kpScaleX, float(sx));
            key->SetParam(kpScaleY, float(sy));
        }
    });
}

double TKovObjectPropHelper::GetAspectRatio(bool fromSize, int32_t mode)
{
    // Slot 0 holds the ratio of the key's scales, 1 that of the display size and 2 that of the
    // percentages; they differ when the native picture is not square.
    double& slot = RatioCache[!fromSize ? 0 : mode == 1 ? 2 : 1];
    if (slot >= 0)
        return slot;
    double w = 0, h = 0;
    if (!fromSize) {
        float sx = 0, sy = 0;
        TKovKeyFrame::GetParam(KeyFrame(), kpScaleX, sx);
        TKovKeyFrame::GetParam(KeyFrame(), kpScaleY, sy);
        w = sx;
        h = sy;
    } else {
        const TPointF s = GetSize(mode);
        w = s.X;
        h = s.Y;
    }
    // A width or height near zero gives 1.0 instead of a huge or undefined ratio; 200 by 100 gives
    // 2.
    slot = w > 0.0001 && h > 0.0001 ? w / h : 1.0;
    return slot;
}

// ---- TKovSimplePropHelper

TKovSimplePropHelper::TKovSimplePropHelper(TSlideRootGetter owner) : Owner(std::move(owner))
{
    KOV_ASSERT(Owner);
}

// The object is searched only when props changes, but the native size is read again and both
// caches are marked stale on every call, so binding the same props again picks up values changed
// elsewhere. Types other than images and videos have a native size of 0 by 0.
void TKovSimplePropHelper::Bind(TKovObjectProps* props)
{
    if (props != Props) {
        Props = props;
        Object = props ? FindObjectByProps(Owner(), props) : nullptr;
    }
    NativeWidth = NativeHeight = 0;
    if (Object && Object->Props) {
        if (auto* image = dynamic_cast<TKovImage*>(Object)) {
            NativeWidth = image->ImagePixelSize.Width;
            NativeHeight = image->ImagePixelSize.Height;
        } else if (Object->Props->Type == kotVideo) {
            const TSize s = Object->GetContentSize();
            NativeWidth = s.Width;
            NativeHeight = s.Height;
        }
    }
    AspectDirty = true;
    CropDirty = true;
}

void TKovSimplePropHelper::GetNativeSize(int32_t& width, int32_t& height) const
{
    width = NativeWidth;
    height = NativeHeight;
}

uint32_t TKovSimplePropHelper::GetBorderColor()
{
    TIniItem* item = FindDocKey(Props->Node, DocKey::BorderColor);
    const UnicodeString text = TIniItem::GetValue(item);
    // With no stored colour the border counts as opaque white; the top byte is the alpha.
    return text.empty() ? 0xFFFFFFFF : StrToColor32(text);
}

// Stores decimal parts in the order red, green, blue, and adds the alpha only when it is below
// 255: 0x80FF0000 becomes "255,0,0,128" and 0xFFFF0000 becomes "255,0,0".
void TKovSimplePropHelper::SetBorderColor(uint32_t color)
{
    const uint32_t a = color >> 24;
    UnicodeString text = IntToStr(int32_t((color >> 16) & 0xFF)) + u"," +
                         IntToStr(int32_t((color >> 8) & 0xFF)) + u"," +
                         IntToStr(int32_t(color & 0xFF));
    if (a < 255)
        text += u"," + IntToStr(int32_t(a));
    WriteDoc(Props->Node, DocKey::BorderColor, text);
}

bool TKovSimplePropHelper::GetEnableBorder()
{
    return ReadDoc(Props->Node, DocKey::EnableBorder);
}

void TKovSimplePropHelper::SetEnableBorder(bool on)
{
    WriteDoc(Props->Node, DocKey::EnableBorder, on);
}

bool TKovSimplePropHelper::GetEnableAspect()
{
    return ReadDoc(Props->Node, DocKey::EnableAspect);
}

void TKovSimplePropHelper::SetEnableAspect(bool on)
{
    WriteDoc(Props->Node, DocKey::EnableAspect, on);
    if (on) {
        if (AspectDirty)
            LoadAspect();
        Props->ForceValue(DocKey::Aspect.Name)->SetFloat(Aspect);
    } else {
        // The stored ratio is cleared along with the switch, so a custom ratio is not remembered:
        // the next switching on reloads 0 and falls back to the native ratio when there is one.
        Props->ForceValue(DocKey::Aspect.Name)->SetFloat(0);
        AspectDirty = true;
    }
}

bool TKovSimplePropHelper::GetEnableCrop()
{
    return ReadDoc(Props->Node, DocKey::EnableCrop);
}

void TKovSimplePropHelper::SetEnableCrop(bool on)
{
    WriteDoc(Props->Node, DocKey::EnableCrop, on);
}

// A stored ratio of 0.001 or less counts as not set and is replaced by the native one in the field
// only; the document is not written. A 1600 by 900 picture then gives about 1.7778.
void TKovSimplePropHelper::LoadAspect()
{
    double a = TIniItem::GetFloat(FindDocKey(Props->Node, DocKey::Aspect), DocKey::Aspect.Default);
    if (!std::isfinite(a))
        a = 0;
    // Without a native size there is no ratio to fall back on: the stored one stays.
    if (a <= 0.001 && HasNativeSize())
        a = double(NativeWidth) / NativeHeight;
    Aspect = a;
    AspectDirty = false;
}

void TKovSimplePropHelper::GetAspectText(UnicodeString& text)
{
    if (AspectDirty)
        LoadAspect();
    if (std::fabs(Aspect) > 0.0001) {
        for (const TAspectPreset& p : AspectPresets()) {
            // The tolerance lets a rounded stored value find its preset: 1.7778 shows as "16:9",
            // while 1.78 is too far off and shows as a number.
            if (std::fabs(p.Ratio - Aspect) <= 0.0001) {
                text = p.Text;
                return;
            }
        }
    }
    text = FloatToLocalStr(Aspect, 6);
}

// Text that is no ratio means "back to the native ratio"; without a native size it changes
// nothing.
void TKovSimplePropHelper::SetAspectText(const UnicodeString& text)
{
    if (AspectDirty)
        LoadAspect();
    double ratio = 0;
    if (!qxKovObjectPropUtils::ParseAspectRatio(text, ratio)) {
        if (!HasNativeSize())
            return;
        ratio = double(NativeWidth) / NativeHeight;
    }
    Aspect = ratio;
    Props->ForceValue(DocKey::Aspect.Name)->SetFloat(Aspect);
}

// The largest frame of ratio Aspect that fits in the native picture. For 1600 by 900, a ratio of
// 4:3 narrows it to 1200 by 900 and a ratio of 2 lowers it to 1600 by 800. An Aspect of 0.001 or
// less keeps the full picture.
void TKovSimplePropHelper::FrameSize(double& w, double& h) const
{
    w = NativeWidth;
    h = NativeHeight;
    const double r = NativeHeight > 0 ? double(NativeWidth) / NativeHeight : 0;
    if (Aspect > 0.001 && r > Aspect)
        w = NativeHeight * Aspect;
    else if (Aspect > 0.001 && r < Aspect)
        h = NativeWidth / Aspect;
}

float TKovSimplePropHelper::GetBorderWidth(int32_t mode)
{
    // As the picture is drawn: a block that does not say has the table's width, not another.
    double v = ReadDoc(Props->Node, DocKey::BorderWidth);
    if (mode == 1 && HasNativeSize()) {
        double w, h;
        FrameSize(w, h);
        // The width is stored as a percentage of the frame's height: 2 on a frame 900 high is 18
        // pixels. Without a native size mode 1 returns the percentage itself.
        v = v * h / 100;
    }
    return float(v);
}

void TKovSimplePropHelper::SetBorderWidth(int32_t mode, float value)
{
    double v = value;
    if (mode == 1) {
        if (!HasNativeSize())
            return;
        double w, h;
        FrameSize(w, h);
        v = v * 100 / h;
    }
    if (std::isnan(v))
        return;
    // The upper limit applies to the percentage, after the conversion from pixels, so one limit
    // serves both modes.
    Props->ForceValue(DocKey::BorderWidth.Name)
        ->SetFloat(std::min(v, DocKey::BorderWidth.Codec.Max));
}

// The four sides are only taken together: a list of any other length means no crop at all, while
// one unreadable part zeroes just its own side.
void TKovSimplePropHelper::LoadCropRect()
{
    TCommaList list;
    TIniItem::GetValueList(FindDocKey(Props->Node, DocKey::CropRect), list, ',');
    for (float& c : Crop)
        c = 0;
    if (list.GetCount() == 4) {
        for (int32_t i = 0; i < 4; ++i) {
            double x = 0;
            if (!TryLocalStrToFloat(list.GetUnicode(i), x) || !std::isfinite(x))
                x = 0;
            Crop[i] = float(x);
        }
    }
    CropDirty = false;
}

float TKovSimplePropHelper::GetCrop(int32_t mode, int32_t side)
{
    if (CropDirty)
        LoadCropRect();
    // Sides 0 and 2 are measured along the width, 1 and 3 along the height. A side outside 0 to 2
    // is read as 3, whereas SetCrop ignores sides out of range.
    const int32_t s = side >= 0 && side <= 2 ? side : 3;
    double v = Crop[s];
    if (mode == 1 && HasNativeSize()) {
        double w, h;
        FrameSize(w, h);
        v = v * ((s & 1) ? h : w) / 100;
    }
    return float(v);
}

void TKovSimplePropHelper::SetCrop(int32_t mode, int32_t side, float value)
{
    // All four sides are written back together, so the stored ones must be loaded first or the
    // other three would be overwritten with stale values.
    if (CropDirty)
        LoadCropRect();
    if (side < 0 || side > 3)
        return;
    double v = value;
    if (mode == 1) {
        if (!HasNativeSize())
            return;
        double w, h;
        FrameSize(w, h);
        v = v * 100 / ((side & 1) ? h : w);
    }
    // std::clamp would let NaN through, so it is tested first and counts as a full crop of 100.
    v = std::isnan(v) ? 100 : std::clamp(v, 0.0, 100.0);
    Crop[side] = float(v);
    // Opposite sides may not remove more than the whole picture, and the side just edited wins:
    // with side 2 at 50, setting side 0 to 70 lowers side 2 to 30.
    float& opposite = Crop[(side + 2) % 4];
    if (opposite > 100 - v)
        opposite = float(100 - v);
    WriteCropRect();
}

// Zeros are written too, since LoadCropRect accepts exactly four parts.
void TKovSimplePropHelper::WriteCropRect()
{
    UnicodeString text;
    for (int32_t i = 0; i < 4; ++i) {
        if (i)
            text += u",";
        text += FloatToStrTrim(Crop[i], 16);
    }
    WriteDoc(Props->Node, DocKey::CropRect, text);
}

}  // namespace kov
