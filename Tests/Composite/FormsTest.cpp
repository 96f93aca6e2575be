// Forms and the portable side of their controllers, on a controller without a window.
#include "FormTestUtil.h"
#include "qxApplication.h"
#include "qxFormsUtils.h"
#include "qxHeadlessApp.h"
#include <deque>
#include <functional>

namespace kov {
namespace {

using test::NewTestForm;
using test::TestControllerOf;
using test::TFormEventLog;
using Codes = std::vector<int32_t>;

// Runs TQxForm against TTestController, whose setters return false and so leave every change to
// the form itself; what is tested is therefore the portable code and not a window. TFormEventLog
// subscribes to the form's events, and the tests compare the recorded codes, since their order is
// part of the contract. The modal tests need a running application: they post a call first and
// then enter ShowModal, whose loop executes that call and must be ended by it.
TEST(Forms, ANewFormHasTheControllersDefaults)
{
    TRef<TQxForm> form = NewTestForm();
    // The bounds come from the controller's GetDefaultBounds, 10, 20, 110, 220, hence the height
    // of 200.
    EXPECT_EQ(form->Bounds.Left, 10);
    EXPECT_EQ(form->Height(), 200);
    EXPECT_EQ(form->Kind, 1);
    EXPECT_EQ(form->BorderIcons, 7);
    EXPECT_FALSE(form->Visible);
    EXPECT_EQ(form->Color, 0xFFFFFFFFu) << "white when no form colour was set";
    EXPECT_EQ(FirstForm(), form.Get());
}

// Comparing rectangles as text lets a failed EXPECT_EQ print both sets of edges.
std::string Text(const TRect& r)
{
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// The helper follows the form's bounds except while it is maximized, so the last bounds set before
// maximizing survive as the normal ones. Leaving the maximized state writes them back to the form.
TEST(FormPosHelper, MaximizingAndRestoringGivesBackTheNormalBounds)
{
    TRef<TQxForm> form = NewTestForm();
    auto helper = New<TFormPosHelper>(form.Get());
    EXPECT_EQ(Text(helper->NormalBounds()), Text(form->Bounds))
        << "a form never moved has its first bounds";
    form->SetBounds({30, 40, 230, 190});
    EXPECT_EQ(Text(helper->NormalBounds()), "30,40,230,190");

    form->SetWindowState(wsMaximized);
    form->SetBounds({0, 0, 1920, 1080});  // what maximizing does to the window
    form->SetBounds({5, 5, 1000, 700});   // moves and resizes while maximized are not kept
    EXPECT_EQ(Text(helper->NormalBounds()), "30,40,230,190");

    // The test controller moves nothing by itself, so the bounds return only because the portable
    // code puts them back.
    form->SetWindowState(0);
    EXPECT_EQ(Text(form->Bounds), "30,40,230,190");
    EXPECT_EQ(Text(helper->NormalBounds()), "30,40,230,190");

    // Minimizing keeps recording, and the helper outlives its form.
    form->SetWindowState(wsMinimized);
    form->SetBounds({1, 2, 3, 4});
    EXPECT_EQ(Text(helper->NormalBounds()), "1,2,3,4");
    // The helper does not keep the form alive. When the form goes, its pointer becomes null, but
    // the last recorded bounds remain readable.
    form.Reset();
    EXPECT_EQ(helper->Form(), nullptr);
    EXPECT_EQ(Text(helper->NormalBounds()), "1,2,3,4");
}

TEST(FormPosHelper, NeedsAForm)
{
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it has to
    // name the unit in which the assertion failed.
    try {
        New<TFormPosHelper>(nullptr);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("qxFormsUtils"), std::string::npos) << e.what();
    }
}

TEST(Forms, FormsAreListedNewestFirstUntilTheyGo)
{
    // The list of forms is program-wide, so the counts are taken relative to what existed before.
    const int32_t before = GetFormCount();
    TRef<TQxForm> a = NewTestForm();
    TRef<TQxForm> b = NewTestForm();
    EXPECT_EQ(GetFormCount(), before + 2);
    EXPECT_EQ(FirstForm(), b.Get());
    EXPECT_EQ(NextForm(b.Get()), a.Get());
    auto log = New<TFormEventLog>(a.Get());
    // Dropping the only reference destroys the form, which announces feDestroying and takes itself
    // off the list.
    a.Reset();
    EXPECT_EQ(log->Codes, Codes{feDestroying});
    EXPECT_EQ(GetFormCount(), before + 1);
    // The list runs from newest to oldest, so null here also relies on no form older than b being
    // alive.
    EXPECT_EQ(NextForm(b.Get()), nullptr);
}

// Thirteen calls give ten events: the repeated caption, visibility and border icons are silent
// because the value is already stored. Since the controller declines each setter, the form both
// stores and announces the change itself.
TEST(Forms, SettersWithoutAWindowAnnounceEachChangeOnce)
{
    TRef<TQxForm> form = NewTestForm();
    auto log = New<TFormEventLog>(form.Get());
    form->SetCaption(u"One");
    form->SetCaption(u"One");
    form->SetCaption(u"one");  // compared with case
    form->SetCursor(3);
    form->SetVisible(true);
    form->SetVisible(true);
    form->SetOwnTaskbarButton(true);
    form->SetTopMost(true);
    form->SetWindowState(wsMaximized);
    form->SetKind(4);
    form->SetBorderIcons(1);
    form->SetBorderIcons(1);
    form->Hide();
    EXPECT_EQ(log->Codes, (Codes{3, 3, 5, 6, 9, 10, 11, 12, 13, 6}));
    EXPECT_EQ(form->Caption, u"one");
    EXPECT_EQ(form->Cursor, 3);
    EXPECT_TRUE(form->OwnTaskbarButton);
    EXPECT_TRUE(form->TopMost);
    EXPECT_EQ(form->WindowState, wsMaximized);
    EXPECT_EQ(form->Kind, 4);
    EXPECT_EQ(form->BorderIcons, 1);
    EXPECT_FALSE(form->Visible);
}

// Code 23 lets handlers alter the rectangle before anything is stored. After it come 8 if the size
// changed and 7 if the position changed, both judged by the adjusted rectangle and not by the one
// asked for.
TEST(Forms, SetBoundsAdjustsThenResizesThenMoves)
{
    TRef<TQxForm> form = NewTestForm();  // at (10, 20), 100 x 200
    auto log = New<TFormEventLog>(form.Get());
    form->SetBounds({30, 40, 130, 240});
    EXPECT_EQ(log->Codes, (Codes{23, 7})) << "same size: only the move";
    log->Codes.clear();
    form->SetBounds({30, 40, 80, 90});
    EXPECT_EQ(log->Codes, (Codes{23, 8})) << "same place: only the resize";
    log->Codes.clear();
    // From here on the log replaces every requested rectangle, so asking for 500 x 500 stores 10 x
    // 20 at (1, 2).
    log->AdjustTo = {1, 2, 11, 22};
    form->SetBounds({0, 0, 500, 500});
    EXPECT_EQ(log->Codes, (Codes{23, 8, 7}));
    EXPECT_EQ(form->Bounds.Left, 1);
    EXPECT_EQ(form->Bounds.Top, 2);
    EXPECT_EQ(form->Bounds.Right, 11) << "the adjusted rectangle is stored";
    EXPECT_EQ(form->Bounds.Bottom, 22);
    log->Codes.clear();
    // The request differs from the stored bounds, but the log adjusts it to exactly those, so
    // neither a resize nor a move follows.
    form->SetBounds({0, 0, 500, 500});
    EXPECT_EQ(log->Codes, (Codes{23})) << "adjusted to what is stored: nothing changed";
}

// A batch is stored completely before its events go out, so a handler never sees a half-applied
// state. The events then follow the order of the batch.
TEST(Forms, UpdatesAreStoredLastFirstAndAnnouncedFirstFirst)
{
    TRef<TQxForm> form = NewTestForm();
    auto log = New<TFormEventLog>(form.Get());
    std::vector<std::string> seen;
    log->OnEvent = [&](int32_t code, void*) {
        // Every store happened before the first announcement.
        seen.push_back(std::to_string(code) + (form->Visible ? "v" : "-") +
                       (form->Caption == u"T" ? "c" : "-") + std::to_string(form->Bounds.Left));
    };
    TFormUpdate u[3];
    u[0].Kind = fuCaption;
    u[0].Caption = u"T";
    u[1].Kind = fuVisible;
    u[1].Visible = true;
    u[2].Kind = fuMoved;
    u[2].Position = {77, 20};
    form->ApplyUpdates(u);
    // Each entry is the event code followed by the state seen at that moment. Already the caption
    // event, 3, finds the form visible and at 77, although those updates stand later in the batch.
    EXPECT_EQ(seen, (std::vector<std::string>{"3vc77", "6vc77", "7vc77"}));
    // The form was 100 wide, so moving its left edge to 77 puts the right one at 177.
    EXPECT_EQ(form->Bounds.Right, 177) << "a move keeps the size";
    log->Codes.clear();
    form->ApplyUpdates(u);
    EXPECT_TRUE(log->Codes.empty()) << "nothing changed the second time";
}

// ApplyUpdates rejects capture and non-client press updates as well as an empty batch, so callers
// must not pass these on to it.
TEST(Forms, BadUpdateBatchesFailTheAssertion)
{
    TRef<TQxForm> form = NewTestForm();
    TFormUpdate capture;
    capture.Kind = fuCapture;
    EXPECT_THROW(form->ApplyUpdates({&capture, 1}), EAssertionFailed);
    TFormUpdate nonClient;
    nonClient.Kind = fuNonClientPress;
    EXPECT_THROW(form->ApplyUpdates({&nonClient, 1}), EAssertionFailed);
    EXPECT_THROW(form->ApplyUpdates({}), EAssertionFailed);
}

// While a modal child is open, activating the owner is redirected: the owner stays inactive and
// announces nothing, and the child is activated and flashed instead.
TEST(Forms, ActivatingAFormWithAModalChildActivatesTheChild)
{
    TRef<TQxForm> owner = NewTestForm();
    TRef<TQxForm> child = NewTestForm();
    auto log = New<TFormEventLog>(owner.Get());
    // Linked by hand instead of through ShowModal, so no loop and no application are needed here.
    owner->Controller->ModalChild = child->Controller;
    TFormUpdate activate;
    activate.Kind = fuActivated;
    owner->ApplyUpdates({&activate, 1});
    EXPECT_FALSE(owner->Active);
    EXPECT_TRUE(log->Codes.empty());
    EXPECT_EQ(TestControllerOf(child.Get())->Activations, 1);
    EXPECT_EQ(TestControllerOf(child.Get())->Flashes, 1);
    // With the link gone the same update reaches the owner. Sent twice, it is announced once, and
    // the same holds for deactivating below.
    owner->Controller->ModalChild = nullptr;
    owner->ApplyUpdates({&activate, 1});
    owner->ApplyUpdates({&activate, 1});
    EXPECT_TRUE(owner->Active);
    EXPECT_EQ(log->Codes, Codes{1}) << "an active form is not activated again";
    TFormUpdate deactivate;
    deactivate.Kind = fuDeactivated;
    owner->ApplyUpdates({&deactivate, 1});
    owner->ApplyUpdates({&deactivate, 1});
    EXPECT_EQ(log->Codes, (Codes{1, 2}));
}

TEST(Forms, ResizeCallsResizedAndKeyHandlersCanConsumeTheKey)
{
    struct TCountingForm : TQxForm {
        using TQxForm::TQxForm;
        // Counts calls to the virtual hook, which the form makes in addition to sending the resize
        // event.
        void Resized() override { ++Resizes; }
        int Resizes = 0;
    };
    auto form = TRef<TCountingForm>::Adopt(new TCountingForm(&test::TTestController::Make));
    auto log = New<TFormEventLog>(form.Get());
    // Setting Key to 0 in the event data marks the key as consumed. KeyEvent takes its key by
    // reference and copies the result back, which is how the caller learns of it.
    log->OnEvent = [](int32_t code, void* param) {
        if (code == feKey)
            static_cast<TKeybordData*>(param)->Key = 0;
    };
    // The position stays at (10, 20) and only the size changes, so one call to Resized is due.
    form->SetBounds({10, 20, 50, 50});
    EXPECT_EQ(form->Resizes, 1);
    uint16_t key = 'A';
    form->KeyEvent(ssCtrl, key, kkDown);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form->KeyData->Shift, ssCtrl);
}

// A handler claims the wheel on the copy inside the event data. The form has to carry that claim
// back into the caller's own parameters, or the same turn would be used twice.
TEST(Forms, TheWheelClaimPassesBackToTheCaller)
{
    TRef<TQxForm> form = NewTestForm();
    auto log = New<TFormEventLog>(form.Get());
    auto control = New<TRefObject>();
    auto caller = New<TRefObject>();
    log->OnEvent = [&](int32_t code, void* param) {
        if (code == feWheel)
            static_cast<TMouseWheelData*>(param)->Wheel.TakeDeltaY(control.Get());
    };
    TWheelParams wheel = MakeWheelParams(1, 0, nullptr);
    EXPECT_TRUE(form->MouseWheel(0, 1, 2, wheel)) << "claimed by the control inside";
    EXPECT_EQ(wheel.Claimant, control.Get());
    // The control already owns the vertical movement, so a second claimant gets 0.
    EXPECT_EQ(wheel.TakeDeltaY(caller.Get()), 0.0f);
}

// Asking a controller for its handle may create a window, so the search must not call GetHandle on
// the forms it passes. HandlesMade counts those calls and has to stay 0.
TEST(Forms, FindingAFormByHandleMakesNoWindow)
{
    TRef<TQxForm> form = NewTestForm();
    EXPECT_EQ(FindFormByHandle(1234), nullptr);
    EXPECT_EQ(FindFormByHandle(0), nullptr);
    EXPECT_EQ(TestControllerOf(form.Get())->HandlesMade, 0);
}

TEST(Forms, AFormNeedsAController)
{
    EXPECT_EQ(GetControllerAllocator() == nullptr, false) << "the SDL controller is registered";
    // An allocator that creates nothing leaves the form without a controller, which its
    // constructor must refuse. The plus sign below turns the lambda into a plain function pointer.
    auto none = [](TQxForm*) {};
    EXPECT_THROW(TRef<TQxForm>::Adopt(new TQxForm(+none)), EAssertionFailed);
}

// The input client's handler chain.
class TMemoClient : public TTextInputClient {
public:
    bool ReplaceText(const UnicodeString& t, int32_t start, int32_t length) override
    {
        // Positions count from 0 here. The string throws if start lies beyond its end and cuts a
        // length that runs past it.
        Text.replace(size_t(start), size_t(length), t);
        return true;
    }
    UnicodeString GetText(int32_t start, int32_t count) override
    {
        return Text.substr(size_t(start), size_t(count));
    }
    int32_t GetTextLength() override { return int32_t(Text.size()); }
    // Stands for the owner's own handler and records what still reaches it after the controller
    // has put itself in front.
    void OwnerHandler(TTextInputClient*, int32_t kind, intptr_t) { Kinds.push_back(kind); }
    UnicodeString Text;
    std::vector<int32_t> Kinds;
};

// Attaching a client saves its handler and installs the controller's, which passes each notice on.
// Detaching puts the saved handler back and forgets it.
TEST(Forms, AnAttachedInputClientIsHeardFirstAndGivenBack)
{
    TRef<TQxForm> form = NewTestForm();
    auto client = New<TMemoClient>();
    const TTextClientHandler owner(client.Get(), &TMemoClient::OwnerHandler);
    client->Handler = owner;
    form->Controller->SetTextInputClient(client.Get());
    EXPECT_FALSE(client->Handler == owner);
    client->SetSelection({1, 1});
    EXPECT_EQ(client->Kinds, std::vector<int32_t>{ticSelectionChanged}) << "passed on";
    form->Controller->SetTextInputClient(nullptr);
    EXPECT_TRUE(client->Handler == owner);
    EXPECT_FALSE(form->Controller->SavedClientHandler);
    // Somebody replaced the handler behind the controller's back.
    form->Controller->SetTextInputClient(client.Get());
    client->Handler = owner;
    // The controller only restores over its own handler. Finding another one there means it would
    // overwrite somebody else's, so it asserts instead.
    EXPECT_THROW(form->Controller->SetTextInputClient(nullptr), EAssertionFailed);
}

// Modal loops run on an application of their own.
class FormsModal : public testing::Test {
protected:
    void SetUp() override { CreateHeadlessApplication(); }
    // The forms of a test are locals of its body and already destroyed by now, so the application
    // goes last.
    void TearDown() override
    {
        if (Application)
            Free(Application);
    }
    // Queues a call for the modal loop. It must come before ShowModal, which does not return until
    // the loop ends. A failed assertion in here leaves only Post, not the test calling it.
    void Post(std::function<void()> f)
    {
        FCalls.emplace_back([f](void*, int32_t, TRefObject*) { f(); });
        ASSERT_NE(Application->PostCall(TCallMethod::Of(FCalls.back()), nullptr, 0, nullptr),
                  nullptr);
    }
    // A deque because adding an entry does not move the earlier ones, so references to queued
    // functions stay valid until the fixture is gone.
    std::deque<std::function<void(void*, int32_t, TRefObject*)>> FCalls;
};

TEST_F(FormsModal, TheLoopEndsWhenTheFormIsHidden)
{
    TRef<TQxForm> owner = NewTestForm();
    TRef<TQxForm> child = NewTestForm();
    TRef<TQxForm> other = NewTestForm();
    // Starts as true so that the check after the loop also fails if the posted call never ran.
    bool nestedShown = true;
    Post([&] {
        EXPECT_EQ(owner->Controller->ModalChild, child->Controller);
        EXPECT_TRUE(child->Visible);
        // A second modal form over the same owner returns at once, unshown.
        other->ShowModal(owner.Get());
        nestedShown = other->Visible;
        // Closing amounts to hiding with this controller: it asks CloseQuery and hides the form
        // when the answer is caHide. That ends the loop.
        child->Close();
    });
    child->ShowModal(owner.Get());
    EXPECT_FALSE(nestedShown);
    EXPECT_FALSE(child->Visible);
    EXPECT_EQ(owner->Controller->ModalChild, nullptr);
    EXPECT_EQ(TestControllerOf(owner.Get())->Activations, 1) << "the owner comes back";
}

// Terminating ends the loop without touching the form, so a caller cannot take the return of
// ShowModal as proof that the form was hidden.
TEST_F(FormsModal, TheLoopEndsWhenTheApplicationIsTerminated)
{
    TRef<TQxForm> child = NewTestForm();
    Post([] { Application->Terminate(); });
    child->ShowModal(nullptr);
    EXPECT_TRUE(child->Visible) << "still shown, but the loop has ended";
}

TEST_F(FormsModal, AVisibleFormIsNotShownModally)
{
    TRef<TQxForm> child = NewTestForm();
    child->SetVisible(true);
    child->ShowModal(nullptr);  // returns at once: nothing would end the loop otherwise
    EXPECT_TRUE(child->Visible);
}

// The refused Close is tried from inside the loop, the only time the child is modal. Hiding the
// child then ends the loop and unlinks it from the owner, and the same Close succeeds.
TEST_F(FormsModal, CloseWaitsForTheModalChild)
{
    TRef<TQxForm> owner = NewTestForm();
    TRef<TQxForm> child = NewTestForm();
    owner->SetVisible(true);
    Post([&] {
        owner->Close();  // ignored: its modal child is open
        EXPECT_TRUE(owner->Visible);
        child->Hide();
    });
    child->ShowModal(owner.Get());
    owner->Close();
    EXPECT_FALSE(owner->Visible);
}

}  // namespace
}  // namespace kov
