// KovSoundtrackModel - the soundtrack model as the audio parser reads it.
//
// The show's Music block becomes the music description through the music options reader; each
// slide's video and audio objects become its clip description through the soundtrack reader.
// Export start-up puts CreateProjectSoundtrackReader into the export back end. One thread at
// a time, like the parser.
#pragma once
#include "KovAudioParser2.h"

namespace kov {

TRef<TSoundtrackReader> CreateProjectSoundtrackReader();

}  // namespace kov
