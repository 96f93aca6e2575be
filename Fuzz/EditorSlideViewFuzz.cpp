// Fuzz target: any bytes as a project document; its first slide section loads as a slide that
// the object editor's slide view shows at a zoom, pan and screen size taken from the input
// (the document's "opt_scr_width" and "opt_scr_height" too, whatever they hold). The view is
// asked for the objects under several points, selects every object (and then a few by GUID),
// and builds its overlay; the objects tree loads the slide, expands and collapses its rows and
// selects by GUID. The drag helper hit-tests, drags each gesture mode (Shift and Alt too),
// nudges and picks by rubber band at points and times from the input; the slide timeline binds
// the tree, rebuilds for every object selected, moves its cursor to times from the input,
// plays a few steps on a clock and stops. Nothing may crash, trip an assertion or be
// undefined; the overlay stays finite and bounded, the tree's rows are its own, in order, the
// timeline has a line per selected object and its cursor stays inside the slide. Runs on a form
// of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "KovShowModel.h"
#include "ObjectEditorBackEnd.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "SysLock.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFileAccessorIntf.h"
#include "qxFrameList.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include "qxStream.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kov;

namespace {

TDrawFormServices* GEditorForm = nullptr;

class TNoFilesAccessor : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

TIniSection* FirstSlideSection(TIniFile* doc)
{
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i)
        if (sections->GetSection(i)->GetFirstObject())
            return sections->GetSection(i);
    return TIniFile::FindSection(doc, u"Slide1");
}

float FloatAt(const uint8_t* data, size_t size, size_t at)
{
    float f = 0;
    if (at + sizeof(f) <= size)
        std::memcpy(&f, data + at, sizeof(f));
    return f;
}

// The float at `at` as a mark index: any integer, out-of-range ones at the limits.
int32_t IntAt(const uint8_t* data, size_t size, size_t at)
{
    const double f = FloatAt(data, size, at);
    return std::isnan(f) ? 0 : int32_t(std::clamp(f, -2147483648.0, 2147483647.0));
}

void CollectProps(TKovObjectProps* p, std::vector<TKovObjectProps*>& out, int32_t depth)
{
    if (!p || depth > 300 || out.size() > 4000)
        return;
    for (TKovObjectProps* c : p->Children) {
        out.push_back(c);
        CollectProps(c, out, depth + 1);
    }
}

void CheckOverlay(const std::vector<TOverlayQuad>& quads)
{
    if (quads.size() > 200000)
        fuzz::FuzzFail("the overlay grew without bound");
    for (const TOverlayQuad& q : quads)
        for (const TPointF& p : q.P)
            if (std::isnan(p.X) || std::isnan(p.Y))
                fuzz::FuzzFail("an overlay corner is not a number");
}

void CheckRows(TKovObjectTree* tree)
{
    TFrameList* l = tree->List;
    for (int32_t i = 0; i < l->GetCount(); ++i) {
        TFrameListItem* it = l->GetItem(i);
        if (!it || it->GetIndex() != i || it->GetList() != l)
            fuzz::FuzzFail("the tree's rows are not the list's own, in order");
    }
}

int64_t GTimelineFuzzClock = 0;

void DriveGestures(TSlideView3D* view, const std::vector<TKovObjectProps*>& all,
                   const uint8_t* data, size_t size)
{
    auto drag = New<TSlideViewDragDropHelper>(view);
    for (size_t i = 0; i < all.size() && i < 4; ++i) {
        drag->SetCurrentObject(all[i]);
        view->SetTime(FloatAt(data, size, 21 + i));
        for (int32_t mode = kdmMove; mode <= kdmCentre; ++mode) {
            const float x = FloatAt(data, size, 25 + 4 * size_t(mode));
            const float y = FloatAt(data, size, 29 + 4 * size_t(mode));
            int32_t handle = 0;
            drag->HitTest(x, y, handle);
            drag->GetHandleCursor(handle, (mode & 1) != 0);
            if (drag->BeginDrag(mode, float(i * 37 % 300), float(i * 53 % 200))) {
                drag->DragTo(x, y, (mode & 1) != 0, false);
                drag->DragTo(y, x, true, mode == kdmMove);
                drag->EndDrag();
            }
        }
    }
    drag->CollectSelection();
    drag->NudgeSelected(FloatAt(data, size, 45), FloatAt(data, size, 49));
    std::vector<TKovObjectProps*> picked;
    drag->SelectInRect({FloatAt(data, size, 53), 0}, {300, FloatAt(data, size, 57)}, picked);
    if (picked.size() > 8000)
        fuzz::FuzzFail("the rubber band picked more objects than there are");
}

// Marks follow the keyframes and the selection is an increasing list of keyframe indexes.
void CheckMarks(TSlideTimeline* t)
{
    for (TObjectLine* l : t->Lines) {
        if (!l->Props)
            continue;
        const bool none = TypeHasNoKeyFrames(l->Props->Type);
        if (!none && int32_t(l->Marks.size()) != l->Props->KeyFrames.Count())
            fuzz::FuzzFail("a line's marks are not its object's keyframes");
        // What the line writes to "$SelFrames" (a hostile stored list stays until a commit).
        const UnicodeString sel = l->GetSelectionText();
        int32_t prev = -1, v = 0;
        bool digits = false;
        for (size_t i = 0; i <= sel.size(); ++i) {
            if (i < sel.size() && sel[i] >= u'0' && sel[i] <= u'9') {
                v = v * 10 + (sel[i] - u'0');
                digits = true;
                continue;
            }
            if (digits && (v <= prev || v >= int32_t(l->Marks.size())))
                fuzz::FuzzFail("a stored keyframe selection names no keyframe or is out of order");
            prev = v;
            v = 0;
            digits = false;
        }
    }
}

// Selection, a drag with snapping (committed or cancelled), the keyframe commands and a shift.
void DriveMarks(TSlideTimeline* t, const uint8_t* data, size_t size)
{
    const int32_t n = t->GetLineCount();
    if (n == 0)
        return;
    t->Refresh();  // reads "$SelFrames" as the input stored it
    CheckMarks(t);
    const int32_t line = int32_t(data[0]) % n;
    t->SelectedLine = t->Lines[size_t(line)];
    t->SelectRange({0, IntAt(data, size, 73)}, {line, IntAt(data, size, 77)}, (size & 8) != 0);
    CheckMarks(t);
    TObjectLine* l = t->Lines[size_t(line)];
    if (!l->Marks.empty()) {
        TKeyFrameMark* m = l->Marks[size_t(data[0]) % l->Marks.size()];
        t->SelectOnlyMark(m);
        t->CommitSelection(true);
        m->Target = l->Props;
        m->DragStart = m->Time();
        t->PrepareSnap(m);
        for (size_t at : {size_t(81), size_t(85)}) {
            double time = std::nearbyint(std::clamp(double(FloatAt(data, size, at)), -1e7, 1e7));
            int32_t x = t->TimeToX(time);
            t->Snap(x, time);
            t->DragTo(m, time);
        }
        t->EndDrag(m, (size & 16) != 0);
        CheckMarks(t);
    }
    for (int32_t id : {150, 152, 156, 154, 155, 151, 150})
        t->ExecuteCommand(true, id);
    CheckMarks(t);
    const char16_t* texts[] = {u"-250", u"", u"x", u"99999999999", u" 12"};
    t->FinishShift(texts[size % 5], (size & 32) != 0);
    CheckMarks(t);
}

void DriveTimeline(TFrameControl* root, TKovObjectTree* tree, const uint8_t* data, size_t size)
{
    ObjectEditorBackEnd().MusicPlayer = [] {
        auto p = New<TClockMusicPlayer>();
        p->Clock = [] { return GTimelineFuzzClock; };
        return TRef<TSlideTimelinePlayer>(p);
    };
    TSlideTimeline* t = CreateSlideTimeline(root, root, (size & 4) != 0, nullptr);
    t->SetBoundsRect({0, 200, 100 + int32_t(data[0] % 200) * 4, 260 + int32_t(size % 90)});
    t->SetObjectsTree(tree);
    tree->MarkAll(true);
    tree->List->Change(nullptr);
    std::vector<TKovObjectProps*> selected;
    tree->CollectSelected(selected);
    if (t->GetLineCount() != int32_t(selected.size()))
        fuzz::FuzzFail("the timeline's lines are not the selected objects");
    const double d = t->GetSlideDuration();
    for (size_t at : {size_t(61), size_t(65), size_t(1)}) {
        t->MoveCursor(FloatAt(data, size, at), (at & 1) != 0);
        if (!(t->CursorTime >= 0 && t->CursorTime <= d))
            fuzz::FuzzFail("the timeline's cursor left the slide");
    }
    t->ScrollTo(int32_t(data[0]) * 7);
    t->SetPlaying(true);
    for (int i = 0; i < 3; ++i) {
        GTimelineFuzzClock += int64_t(FloatAt(data, size, 69) > 0 ? 700 : 40);
        t->Update();
    }
    t->Stop();
    DriveMarks(t, data, size);
    bool flag = false;
    t->GetFitMode(flag);
    t->HasKeyFramesAtCursor();
    t->SetMarkScale(int32_t(data[0]) * 4);
    t->SetMarkScale(100);
    t->SetObjectsTree(nullptr);
    Free(t);
    ObjectEditorBackEnd().MusicPlayer = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), ObjectsModuleSteps(),
                        PlatformModuleSteps(), Dev3DModuleSteps(), GuiModuleSteps(),
                        ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    SetManualTime(true);
    GEditorForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GEditorForm->SetBoundsRect({0, 0, 400, 300});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    TIniSection* slideSection = FirstSlideSection(doc.Get());
    if (!slideSection)
        return 0;
    TIniSection* main = TIniFile::FindSection(doc.Get(), u"Main");
    auto accessor = New<TNoFilesAccessor>();
    auto host = New<TKovSlideHost>(
        accessor.Get(), u"", [] { return TSize{320, 240}; },
        [&](const UnicodeString& name) -> TIniList* {
            return TIniFile::FindSection(doc.Get(), name);
        },
        nullptr);
    host->ScreenSize = {320, 240};
    auto slide = New<TKovSlide>(host.Get(), 1, nullptr);
    slide->LoadFromProject(main, slideSection, &ShowModelOf(doc.Get())->Times, false,
                           0, 0, 0);
    slide->UpdateAndPlace(0, false, true);

    TFrameControl* root = GEditorForm->RootControl;
    auto* view = HandToParent(new TSlideView3D(root), u"view");
    view->SetBoundsRect({int32_t(data[0] % 50), 0, 300, 200});
    const int32_t sw = TIniItem::GetInteger(main ? TIniList::FindKey(main, u"opt_scr_width")
                                                 : nullptr, 320);
    const int32_t sh = TIniItem::GetInteger(main ? TIniList::FindKey(main, u"opt_scr_height")
                                                 : nullptr, 240);
    view->SetScreenSize(sw, sh);
    view->SetZoom(FloatAt(data, size, 1), FloatAt(data, size, 5), FloatAt(data, size, 9));
    TViewGridOptions grid;
    grid.Cell = FloatAt(data, size, 13);
    grid.OffsetX = FloatAt(data, size, 17);
    grid.SizeInPixels = (size & 1) != 0;
    view->SetGrid(grid, true);
    view->SetSafeTVZone((size & 2) != 0);
    view->SetSlideObject(slide.Get());
    for (float x : {0.f, 37.f, 150.f, 299.f})
        for (float y : {0.f, 100.f, 199.f})
            view->ObjectAt(x, y);
    std::vector<TKovObjectProps*> all;
    CollectProps(slide->Props, all, 0);
    view->SetSelection(all, int32_t(size % 5) - 1);
    CheckOverlay(view->BuildOverlay());
    for (size_t i = 0; i < all.size() && i < 8; ++i)
        view->SelectObject(all[i]->GUID, (i & 1) != 0);
    CheckOverlay(view->BuildOverlay());
    // A centre mark of a fuzzed size, the unsharp amount, and a wait for video frames.
    TRef<TImage> mark = MakeCheckerImage(1 + int32_t(data[0] % 40), 1 + int32_t(size % 40));
    view->SetCentreMark(mark.Get());
    view->SetUnsharpAmount(FloatAt(data, size, 21));
    CheckOverlay(view->BuildOverlay());
    view->SetTime(FloatAt(data, size, 25));
    view->Update();
    view->SetCentreMark(nullptr);

    TKovObjectTree* tree = CreateObjectTree(root);
    tree->SetBoundsRect({300, 0, 400, 300});
    tree->SetRoot(slide->Props);
    CheckRows(tree);
    for (int32_t i = 0; i < tree->List->GetCount() && i < 64; ++i)
        if (TKovObjectTreeItem* r = tree->Row(i))
            (i & 1) ? r->Collapse() : r->Expand();
    CheckRows(tree);
    for (size_t i = 0; i < all.size() && i < 8; ++i)
        tree->SelectObject(all[i]->GUID);
    std::vector<TKovObjectProps*> selected;
    tree->CollectSelected(selected);
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    press.Pos = {10, 290};
    tree->MouseEvent(press);
    tree->SelectObject(all.empty() ? TByteString() : all[0]->GUID);
    DriveTimeline(root, tree, data, size);
    DriveGestures(view, all, data, size);
    tree->SetRoot(nullptr);
    Free(tree);
    view->ClearSlide();
    Free(view);
    return 0;
}
