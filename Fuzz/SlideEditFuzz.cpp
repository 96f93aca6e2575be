// Fuzz target: fuzzed INI text as a project whose slides get new objects, new files and their
// comments read, and whose slides are extracted as previews. New texts, frames, buttons and
// mask containers are numbered under every block of the first slide (a block outside a "Root"
// gives its error), every object of the slides is given files of each kind, the comment of
// each slide is read back, and slides at indexes taken from the input are extracted. Nothing
// may crash, hang or overflow.
#include "FuzzCommon.h"
#include "KovMainObjectUtils.h"
#include "KovProjectUtils.h"
#include "KovShowModel.h"
#include "KovTextComments2.h"
#include "qxIni.h"
#include "qxKovSlideViewIni.h"
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxBlocks = 200;

void CollectBlocks(kov::TIniList* list, std::vector<kov::TIniObject*>& out, int depth)
{
    if (!list || depth > 64)
        return;
    for (kov::TIniObject* o = list->GetFirstObject(); o && out.size() < kMaxBlocks;
         o = list->GetNextObject(o)) {
        out.push_back(o);
        CollectBlocks(o, out, depth + 1);
    }
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return;
    TIniSection* tracks = TIniFile::FindSection(doc.Get(), u"Tracks");
    TIniSection* main = TIniFile::FindSection(doc.Get(), u"Main");
    static const char16_t* const kFiles[] = {u"/p/Beach.png", u"/v/clip.mp4", u"/m/song.wav",
                                             u"PresetedMask:512:512:3:1:2", u"TextWithSize:1:2:a",
                                             u"/p/anim.gif", u"-"};
    for (int32_t s = 1; s <= 4; ++s) {
        TIniSection* slide = doc->FindSectionNumbered(u"Slide", s);
        if (!slide)
            continue;
        std::vector<TIniObject*> blocks;
        CollectBlocks(slide, blocks, 0);
        for (size_t i = 0; i < blocks.size(); ++i) {
            TIniObject* obj = blocks[i];
            (void)SetObjectFile(obj, tracks, kFiles[i % 7], i % 3 ? u"" : u"-", slide, i % 2);
            int32_t mode = 0;
            (void)GetMaskMode(obj, mode);
        }
        std::vector<UnicodeString> lines;
        for (TIniObject* obj : blocks)
            if (TIniItem::ValueEquals(obj, u"Root", false))
                ReadCommentText(obj, lines);
        if (s != 1)
            continue;
        // New objects under the first blocks (the list is not walked again: it grows).
        const size_t n = std::min<size_t>(blocks.size(), 8);
        for (size_t i = 0; i < n; ++i) {
            try {
                AddTextObject(blocks[i], main);
                AddBoxObject(blocks[i], {10, 10}, i % 2);
                AddMaskContainer(blocks[i], {4, 4}, int32_t(i % 5), u"PresetedMask:1:1:1");
            } catch (const ESlideObjectError&) {
                // a block outside any "Root"
            }
            AddAudioObject(blocks[i], u"/m/a.mp3", 1000);
            ApplyGlobalShadow(blocks[i], main);
            SetKeyPointScale(blocks[i], 50);
        }
    }
    const int32_t index = size > 0 ? int32_t(int8_t(data[size - 1])) : 0;
    // The times as a model made in memory reads them (unchecked: they may run backwards).
    const TShowTimes times = ShowModelOf(doc.Get())->Times;
    for (int32_t i : {index, index + 1, 2147483647, -2147483647 - 1}) {
        TRef<TIniFile> slide = ExtractSlideProject(doc.Get(), times, i);
        if (!slide || !TIniFile::FindSection(slide.Get(), u"Times"))
            fuzz::FuzzFail("an extracted slide has no times");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
