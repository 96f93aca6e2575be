// qxMusicIcons - the pictures of audio files: a music icon labelled with the file's
// extension.
//
// Audio files have no picture of their own. The image registry hands their names to
// LoadMusIcoStore, which gives one 256 x 256 store per extension, shared by every file of that
// extension while it lives; the audio file is never read. A name ending in ".audiopreview"
// asks for the icon of the extension in front of it. Any thread; the module's lock guards the
// base icon, the extension map and the slots.
#pragma once
#include "SysDefs.h"
#include "qxImage.h"

namespace kov {

class TStream;

// The store of one extension: the base picture with the extension written on it, made on the
// first request for level 0.
class TMusIcoStore : public TSysBitmapStore {
public:
    TMusIcoStore(const UnicodeString& name, const TLoadCallback& callback);
    // Empties its slot (a later request refills it).
    void Dispose() override;

    int32_t CacheIndex = -1;
    TRef<TImage> BaseIcon;  // a clone of the shared picture
    TRef<TBitmap> Icon;     // level 0, once made

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override;
};

// The registry loader (never returns nothing).
TRef<TBitmapStore> LoadMusIcoStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                   const TLoadCallback& callback);
// The icon of name's extension, without reading a file.
TRef<TImage> LoadMusicIcon(const UnicodeString& name);
// The grey label of text, about 50 pixels high; null when it measures nothing.
TRef<TImage> RenderExtensionLabel(const UnicodeString& text);

// Start-up: the compiled-in picture and the loader for "mp3", "wma", "ogg", "wav", "m4a",
// "flac" and ".audiopreview".
void InitMusicIconsModule();
void FinishMusicIconsModule();

}  // namespace kov
