// The object tree per frame: a 1920 x 1080 slide of 200 boxes, each with four keyframes that
// move, scale, turn and fade it, updated and placed at 60 frames a second through a 10 s slide,
// against rlottie building its render tree for a Lottie scene of 200 solid layers animated the
// same way (the same key times and values, linear). Both on one thread; both report frames.
#include "qxFileAccessorIntf.h"
#include "KovShowModel.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <rlottie.h>
#include <rlottiecommon.h>
#include <functional>
#include <string>

namespace kov {
namespace {

constexpr int32_t kBoxes = 200;
constexpr int32_t kSlideMs = 10000;
constexpr int32_t kFrames = kSlideMs * 60 / 1000;
constexpr int32_t kKeyMs[4] = {0, 3000, 6000, 10000};

// One box's state at one keyframe, the common source of both scenes. X and Y count from the top
// left corner of the slide, Scale and Opacity are percentages, Angle is in degrees.
struct TKeyValues {
    double X, Y, Scale, Angle, Opacity;
};

// Box b at keyframe k: positions in pixels of the 1920 x 1080 slide.
TKeyValues KeyAt(int32_t b, int32_t k)
{
    // The remainders keep X and Y inside the slide, Scale in 50 to 149, Angle in 0 to 359 and
    // Opacity in 40 to 99. Box 10 at keyframe 2 gives X 970, Y 930, Scale 120, Angle 160 and
    // Opacity 50.
    return {double((b * 37 + k * 300) % 1920), double((b * 53 + k * 200) % 1080),
            double(50 + (b + k * 30) % 100), double((b * 7 + k * 45) % 360),
            double(40 + (b * 3 + k * 20) % 60)};
}

std::string N(double v) { return std::to_string(v); }

std::string SlideText()
{
    std::string t = "[Main]\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=" +
                    std::to_string(kSlideMs) + "\r\n[Slide1]\r\nobject Container:Root\r\n";
    for (int32_t b = 0; b < kBoxes; ++b) {
        // Size and colour must match the solid layers in LottieText: 100 by 60, and 200,40,40 is
        // #c82828.
        t += "object B" + std::to_string(b) + ":Box\r\nSize=100,60\r\nFitMode=None\r\n"
             "PosMode=Absolute\r\nColor1=200,40,40\r\n";
        for (int32_t k = 0; k < 4; ++k) {
            // Box 10 at keyframe 2, with X 970 and Y 930, is written as position 10,390.
            const TKeyValues v = KeyAt(b, k);
            // Absolute positions count from the slide's centre.
            t += "object KeyPoint" + std::to_string(k + 1) + ":KeyPoint\r\nTime=" +
                 std::to_string(kKeyMs[k]) + "\r\ngrps=15\r\nOpacity=" + N(v.Opacity) +
                 "\r\nPosition=" + N(v.X - 960) + "," + N(v.Y - 540) + "\r\nScaleX=" +
                 N(v.Scale) + "\r\nScaleY=" + N(v.Scale) + "\r\nAngle=" + N(v.Angle) +
                 "\r\nend\r\n";
        }
        t += "end\r\n";
    }
    return t + "end\r\n";
}

// One animated Lottie property: linear keyframes at the same times (frames at 60 fps).
std::string LottieAnim(int32_t b, const std::function<std::string(const TKeyValues&)>& value)
{
    // The callback turns a keyframe's values into a JSON array, so one routine serves opacity,
    // rotation, position and scale.
    std::string s = "{\"a\":1,\"k\":[";
    for (int32_t k = 0; k < 4; ++k) {
        if (k)
            s += ",";
        // Milliseconds become frames: the keys fall on frames 0, 180, 360 and 600.
        s += "{\"t\":" + std::to_string(kKeyMs[k] * 60 / 1000) + ",\"s\":" + value(KeyAt(b, k));
        // A keyframe also carries the value its segment ends on, which is the next key's start,
        // and easing handles at 0,0 and 1,1 that make the segment linear. The last key starts no
        // segment and has neither.
        if (k < 3)
            s += ",\"e\":" + value(KeyAt(b, k + 1)) +
                 ",\"i\":{\"x\":[1],\"y\":[1]},\"o\":{\"x\":[0],\"y\":[0]}";
        s += "}";
    }
    return s + "]}";
}

std::string LottieText()
{
    std::string s = "{\"v\":\"5.5.2\",\"fr\":60,\"ip\":0,\"op\":" + std::to_string(kFrames) +
                    ",\"w\":1920,\"h\":1080,\"layers\":[";
    for (int32_t b = 0; b < kBoxes; ++b) {
        if (b)
            s += ",";
        // Type 1 is a solid layer. Its in and out points span the whole scene, so all the boxes
        // are live on every frame.
        s += "{\"ddd\":0,\"ind\":" + std::to_string(b + 1) +
             ",\"ty\":1,\"sc\":\"#c82828\",\"sw\":100,\"sh\":60,\"ip\":0,\"op\":" +
             std::to_string(kFrames) + ",\"st\":0,\"ks\":{";
        s += "\"o\":" + LottieAnim(b, [](const TKeyValues& v) { return "[" + N(v.Opacity) + "]"; });
        s += ",\"r\":" + LottieAnim(b, [](const TKeyValues& v) { return "[" + N(v.Angle) + "]"; });
        s += ",\"p\":" + LottieAnim(b, [](const TKeyValues& v) {
            return "[" + N(v.X) + "," + N(v.Y) + ",0]";
        });
        // The anchor is the middle of the 100 by 60 solid, so the layer turns and scales about its
        // centre and its position places that centre.
        s += ",\"a\":{\"a\":0,\"k\":[50,30,0]}";
        s += ",\"s\":" + LottieAnim(b, [](const TKeyValues& v) {
            return "[" + N(v.Scale) + "," + N(v.Scale) + ",100]";
        });
        s += "}}";
    }
    return s + "]}";
}

// Stands in for file access: the slide holds only coloured boxes, so each request is answered with
// null.
class TNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

void BM_KovUpdateAndPlace(benchmark::State& state)
{
    const std::string text = SlideText();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    // Writing leaves the position at the end of the text; loading has to start from the beginning.
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(stream.Get())) {
        state.SkipWithError("slide text did not load");
        return;
    }
    auto accessor = New<TNoFiles>();
    auto host = New<TKovSlideHost>(
        accessor.Get(), u"", [] { return TSize{1920, 1080}; },
        [](const UnicodeString&) -> TIniList* { return nullptr; }, nullptr);
    host->ScreenSize = {1920, 1080};
    auto slide = New<TKovSlide>(host.Get(), 1, nullptr);
    slide->LoadFromProject(TIniFile::FindSection(doc.Get(), u"Main"),
                           TIniFile::FindSection(doc.Get(), u"Slide1"),
                           &ShowModelOf(doc.Get())->Times, false, 0, 0, 0);
    // A partly loaded slide would make the figure too good, and the loop below indexes children up
    // to kBoxes - 1.
    if (slide->GetChildCount() != kBoxes) {
        state.SkipWithError("the boxes did not load");
        return;
    }
    slide->UpdateAndPlace(0, true, true);  // the size survey runs once, here
    double sum = 0;
    for (auto _ : state) {
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            // Frame 1 is at 16.67 ms and frame 600 at 10000 ms, on the last keyframe.
            slide->UpdateAndPlace(frame * (1000.0 / 60), true, true);
            // Reading a different box each frame makes the sum depend on the placed matrices.
            sum += slide->GetChild(frame % kBoxes)->Matrix.Origin.X;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kFrames);
    slide.Reset();
}
BENCHMARK(BM_KovUpdateAndPlace)->Unit(benchmark::kMillisecond);

void BM_RlottieRenderTree(benchmark::State& state)
{
    // The last argument turns off rlottie's model cache, so the scene is parsed anew rather than
    // found under its key.
    auto anim = rlottie::Animation::loadFromData(LottieText(), "kov-bench-boxes", "", false);
    // The loop asks for frames 0 to 599, so the scene must have at least that many.
    if (!anim || anim->totalFrame() < size_t(kFrames)) {
        state.SkipWithError("the Lottie scene did not load");
        return;
    }
    // The first tree is built before timing starts, as the first update is in the other benchmark.
    anim->renderTree(0, 1920, 1080);
    size_t nodes = 0;
    for (auto _ : state) {
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            // Frame 600 wraps to 0, since the last valid index is 599; a pass still builds 600
            // trees. The returned tree belongs to the animation and is not freed here.
            const LOTLayerNode* root = anim->renderTree(size_t(frame % kFrames), 1920, 1080);
            nodes += root ? root->mLayerList.size : 0;
        }
    }
    benchmark::DoNotOptimize(nodes);
    // One item is one frame of the whole scene, the same unit as in BM_KovUpdateAndPlace, so the
    // two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RlottieRenderTree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
