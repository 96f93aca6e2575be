// The root item through the scene drawer on llvmpipe: a slide built by the producer, picked
// from its container and drawn through the drawer's passes, fills the frame with its colour;
// motion-blur sub-frames of a solid slide average to the same colour.
#include "KovRootItem.h"
#include "SceneTestUtil.h"
#include "SlideTestSource.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include <vector>

namespace kov::test {
namespace {

using GlRootItem = SceneGl;

TEST_F(GlRootItem, ASolidSlideFillsTheFrameWithAndWithoutMotionBlur)
{
    // A red background for every slide ("opt_bcolor" is red in its low byte).
    auto source = New<TTestSource>(std::vector<TTestSlide>{{5000, 0}, {10000, 1000}},
                                   "opt_bstyle=1\nopt_bcolor=255\n");
    auto producer = New<TSlideProducer>(source.Get(), true);
    auto clock = New<TTestClock>();
    producer->CurrentTiming = clock;
    producer->SetViewSize({W, H}, 100, 100, false);
    TRef<TDrawContainer> c = producer->CreateContainer(0);
    ASSERT_TRUE(c->Item);
    auto root = New<TRootItem>(true);
    root->View = FullView(W, H);
    clock->Time = 2000;
    TDrawContainer* list[1] = {c.Get()};
    for (int32_t frames : {0, 4}) {
        SCOPED_TRACE(frames);
        root->BlurFrames = frames;
        root->BlurSpan = 40;
        ASSERT_TRUE(root->SetSlides(list, 1, nullptr, false));
        TRef<TSysBitmap> pic = Render(root.Get(), root->View);
        ASSERT_TRUE(pic);
        for (auto [x, y] : {std::pair{1, 1}, {W - 2, H - 2}, {W / 2, H / 2}})
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), {0, 0, 255, 255}, 2)) << x << "," << y;
    }
}

}  // namespace
}  // namespace kov::test
