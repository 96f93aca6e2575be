// The in-app drag-and-drop manager: the order of enter, over and leave across targets, the ends
// of a drag (release with and without a move, Escape, the source's end, a target freed during
// the drag) and the file-list entry format.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxDragDrop.h"
#include "qxStream.h"
#include "qxStrings.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using TLog = std::vector<std::string>;

class TLogHelper : public TDragDropHelper {
public:
    // The helper ties one control to one manager. Log belongs to the test case and is merely
    // pointed to, so it must outlive all calls to the helper.
    TLogHelper(TDragDropManager* m, TFrameControl* c, std::string name, TLog* log)
        : TDragDropHelper(m, c), Name(std::move(name)), Log(log)
    {
    }
    bool AcceptsData(TDragDropData*, const TMouseEx&) override { return Accepts; }
    int32_t DragOver(TDragDropData*, const TMouseEx&, uint8_t state) override
    {
        // The state is used directly as the index: 0 is enter, 1 is over, 2 is leave.
        static const char* kStates[] = {"enter", "over", "leave"};
        Log->push_back(Name + " " + kStates[state]);
        // Any effect other than 0 would do, as 0 is what the source hears when there is no target.
        return 7;
    }
    void DragEnd(TDragDropData*, const TMouseEx&, bool cancelled) override
    {
        Log->push_back(Name + (cancelled ? " cancelled" : " dropped"));
    }
    std::string Name;
    TLog* Log;
    bool Accepts = true;
};

// The order of the members matters, since they are initialised from top to bottom: Panel needs T,
// and Attach needs M, the panels and the address of Log.
struct TDnd {
    test::TFixedTree T;
    TRef<TDragDropManager> M = New<TDragDropManager>();
    TFramePanel* Source = Panel({0, 0, 100, 100});
    TFramePanel* A = Panel({100, 0, 200, 100});
    TFramePanel* B = Panel({200, 0, 300, 100});
    TLog Log;
    TLogHelper* HA = Attach(A, "A");
    TLogHelper* HB = Attach(B, "B");
    // A marker that is compared but not dereferenced. It tells an end callback that passed null
    // from one that did not run, just as -1 in LastEffect differs from effect 0.
    TFrameControl* EndTarget = reinterpret_cast<TFrameControl*>(1);
    int32_t Ends = 0, LastEffect = -1;
    bool EndCancelled = false;

    // This runs before the members are destroyed. Log goes earlier than M and T, so whatever the
    // manager still calls while ending has to come now, with Log alive.
    ~TDnd() { M->Dispose(); }
    TFramePanel* Panel(const TRect& r)
    {
        TFramePanel* p = CreateFramePanel(T.Root->CreateChildFrame(), u"");
        p->SetBoundsRect(r);
        return p;
    }
    TLogHelper* Attach(TFrameControl* c, const char* name)
    {
        auto* h = new TLogHelper(M.Get(), c, name, &Log);
        Free(h);  // the control keeps it
        return h;
    }
    static TMouseEx At(int32_t x, int32_t y, uint8_t kind = fkMove)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = kind == fkMove ? 0 : fbLeft;
        m.ScreenPos = {x, y};
        m.Pos = m.ScreenPos;
        return m;
    }
    TDragDropData* Start()
    {
        // Source is both the dragged control and the one whose mouse records drive the drag. The
        // first callback passes the target's effect through unchanged, the second counts the ends.
        return M->StartDragDrop(
            Source, Source, At(50, 50, fkDown),
            [this](TFrameControl*, TDragDropData*, const TMouseEx&, int32_t e) {
                LastEffect = e;
                return e;
            },
            [this](TFrameControl* t, TDragDropData*, const TMouseEx&, bool c) {
                ++Ends;
                EndTarget = t;
                EndCancelled = c;
                return c;
            });
    }
    void Mouse(int32_t x, int32_t y, uint8_t kind = fkMove)
    {
        TMouseEx m = At(x, y, kind);
        // All records enter through Source, even those at points over A or B, so the manager has
        // to find the target from the screen position.
        Source->MouseEvent(m);  // the event control passes its records on
    }
};

TEST(DragDropManager, EnterOverAndLeaveAcrossTwoTargetsThenADrop)
{
    TDnd d;
    ASSERT_NE(d.Start(), nullptr);
    EXPECT_TRUE(d.M->IsDragging());
    d.Mouse(60, 50);
    EXPECT_EQ(d.LastEffect, 0) << "no target: effect 0";
    d.Mouse(150, 50);
    d.Mouse(160, 50);
    EXPECT_EQ(d.LastEffect, 7);
    // One move does both: A hears leave, then B hears enter. The first record over a target is an
    // enter without an over, and the over comes with the next move.
    d.Mouse(250, 50);
    d.Mouse(260, 50);
    d.Mouse(260, 50, fkUp);
    EXPECT_EQ(d.Log, (TLog{"A enter", "A over", "A leave", "B enter", "B over", "B dropped"}))
        << "no leave at the end: DragEnd is the target's last call";
    EXPECT_EQ(d.Ends, 1);
    // The callback is given the control, while the manager's Target is the helper attached to it.
    EXPECT_EQ(d.EndTarget, d.B);
    EXPECT_FALSE(d.EndCancelled);
    EXPECT_FALSE(d.M->IsDragging());
    EXPECT_EQ(d.M->Target, nullptr);
}

TEST(DragDropManager, EveryOtherEndCancels)
{
    struct TEndCase {
        const char* Why;
        // A plain function pointer is enough because the lambdas capture nothing. They get the
        // test case as their argument.
        void (*End)(TDnd&);
        bool OverA;
    };
    const TEndCase cases[] = {
        {"release without a move", [](TDnd& d) { d.Mouse(50, 50, fkUp); }, false},
        {"another press", [](TDnd& d) { d.Mouse(150, 50, fkDown); }, true},
        {"a double click", [](TDnd& d) { d.Mouse(150, 50, 3); }, true},
        {"Escape",
         [](TDnd& d) {
             TKeyboardData k{vkEscape, 0, kdKeyDown, false};
             d.Source->BubbleKey(k);
             EXPECT_TRUE(k.Handled);
         },
         true},
        {"the source goes",
         [](TDnd& d) {
             Free(d.Source);
             d.Source = d.Panel({0, 0, 100, 100});  // later records come from a new one
         },
         true},
        {"cancelled by name", [](TDnd& d) { d.M->EndDrag(d.Source, true); }, true},
    };
    for (const TEndCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TDnd d;
        d.Start();
        // One move over A logs "A enter" and makes A the target, so a final "A cancelled" must
        // come from the end itself. Without the move the log stays empty.
        if (c.OverA)
            d.Mouse(150, 50);
        c.End(d);
        EXPECT_EQ(d.Ends, 1);
        EXPECT_TRUE(d.EndCancelled);
        EXPECT_EQ(d.EndTarget, c.OverA ? d.A : nullptr);
        EXPECT_EQ(d.Log.empty() ? std::string() : d.Log.back(), c.OverA ? "A cancelled" : "")
            << "the target hears it";
        EXPECT_FALSE(d.M->IsDragging());
        // Ends would rise to 2 here if the manager were still listening to the source.
        d.Mouse(150, 50);
        EXPECT_EQ(d.Ends, 1) << "the source's records no longer reach the manager";
    }
}

TEST(DragDropManager, ATargetFreedDuringTheDragGetsNoFurtherCalls)
{
    TDnd d;
    d.Start();
    d.Mouse(150, 50);
    EXPECT_EQ(d.M->Target, d.HA);
    // The helper takes itself out of the manager, both as the target and from the list, which
    // leaves B's alone. From here on d.A and d.HA point to freed objects and must not be used.
    Free(d.A);  // the control and with it its helper
    EXPECT_EQ(d.M->Target, nullptr);
    EXPECT_EQ(d.M->Helpers.size(), 1u);
    // This point was inside A. With A gone there is nothing to find, and the log gets neither an
    // over nor a leave for it.
    d.Mouse(155, 50);
    d.Mouse(250, 50);
    d.Mouse(250, 50, fkUp);
    EXPECT_EQ(d.Log, (TLog{"A enter", "B enter", "B dropped"}));
    EXPECT_EQ(d.EndTarget, d.B);
}

TEST(DragDropManager, ATargetThatRefusesTheDataIsPassedOver)
{
    TDnd d;
    d.HA->Accepts = false;
    d.Start();
    d.Mouse(150, 50);
    d.Mouse(150, 50, fkUp);
    EXPECT_EQ(d.Log, TLog{});
    EXPECT_EQ(d.EndTarget, nullptr);
    // The move makes the difference: a release with no move before it counts as cancelled, even
    // though neither case has a target.
    EXPECT_FALSE(d.EndCancelled) << "dropped on nothing after a move";
}

TEST(DragDropData, FormatsMatchByNameAndKind)
{
    auto data = New<TDragDropData>();
    data->AddFormat(kDragDropFileList, 1);
    // The name is there but with kind 1, so kind 4 is not found until it has an entry of its own.
    EXPECT_EQ(data->IndexOfFormat(kDragDropFileList, 4), -1);
    EXPECT_EQ(data->IndexOfFormat(kDragDropFileList, 1), 0);
    EXPECT_EQ(data->IndexOfFormat(u"dragdrop_filelist", 1), -1) << "names match exactly";
    data->AddFormat(kDragDropFileList, 4);
    EXPECT_EQ(data->IndexOfFormat(kDragDropFileList, 4), 1);
    for (int32_t i = 0; i < 6; ++i)
        data->AddFormat(u"x", 9);
    // 2 + 6: equal entries are added again, not merged.
    EXPECT_EQ(data->GetCount(), 8);
}

TEST(DragDropFileList, RoundTripsLittleEndianAndRefusesShortStreams)
{
    auto inRef = New<TStringList>();
    TStringList& in = *inRef;
    for (const char16_t* s : {u"/home/a/slide 1.jpg", u"", u"/tmp/\u00e9\u4e2d.png"})
        in.Add(s);
    auto s = New<TMemoryStream>();
    EXPECT_EQ(WriteFileList(*s, in), 2) << "empty paths are left out";
    auto oneRef = New<TStringList>();
    TStringList& one = *oneRef;
    one.Add(u"ab");
    auto small = New<TMemoryStream>();
    WriteFileList(*small, one);
    // A path is a 16-bit count of characters, low byte first, followed by the characters. A count
    // of 0 closes the list, which is why an empty path cannot be stored: it would read as the end.
    EXPECT_EQ(std::vector<uint8_t>(small->Content().begin(), small->Content().end()),
              (std::vector<uint8_t>{2, 0, 'a', 0, 'b', 0, 0, 0}));

    // Writing leaves the position at the end of the stream, and reading starts from the current
    // position.
    s->SetPosition(0);
    auto outRef = New<TStringList>();
    TStringList& out = *outRef;
    EXPECT_EQ(ReadFileList(*s, out), 2);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetString(0), u"/home/a/slide 1.jpg");
    EXPECT_EQ(out.GetString(1), u"/tmp/\u00e9\u4e2d.png");

    struct TShort {
        std::vector<uint8_t> Bytes;
        // A failed read returns -1 but does not clear the list: paths that were complete before
        // the break stay in it, and Kept counts them.
        int32_t Result, Kept;
        const char* Why;
    };
    const TShort cases[] = {
        {{}, -1, 0, "empty"},
        {{0}, -1, 0, "one byte"},
        {{0, 0}, 0, 0, "an empty list"},
        {{2, 0, 'a', 0}, -1, 0, "a path cut short"},
        {{1, 0, 'a', 0, 1, 0}, -1, 1, "a count cut short keeps the path before"},
        {{1, 0, 'a', 0}, -1, 1, "no closing zero"},
        {{0xFF, 0xFF, 1, 2, 3}, -1, 0, "a huge count"},
    };
    for (const TShort& c : cases) {
        SCOPED_TRACE(c.Why);
        auto m = New<TMemoryStream>();
        if (!c.Bytes.empty())
            m->Write(std::span<const uint8_t>(c.Bytes), int32_t(c.Bytes.size()));
        m->SetPosition(0);
        auto lRef = New<TStringList>();
        TStringList& l = *lRef;
        EXPECT_EQ(ReadFileList(*m, l), c.Result);
        EXPECT_EQ(l.GetCount(), c.Kept);
    }
}

}  // namespace
}  // namespace kov
