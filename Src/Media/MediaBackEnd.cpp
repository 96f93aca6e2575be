// MediaBackEnd - the media library's back-end table.
#include "MediaBackEnd.h"
#include "qyMusic3.h"

namespace kov {

TMediaBackEnd& MediaBackEnd()
{
    static TMediaBackEnd backEnd;
    return backEnd;
}

TRef<TMusicPlayer> CreateMusicPlayer()
{
    const TMusicPlayerFactory factory = MediaBackEnd().MusicPlayer;
    return factory ? factory() : TRef<TMusicPlayer>();
}

}  // namespace kov
