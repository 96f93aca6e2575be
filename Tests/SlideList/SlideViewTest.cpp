// The slide view on a windowless tree with fake thumbnailers: items follow the project's slides
// by "$slideid" (a reorder keeps the item controls and their pictures and renders nothing),
// duplicate ids are re-minted, a copied slide starts with its original's picture, a slide's
// "UndoID" asks for a new picture, and each thumbnailer has at most one request in flight,
// served in list order.
#include "ControlLibTestUtil.h"
#include "SlideListTestSupport.h"
#include "AsyncSlideRenderer.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxKovSlideView.h"
#include "KovUndo.h"
#include "qxIniUndo.h"
#include <deque>
#include "qxUTF8.h"
#include <set>

namespace kov::test {
namespace {

// Holds the arguments of an accepted request, without the trailing flag. Finish builds its bitmap
// from W and H, and the tests read Index to see which slide was asked for.
struct TFakeRequest {
    std::string Key;
    int32_t Index, W, H;
};

// Answers a request when a test calls Finish, not by itself, so the tests decide when a picture
// arrives and can look at the view while a request is still open.
class TFakeThumbnailer : public TSlideThumbnailer {
public:
    // An accepted request goes into two lists: Pending, which Finish empties again, and Log, which
    // keeps it for counting. A refused request enters neither.
    bool Request(const std::string& key, int32_t index, int32_t w, int32_t h, bool) override
    {
        if (Refuse)
            return false;
        // The check does not stop the test: a second request is reported as a failure and queued
        // all the same.
        EXPECT_TRUE(Pending.empty()) << "one request in flight";
        Pending.push_back({key, index, w, h});
        Log.push_back(Pending.back());
        return true;
    }
    bool IsBusy() override { return !Pending.empty(); }
    // Hands the pending request back with a picture of its size.
    void Finish()
    {
        ASSERT_FALSE(Pending.empty());
        // The request is copied and taken off the queue before OnResult runs. The handler may ask
        // for the next picture from inside that call, and the check in Request would fail if the
        // old entry were still there.
        const TFakeRequest r = Pending.front();
        Pending.pop_front();
        // The pixels are left unfilled, since the tests compare sizes and the identity of images
        // and stores, not colours.
        TRef<TSysBitmap> b = CreateSysBitmap(r.W, r.H, R8G8B8);
        TRef<TImage> image = CreateImageFromBitmap(b.Get(), true, MakeThumbnailName(r.Key, u"", false));
        OnResult(this, r.Key, image);
    }
    std::deque<TFakeRequest> Pending;
    std::vector<TFakeRequest> Log;
    bool Refuse = false;
};

// Gives each slide a colour of its own. The channels stay within 0 to 255 for up to seven slides:
// the seventh is {240, 100, 20}, an eighth would have red at 280.
std::vector<TRgb> Colours(int n)
{
    std::vector<TRgb> c;
    for (int i = 0; i < n; ++i)
        c.push_back({i * 40, 100, 200 - i * 30});
    return c;
}

// Bundles a tree, a project, the view and the thumbnailers the view asked for. Fakes holds plain
// pointers without a reference, so they are usable just as long as something else keeps the
// thumbnailers alive.
struct TViewRig {
    TFixedTree T;
    TRef<TKovProject> Project;
    TKovSlideView* View = nullptr;
    std::vector<TFakeThumbnailer*> Fakes;

    explicit TViewRig(int slides)
    {
        Project = ProjectFromText(SolidShowText(Colours(slides), 160, 90));
        // The factory captures this, so the rig must stay at its address while the view can call
        // it.
        View = CreateKovSlideView(T.Root.Get(), Project.Get(), [this](TKovProject*) {
            auto f = New<TFakeThumbnailer>();
            Fakes.push_back(f.Get());
            return TRef<TSlideThumbnailer>(f);
        });
        View->SetBoundsRect({0, 0, 400, 150});
        View->RefreshItems(0, slides - 1);
    }
    // Finishing a request can start the next one from inside OnResult, so the fakes are swept
    // until a whole pass finds none busy. Five requests shared by two fakes take three such passes
    // and a fourth that finds nothing.
    void FinishAll()
    {
        // The limit turns a view that keeps asking for pictures into a test failure instead of a
        // hang.
        for (int guard = 0; guard < 1000; ++guard) {
            bool any = false;
            for (TFakeThumbnailer* f : Fakes)
                if (f->IsBusy()) {
                    f->Finish();
                    any = true;
                }
            if (!any)
                return;
        }
        FAIL() << "thumbnails never ended";
    }
    // Counts accepted requests since the rig was built, open ones included. Tests take the number
    // before a step and compare it afterwards.
    int Requests()
    {
        int n = 0;
        for (TFakeThumbnailer* f : Fakes)
            n += int(f->Log.size());
        return n;
    }
    // Reads the id from the slide's own section, so it shows what the project stores and not what
    // an item remembers. A slide without the key gives an empty string.
    UnicodeString IdOf(int i)
    {
        return TIniList::ReadString(Project->Slides->GetItem(i)->GetSection(), u"$slideid", u"");
    }
};

TEST(SlideView, RequestsGoOneAtATimePerRendererInListOrder)
{
    TViewRig v(5);
    // The expected number is one renderer per hardware thread, at most two. hardware_concurrency
    // may return 0, which the inner max lifts to 1; 8 threads give 2.
    ASSERT_EQ(v.Fakes.size(), std::min<size_t>(2, std::max(1u, std::thread::hardware_concurrency())));
    ASSERT_EQ(v.View->ItemCount(), 5);
    std::vector<int32_t> order;
    // Works like FinishAll, but notes the index of a request before it is answered.
    for (int guard = 0; guard < 50; ++guard) {
        bool any = false;
        for (TFakeThumbnailer* f : v.Fakes)
            if (f->IsBusy()) {
                EXPECT_EQ(f->Pending.size(), 1u);
                order.push_back(f->Pending.front().Index);
                f->Finish();
                any = true;
            }
        if (!any)
            break;
    }
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // This comparison alone would accept 0, 1, 2, 2, 4; the next one also demands that each slide
    // was asked for exactly once.
    EXPECT_EQ(order, sorted) << "served in list order";
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TKovSlideItem* item = v.View->SlideItem(i);
        ASSERT_NE(item->GetPicture(), nullptr);
        EXPECT_FALSE(item->NeedsRender(false, v.View->Aspect));
        const TSize area = item->PictureArea();
        // One logged request serves for all five items, so this also requires their picture areas
        // to have the same width.
        EXPECT_EQ(v.Fakes[0]->Log[0].W, area.Width) << "rendered at the picture's size";
        EXPECT_EQ(item->CaptionText().empty(), false);
    }
}

TEST(SlideView, AReorderKeepsTheItemsAndTheirPictures)
{
    TViewRig v(5);
    v.FinishAll();
    const int before = v.Requests();
    // Keyed by slide id, because the index of a slide is what the reorder changes.
    std::map<UnicodeString, std::pair<TKovSlideItem*, TImage*>> was;
    for (int i = 0; i < 5; ++i)
        was[v.IdOf(i)] = {v.View->SlideItem(i), v.View->SlideItem(i)->GetPicture()};
    const UnicodeString fifth = v.IdOf(4);
    // Slide 5 to the front.
    TSlide* moved = v.Project->Slides->Detach(4);
    // Slides 1 2 3 4 5 become 5 1 2 3 4, so the place of every slide changes.
    v.Project->Slides->Insert(0, moved);
    v.View->RefreshItems(0, 4);
    EXPECT_EQ(v.IdOf(0), fifth);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& [item, picture] = was[v.IdOf(i)];
        EXPECT_EQ(v.View->SlideItem(i), item) << "the same control";
        EXPECT_EQ(v.View->GetItemControl(i), item) << "in the list at the slide's place";
        EXPECT_EQ(item->GetPicture(), picture) << "the same picture";
        EXPECT_EQ(item->SlideIndex, i);
    }
    EXPECT_EQ(v.Requests(), before) << "nothing rendered again";
    EXPECT_EQ(v.View->LastRefreshDuration, 300) << "the move animates";
    // The move is undone with animations off, so a refresh of the same kind must now report a
    // duration of 0.
    v.View->SetAnimations(false);
    moved = v.Project->Slides->Detach(0);
    v.Project->Slides->Insert(4, moved);
    v.View->RefreshItems(0, 4);
    EXPECT_EQ(v.View->LastRefreshDuration, 0);
    EXPECT_EQ(v.IdOf(4), fifth);
}

TEST(SlideView, DuplicateIdsAreReMintedAndCopiesStartWithTheOriginalsPicture)
{
    TRef<TKovProject> p = ProjectFromText(SolidShowText(Colours(3), 160, 90));
    const UnicodeString shared = u"{00000000-0000-0000-0000-000000000001}";
    // The ids are written before the view sees the project, so SetProject has to find the
    // duplicate on its own.
    TIniList::WriteString(p->Slides->GetItem(0)->GetSection(), u"$slideid", shared);
    TIniList::WriteString(p->Slides->GetItem(2)->GetSection(), u"$slideid", shared);
    TViewRig v(1);
    // IdOf reads through the rig's Project, so it has to change together with the view's.
    v.Project = p;
    v.View->SetProject(p.Get());
    ASSERT_EQ(v.View->ItemCount(), 3);
    std::set<UnicodeString> ids;
    for (int i = 0; i < 3; ++i)
        ids.insert(v.IdOf(i));
    EXPECT_EQ(ids.size(), 3u) << "every slide has an id of its own";
    EXPECT_EQ(v.IdOf(0), shared) << "the first keeps it";
    v.FinishAll();

    // A pasted copy of slide 2 names its original.
    TIniSection* s = p->Document()->ForceSection(u"Slide4");
    s->Assign(p->Slides->GetItem(1)->GetSection());
    // The copy carries the id of its original, so the refresh has to give it a new one and still
    // find the picture through CopiedSlideID.
    TIniList::WriteString(s, u"$slideid", v.IdOf(1));
    TIniList::WriteString(s, u"CopiedSlideID", v.IdOf(1));
    p->Slides->Add(new TSlide(p.Get(), s));
    const int before = v.Requests();
    v.View->RefreshItems(0, 3);
    ASSERT_EQ(v.View->ItemCount(), 4);
    EXPECT_NE(v.IdOf(3), v.IdOf(1));
    // Read before a fake has finished anything, so this picture cannot come from a render of the
    // copy.
    TImage* copy = v.View->GetThumbnail(3);
    ASSERT_NE(copy, nullptr) << "shown at once";
    // Compares the pixel stores and not the image pointers, since two images can share one store.
    EXPECT_EQ(copy->Store(), v.View->GetThumbnail(1)->Store()) << "the original's pixels";
    EXPECT_EQ(TIniList::FindKey(s, u"CopiedSlideID"), nullptr) << "used once";
    // The copy renders once on its own (its id leads its key); the original is left alone.
    ASSERT_EQ(v.Requests(), before + 1);
    v.FinishAll();
    EXPECT_NE(v.View->GetThumbnail(3)->Store(), v.View->GetThumbnail(1)->Store());
    EXPECT_FALSE(v.View->SlideItem(1)->NeedsRender(false, v.View->Aspect));
}

TEST(SlideView, AChangedUndoIdAsksForThatSlideOnly)
{
    TViewRig v(4);
    v.FinishAll();
    const int before = v.Requests();
    v.Project->Slides->GetItem(2)->WriteString(u"::UndoID:0", u"7");
    v.View->RefreshItems(0, 3);
    ASSERT_EQ(v.Requests(), before + 1);
    // Stays -1 if no fake is busy, which makes the comparison below fail.
    int32_t index = -1;
    for (TFakeThumbnailer* f : v.Fakes)
        if (f->IsBusy())
            index = f->Pending.front().Index;
    EXPECT_EQ(index, 2);
    const std::string& key = v.View->SlideItem(2)->WantedKey;
    // 41 characters are the 38 of an id in braces plus the three of ":7:".
    EXPECT_EQ(key.substr(0, 41), UnicodeToUTF8(v.IdOf(2)) + ":7:") << "id, undo count";
    v.FinishAll();
    EXPECT_FALSE(v.View->SlideItem(2)->NeedsRender(false, v.View->Aspect));
}

TEST(SlideView, RefusedOrBlockedRenderingLeavesPicturesAlone)
{
    TViewRig v(3);
    v.FinishAll();
    TImage* kept = v.View->GetThumbnail(0);
    // Thumbnails blocked: nothing is requested.
    v.View->CanRenderThumbnails = [] { return false; };
    const int before = v.Requests();
    v.View->RequestThumbnails(true);
    EXPECT_EQ(v.Requests(), before);
    EXPECT_EQ(v.View->GetThumbnail(0), kept);
    // A refusing renderer is not asked again for the same key.
    v.View->CanRenderThumbnails = nullptr;
    for (TFakeThumbnailer* f : v.Fakes)
        f->Refuse = true;
    v.View->RequestThumbnails(false);
    v.View->RequestThumbnails(false);
    EXPECT_EQ(v.Requests(), before);
}

TEST(SlideView, DraggingTheLastSlideToTheFrontMakesOneUndoState)
{
    TViewRig v(1);
    TRef<TKovProject> p = ProjectFromText(SolidShowText(Colours(5), 640, 480));
    // SetUndo hands back the undo object it replaces, if there was one, and the caller has to free
    // it.
    if (TAbstractKovUndo* old = p->SetUndo(new TKovUndo(p.Get())))
        Free(old);
    p->Undo->SaveState();
    v.Project = p;
    v.View->SetBoundsRect({0, 0, 400, 110});  // room for the time rows and a picture
    v.View->SetProject(p.Get());
    v.FinishAll();
    ASSERT_EQ(v.View->ItemCount(), 5);
    const UnicodeString fifth = v.IdOf(4), first = v.IdOf(0);
    const int32_t states = p->Undo->GetStateCount();
    auto centre = [&](int i) {
        TRect r;
        v.View->GetItemRect(r, i);
        return v.View->Container->ClientToScreen((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    // Two pixels inside the left edge keeps the pointer on the item but in its left half, which
    // stands for the gap before it.
    auto left = [&](int i) {
        TRect r;
        v.View->GetItemRect(r, i);
        return v.View->Container->ClientToScreen(r.Left + 2, (r.Top + r.Bottom) / 2);
    };
    const TPoint from = centre(4), to = left(0);
    ASSERT_LT(from.X, 400) << "the fifth item is on the tree";
    v.T.Mouse(from, fkDown, fbLeft, ssLeft);
    // Eight equal steps at one height; the last lands exactly on to.X. From 350 to 6 the first
    // step goes to 307.
    for (int step = 1; step <= 8; ++step)
        v.T.Mouse({from.X + (to.X - from.X) * step / 8, from.Y}, fkMove, 0, ssLeft);
    // Checked while the button is still down, as the drop position belongs to the running drag.
    EXPECT_EQ(v.View->DropIndex, 0) << "the gap before the first slide";
    v.T.Mouse(to, fkUp, fbLeft, 0);
    EXPECT_EQ(v.View->MovesDone, 1);
    EXPECT_EQ(v.IdOf(0), fifth);
    EXPECT_EQ(v.IdOf(1), first);
    EXPECT_EQ(p->Undo->GetStateCount(), states + 1) << "one undo state";
    EXPECT_EQ(v.View->SlideItem(0)->SlideId, fifth) << "the items followed";
    // Dropping a slide back on its own place changes nothing.
    v.View->MoveSelectedTo(1);
    // The dropped slide is at place 0 and still selected. Gap 1 lies right behind it, so the order
    // would stay as it is.
    EXPECT_EQ(v.View->MovesDone, 1);
    EXPECT_EQ(p->Undo->GetStateCount(), states + 1);
}

TEST(SlideView, ChangesInsideABracketBecomeOneRefresh)
{
    TViewRig v(2);
    v.View->BeginChanges();
    v.View->BeginChanges();
    TIniSection* s = v.Project->Document()->ForceSection(u"Slide3");
    v.Project->Slides->Add(new TSlide(v.Project.Get(), s));
    v.View->RefreshItems(0, 2);
    EXPECT_EQ(v.View->ItemCount(), 2) << "deferred";
    v.View->EndChanges();
    // Two brackets are open and the inner end closes one of them, so the third slide stays out
    // until the outer one ends.
    EXPECT_EQ(v.View->ItemCount(), 2);
    v.View->EndChanges();
    EXPECT_EQ(v.View->ItemCount(), 3);
}

}  // namespace
}  // namespace kov::test
