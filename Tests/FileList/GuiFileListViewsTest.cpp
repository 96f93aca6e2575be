// The file list's views on a windowless control tree: switching views rebuilds the controls,
// zoom limits (SetZoom and the wheel), a thumbnail arriving after a switch to details is dropped,
// 100,000 files hold controls only for the items in view, the drag image of three files.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "SlideCtrls2.h"
#include "qxBitmap.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxAsyncFileBrowser2.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFrameEdit.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxUTF8.h"
#include "qxFrameCaption.h"
#include "qxFrameHeader.h"
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Drives the list panel without disk or loader threads: Answer gives the model its listing,
// TakeResults gets pictures made in the test, and the results are read from the controls, the
// selection and the zoom. The panel is 400 x 300 at the root's origin, and several tests compute
// with these numbers.
class GuiFileListViews : public testing::Test {
protected:
    void SetUp() override
    {
        Model = New<TFileListModel>();
        Model->WatchChanges = false;
        // Opens a request before any test runs, so that Answer has a key to reply to.
        Model->SetFolder(u"/pictures/");
        Panel = HandToParent(new TFrameFileListHelper_(T.Root->CreateChildFrame(), Model.Get(),
                                                       nullptr),
                             u"files");
        Panel->SetBoundsRect({0, 0, 400, 300});
        // The handler is a member of the fixture and is registered by address; it outlives the
        // panel, which TearDown frees first.
        Panel->GetEvents()->Add(kFileListZoomChanged, &ZoomEvents);
    }
    void TearDown() override
    {
        // The panel was given a plain pointer to the model, so it goes before the model's
        // reference is dropped.
        Free(Panel);
        Model.Reset();
    }
    // One folder "sub", then files named by the numbers first .. first + count - 1.
    void Answer(int32_t count, bool withFolder = true)
    {
        // Answer(3) lists p0.jpg, p1.jpg and p2.jpg, with "sub" beside them unless withFolder is
        // false. The model adds ".." itself, so five items result.
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i)
            names.push_back("p" + std::to_string(i) + ".jpg");
        AnswerNames(names, withFolder);
    }
    void AnswerNames(const std::vector<std::string>& names, bool withFolder)
    {
        auto list = New<TThreadFileList>();
        // Ties the listing to the model's current request; after another SetFolder the key has to
        // be read again.
        list->Key = Model->GetRequestKey();
        auto add = [&list](const std::string& name, bool folder) {
            auto info = New<TFileInfoEx>();
            info->Params.Name = UTF8ToUnicode(name);
            info->Params.IsFolder = folder;
            // A fixed date, so the details view's text is known in advance; the hour and minute
            // are left alone and show as 00:00.
            info->Params.Modified.Year = 2024;
            info->Params.Modified.Month = 1;
            info->Params.Modified.Day = 1;
            list->Add(info.Detach());
        };
        if (withFolder)
            add("sub", true);
        for (const std::string& name : names)
            add(name, false);
        TRefObject* item = list.Get();
        Model->OnListing(kListingDone, item);
        // Tells the panel itself about the new items, so its controls can be checked as soon as
        // Answer returns.
        Panel->ItemsChanged();
    }
    // The centre of the item's cell, in root coordinates.
    TPoint CentreOf(int32_t index)
    {
        // Items fill the grid row by row. With 4 columns and cells of 90 x 100, item 5 is in
        // column 1 of row 1, so its centre is x = 90 + 45 and y = 100 + 50, less the scroll
        // offset. No header is added in, so this suits the views without one.
        const TSize cell = Panel->GetCellSize();
        const int32_t cols = Panel->GetColumns();
        return {index % cols * cell.Width + cell.Width / 2,
                index / cols * cell.Height + cell.Height / 2 - Panel->GetScrollTop()};
    }
    // In ascending order of index, whatever the order of the clicks, so a test can compare it with
    // a plain list.
    std::vector<int32_t> Selected()
    {
        std::vector<int32_t> s;
        for (int32_t i = 0; i < Model->GetCount(); ++i)
            if (Model->IsSelected(i))
                s.push_back(i);
        return s;
    }
    // The model decides the order of the items, so tests find them by name. -1 if the name is not
    // listed.
    int32_t IndexOfName(const char* name)
    {
        for (int32_t i = 0; i < Model->GetCount(); ++i)
            if (Model->GetItem(i)->Name == UTF8ToUnicode(name))
                return i;
        return -1;
    }
    // No colour is filled in: the tests follow the picture by its pointer or through the probe's
    // own colours.
    static TRef<TImage> SolidImage(int32_t w, int32_t h)
    {
        TRef<TSysBitmap> b = CreateSysBitmap(w, h, R8G8B8);
        return CreateImageFromBitmap(b.Get(), true, u"picture");
    }
    struct TCounter : TEventHandler {
        void HandleEvent(TRefObject*, int32_t, void*) override { ++Count; }
        int Count = 0;
    };

    TFixedTree T;
    TRef<TFileListModel> Model;
    TFrameFileListHelper_* Panel = nullptr;  // the root owns it
    TCounter ZoomEvents;
};

// The class of an item's control tells the views apart: tiles are TFrameSlideItem and rows are
// not. The live count equals the item count after each switch, so no control of the view before is
// left over.
TEST_F(GuiFileListViews, SwitchingViewsRebuildsTheControlsAndFoldersShowTheirPictureAtOnce)
{
    Answer(3);
    const int32_t folder = IndexOfName("sub");
    const int32_t file = IndexOfName("p1.jpg");
    ASSERT_GE(folder, 0);
    auto* tile = dynamic_cast<TFrameSlideItem*>(Panel->ControlOf(file));
    ASSERT_NE(tile, nullptr);
    // A control is named by its item's full path, in tiles and rows alike.
    EXPECT_EQ(tile->GetName(), Model->GetItem(file)->FullPath);
    auto* folderTile = dynamic_cast<TFrameSlideItem*>(Panel->ControlOf(folder));
    ASSERT_NE(folderTile, nullptr);
    EXPECT_TRUE(folderTile->Image) << "the folder picture shows before any preview";

    Panel->SetViewMode(fvDetails);
    TFrameControl* row = Panel->ControlOf(file);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(dynamic_cast<TFrameSlideItem*>(row), nullptr);
    EXPECT_EQ(row->GetName(), Model->GetItem(file)->FullPath);
    EXPECT_EQ(Panel->LiveControlCount(), Model->GetCount());

    Panel->SetViewMode(fvThumbnails);
    EXPECT_NE(dynamic_cast<TFrameSlideItem*>(Panel->ControlOf(file)), nullptr);
    EXPECT_EQ(Panel->LiveControlCount(), Model->GetCount());
}

TEST_F(GuiFileListViews, ZoomStaysWithinItsLimitsAndTellsOfEachChange)
{
    struct ZoomCase {
        double Asked, Expected;
        const char* Why;
    };
    const ZoomCase cases[] = {
        {100, 100, "the initial zoom: no change"},
        {20, 30, "below the floor"},
        {30, 30, "the floor itself"},
        {500, 450, "past the ceiling"},
        {450, 450, "the ceiling itself"},
        {120, 120, "inside"},
    };
    // An event is expected only when the zoom after clamping differs from the one before. Starting
    // at 100, the cases bring the count to 0, 1, 1, 2, 2 and 3: asking for 30 at 30, or for 450 at
    // 450, adds nothing.
    double previous = Panel->GetZoom();
    int events = 0;
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Panel->SetZoom(c.Asked);
        EXPECT_EQ(Panel->GetZoom(), c.Expected);
        events += c.Expected != previous;
        EXPECT_EQ(ZoomEvents.Count, events);
        previous = c.Expected;
    }
}

// The wheel has its own lower limit of 64, above the 30 that SetZoom allows, and shares the upper
// limit of 450. One notch up from 100 gives 104.
TEST_F(GuiFileListViews, CtrlWheelZoomsBetween64And450)
{
    Answer(2);
    const int32_t cellBefore = Panel->GetCellSize().Width;
    TMouseEx wheel;
    wheel.Kind = fkWheel;
    wheel.Shift = ssCtrl;
    wheel.WheelData.Delta = 1;
    Panel->MouseEvent(wheel);
    EXPECT_NEAR(Panel->GetZoom(), 104, 1e-9);
    EXPECT_GT(Panel->GetCellSize().Width, cellBefore);

    // Close enough to the end for three notches to run past it, so the result shows the limit and
    // not a step that happens to fit.
    Panel->SetZoom(440);
    for (int i = 0; i < 3; ++i)
        Panel->MouseEvent(wheel);
    EXPECT_EQ(Panel->GetZoom(), 450) << "the wheel stops at the slider's end";

    // The same near the lower end: from 66, notches down must stop at 64.
    Panel->SetZoom(66);
    wheel.WheelData.Delta = -1;
    for (int i = 0; i < 3; ++i)
        Panel->MouseEvent(wheel);
    EXPECT_EQ(Panel->GetZoom(), 64);

    wheel.Shift = 0;  // a plain wheel scrolls, it never zooms
    Panel->MouseEvent(wheel);
    EXPECT_EQ(Panel->GetZoom(), 64);
}

// The same result is delivered twice, first to the grid and then to the details rows. The first
// delivery proves that the result is well formed, so in the second it is the view that makes the
// difference.
TEST_F(GuiFileListViews, AThumbnailArrivingAfterASwitchToDetailsIsDropped)
{
    Answer(2);
    const int32_t file = IndexOfName("p0.jpg");
    const UnicodeString path = Model->GetItem(file)->FullPath;
    auto result = [&path] {
        auto r = New<qxThreadImageLoader3::TThreadImageData>();
        // The full path is both the item's key and its control's name, which is how a result finds
        // its cell.
        r->Key = path;
        r->FileName = path;
        r->Thumbnail = true;
        r->Size = {168, 112};
        r->Image = SolidImage(168, 112);
        return r;
    };
    // Control case: in the grid the picture goes to the item's cell.
    qxThreadImageLoader3::TResultList results{result()};
    // Read before the call, because a control that takes the picture may move it out of the
    // result.
    TImage* sent = results[0]->Image.Get();
    Panel->TakeResults(results);
    auto* tile = dynamic_cast<TFrameSlideItem*>(Panel->ControlOf(file));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Image.Get(), sent);

    Panel->SetViewMode(fvDetails);
    results = {result()};
    Panel->TakeResults(results);
    // The picture is still in the result, so nothing took it.
    EXPECT_TRUE(results[0]->Image) << "the row takes no thumbnail";
    EXPECT_EQ(dynamic_cast<TFrameSlideItem*>(Panel->ControlOf(file)), nullptr);
}

TEST_F(GuiFileListViews, AHundredThousandFilesHoldControlsOnlyForTheItemsInView)
{
    Answer(100000, false);
    ASSERT_EQ(Model->GetCount(), 100001);  // with ".."
    const TSize cell = Panel->GetCellSize();
    // Whole rows that fit in 300 pixels, and two more for those cut at the top and the bottom.
    // With cells 110 high that is 300 / 110 + 2 = 4 rows.
    const int32_t inView = Panel->GetColumns() * (300 / cell.Height + 2);
    EXPECT_GT(Panel->LiveControlCount(), 0);
    EXPECT_LE(Panel->LiveControlCount(), inView);
    EXPECT_NE(Panel->ControlOf(0), nullptr);

    // Far enough down for item 0 to lose its control, while the number of controls keeps to the
    // same bound.
    Panel->SetScrollTop(Panel->GetContentHeight() / 2);
    EXPECT_LE(Panel->LiveControlCount(), inView);
    EXPECT_EQ(Panel->ControlOf(0), nullptr) << "scrolled away: freed";
    // The first item of the topmost row that shows: the division drops the part of a row already
    // scrolled away.
    const int32_t first = Panel->GetScrollTop() / cell.Height * Panel->GetColumns();
    EXPECT_NE(Panel->ControlOf(first + 1), nullptr);

    Panel->SetViewMode(fvList);
    // No column factor here: the list view has one item to a row.
    EXPECT_LE(Panel->LiveControlCount(), 300 / Panel->GetCellSize().Height + 2);
}

// Everything but p1.jpg is selected, ".." and "sub" included, yet only the two files are carried,
// in the order of the list.
TEST_F(GuiFileListViews, ADragCarriesTheSelectedFilesOnly)
{
    Answer(3);
    for (int32_t i = 0; i < Model->GetCount(); ++i)
        Model->SetSelected(i, Model->GetItem(i)->Name != u"p1.jpg");
    const std::vector<UnicodeString> files = Panel->DraggedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], Model->GetItem(IndexOfName("p0.jpg"))->FullPath);
    EXPECT_EQ(files[1], Model->GetItem(IndexOfName("p2.jpg"))->FullPath);
}

// Works on real files in a temporary folder, since a rename must show on disk. One edit goes
// through a refusal and a success, then a second one is cancelled.
TEST_F(GuiFileListViews, RenameEditAppliesOnEnterKeepsTryingOnARefusalAndCancelsOnEscape)
{
    TTempFolder temp;
    for (const char* name : {"a.jpg", "b.jpg"})
        std::ofstream(temp.Path() / name) << name;
    // A new folder is a new request, so the listing is answered again; the model is still told its
    // items by hand.
    Model->SetFolder(UTF8ToUnicode(temp.Path().string()) + u"/");
    AnswerNames({"a.jpg", "b.jpg"}, false);
    std::vector<UnicodeString> errors;
    Panel->OnRenameFailed = [&errors](const UnicodeString& e) { errors.push_back(e); };
    const int32_t a = IndexOfName("a.jpg");
    Model->FocusIndex(a);
    Panel->SetFocus();

    ASSERT_TRUE(T.Key(vkF1 + 1)) << "F2 renames the focused item";
    ASSERT_NE(Panel->GetRenameEdit(), nullptr);
    // The edit holds the name without its extension, so typing "b" asks for b.jpg, which exists.
    EXPECT_EQ(Panel->GetRenameEdit()->GetText(), u"a");

    Panel->GetRenameEdit()->SetText(u"b");
    EXPECT_TRUE(T.Key(vkReturn));
    ASSERT_EQ(errors.size(), 1u) << "never over another file";
    ASSERT_NE(Panel->GetRenameEdit(), nullptr) << "the edit stays for another try";
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "a.jpg"));

    // The same edit is used again after the refusal; "c" becomes c.jpg, so the extension is put
    // back.
    Panel->GetRenameEdit()->SetText(u"c");
    EXPECT_TRUE(T.Key(vkReturn));
    EXPECT_EQ(Panel->GetRenameEdit(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "c.jpg"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "a.jpg"));

    // Looked up again, because the item has a new name and may have a new place.
    const int32_t c = IndexOfName("c.jpg");
    ASSERT_GE(c, 0);
    ASSERT_TRUE(Panel->StartRename(c));
    Panel->GetRenameEdit()->SetText(u"d");
    EXPECT_TRUE(T.Key(vkEscape));
    EXPECT_EQ(Panel->GetRenameEdit(), nullptr);
    EXPECT_FALSE(Model->IsRenaming());
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "c.jpg"));
    // Still the one error from the refusal: cancelling reports nothing.
    EXPECT_EQ(errors.size(), 1u);
}

// Each step builds on the selection the step before left, so their order matters.
TEST_F(GuiFileListViews, ClicksSelectAndARightClickAsksForTheContextMenu)
{
    Answer(5);
    Panel->SetZoom(30);  // every item in view
    const int32_t p1 = IndexOfName("p1.jpg"), p3 = IndexOfName("p3.jpg");
    // The shift state holds the left button on the press and no longer on the release, as with a
    // real mouse.
    T.Mouse(CentreOf(p1), fkDown, fbLeft, ssLeft);
    T.Mouse(CentreOf(p1), fkUp, fbLeft, 0);
    EXPECT_EQ(Selected(), std::vector<int32_t>{p1});
    EXPECT_EQ(Model->GetFocusedIndex(), p1);

    // Besides adding p3, the Ctrl click makes it the anchor for the Shift click that follows.
    T.Mouse(CentreOf(p3), fkDown, fbLeft, ssLeft | ssCtrl);
    T.Mouse(CentreOf(p3), fkUp, fbLeft, ssCtrl);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{p1, p3})) << "Ctrl adds";

    // The range runs backwards from the anchor p3 to p1 and takes in the item between them.
    T.Mouse(CentreOf(p1), fkDown, fbLeft, ssLeft | ssShift);
    T.Mouse(CentreOf(p1), fkUp, fbLeft, ssShift);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{p1, p1 + 1, p3})) << "Shift extends the anchor";

    // -2 stands for "not called", because -1 is what IndexAt gives where there is no item.
    int32_t menuAt = -2;
    Panel->OnContextMenu = [&menuAt](int32_t index, TPoint) { menuAt = index; };
    const int32_t p4 = IndexOfName("p4.jpg");
    T.Mouse(CentreOf(p4), fkDown, fbRight, ssRight);
    T.Mouse(CentreOf(p4), fkUp, fbRight, 0);
    EXPECT_EQ(menuAt, p4);
    EXPECT_EQ(Selected(), std::vector<int32_t>{p4}) << "an unselected item becomes the selection";
}

// With 4 columns the selected offsets from p0.jpg become 0..1, 0..5, 0..17, 0..13, then 12 alone,
// then 11..12. Each step starts from the one before, so they cannot be reordered.
TEST_F(GuiFileListViews, ShiftWithTheArrowKeysWidensTheSelectionFromItsAnchorAndScrollsToIt)
{
    Answer(20);
    Panel->SetZoom(80);  // a few columns, some rows below the edge
    const int32_t cols = Panel->GetColumns();
    ASSERT_GE(cols, 2);
    const int32_t first = IndexOfName("p0.jpg");
    // The furthest step reaches offset 1 + 4 x cols; a shorter list would stop the key early and
    // spoil the ranges.
    ASSERT_LT(first + 1 + 4 * cols, Model->GetCount());
    T.Mouse(CentreOf(first), fkDown, fbLeft, ssLeft);
    T.Mouse(CentreOf(first), fkUp, fbLeft, 0);
    ASSERT_EQ(Selected(), std::vector<int32_t>{first});
    auto range = [](int32_t a, int32_t b) {
        std::vector<int32_t> r;
        for (int32_t i = a; i <= b; ++i)
            r.push_back(i);
        return r;
    };
    struct Step {
        uint16_t Key;
        TShiftState Shift;
        int32_t Times;
        int32_t From, To;  // the selected range afterwards, as offsets from the clicked item
        const char* Why;
    };
    const Step steps[] = {
        {vkRight, ssShift, 1, 0, 1, "Shift+Right takes the next item in"},
        {vkDown, ssShift, 1, 0, 1 + cols, "Shift+Down takes a row more"},
        {vkDown, ssShift, 3, 0, 1 + 4 * cols, "further down, below the list's edge"},
        {vkUp, ssShift, 1, 0, 1 + 3 * cols, "Shift+Up gives a row back: the anchor stays"},
        {vkLeft, 0, 1, 3 * cols, 3 * cols, "an arrow alone selects only the item it reaches"},
        {vkLeft, ssShift, 1, 3 * cols - 1, 3 * cols, "and is the new anchor"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Why);
        for (int32_t i = 0; i < s.Times; ++i)
            EXPECT_TRUE(T.Key(s.Key, s.Shift));
        EXPECT_EQ(Selected(), range(first + s.From, first + s.To));
        const int32_t focused = Model->GetFocusedIndex();
        // The focus is at the end that moves, which is the lower one once the selection grows to
        // the left; the other end is the anchor.
        EXPECT_TRUE(focused == first + s.From || focused == first + s.To);
        // CentreOf takes off the scroll offset, so a centre within the panel's height means that
        // the list has scrolled along.
        const TPoint c = CentreOf(focused);
        EXPECT_TRUE(c.Y > 0 && c.Y < Panel->Height()) << "the focused item is scrolled into view";
    }
}

// Looks at direct children only and returns the first match, or null if there is none.
TFrameControl* ChildNamed(TFrameControl* c, const char16_t* name)
{
    for (int32_t i = 0; i < c->ChildCount(); ++i)
        if (c->GetChild(i)->GetName() == name)
            return c->GetChild(i);
    return nullptr;
}

// Paints fills, and every image drawn as its colour from Colours over its own rectangle
// within the clip.
class TIconProbeSurface : public TPixelSurface {
public:
    using TPixelSurface::TPixelSurface;
    void DrawImageAt(TImage* image, const TRect& clip, int32_t x, int32_t y) override
    {
        // The picture's own rectangle at x, y, cut to the clip, so that a picture drawn outside
        // its box would show in the pixels.
        const TRect r{std::max(clip.Left, x), std::max(clip.Top, y),
                      std::min(clip.Right, x + image->Params.Width),
                      std::min(clip.Bottom, y + image->Params.Height)};
        // A picture without an entry gets colour 0 from the map, the same as an unpainted pixel,
        // so only the icon under test stands out.
        FillRect(r, Colours[image], 0);
    }
    std::map<TImage*, TColor32> Colours;
};

// The icon's box is 16 x 16, from column 2 to 17 and centred in the row's height. Opposite corners
// must have the icon's colour and the pixels just outside must be empty.
TEST_F(GuiFileListViews, ListAndDetailsRowsPaintTheirIconAtTheLeftOnceItArrives)
{
    Answer(2);
    const int32_t file = IndexOfName("p1.jpg");
    for (const uint8_t mode : {uint8_t(fvList), uint8_t(fvDetails)}) {
        SCOPED_TRACE(mode);
        Panel->SetViewMode(mode);
        TFrameControl* row = Panel->ControlOf(file);
        ASSERT_NE(row, nullptr);
        // The row is painted first without a picture; column 9 at half height is inside the later
        // icon box.
        TIconProbeSurface before(row->Width(), row->Height());
        row->Paint(&before);
        EXPECT_EQ(before.At(9, row->Height() / 2), 0u) << "no icon yet";

        auto r = New<qxThreadImageLoader3::TThreadImageData>();
        r->Key = Model->GetItem(file)->FullPath;
        r->FileName = r->Key;
        // Thumbnail is left unset here, unlike in the test of the dropped thumbnail: this is an
        // icon, and rows do take it.
        r->Size = {16, 16};
        r->Image = SolidImage(16, 16);
        // Kept as the key for the probe's colours, since the row may move the picture out of the
        // result.
        TImage* icon = r->Image.Get();
        qxThreadImageLoader3::TResultList results{r};
        Panel->TakeResults(results);

        TIconProbeSurface s(row->Width(), row->Height());
        s.Colours[icon] = 0xFF00FF00u;
        row->Paint(&s);
        const int32_t top = (row->Height() - 16) / 2;
        EXPECT_EQ(s.At(2, top), 0xFF00FF00u);
        EXPECT_EQ(s.At(17, top + 15), 0xFF00FF00u);
        EXPECT_EQ(s.At(1, top), 0u);
        EXPECT_EQ(s.At(18, top), 0u) << "the icon keeps to its box";
        EXPECT_EQ(s.At(9, top - 1), 0u);
    }
}

TEST_F(GuiFileListViews, DetailsRowsShowTheDateOfFilesAndFolders)
{
    Answer(1);
    Panel->SetViewMode(fvDetails);
    for (const char* name : {"p0.jpg", "sub"}) {
        SCOPED_TRACE(name);
        TFrameControl* row = Panel->ControlOf(IndexOfName(name));
        ASSERT_NE(row, nullptr);
        auto* date = dynamic_cast<TFrameCaption*>(ChildNamed(row, u"date"));
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->GetText(), u"01.01.2024 00:00");
        // The date stands to the right of the size, and its width above 0 means that it has room
        // to show.
        EXPECT_GT(date->GetBoundsRect().Left, ChildNamed(row, u"size")->GetBoundsRect().Left);
        EXPECT_GT(date->Width(), 0);
    }
    Panel->SetViewMode(fvList);
    EXPECT_EQ(ChildNamed(Panel->ControlOf(IndexOfName("p0.jpg")), u"date"), nullptr);
}

// 40 files with ".." and "sub" are more rows than fit in 300 pixels, so the end of the scroll
// range can be checked as well.
TEST_F(GuiFileListViews, TheDetailsViewHasAColumnHeaderAboveItsRows)
{
    Answer(40);
    Panel->SetViewMode(fvDetails);
    TFrameHeader* header = Panel->GetHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetColumnCount(), 3);
    EXPECT_EQ(header->GetColumn(0)->GetText(), u"Name");
    EXPECT_EQ(header->GetColumn(1)->GetText(), u"Size");
    EXPECT_EQ(header->GetColumn(2)->GetText(), u"Date");
    const int32_t h = header->Height();
    ASSERT_GT(h, 0);
    EXPECT_EQ(header->Width(), 400);
    EXPECT_EQ(Panel->ControlOf(0)->GetBoundsRect().Top, h);
    // The two sides of the border: h - 1 is the header's last line and h the first row's first.
    EXPECT_EQ(Panel->IndexAt({10, h - 1}), -1) << "the header is no row";
    EXPECT_EQ(Panel->IndexAt({10, h}), 0);
    // The last row scrolls fully into view below the header.
    Panel->SetScrollTop(1 << 20);
    // The offset asked for is far past the end and is cut back, so the last row ends exactly at
    // the panel's lower edge.
    const int32_t last = Model->GetCount() - 1;
    ASSERT_NE(Panel->ControlOf(last), nullptr);
    EXPECT_EQ(Panel->ControlOf(last)->GetBoundsRect().Bottom, 300);

    // Without the header the rows start at 0 again.
    Panel->SetViewMode(fvList);
    EXPECT_EQ(Panel->GetHeader(), nullptr);
    EXPECT_EQ(Panel->ControlOf(0)->GetBoundsRect().Top, 0);
}

// Colours are 0xAARRGGBB. The pictures behind start at 0 and 5 and the main one at 10, on both
// axes, so two behind a 20 x 16 picture give 30 x 26. Alpha is scaled by 5/8: 255 becomes 159
// (0x9F) and 128 becomes 80 (0x50).
TEST(GuiFileListDragImage, ThreeFilesStackTenPixelsApartAtFiveEighthsAlpha)
{
    auto solid = [](int32_t w, int32_t h, uint32_t c) {
        TRgbaPicture p;
        p.Width = w;
        p.Height = h;
        p.Pixels.assign(size_t(w * h), c);
        return p;
    };
    const TRgbaPicture main = solid(20, 16, 0xFFFF0000);
    const TRgbaPicture back0 = solid(40, 32, 0xFF00FF00);  // scaled down to the main size
    const TRgbaPicture back1 = solid(10, 8, 0x800000FF);
    const TRgbaPicture out = ComposeDragStack(main, {&back0, &back1});
    ASSERT_EQ(out.Width, 30);
    ASSERT_EQ(out.Height, 26);
    auto at = [&out](int32_t x, int32_t y) { return out.Pixels[size_t(y * out.Width + x)]; };
    struct PixelCase {
        int32_t X, Y;
        uint32_t Expected;
        const char* Why;
    };
    // Where pictures overlap, the upper one replaces the lower: at 7, 6 no green of the first is
    // left, although the second is half transparent itself. Column 4 is the last before the second
    // picture begins at 5.
    const PixelCase cases[] = {
        {0, 0, 0x9F00FF00, "the first picture behind, at 0"},
        {4, 15, 0x9F00FF00, "its last column left of the second, scaled to the main size"},
        {7, 6, 0x500000FF, "the second behind, at 5 over the first (alpha 128 x 5/8)"},
        {10, 10, 0x9FFF0000, "the main picture on top, at 10"},
        {29, 25, 0x9FFF0000, "the main picture's last pixel"},
        {29, 0, 0x00000000, "outside every picture: transparent"},
        {0, 25, 0x00000000, "outside every picture, lower left"},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(at(c.X, c.Y), c.Expected);
    }
}

// The same stacking through real images, in 24-bit and 32-bit formats, read back line by line from
// the finished bitmap.
TEST(GuiFileListDragImage, TheTilesPicturesStackIntoOneTranslucentImage)
{
    auto solid = [](int32_t w, int32_t h, TColor32 c, TPixelFormat* format) {
        TRef<TDirectBitmap> b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, format));
        b->FillRect({0, 0, w, h}, c);
        return CreateImageFromBitmap(b.Get(), true, u"tile");
    };
    // The list's thumbnails are 24-bit pictures; pictures with alpha stack as well.
    TRef<TImage> main = solid(20, 16, 0xFFFF0000, R8G8B8);
    TRef<TImage> back0 = solid(40, 32, 0xFF00FF00, A8R8G8B8);
    TRef<TImage> back1 = solid(10, 8, 0xFF0000FF, R8G8B8);
    EXPECT_FALSE(MakeFileDragImage(nullptr, {back0.Get()})) << "no picture under the pointer";
    // The null between the two pictures is skipped and takes no place: the third entry still lands
    // at 5, and the result is 30 wide.
    TRef<TImage> image = MakeFileDragImage(main.Get(), {back0.Get(), nullptr, back1.Get()});
    ASSERT_TRUE(image);
    TBitmap* b = image->GetBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 30) << "two pictures behind: 10 pixels more";
    EXPECT_EQ(b->Height(), 26);
    std::vector<TFColorA> line(size_t(b->Width()));
    b->GetPixels32(line, 0, 0, 0, b->Width());
    // The colour stays at its full 255 beside an alpha of 159, so it is not multiplied by the
    // alpha.
    EXPECT_EQ(line[0].g, 255) << "the first behind at the corner";
    EXPECT_EQ(line[0].a, 255 * 5 / 8);
    EXPECT_EQ(line[29].a, 0) << "transparent where no picture is";
    b->GetPixels32(line, 0, 0, 25, b->Width());
    EXPECT_EQ(line[29].r, 255) << "the pressed picture on top";
    EXPECT_EQ(line[29].a, 255 * 5 / 8);
    b->GetPixels32(line, 0, 0, 5, b->Width());
    EXPECT_EQ(line[5].b, 255) << "the second behind, five pixels in";
    EXPECT_EQ(line[5].r, 0);
    EXPECT_EQ(line[5].a, 255 * 5 / 8);
}

}  // namespace
}  // namespace kov::test
