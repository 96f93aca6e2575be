// SDLClipbrd - the program's clipboard over SDL2: Unicode text shared with other programs,
// images, rich text and HTML inside the program.
//
// Installed as the program-wide clipboard object (qxClipbrd) by the platform layer's start-up.
// SDL keeps only text, so images (as device-independent bitmap blocks: header, colour masks or
// palette, rows), rich text and HTML stay in the process as byte blocks. Putting one of them
// empties SDL's text, so no other program pastes stale text; a change of SDL's text that this
// object did not make drops them. SDL tells of changes made elsewhere with its clipboard-update
// event, which the window layer passes to CheckChanged; SDL has no sequence number, so the
// object counts its own changes and every text it finds changed. On X11 the text another
// program holds is read by SDLX11Selection (SDL's own read gives up after about a second).
// Without a video driver the text stays inside the process. Main thread only (SDL's rule for
// video).
#pragma once
#include "SysObj.h"
#include "qxClipbrd.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TBitmap;
class TFastDIB;

class TSDLClipbrd : public TProcessClipbrd {
public:
    using TClipbrd::QueryFormat;
    UnicodeString GetText() override;
    // Replaces everything on the clipboard with the text.
    void SetText(const UnicodeString& text) override;
    // The bitmap as a device-independent bitmap: 8-bit grey through a grey palette, 15- and
    // 16-bit pixels as 5-6-5 bit fields, 24-bit as it is, anything else as 32-bit A8R8G8B8.
    // Empties the clipboard first, only once per outermost opening. False for nil or an empty
    // bitmap.
    bool SetImage(TBitmap* image) override;
    // Moves on with every change made here and whenever the clipboard's text differs from the
    // last text seen (another program's change; the blocks are dropped then).
    int32_t GetSequenceNumber() override;
    // The bitmap of the clipboard's DIB block as a new bitmap the caller owns (24-bit, or
    // 32-bit A8R8G8B8 for 32-bit blocks); nil when there is none or the block does not hold a
    // whole picture.
    TBitmap* GetImage() override;
    // kClipRichText and kClipHtml: the block as it was put. Any other kind answers false at
    // once.
    bool GetCustomData(int32_t kind, std::vector<uint8_t>& data) override;
    // kClipRichText and kClipHtml; empties the clipboard first as SetImage does.
    bool SetCustomData(int32_t kind, std::span<const uint8_t> data) override;
    bool HasTextPrefix(const UnicodeString& text, bool ignoreCase) override;

    // The DIB as it is (1, 4, 8, 16, 24 or 32 bits; palette, bit fields and rows) as the
    // clipboard's image; empties the clipboard first as SetImage does. False for nil or a DIB
    // without pixels.
    bool SetDib(TFastDIB* dib);

    // Nested opening: every successful Open pairs with one Close. Puts inside one outermost
    // opening add up (text excepted): a second put of one kind replaces the first. Nothing
    // else holds the clipboard here, so Open always succeeds and ClipboardBusy stays clear.
    virtual bool Open();
    virtual void Close();
    // Empties the clipboard: SDL's text and the blocks.
    virtual void Clear();
    int32_t OpenDepth() const { return FOpenCount; }

private:
    // Empties once per outermost opening; opens and closes around it when not open.
    void EmptyOnce();
    void Changed() override;

    UnicodeString FLastText;
    int32_t FSequence = 0;
    int32_t FOpenCount = 0;
    bool FEmptied = false;
    std::vector<uint8_t> FDib, FRichText, FHtml;
};

// The clipboard's DIB block of a DIB: a 40-byte header, the three colour masks for bit fields,
// the palette (4 bytes an entry, 2 to the bit count entries) for 8 bits or fewer, then the rows
// as they lie in memory. Empty for nil or a DIB without pixels.
std::vector<uint8_t> DibToClipboardBlock(const TFastDIB* dib);
// The picture of a DIB block (uncompressed, RLE8, RLE4 or bit fields) as a new bitmap; nil when
// the block is short, its header lies (sizes, palette, runs beyond its bytes) or the picture
// is beyond the bitmap limits. The block may be hostile: every read stays inside it.
TRef<TBitmap> ClipboardBlockToBitmap(std::span<const uint8_t> block);

// Start-up: makes a TSDLClipbrd the program-wide clipboard object (video starts only when the
// clipboard is first used). Its end frees it, before SDL stops.
void InitSDLClipbrdModule();
void FinishSDLClipbrdModule();

}  // namespace kov
