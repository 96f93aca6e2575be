// KovProject - sounds linked to slides: the soundtrack kept in step with the slide list.
#include "KovProject.h"

namespace kov {

TTrackListAuto* TSlides::BuildSoundTracks() { return nullptr; }

bool TSlides::GetSlideSound(int32_t, UnicodeString&, int32_t&, UnicodeString&) { return false; }

bool TSlides::SetSlideSound(int32_t, const UnicodeString&, int32_t, bool) { return false; }

bool TSlides::RemoveSlideSounds(const std::vector<int32_t>&, bool, bool, bool) { return false; }

void TSlides::UnlinkSelectedSounds() {}

void TSlides::RemoveAllSlideSounds() {}

}  // namespace kov
