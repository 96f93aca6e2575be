// qxKovObjects4 - the drawable object tree of a slide.
#include "qxKovObjects4.h"
#include "ObjectsSeam.h"
#include "KovDocMediaKeys.h"
#include "KovDocObjectKeys.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxColorProfile.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxParamText.h"
#include "qyExceptions.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Placement works in doubles and stores singles; a value that is not finite never reaches
// the drawer (it becomes the fallback).
float ToSingle(double v, float fallback = 0)
{
    // The limit lies a little below the largest single, about 3.4e38, so the cast below cannot
    // overflow.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38)
        return fallback;
    return float(v);
}

double FiniteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

struct TVec3D {
    double X = 0, Y = 0, Z = 0;
};

TVec3D D(TVec3F v) { return {v.X, v.Y, v.Z}; }
TVec3F F(TVec3D v) { return {ToSingle(v.X), ToSingle(v.Y), ToSingle(v.Z)}; }
TVec3D Add(TVec3D a, TVec3D b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec3D Sub(TVec3D a, TVec3D b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec3D Mul(TVec3D a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }
double Dot(TVec3D a, TVec3D b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
TVec3D Cross(TVec3D a, TVec3D b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Length(TVec3D a) { return std::sqrt(Dot(a, a)); }
// A vector too short to have a usable direction becomes zero, which avoids a division by almost
// nothing; GetCorners then does not expand along that axis.
TVec3D Normalized(TVec3D a)
{
    const double l = Length(a);
    return l < 0.000001 ? TVec3D{} : Mul(a, 1.0 / l);
}

// The signed volume spanned by the three axes; 0 means they lie in one plane and the matrix cannot
// be inverted.
double Determinant(const TObjectMatrix& m)
{
    return Dot(D(m.X), Cross(D(m.Y), D(m.Z)));
}

// The local coordinates of a world point; false when the matrix is singular.
bool ToLocal(const TObjectMatrix& m, TVec3D world, TVec3D& local)
{
    const TVec3D x = D(m.X), y = D(m.Y), z = D(m.Z);
    const double det = Dot(x, Cross(y, z));
    // The output is left untouched when there is no solution, so callers must test the result
    // first.
    if (det == 0 || !std::isfinite(det))
        return false;
    const TVec3D p = Sub(world, D(m.Origin));
    // Cramer's rule with the axes as columns.
    local.X = Dot(p, Cross(y, z)) / det;
    local.Y = Dot(x, Cross(p, z)) / det;
    local.Z = Dot(x, Cross(y, p)) / det;
    return true;
}

// The way back from ToLocal: the origin plus each axis times its coordinate.
TVec3D Apply(const TObjectMatrix& m, double u, double v, double w)
{
    return Add(D(m.Origin), Add(Mul(D(m.X), u), Add(Mul(D(m.Y), v), Mul(D(m.Z), w))));
}

// A number key as the object takes it: the key's default for a missing, unreadable or
// infinite value (and, for a single, one a single cannot hold).
float ReadSingle(TKovObjectProps* props, const TDocFloatKey& key)
{
    // The default is narrowed first, so a missing key returns exactly the same single as a
    // rejected value.
    const float def = float(key.Default);
    const double v = TIniItem::GetFloat(FindDocKey(props->Node, key), def);
    return std::isfinite(v) && std::fabs(v) < 3.0e38 ? float(v) : def;
}

double ReadDouble(TKovObjectProps* props, const TDocFloatKey& key)
{
    const double v = TIniItem::GetFloat(FindDocKey(props->Node, key), key.Default);
    return std::isfinite(v) ? v : key.Default;
}

int32_t ReadWhole(TKovObjectProps* props, const TDocIntKey& key)
{
    return TIniItem::GetInteger(FindDocKey(props->Node, key), key.Default);
}

bool FiltersOf(const TKovObjectProps* props, int32_t index)
{
    const TKovKeyFrame* k = props->KeyFrames.Get(index);
    return k && k->Filters;
}

}  // namespace

// ---- Helpers of the geometry ----

bool SameBorderParams(const qxKovObjects4::TBorderParams& a, const qxKovObjects4::TBorderParams& b)
{
    // Values are compared even while their switch is off, so a changed CropRect counts as a
    // difference with EnableCrop false.
    return a.EnableBorder == b.EnableBorder && a.EnableCrop == b.EnableCrop &&
           a.EnableAspect == b.EnableAspect && a.BorderWidth == b.BorderWidth &&
           a.BorderColor == b.BorderColor && SameRectF(a.CropRect, b.CropRect) &&
           a.Aspect == b.Aspect && a.Zoom == b.Zoom && SamePointF(a.Pan, b.Pan);
}

// Cuts the visible part out of the source in the order aspect, zoom, pan, crop. For 1600 x 900
// with aspect 1, zoom 50 and Pan.X 100, the window is 900 x 900, then 450 x 450, and its left edge
// moves to 1150, flush with the right side.
TRectF GetBorderSourceRect(const qxKovObjects4::TBorderParams& b, TSizeF source, float& thickness)
{
    const double W = source.Width, H = source.Height;
    const TRectF whole{0, 0, source.Width, source.Height};
    thickness = 0;
    // Written as negations so that a NaN size also counts as empty.
    if (!(W > 0) || !(H > 0))
        return whole;
    double l = 0, t = 0, w = W, h = H;
    if (b.EnableAspect) {
        const double r = W / H;
        double a = b.Aspect;
        if (!(a > 0.001) || !std::isfinite(a))
            a = r;
        // The largest window of the wanted aspect inside the source: one narrower than the source
        // takes the full height, a wider one the full width.
        if (a <= r) {
            w = H * a;
            h = H;
        } else {
            w = W;
            h = W / a;
        }
        double zoom = b.Zoom;
        // A zoom that is NaN, below 0.001 or above 100 shows the whole window; more than 100 would
        // reach past the source.
        if (!(zoom >= 0.001) || zoom > 100)
            zoom = 100;
        w *= zoom / 100;
        h *= zoom / 100;
        // FiniteOr comes first because clamp lets NaN through. A pan of -100 or 100 puts the
        // window against an edge, and 0 centres it.
        const double px = std::clamp(FiniteOr(b.Pan.X, 0), -100.0, 100.0);
        const double py = std::clamp(FiniteOr(b.Pan.Y, 0), -100.0, 100.0);
        l = (W - w) / 2 + (W - w) / 2 * px / 100;
        t = (H - h) / 2 + (H - h) / 2 * py / 100;
    }
    // Measured on the window before the crop, so cropping does not change the border: height 450
    // and BorderWidth 2 give 9.
    if (b.EnableBorder)
        thickness = ToSingle(h * FiniteOr(b.BorderWidth, 0) / 100);
    if (b.EnableCrop) {
        // The crop is in percent of the window, not of the source: 10 on a width of 450 takes away
        // 45.
        const double cl = w * FiniteOr(b.CropRect.Left, 0) / 100;
        const double cr = w * FiniteOr(b.CropRect.Right, 0) / 100;
        const double ct = h * FiniteOr(b.CropRect.Top, 0) / 100;
        const double cb = h * FiniteOr(b.CropRect.Bottom, 0) / 100;
        l += cl;
        t += ct;
        w -= cl + cr;
        h -= ct + cb;
    }
    const TRectF r{ToSingle(l), ToSingle(t), ToSingle(l + w), ToSingle(t + h)};
    // An empty rectangle, or one reaching out of the source by more than a rounding error, is
    // replaced by the whole source. Negative crop values can cause the second case.
    if (!(r.Right > r.Left) || !(r.Bottom > r.Top) || r.Left < -0.001f || r.Top < -0.001f ||
        r.Right > source.Width + 0.001f || r.Bottom > source.Height + 0.001f) {
        return whole;
    }
    if (!(thickness >= 0))
        thickness = 0;
    return r;
}

TPointF ProjectPoint(TVec3F p, TVec3F c)
{
    // World depth counts half. A point at Z = 0 projects onto itself; with the camera at (0, 0,
    // -1), the point (1, 0, 2) gives k = 2 and lands at x = 0.5. A point in the camera plane would
    // divide by 0, so a large factor stands in.
    const double k = double(p.Z) * 0.5 - c.Z;
    const double d = std::fabs(k) < 0.000001 ? 1000000.0 : 1.0 / k;
    return {ToSingle((double(c.X) - p.X) * c.Z * d + c.X),
            ToSingle((double(c.Y) - p.Y) * c.Z * d + c.Y)};
}

// The largest scale at which b still fits into a: 800 x 600 over 1600 x 900 gives min(0.5, 0.667)
// = 0.5. An empty b gives 0, which CalcPlacement relies on when it looks for the cover scale.
double FitRatio(TSizeF a, TSizeF b)
{
    if (b.Width == 0 || b.Height == 0)
        return 0;
    return std::min(double(a.Width) / b.Width, double(a.Height) / b.Height);
}

bool SameObjectMatrix(const TObjectMatrix& a, const TObjectMatrix& b)
{
    // InvDet is left out because BuildMatrix derives it from the axes. The comparison is exact, so
    // the smallest movement counts.
    const TVec3F* va[4] = {&a.Origin, &a.X, &a.Y, &a.Z};
    const TVec3F* vb[4] = {&b.Origin, &b.X, &b.Y, &b.Z};
    for (int i = 0; i < 4; ++i)
        if (va[i]->X != vb[i]->X || va[i]->Y != vb[i]->Y || va[i]->Z != vb[i]->Z)
            return false;
    return true;
}

// ---- TKovParams ----

float TKovParams::GetOpacity()
{
    return Param(kpOpacity);
}

TPointF TKovParams::GetPosition() const
{
    return {Param(kpPosX), Param(kpPosY)};
}

// ---- TKovObject: life ----

TKovObject::TKovObject(TKovObject* owner, TKovObjectProps* props)
{
    Owner = owner;
    Props = props;
    if (props) {
        // Props serve one object at a time; a second binding would orphan the first object, whose
        // reference the props hold.
        KOV_ASSERT_MSG(!props->DrawObject, "props already bound to an object");
        // The link only: whoever made the object hands its birth reference to the props.
        props->DrawObject = this;
    }
    if (owner)
        owner->AddChild(this);
    // These values hold until LoadFromNode replaces them with those of the document.
    FitMode = kfmPlaceInto;
    PosMode = kpmPercent;
    CenterMode = kpmPercent;
    ShadowEnable = false;
    Shadow = TShadowParams{};
    ShadowColor = 0;
    ShadowOpacity = 59;
    ShadowDistance = 1.5f;
    ShadowAngle = 45;
    TreeNode = true;
    // Subclasses finish their own defaults once constructed (see the factory).
}

void TKovObject::ReleaseChildren()
{
    std::vector<TKovObject*> children;
    // The list is emptied and each Owner cleared before anything is freed, so a child's Dispose
    // finds no owner to call back into while this loop runs.
    children.swap(FChildren);
    for (TKovObject* c : children) {
        c->Owner = nullptr;
        // A child whose props no longer point to it is only detached, because the reference
        // dropped here is the one held through the props.
        if (c->Props && c->Props->DrawObject == c) {
            // The props hold the child's reference: drop it there.
            c->Props->DrawObject = nullptr;
            Free(c);
        }
    }
}

// The props' link goes first, so they cannot lead to an object being taken down. Children are
// released while this object is still whole, and only then does it leave its owner.
void TKovObject::Dispose()
{
    if (Props && Props->DrawObject == this)
        Props->DrawObject = nullptr;
    ReleaseChildren();
    if (Owner)
        Owner->RemoveChild(this);
    Owner = nullptr;
    ShadowCache.Reset();
    TKovParams::Dispose();
}

TKovObject* TKovObject::GetChild(int32_t index) const
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    return uint32_t(index) < FChildren.size() ? FChildren[size_t(index)] : nullptr;
}

// Only the list is changed; the child's Owner must be set by the caller, as the constructor does.
void TKovObject::AddChild(TKovObject* child)
{
    FChildren.push_back(child);
}

void TKovObject::RemoveChild(TKovObject* child)
{
    auto it = std::find(FChildren.begin(), FChildren.end(), child);
    if (it != FChildren.end())
        FChildren.erase(it);
}

int32_t TKovObject::GetIndex() const
{
    if (!Owner)
        return -1;
    auto& list = Owner->FChildren;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

// Depth first, with the object itself before its children, so the outermost match is returned.
TKovObject* TKovObject::FindByGUID(const TByteString& guid)
{
    if (Props && Props->GUID.Compare(guid) == 0 && Props->GUID.Length() == guid.Length())
        return this;
    for (TKovObject* c : FChildren)
        if (TKovObject* hit = c->FindByGUID(guid))
            return hit;
    return nullptr;
}

UnicodeString TKovObject::GetGUIDText() const
{
    return Props ? Props->GUID.ToUnicode() : UnicodeString();
}

// Reads the settings again but keeps the child objects, unlike Load, which also rebuilds the list
// of children.
void TKovObject::ReloadProps(bool recurse)
{
    if (Props)
        LoadFromNode(Props, true);
    if (recurse)
        for (TKovObject* c : FChildren)
            c->ReloadProps(true);
}

// A size that is not finite becomes 0, which the placement treats as an empty object.
void TKovObject::SetNativeSize(TSizeF size)
{
    NativeSize = {ToSingle(size.Width), ToSingle(size.Height)};
}

void TKovObject::SetShadowEnable(bool on)
{
    // Changed makes IsChanged report true until StoreDrawnState clears it, so setting the same
    // value again causes no redraw.
    if (ShadowEnable != on) {
        ShadowEnable = on;
        Changed = 1;
    }
}

void TKovObject::SetShadowDistance(float d)
{
    if (ShadowDistance != d) {
        ShadowDistance = d;
        Changed = 1;
    }
}

void TKovObject::SetShadowAngle(double a)
{
    if (ShadowAngle != a) {
        ShadowAngle = a;
        Changed = 1;
    }
}

double TKovObject::GetStartTime()
{
    return GetOriginTime(koSlideBegin) + (Props ? Props->GetDeltaTime(0) : 0);
}

double TKovObject::GetEndTime()
{
    // The delta counts backwards from the end: a slide end of 10000 and a delta of 2000 give 8000.
    return GetOriginTime(koSlideEnd) - (Props ? Props->GetDeltaTime(1) : 0);
}

// ---- Loading ----

void TKovObject::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    Name = props->Name;
    FitMode = uint8_t(ReadFitMode(props->Node));
    PosMode = uint8_t(ReadDoc(props->Node, DocKey::PosMode));
    CenterMode = uint8_t(ReadDoc(props->Node, DocKey::CenterMode));
    TranspForClick = ReadDoc(props->Node, DocKey::TranspForClick);
    // A stored "0" closes the object's row; "1" and the editor's other bits leave it open.
    TreeNode = TIniItem::GetRawValue(FindDocKey(props->Node, DocKey::TreeNode)).ToBoolDef(true);
    NestedOpacity = ReadDoc(props->Node, DocKey::NestedOpacity);
    NestedColorisation = ReadDoc(props->Node, DocKey::NestedColorisation);
    BlurMode = ReadWhole(props, DocKey::BlurMode);
    // Each kind of object has its own shadow for a block that does not say.
    TDocBoolKey shadowEnable = DocKey::ShadowEnable;
    // The key is copied because its default depends on the kind of object; the shared key must
    // stay unchanged.
    shadowEnable.Default = DefaultShadow();
    ShadowEnable = ReadDoc(props->Node, shadowEnable);
    Shadow.Size = ReadSingle(props, DocKey::ShadowSize);
    TFColor c;
    IniValueToColor3(c, FindDocKey(props->Node, DocKey::ShadowColor), TFColor{});
    ShadowColor = Color32ToRGB(Color3ToColor32(c, 0));
    TKovSlideHost* host = GetSlideHost();
    // The display colour is kept beside the stored one, so DrawShadow needs no conversion per
    // frame. Without a host, without a shadow or with colour management off, the two are equal.
    Shadow.DisplayColor =
        (ColorManagementOff || !ShadowEnable || !host) ? ShadowColor : host->DisplayColor(ShadowColor);
    ShadowOpacity = ReadSingle(props, DocKey::ShadowOpacity);
    ShadowDistance = ReadSingle(props, DocKey::ShadowDistance);
    ShadowAngle = ReadDouble(props, DocKey::ShadowAngle);
    Shadow.SpreadIndex = ReadWhole(props, DocKey::ShadowSpreadIndex);
    Shadow.Shadow3D = ReadDoc(props->Node, DocKey::Shadow3D);
    // 0 hides neither side, 1 the back, 2 the front and 3 both.
    const int32_t hideMode = ReadWhole(props, DocKey::HideMode);
    HideWhenFront = hideMode >= 2;
    HideWhenBack = (hideMode & 1) != 0;
    ChildInvis = ReadDoc(props->Node, DocKey::ChildInvis);
    Action = ReadDoc(props->Node, DocKey::Action);
}

void TKovObject::Load(TKovObjectProps* props, bool reuse)
{
    LoadFromNode(props, reuse);
    BuildChildren();
}

void TKovObject::BuildChildren()
{
    // Only the list is dropped. The objects live on through their props, and the loop puts them
    // back in the order of the child props.
    FChildren.clear();
    if (!Props)
        return;
    for (TKovObjectProps* cp : Props->Children) {
        KOV_ASSERT_MSG(cp, "nil child props");
        if (cp->DrawObject) {
            auto* obj = dynamic_cast<TKovObject*>(cp->DrawObject);
            KOV_ASSERT_MSG(obj, "bound object is no show object");
            // An object that moves here from another owner must leave the old list, or two parents
            // would draw it.
            if (obj->Owner && obj->Owner != this)
                obj->Owner->RemoveChild(obj);
            obj->Owner = this;
            FChildren.push_back(obj);
            obj->Load(cp, true);
            continue;
        }
        // No push_back is needed here: the constructor has already added the new object to this
        // list.
        TKovObject* obj = CreateObjectOfType(cp->Type, this, cp);
        if (!obj)
            continue;  // a type nobody makes: nothing is drawn for it
        // The birth reference becomes the props'.
        KOV_ASSERT(cp->DrawObject == obj);
        obj->Load(cp, false);
    }
}

// ---- Per frame ----

void TKovObject::UpdateAtTime(double time, bool playing, bool recurse)
{
    TKovSlide* slide = GetSlide();
    // Props count from the start of the slide. Their own recursion is off because the loop below
    // walks the object tree, and both together would calculate the children repeatedly.
    if (Props)
        Props->CalcAtTime(time - slide->Start, false);
    if (recurse)
        for (TKovObject* c : FChildren)
            c->UpdateAtTime(time, playing, true);
    const double start = slide->GetOriginTime(koSlideBegin) + (Props ? Props->GetDeltaTime(0) : 0);
    const double end = slide->GetOriginTime(koSlideEnd) - (Props ? Props->GetDeltaTime(1) : 0);
    // Both ends are inclusive with a small tolerance, so rounding of the time does not drop an
    // object on its first or last moment.
    const bool visible = (time - start > -0.00001) && (time - end < 0.00001);
    // An object that appears or disappears must be redrawn even if none of its parameters moved.
    if (visible != Visible)
        ChildChanged = 1;
    Visible = visible;
}

void TKovObject::UpdateAndPlace(double time, bool playing, bool recurse)
{
    // The values must come first, because the placement reads position, angles and scale from
    // them.
    UpdateAtTime(time, playing, recurse);
    CalcPlacement(recurse);
}

bool TKovObject::IsChanged()
{
    if (Changed || ChildChanged)
        return true;
    for (TKovObject* c : FChildren)
        if (c->IsChanged())
            return true;
    return false;
}

float TKovObject::GetBlur()
{
    // The blur is a share of the root's width, so it looks the same at any slide size: 0.005 on a
    // width of 1920 gives 9.6. In a tree without a slide, the topmost owner stands in.
    const float blur = Param(kpBlur);
    if (blur == 0)
        return 0;
    const TKovObject* root = RootSlide();
    if (!root) {
        root = this;
        while (root->Owner)
            root = root->Owner;
    }
    return ToSingle(double(blur) * root->NativeSize.Width);
}

float TKovObject::GetOpacity()
{
    TKovSlide* slide = RootSlide();
    const double s = slide ? slide->GetSlideOpacity() : 100.0;
    // Both factors are percentages: a slide at 50 and an object at 80 give 40.
    return ToSingle(s * Param(kpOpacity) / 100.0);
}

bool TKovObject::HasNestedOpacity()
{
    // Treating the object as one layer matters only when there are children or a shadow to join
    // with it.
    return NestedOpacity && (!FChildren.empty() || ShadowEnable);
}

bool TKovObject::HasNestedColorisation()
{
    return NestedColorisation && (!FChildren.empty() || ShadowEnable);
}

bool TKovObject::Draw(TDrawer& drawer)
{
    // With nested opacity a zero hides the whole subtree, so drawing is skipped. The state is
    // still stored for all descendants, or they would go on reporting changes.
    if (HasNestedOpacity() && GetOpacity() == 0) {
        StoreDrawnState(true);
        return false;
    }
    if (Visible && IsFaceVisible() && !Hidden)
        DrawContent(drawer);
    StoreDrawnState(false);
    // The children are drawn even when this object's own content is not, since each has its own
    // visibility.
    for (size_t i = 0; i < FChildren.size(); ++i)
        drawer.DrawWithEffects(FChildren[i]);
    return true;
}

void TKovObject::Prefetch(TDrawer& drawer, double timeA, double timeB)
{
    if (!drawer.IsActive())
        return;
    for (TKovObject* c : FChildren)
        c->Prefetch(drawer, timeA, timeB);
}

void TKovObject::PrepareResources(TDrawer& drawer)
{
    if (!drawer.IsActive())
        return;
    for (TKovObject* c : FChildren)
        c->PrepareResources(drawer);
}

void TKovObject::DecodeAhead()
{
    for (TKovObject* c : FChildren)
        c->DecodeAhead();
}

bool TKovObject::IsReadyAt(double time)
{
    for (TKovObject* c : FChildren)
        if (!c->IsReadyAt(time))
            return false;
    return true;
}

// Remembers what is now on screen. UpdateRedrawFlag and FilterStateChanged compare later frames
// with these Committed values, and the change flags start again from 0.
void TKovObject::StoreDrawnState(bool recurse)
{
    CommittedOpacity = GetOpacity();
    CommittedBlur = GetBlur();
    CommittedSourceRect = SourceRect;
    if (Props) {
        const GroupSegment& s = Props->Segments[kgColor];
        CommittedFilters = FFiltersPresent;
        CommittedLeft = s.Left;
        CommittedBlend = s.T;
        Props->KeyFrames.MarkChanged(false);
    }
    Changed = 0;
    ChildChanged = 0;
    if (recurse)
        for (TKovObject* c : FChildren)
            c->StoreDrawnState(true);
}

// Besides giving its answer it refreshes FFiltersPresent, which StoreDrawnState commits after
// drawing.
bool TKovObject::FilterStateChanged()
{
    if (!Props)
        return false;
    const GroupSegment& s = Props->Segments[kgColor];
    bool present = false;
    if (s.LastKeyed >= 0) {
        // At either end of the segment only one keyframe counts; in between, filters on either
        // side are enough.
        if (s.T <= 0)
            present = FiltersOf(Props, s.Left);
        else if (s.T >= 1)
            present = FiltersOf(Props, s.Right);
        else
            present = FiltersOf(Props, s.Left) || FiltersOf(Props, s.Right);
    }
    FFiltersPresent = present;
    if (present != CommittedFilters)
        return true;
    // While one keyframe is held, T keeps running but the filters stay the same, so T matters only
    // for a real pair.
    return present && (s.Left != CommittedLeft || (s.Left != s.Right && s.T != CommittedBlend));
}

// ---- Owner chain ----

double TKovObject::GetOriginTime(uint8_t origin)
{
    return GetSlide()->GetOriginTime(origin);
}

TSizeF TKovObject::GetParentSize()
{
    // The root has no parent and measures itself against its own size.
    return Owner ? Owner->NativeSize : NativeSize;
}

TObjectMatrix TKovObject::GetParentMatrix()
{
    return Owner ? Owner->Matrix : TObjectMatrix{};
}

TKovSlideHost* TKovObject::GetSlideHost()
{
    return Owner ? Owner->GetSlideHost() : nullptr;
}

TKovSlide* TKovObject::RootSlide() const
{
    // An object stays in the tree of one slide for its life: the walk is done once.
    if (FSlideCache)
        return FSlideCache;
    const TKovObject* root = this;
    while (root->Owner)
        root = root->Owner;
    // Only a found slide is remembered. With any other root the cache stays null and the next call
    // walks again, so an object may be asked before it is hung into a slide.
    FSlideCache = root->FIsSlide ? static_cast<TKovSlide*>(const_cast<TKovObject*>(root)) : nullptr;
    return FSlideCache;
}

TKovSlide* TKovObject::GetSlide()
{
    TKovSlide* slide = RootSlide();
    KOV_ASSERT_MSG(slide, "object tree without slide");
    return slide;
}

bool TKovObject::AskHostFilter()
{
    TKovSlideHost* host = GetSlideHost();
    return host && host->ObjectFilter && host->ObjectFilter(this);
}

void TKovObject::InvalidateSlide()
{
    TKovObject* root = this;
    while (root->Owner)
        root = root->Owner;
    // Clearing the flag marks the size survey as outdated; a tree without a slide has none to
    // mark.
    if (root->FIsSlide)
        static_cast<TKovSlide*>(root)->SurveyDone = false;
}

// ---- Placement ----

void TKovObject::CalcRotation(TVec3F& xa, TVec3F& ya, TVec3F& za)
{
    const double angles[3] = {FiniteOr(Param(kpAngleX), 0), FiniteOr(Param(kpAngleY), 0),
                              FiniteOr(Param(kpAngle), 0)};
    // Most objects turn about one axis at most: unchanged angles keep their sines.
    for (int i = 0; i < 3; ++i) {
        if (angles[i] == FAngles[i])
            continue;
        // Each axis has two places in Rotation: the sine at 2 * i and the cosine at 2 * i + 1.
        FAngles[i] = angles[i];
        if (angles[i] == 0) {
            Rotation[2 * i] = 0;
            Rotation[2 * i + 1] = 1;
        } else {
            Rotation[2 * i] = std::sin(angles[i] * kDegToRad);
            Rotation[2 * i + 1] = std::cos(angles[i] * kDegToRad);
        }
    }
    const double sA = Rotation[0], cA = Rotation[1];
    const double sB = Rotation[2], cB = Rotation[3];
    const double sC = Rotation[4], cC = Rotation[5];
    const double sx = ScaleX, sy = ScaleY;
    // The rows are the object's axes in its parent, X scaled by ScaleX, Y and Z by ScaleY. With
    // scale 1 and only kpAngle at 90, X becomes (0, 1, 0) and Y becomes (-1, 0, 0).
    const double local[3][3] = {
        {sx * cB * cC, sx * cB * sC, sx * sB},
        {sy * (sA * sB * cC - cA * sC), sy * (cA * cC + sA * sB * sC), -sy * sA * cB},
        {-sy * (sA * sC + cA * sB * cC), sy * (sA * cC - cA * sB * sC), sy * cA * cB},
    };
    double world[3][3];
    // The owner's World must already be that of this frame, so parents are placed before children.
    // An identity needs no multiplication.
    if (Owner && !Owner->FWorldIdentity) {
        const float(&o)[3][3] = Owner->World;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                world[i][j] = local[i][0] * o[0][j] + local[i][1] * o[1][j] + local[i][2] * o[2][j];
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                world[i][j] = local[i][j];
    }
    // One test for the usual case; a value a single cannot hold becomes 0.
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            largest = std::max(largest, std::fabs(world[i][j]));
    const bool plain = largest < 3.0e38;  // false for NaN too
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            World[i][j] = plain ? float(world[i][j]) : ToSingle(world[i][j]);
    // Tested on the stored singles, which are the ones the children would multiply by.
    FWorldIdentity = World[0][0] == 1 && World[0][1] == 0 && World[0][2] == 0 &&
                     World[1][0] == 0 && World[1][1] == 1 && World[1][2] == 0 &&
                     World[2][0] == 0 && World[2][1] == 0 && World[2][2] == 1;
    xa = {World[0][0], World[0][1], World[0][2]};
    ya = {World[1][0], World[1][1], World[1][2]};
    za = {World[2][0], World[2][1], World[2][2]};
}

void TKovObject::CalcOrigin(TVec3F& origin)
{
    const TSizeF parent = GetParentSize();
    const double px = FiniteOr(Param(kpPosX), 0), py = FiniteOr(Param(kpPosY), 0);
    double x, y;
    if (PosMode == kpmAbsolute) {
        x = px;
        y = py;
    } else {
        // Percent positions count from the parent's centre, with 100 at its edge: 50 on a width of
        // 1920 gives 480.
        x = parent.Width * px * 0.005;
        y = parent.Height * py * 0.005;
    }
    // Depth is always measured against the parent's height, whatever PosMode says.
    const double z = FiniteOr(Param(kpPosZ), 0) * parent.Height / 200.0;
    origin = F(Apply(GetParentMatrix(), x, y, z));
}

void TKovObject::BuildMatrix()
{
    TVec3F xa, ya, za, origin;
    CalcRotation(xa, ya, za);
    CalcOrigin(origin);
    // The old matrix is kept before it is overwritten, so UpdateRedrawFlag can tell whether the
    // object moved. RectOrigin is saved at the end of this method for the same reason, before
    // CalcPlacement sets the new one.
    FPrevMatrix = Matrix;
    Matrix.Origin = origin;
    Matrix.X = xa;
    Matrix.Y = ya;
    Matrix.Z = za;
    const double det = Determinant(Matrix);
    // HitTest checks this flag before it looks for a point in the object's plane.
    MatrixInvertible = det != 0 && std::isfinite(det);
    Matrix.InvDet = MatrixInvertible ? 1.0 / det : 0.0;
    FPrevRectOrigin = RectOrigin;
}

void TKovObject::UpdateHidden()
{
    // Hidden passes down from the owner, so the owner's flag must be up to date first.
    Hidden = (ChildInvis && !IsFaceVisible()) || (Owner && Owner->Hidden);
}

void TKovObject::UpdateRedrawFlag()
{
    if (ChildChanged)
        return;
    // Called on its own line and not inside the condition, where an earlier true would skip it and
    // leave FFiltersPresent old.
    const bool filters = FilterStateChanged();
    if (GetOpacity() != CommittedOpacity || GetBlur() != CommittedBlur || filters ||
        !SameObjectMatrix(Matrix, FPrevMatrix) || !SamePointF(RectOrigin, FPrevRectOrigin) ||
        !SameRectF(SourceRect, CommittedSourceRect)) {
        ChildChanged = 1;
    }
}

// Scale, matrix, rectangle and flags build on one another in this order, and the children come
// last because they read the owner's Matrix, World, NativeSize and Hidden.
void TKovObject::CalcPlacement(bool recurse)
{
    const TSizeF parent = GetParentSize();
    const TSizeF native = NativeSize;
    double fit = 1;
    switch (FitMode) {
    case kfmPlaceInto:
        // A native size of 800 x 800 in a parent of 1920 x 1080 gives min(2.4, 1.35) = 1.35, so
        // the whole object is visible.
        fit = FitRatio(parent, native);
        break;
    case kfmCover: {
        // A zero-sized side on either part has no cover scale: the larger of the ratios that
        // exist stands in, and nothing at all gives 1.
        const double r = FitRatio(native, parent);
        // The inverse of fitting the parent into the object: for the same sizes 1 / min(0.417,
        // 0.741) = 2.4, which fills the parent's width.
        if (r > 0 && std::isfinite(r))
            fit = 1.0 / r;
        else if (native.Width > 0 && native.Height > 0)
            fit = std::max(parent.Width / double(native.Width),
                           parent.Height / double(native.Height));
        else
            fit = 1;
        break;
    }
    default:
        fit = 1;  // no fit: the object's own units are the parent's
        break;
    }
    fit = FiniteOr(fit, 1);
    ScaleX = FiniteOr(Param(kpScaleX), 100) * fit * 0.01;
    ScaleY = FiniteOr(Param(kpScaleY), 100) * fit * 0.01;
    BuildMatrix();
    const TPointF c = GetCenter();
    const double cx = FiniteOr(c.X, 0), cy = FiniteOr(c.Y, 0);
    // The rectangle is placed so that the chosen centre falls on the object's origin, about which
    // it turns. A width of 800 and a centre of 50 give -200 - 400 = -600; 100 puts the right edge
    // on the origin.
    if (CenterMode == kpmPercent)
        RectOrigin = {ToSingle(-native.Width * cx * 0.005 - native.Width * 0.5),
                      ToSingle(-native.Height * cy * 0.005 - native.Height * 0.5)};
    else
        RectOrigin = {ToSingle(-native.Width * 0.5 - cx), ToSingle(-native.Height * 0.5 - cy)};
    PlaceContent();
    UpdateHidden();
    UpdateRedrawFlag();
    if (recurse)
        for (size_t i = 0; i < FChildren.size(); ++i)
            FChildren[i]->CalcPlacement(true);
}

bool TKovObject::IsFaceVisible()
{
    if (!HideWhenFront && !HideWhenBack)
        return true;
    TKovSlide* slide = RootSlide();
    if (!slide)
        return true;
    TVec3F cam = slide->GetCameraPoint();
    // Projection counts world depth half, so a camera Z of -1 corresponds to the world depth -2.
    TVec3D c{cam.X, cam.Y, cam.Z / 0.5};
    TVec3D local;
    // The camera is on the front side when its local Z is negative. A matrix without an inverse
    // has no sides and counts as showing its front.
    const bool front = ToLocal(Matrix, c, local) ? local.Z < 0 : true;
    return front ? !HideWhenFront : !HideWhenBack;
}

TObjectShadowRequest TKovObject::FramedPictureShadow() const
{
    TObjectShadowRequest r;
    // The offset is the frame's thickness on each side: 820 x 620 with an offset of 10 leaves a
    // picture of 800 x 600.
    r.Picture = {NativeSize.Width - 2 * PictureOffset.X, NativeSize.Height - 2 * PictureOffset.Y};
    r.Border = PictureOffset;
    r.FrameAlpha = uint8_t(LoadedBorder.BorderColor >> 24);
    return r;
}

void TKovObject::DrawShadow(TDrawer& drawer, TObjectShadowRequest& r, bool placed,
                            float opacityShare, TRef<TRefObject>* cache)
{
    TKovSlideHost* host = GetSlideHost();
    const auto& drawShadow = ObjectsSeam().Get().DrawShadow;
    if (!ShadowEnable || !drawShadow || !host)
        return;
    r.BlurSize = Shadow.Size;
    r.SpreadIndex = Shadow.SpreadIndex;
    // A caller that passes placed has already filled in the corner and both axes. Otherwise they
    // come from the current matrix as full edge vectors, from corner 0 to corner 1 and from corner
    // 0 to corner 3.
    if (!placed) {
        TVec3F c[4];
        GetCorners(c, 0);
        r.Corner = c[0];
        r.AxisX = {c[1].X - c[0].X, c[1].Y - c[0].Y, c[1].Z - c[0].Z};
        r.AxisY = {c[3].X - c[0].X, c[3].Y - c[0].Y, c[3].Z - c[0].Z};
    }
    r.Distance = ShadowDistance;
    r.Angle = float(ShadowAngle);
    // An object at 80 with ShadowOpacity 59 and a share of 1 gives 47.2.
    r.Opacity = GetOpacity() * ShadowOpacity / 100 * opacityShare;
    const uint32_t rgb = Shadow.DisplayColor;
    r.Colour[0] = uint8_t(rgb >> 16);
    r.Colour[1] = uint8_t(rgb >> 8);
    r.Colour[2] = uint8_t(rgb);
    drawShadow(drawer, *host, r, cache ? *cache : ShadowCache);
}

void TKovObject::GetCorners(TVec3F (&points)[4], float expand)
{
    const double l = RectOrigin.X, t = RectOrigin.Y;
    const double w = NativeSize.Width, h = NativeSize.Height;
    // The corners run around the rectangle from left top over right top and right bottom to left
    // bottom; DrawShadow and SurveyExtents depend on this order.
    const double us[4] = {l, l + w, l + w, l};
    const double vs[4] = {t, t, t + h, t + h};
    const TVec3D nx = Normalized(D(Matrix.X)), ny = Normalized(D(Matrix.Y));
    const double ex[4] = {-1, 1, 1, -1}, ey[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        TVec3D p = Apply(Matrix, us[i], vs[i], 0);
        // The margin goes along unit axes, so it keeps its width in world units however the object
        // is scaled.
        if (expand != 0)
            p = Add(p, Add(Mul(nx, ex[i] * expand), Mul(ny, ey[i] * expand)));
        points[i] = F(p);
    }
}

void TKovObject::GetScreenCorners(TPointF (&points)[4], float expand)
{
    TVec3F corners[4];
    GetCorners(corners, expand);
    TKovSlide* slide = RootSlide();
    // Without a slide, a camera at distance 1 in front of the centre is assumed.
    const TVec3F cam = slide ? slide->GetCameraPoint() : TVec3F{0, 0, -1};
    for (int i = 0; i < 4; ++i)
        points[i] = ProjectPoint(corners[i], cam);
}

bool TKovObject::HitTest(TPointF screen, TPointF& local)
{
    local = {0, 0};
    // A matrix without an inverse normally ends the test; the host's ObjectFilter can let the
    // object go on to the plane equations.
    if (!MatrixInvertible && !AskHostFilter())
        return false;
    TKovSlide* slide = RootSlide();
    if (!slide)
        return false;
    const TVec3F cam = slide->GetCameraPoint();
    const double h = -double(cam.Z);
    if (!(h > 0))
        return false;
    // The camera ray through the screen point meets the object's plane where both screen
    // equations hold; two unknowns (u, v) in the plane.
    const double a = (double(screen.X) - cam.X) / h, b = (double(screen.Y) - cam.Y) / h;
    const TVec3D o = D(Matrix.Origin), x = D(Matrix.X), y = D(Matrix.Y);
    // ProjectPoint solved for the plane point Origin + u * X + v * Y. With the camera at (0, 0,
    // -1), Origin 0 and flat axes scaled by 2, a screen x of 4 gives a11 = 2, r1 = 4 and u = 2.
    const double a11 = x.X - a * x.Z * 0.5, a12 = y.X - a * y.Z * 0.5;
    const double a21 = x.Y - b * x.Z * 0.5, a22 = y.Y - b * y.Z * 0.5;
    const double r1 = cam.X + a * (h + o.Z * 0.5) - o.X;
    const double r2 = cam.Y + b * (h + o.Z * 0.5) - o.Y;
    const double det = a11 * a22 - a12 * a21;
    // A plane seen edge-on has no single meeting point with the ray.
    if (std::fabs(det) < 1e-12 || !std::isfinite(det))
        return false;
    const double u = (r1 * a22 - a12 * r2) / det;
    const double v = (a11 * r2 - r1 * a21) / det;
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    // Set even when the point misses the rectangle, in object units counted from the object's
    // origin and not from its corner.
    local = {ToSingle(u), ToSingle(v)};
    return RectOrigin.X <= u && u <= RectOrigin.X + double(NativeSize.Width) &&
           RectOrigin.Y <= v && v <= RectOrigin.Y + double(NativeSize.Height);
}

TKovObject* TKovObject::FindObjectAt(float x, float y, TPointF& local, TObjectFilterFunc filter,
                                     void* filterData)
{
    // The reverse of the drawing order: the last child lies on top, and children lie above their
    // parent, so the first hit is the topmost one.
    for (size_t i = FChildren.size(); i-- > 0;)
        if (TKovObject* hit = FChildren[i]->FindObjectAt(x, y, local, filter, filterData))
            return hit;
    if (HitTest({x, y}, local) && (!filter || filter(filterData, this)))
        return this;
    return nullptr;
}

bool TKovObject::HitTestAt(float x, float y, TPointF& local, bool deep)
{
    if (deep)
        return FindObjectAt(x, y, local, nullptr, nullptr) != nullptr;
    return HitTest({x, y}, local);
}

TVec3F TKovObject::PointToPosition(TVec3F world)
{
    TVec3D p;
    if (!ToLocal(GetParentMatrix(), D(world), p))
        return {0, 0, 0};
    if (PosMode == kpmAbsolute)
        return F(p);
    const TSizeF parent = GetParentSize();
    if (parent.Width == 0 || parent.Height == 0)
        return {0, 0, 0};
    // Undoes the percent scaling of CalcOrigin: 480 on a width of 1920 is 50 again.
    return F({p.X * 200 / parent.Width, p.Y * 200 / parent.Height, p.Z * 200 / parent.Height});
}

double TKovObject::DepthToPosZ(TVec3F world, double depth)
{
    const TSizeF parent = GetParentSize();
    if (PosMode == kpmAbsolute || parent.Width == 0 || parent.Height == 0)
        return 0;
    TVec3D p;
    // The point is moved by depth along the world's Z axis and then expressed in the parent's
    // axes, so a turned parent gets the matching part of the move.
    if (!ToLocal(GetParentMatrix(), {world.X, world.Y, world.Z + depth}, p))
        return 0;
    return FiniteOr(p.Z * 200 / parent.Height, 0);
}

// ---- Size survey ----

void TKovObject::CollectKeyTimes(std::vector<TKovKeyFrame*>& list)
{
    if (Props)
        for (int32_t i = 0; i < Props->KeyFrames.Count(); ++i) {
            TKovKeyFrame* k = Props->KeyFrames.Get(i);
            bool seen = false;
            // Keyframes of different objects with exactly equal times are listed once, and the
            // first one found stands for the others.
            for (TKovKeyFrame* e : list)
                if (e->Time == k->Time) {
                    seen = true;
                    break;
                }
            if (!seen)
                list.push_back(k);
        }
    for (TKovObject* c : FChildren)
        c->CollectKeyTimes(list);
}

void TKovObject::ResetExtents()
{
    ExtentWidth = 0;
    ExtentHeight = 0;
    // During the survey this field holds the smallest Z found so far, so it starts with a value
    // far behind any normal scene.
    DepthFactor = 1000000;
    for (TKovObject* c : FChildren)
        c->ResetExtents();
}

// Needs a current matrix. Each call can only raise the extents, so calling it at several times
// after one ResetExtents gives the largest size the object reaches.
void TKovObject::SurveyExtents()
{
    TVec3F c[4];
    GetCorners(c, 0);
    auto dist = [](TVec3F a, TVec3F b) { return Length(Sub(D(a), D(b))); };
    // Opposite edges can differ slightly after rounding to singles, so the longer one counts.
    const double width = std::max(dist(c[2], c[3]), dist(c[0], c[1]));
    const double height = std::max(dist(c[1], c[2]), dist(c[0], c[3]));
    const double zoom = FiniteOr(GetFrameZoom(), 100);
    const double w = zoom * width * 0.01, h = zoom * height * 0.01;
    if (w > ExtentWidth) {
        // The corner's position within its pixel is taken at the moment of greatest size; floor
        // keeps it positive, so -3.25 gives 0.75.
        FracX = ToSingle(c[0].X - std::floor(c[0].X));
        ExtentWidth = w;
    }
    if (h > ExtentHeight) {
        FracY = ToSingle(c[0].Y - std::floor(c[0].Y));
        ExtentHeight = h;
    }
    DepthFactor = std::min({DepthFactor, double(c[0].Z), double(c[1].Z), double(c[2].Z),
                            double(c[3].Z)});
    for (TKovObject* ch : FChildren)
        ch->SurveyExtents();
}

void TKovObject::ApplyExtents(bool apply, bool force, bool changed)
{
    TKovSlide* slide = RootSlide();
    // The camera's place in world depth, where Z counts half: a camera Z of -1 gives -2.
    const double L = slide ? slide->GetCameraPoint().Z / 0.5 : -2.0;
    const double nearest = DepthFactor;
    // The nearest corner at or in front of the camera plane would magnify without end.
    DepthFactor = (nearest <= L || L == 0) ? 10.0 : 1.0 / (1.0 - nearest / L);
    DepthFactor = FiniteOr(DepthFactor, 10.0);
    const float rw = ToSingle(ExtentWidth * DepthFactor), rh = ToSingle(ExtentHeight * DepthFactor);
    if (apply && !force)
        changed = changed || std::fabs(rw - RenderWidth) > 0.000001f ||
                  std::fabs(rh - RenderHeight) > 0.000001f;
    RenderWidth = rw;
    RenderHeight = rh;
    for (TKovObject* c : FChildren)
        c->ApplyExtents(apply, force, changed);
}

}  // namespace kov
