// The background shadow producer on an injected clock, with stand-in accessor, shadow reader
// and generator: replacing, cancelling, stopping, dropping the image, and what reaches the
// generator.
#include "KovTest.h"
#include <memory>
#include "TextSeam.h"
#include "qxApplication.h"
#include "qxBitmap.h"
#include "qxFileAccessorIntf.h"
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxKovTextThread.h"
#include "qxShadowServices.h"
#include "qxTextImage.h"
#include "qxVectorText.h"
#include "SysPixelFormat.h"
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace kov {
namespace {

TRef<TImage> SmallImage(int32_t w, int32_t h, const UnicodeString& name)
{
    auto b = New<TDirectBitmap>(w, h, A8R8G8B8);
    return CreateImageFromBitmap(b.Get(), true, name);
}

// "Text: " names become text images; "Pic" a 40 x 20 picture; anything else nothing.
class TShadowAccessor : public TFileAccessorIntf {
public:
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        if (name == u"Pic")
            return SmallImage(40, 20, name);
        // Searching back from position 0 can match only at the very start, so a name with the
        // prefix further in gives no image.
        if (name.rfind(TextImagePrefix, 0) != 0)
            return nullptr;
        TRef<TCachedVectorText> text;
        TTextParams p = DefaultTextParams;
        bool perGlyph = false;
        const TSize size = RenderTextImage(name, this, text, p, perGlyph);
        // The renderer fills text, p and perGlyph and returns the size; a text still null means
        // there is nothing to build a bitmap store from.
        if (!text)
            return nullptr;
        auto store = New<TTextBitmapStore>(name, size, A8R8G8B8, nullptr, text, p, perGlyph);
        return New<TImage>(store.Get());
    }
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
};

// Records what it is asked; holds the worker while closed.
class TGateGenerator : public TShadowGenerator {
public:
    struct TCall {
        bool HadImage = false;
        TShadowNameFields Params;
        float Scale = 0;
    };
    // Keeps only whether an image came, the fields and the scale, then may block in Pass until the
    // gate opens.
    TRef<TImage> ShadowOfImage(TImage* image, const TImageParams&, const TShadowNameFields& shadow,
                               float scale, TFileAccessorIntf*) override
    {
        return Pass({image != nullptr, shadow, scale});
    }
    // Recorded with no image and scale 0, which is how a test tells this call from ShadowOfImage.
    TRef<TImage> ShadowOfParams(const TShadowNameFields& shadow, TFileAccessorIntf*) override
    {
        return Pass({false, shadow, 0});
    }
    // Holds calls that reach the wait from now on; a call already past it runs to its end.
    void Close()
    {
        std::lock_guard lock(FLock);
        FOpen = false;
    }
    void Open()
    {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    // Waits until the worker is inside (or has passed) call number n (1-based).
    void WaitEntered(size_t n)
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FEntered >= n; });
    }
    // Hands out a copy, so the caller can read it without the lock while the worker adds more.
    std::vector<TCall> Calls()
    {
        std::lock_guard lock(FLock);
        return FCalls;
    }

private:
    // The call is recorded and counted before the wait, so WaitEntered returns while the worker is
    // still held here. The wait gives up the lock, which lets Open and Calls in. One condition
    // variable serves both directions, so each side wakes everyone and rechecks its own predicate.
    TRef<TImage> Pass(TCall call)
    {
        std::unique_lock lock(FLock);
        FCalls.push_back(call);
        ++FEntered;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FOpen; });
        return SmallImage(3, 3, u"shadow");
    }
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = true;
    size_t FEntered = 0;
    std::vector<TCall> FCalls;
};

// Time moves only while the producer waits.
class TStepClock : public TProducerClock {
public:
    int64_t NowMs() override { return Now; }
    // Returns at once and leaves the monitor alone. A loop that compares NowMs with a deadline
    // therefore ends after a fixed number of turns, whatever the speed of the machine.
    void Wait(TMonitor&, uint32_t ms) override
    {
        Now += ms;
        ++Waits;
    }
    int64_t Now = 1000;
    int32_t Waits = 0;
};

// Gives the same fields for any name. They differ from what a text image must force, for example
// opacity 100 against 255, so a test can see which fields were replaced.
void ReadStandInShadow(const UnicodeString&, TShadowNameFields& p)
{
    p.Rect = {0, 0, 100, 50};
    p.Margin = {5, 10};
    p.Opacity = 100;
    p.Field13 = 7;
}

struct TDelivery {
    UnicodeString Key, Name;
    bool Image = false, Shadow = false;
};

class TextThread : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        ASSERT_NE(Application, nullptr);
        FSeam = std::make_unique<TSeamScope<TTextSeam>>(
            TextSeam(), TTextSeam{.ReadShadowName = &ReadStandInShadow});
        Generator = New<TGateGenerator>();
        SetShadowGenerator(Generator.Get());
        Clock = New<TStepClock>();
        Accessor = New<TShadowAccessor>();
        Producer = TAsynTextProducer::Create(Accessor.Get(), Clock);
    }
    void TearDown() override
    {
        // A worker held in Pass cannot finish, so without opening the gate first WaitFor below
        // would hang.
        Generator->Open();
        if (Producer) {
            Producer->Stop();
            // Stop gives up after a limited time, so only this wait ensures that the worker has
            // ended before the generator and the seam are taken away.
            Producer->WaitFor();
        }
        Producer.Reset();
        SetShadowGenerator(nullptr);
        FSeam.reset();
        Generator.Reset();
        Accessor.Reset();
        Clock.Reset();
        Free(Application);
        FontCache->Clear();  // glyphs the text images added
        EXPECT_TRUE(FLeaks.Settle()) << "the worker let go of its producer and tasks";
    }
    // stopAfter counts the deliveries of all keys together, not those of this callback; 0 never
    // ends the loop. The callback keeps a pointer to the fixture, so it must not run after the
    // fixture is gone.
    TImageTaskDone Done(const UnicodeString& key, size_t stopAfter = 0)
    {
        return [this, key, stopAfter](const UnicodeString& name, TRef<TImage> image,
                                      TRef<TImage> shadow) {
            Delivered.push_back({key, name, bool(image), bool(shadow)});
            if (stopAfter && Delivered.size() >= stopAfter)
                Application->Terminate();
        };
    }
    void RunUntilDelivered() { Application->Run(); }

    TRef<TGateGenerator> Generator;
    TRef<TStepClock> Clock;
    TRef<TShadowAccessor> Accessor;
    TRef<TAsynTextProducer> Producer;
    std::vector<TDelivery> Delivered;
    std::unique_ptr<TSeamScope<TTextSeam>> FSeam;
    test::TLeakCheck FLeaks;
};

TEST_F(TextThread, SameKeyReplacesTheQueuedTask)
{
    // With the worker held in "busy", both tasks of key "a" have to stay queued, where one can
    // replace the other.
    Generator->Close();
    Producer->AddTask(Done(u"busy"), u"busy", u"", u"Shadow: x", false);
    Generator->WaitEntered(1);
    Producer->AddTask(Done(u"a"), u"a", u"first", u"Shadow: x", false);
    Producer->AddTask(Done(u"a", 2), u"a", u"Pic", u"Shadow: x", false);
    Producer->Enter();
    ASSERT_EQ(Producer->Taken, 1);
    // The taken task stays in the list, so two entries are "busy" and one "a"; without the
    // replacement there would be three.
    ASSERT_EQ(Producer->Tasks.size(), 2u);
    EXPECT_EQ(Producer->Tasks[1]->TextName, u"Pic");
    Producer->Leave();
    Generator->Open();
    RunUntilDelivered();
    ASSERT_EQ(Delivered.size(), 2u);
    EXPECT_EQ(Delivered[0].Key, u"busy");
    EXPECT_EQ(Delivered[1].Name, u"Pic");
    EXPECT_TRUE(Delivered[1].Image);
    EXPECT_TRUE(Delivered[1].Shadow);
}

TEST_F(TextThread, CancelledTaskDeliversNothing)
{
    Generator->Close();
    Producer->AddTask(Done(u"k"), u"k", u"", u"Shadow: x", false);
    Generator->WaitEntered(1);
    Producer->CancelTasks(u"nobody");
    Producer->Enter();
    EXPECT_EQ(Producer->Tasks[0]->State, TImageTask::tsTaken) << "another key changes nothing";
    Producer->Leave();
    // The worker is already inside the generator for "k", and that call cannot be broken off; only
    // its delivery is dropped.
    Producer->CancelTasks(u"k");
    // "z" comes after "k" in the queue, so once it has arrived a result of "k" would have shown up
    // before it.
    Producer->AddTask(Done(u"z", 1), u"z", u"", u"Shadow: x", false);
    Generator->Open();
    RunUntilDelivered();
    ASSERT_EQ(Delivered.size(), 1u);
    EXPECT_EQ(Delivered[0].Key, u"z");
    EXPECT_EQ(Generator->Calls().size(), 2u) << "the cancelled render still finished";
}

TEST_F(TextThread, StopGivesUpAfterHalfASecondOfClockTime)
{
    Generator->Close();
    Producer->AddTask(Done(u"slow"), u"slow", u"", u"Shadow: x", false);
    Generator->WaitEntered(1);
    const int64_t start = Clock->Now;
    // The held worker cannot finish, so Stop can leave only by its time limit.
    Producer->Stop();
    EXPECT_EQ(Clock->Now - start, 500);
    EXPECT_EQ(Clock->Waits, 5) << "steps of 100 ms";
    Producer->Enter();
    EXPECT_TRUE(Producer->Closed);
    EXPECT_TRUE(Producer->Tasks.empty());
    Producer->Leave();
    Producer->AddTask(Done(u"late"), u"late", u"", u"", false);
    Producer->Enter();
    EXPECT_TRUE(Producer->Tasks.empty()) << "a stopped producer takes nothing";
    Producer->Leave();
    // The worker finishes after the stop; its result goes nowhere.
    Generator->Open();
    Producer->WaitFor();
    // No delivery is due to end the loop, so a posted call does. It is posted after the worker has
    // ended, behind anything the worker might have sent.
    auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
    Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
    Application->Run();
    EXPECT_TRUE(Delivered.empty());
}

TEST_F(TextThread, DropImageDeliversOnlyTheShadow)
{
    Producer->AddTask(Done(u"d", 1), u"d", u"Pic", u"Shadow: x", true);
    RunUntilDelivered();
    ASSERT_EQ(Delivered.size(), 1u);
    EXPECT_FALSE(Delivered[0].Image);
    EXPECT_TRUE(Delivered[0].Shadow);
    // The name is left out together with the image, so the receiver has only the key in its
    // callback to go by.
    EXPECT_EQ(Delivered[0].Name, u"");
}

TEST_F(TextThread, TextImagesSetTheShadowToTheirOwnRectangle)
{
    const UnicodeString name =
        TextParamsToImageName(EscapeUpperCase({u"Shadowed"}), [] {
            TTextParams p = DefaultTextParams;
            p.FontName = u"DejaVu Sans";
            p.Scale = 0.5;
            return p;
        }(), false);
    // The three tasks are rendered in the order they are added, so calls[0] to calls[2] below are
    // the text, the picture and the task without an image.
    Producer->AddTask(Done(u"t"), u"t", name, u"Shadow: x", false);
    Producer->AddTask(Done(u"p"), u"p", u"Pic", u"Shadow: x", false);
    Producer->AddTask(Done(u"n", 3), u"n", u"", u"Shadow: x", false);
    RunUntilDelivered();
    ASSERT_EQ(Delivered.size(), 3u);
    EXPECT_EQ(Delivered[0].Name, name);
    const std::vector<TGateGenerator::TCall> calls = Generator->Calls();
    ASSERT_EQ(calls.size(), 3u);

    TTextImageInfo info;
    info.Load(name, Accessor.Get());
    const TGateGenerator::TCall& text = calls[0];
    EXPECT_TRUE(text.HadImage);
    // The fields as read were Field13 7, a 100 x 50 rectangle, margin Y 10 and opacity 100; for a
    // text image the producer replaces all of these and sets Dirty.
    EXPECT_EQ(text.Params.Field13, 0);
    EXPECT_EQ(text.Params.Rect.Right, float(info.Size.Width));
    EXPECT_EQ(text.Params.Rect.Bottom, float(info.Size.Height));
    EXPECT_EQ(text.Params.Margin.Y, 0);
    EXPECT_EQ(text.Params.Opacity, 255);
    EXPECT_TRUE(text.Params.Dirty);
    EXPECT_FLOAT_EQ(text.Scale, float(info.GetLineHeight() / 400 * 1.1));

    const TGateGenerator::TCall& pic = calls[1];
    EXPECT_TRUE(pic.HadImage);
    EXPECT_EQ(pic.Params.Field13, 7) << "as read";
    EXPECT_FALSE(pic.Params.Dirty);
    // The scale comes from the shadow's rectangle with its margin on both sides, not from the 40 x
    // 20 picture: (50 + 2 * 10) * (100 + 2 * 5) = 7700, whose root is about 87.75, and over 400
    // that is about 0.219.
    EXPECT_FLOAT_EQ(pic.Scale, float(std::sqrt((50.0 + 20) * (100 + 10)) / 400));

    EXPECT_FALSE(calls[2].HadImage);
    EXPECT_EQ(calls[2].Scale, 0);
}

TEST_F(TextThread, WithoutAGeneratorTheShadowIsNone)
{
    // Takes away the generator that SetUp installed; the task must still complete and bring its
    // image.
    SetShadowGenerator(nullptr);
    Producer->AddTask(Done(u"x", 1), u"x", u"Pic", u"Shadow: x", false);
    RunUntilDelivered();
    ASSERT_EQ(Delivered.size(), 1u);
    EXPECT_TRUE(Delivered[0].Image);
    EXPECT_FALSE(Delivered[0].Shadow);
}

}  // namespace
}  // namespace kov
