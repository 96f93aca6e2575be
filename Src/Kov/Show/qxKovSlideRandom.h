// qxKovSlideRandom - shuffles and the map from playback slide index to slide section.
//
// The shuffles draw from the process's pseudo-random generator (qyTypes.h), which the show
// library's start-up step seeds once from the clock; they never reseed it, so consecutive
// shuffles give independent orders and a test may seed the generator itself. Any thread; two
// threads shuffling at once draw interleaved numbers, which keeps both orders random.
//
// TSlideRandomList keeps, per project file path (Main/ProjectFilePath), the order in which the
// playback slides take their sections. A slide past a map's entries, and every slide of a show
// without a map, a path or "Main", takes its own section (the identity order). The registry of maps is process-wide and
// guarded by one lock; sections returned are borrowed from the document.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TIniFile;
class TIniSection;

// Permutes values in place (Fisher-Yates: every order equally likely). 0 or 1 values stay.
void Shuffle(std::span<int32_t> values);
inline void Shuffle(int32_t* values, int32_t count)
{
    if (values && count > 1)
        Shuffle(std::span<int32_t>(values, size_t(count)));
}

// Random(4096) * 4096 + Random(4096): a number in 0 .. 16777215.
int32_t RandomSeed24();

struct TRandomKeyItem {
    int32_t Value = 0;
    int32_t Key = 0;  // scratch: the random key the order was drawn by
};
// Puts items in random order: each gets a random key, then the items are sorted by key.
void ShuffleByRandomKeys(std::span<TRandomKeyItem> items);

struct TSlideRandomEntry {
    int32_t SectionIndex = 0;
    int32_t Key = 0;
};

class TSlideRandomList {
public:
    std::vector<TSlideRandomEntry> Entries;

    // The section of playback slide index ("Slide" + section index + 1), nil when the document
    // has no such section, for a nil document or a negative index.
    static TIniSection* GetSlideSection(TIniFile* ini, int32_t index);
    // The section index a playback slide takes (the identity where no map says otherwise).
    static int32_t GetSectionIndex(TIniFile* ini, int32_t index);
    // GetSlideSection of playback slides 0 .. count - 1 (empty for a nil document or no
    // count). A show without a map has its sections found in one walk over the document's
    // sections rather than one lookup each.
    static std::vector<TIniSection*> GetSlideSections(TIniFile* ini, int32_t count);
};

// Module start: seeds the generator once.
void InitSlideRandomModule();
void FinishSlideRandomModule();

}  // namespace kov
