// Animated parameters at a time: 1,000 objects with 8 keyframes each (every group keyed, smooth
// positions) stepped at 60 frames a second through a 10 s slide, against MLT's animated
// properties holding the same keyframes with smooth interpolation. Both report items as
// parameter values computed.
#include "qxByteString.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
extern "C" {  // the framework header declares C functions without saying so to C++
#include <framework/mlt_properties.h>
}
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int32_t kObjects = 1000;
constexpr int32_t kKeys = 8;
constexpr int32_t kSlideMs = 10000;
constexpr int32_t kFrames = kSlideMs * 60 / 1000;  // 600 frames of 1/60 s
constexpr int32_t kKeySpacingMs = 1400;            // keyframes at 0, 1400, ... 9800 ms
constexpr int32_t kKeySpacingFrames = kKeySpacingMs * 60 / 1000;

// The value of parameter p of object o at keyframe k: varied, deterministic.
double KeyValue(int32_t o, int32_t p, int32_t k)
{
    return double((o * 7 + p * 13 + k * k * 5) % 200) + (p == kpFrameS ? 100 : 0);
}

std::string ProjectText()
{
    std::string text = "[Slide]\r\nobject Container:Root\r\n";
    for (int32_t o = 0; o < kObjects; ++o) {
        text += "  object O" + std::to_string(o) + ":Image\r\n    GUID={" + std::to_string(o) +
                "}\r\n";
        for (int32_t k = 0; k < kKeys; ++k) {
            text += "    object KeyPoint" + std::to_string(k + 1) + ":KeyPoint\r\n";
            text += "      grps=255\r\n      Time=" + std::to_string(k * kKeySpacingMs) + "\r\n";
            for (int32_t p = 0; p < kObjectParamCount; ++p) {
                const TObjectParamInfo& info = ObjectParamTable[p];
                if (!info.FileKey)
                    continue;
                std::string key;
                for (const char16_t* c = info.FileKey; *c; ++c)
                    key += char(*c);
                std::string value = std::to_string(KeyValue(o, p, k));
                if (GetPairBase(p) == p)
                    value += "," + std::to_string(KeyValue(o, p + 1, k));
                text += "      " + key + "=" + value + "\r\n";
            }
            text += "    end\r\n";
        }
        text += "  end\r\n";
    }
    return text + "end\r\n";
}

void BM_KovCalcAtTime(benchmark::State& state)
{
    const std::string text = ProjectText();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(stream.Get())) {
        state.SkipWithError("project text did not load");
        return;
    }
    TIniObject* root = TIniFile::FindSection(doc.Get(), u"Slide")->FindObject(u"Container");
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(root, {kSlideMs, 0, 0});
    for (TKovObjectProps* child : props->Children) {
        for (int32_t k = 0; k < child->KeyFrames.Count(); ++k)
            child->KeyFrames.Get(k)->Smooth = 1;  // Catmull-Rom positions
        child->KeyFramesChanged(false);
    }
    double sum = 0;
    for (auto _ : state) {
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            props->CalcAtTime(frame * (1000.0 / 60), true);
            sum += props->Children[size_t(frame % kObjects)]->Values[kpPosX];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kFrames * kObjects * kObjectParamCount);
}
BENCHMARK(BM_KovCalcAtTime)->Unit(benchmark::kMillisecond);

void BM_MltAnimGetDouble(benchmark::State& state)
{
    // One properties object per show object, one animated property per parameter: the same
    // keyframe values at the same frames, every keyframe smooth ("~=").
    std::vector<mlt_properties> objects;
    std::vector<std::string> names;
    for (int32_t p = 0; p < kObjectParamCount; ++p)
        names.push_back("p" + std::to_string(p));
    for (int32_t o = 0; o < kObjects; ++o) {
        mlt_properties props = mlt_properties_new();
        for (int32_t p = 0; p < kObjectParamCount; ++p) {
            std::string anim;
            for (int32_t k = 0; k < kKeys; ++k) {
                if (k)
                    anim += ';';
                anim += std::to_string(k * kKeySpacingFrames) + "~=" +
                        std::to_string(KeyValue(o, p, k));
            }
            mlt_properties_set(props, names[size_t(p)].c_str(), anim.c_str());
        }
        objects.push_back(props);
    }
    double sum = 0;
    for (auto _ : state) {
        for (int32_t frame = 0; frame < kFrames; ++frame)
            for (mlt_properties props : objects)
                for (int32_t p = 0; p < kObjectParamCount; ++p)
                    sum += mlt_properties_anim_get_double(props, names[size_t(p)].c_str(), frame,
                                                          kFrames);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kFrames * kObjects * kObjectParamCount);
    for (mlt_properties props : objects)
        mlt_properties_close(props);
}
BENCHMARK(BM_MltAnimGetDouble)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
