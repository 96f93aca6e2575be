// SDLMouseCursor - mouse cursors by id over SDL2.
#include "SDLMouseCursor.h"
#include "OsText.h"
#include "SDLVideo.h"
#include "qxBitmap.h"
#include "qxColors.h"
#include "qxIcoFile.h"
#include "qxImage.h"
#include "qxStream.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kov {

namespace {

// A loaded cursor: its pixels and hot spot, and the SDL cursor made of them (nil where the
// driver makes none).
struct TLoadedCursor {
    // A null handle still takes up its place in the list, so the id stays usable and
    // CursorHandleOf shows the arrow for it.
    SDL_Cursor* Cursor = nullptr;
};

// Entry n of Loaded is id 1000 + n, so entries are appended and never removed singly; taking one
// out would shift the ids after it.
struct TCursorState {
    std::array<SDL_Cursor*, 10> System{};
    // Tells "not asked yet" from "asked, and SDL made none", so a failed system cursor is not
    // requested again at each lookup.
    std::array<bool, 10> SystemTried{};
    std::vector<TLoadedCursor> Loaded;
    std::map<std::string, int32_t> Names;  // UTF-8 name -> id
    // Set by SetCursorById(-1); the next visible id sees it and turns the pointer back on.
    bool Hidden = false;
};

TCursorState& Cursors()
{
    static TCursorState state;
    return state;
}

// The order is that of ids 0-9, since SystemCursor indexes this table by id.
constexpr SDL_SystemCursor kSystemCursors[10] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEALL,
    SDL_SYSTEM_CURSOR_WAIT,
};

// Creates the cursor on first use and keeps it. The index must be 0-9, as nothing here checks it.
// An entry is marked as tried only once video is up, so a lookup made too early is repeated later.
SDL_Cursor* SystemCursor(int32_t index)
{
    TCursorState& s = Cursors();
    if (!s.SystemTried[size_t(index)] && EnsureSDLVideo()) {
        s.SystemTried[size_t(index)] = true;
        s.System[size_t(index)] = SDL_CreateSystemCursor(kSystemCursors[index]);
    }
    return s.System[size_t(index)];
}

// An SDL cursor from a bitmap's pixels; nil when the driver makes none.
SDL_Cursor* MakeColorCursor(const TBitmap& bmp, TPoint hotSpot)
{
    const int32_t w = bmp.Width(), h = bmp.Height();
    // The size is checked before the pixel buffer is allocated, which bounds it at 1024 x 1024
    // pixels.
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || !EnsureSDLVideo())
        return nullptr;
    std::vector<TFColorA> pixels(size_t(w) * size_t(h));
    const int32_t bpp = bmp.BytesPerPixel();
    std::vector<TFColor> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        std::span<TFColorA> out(pixels.data() + size_t(y) * size_t(w), size_t(w));
        if (bpp == 4) {
            bmp.GetPixels32(out, 0, 0, y, w);
        } else if (bpp == 3) {
            // Pixels of 3 bytes carry no alpha, so each one is widened with alpha 255, fully
            // opaque.
            bmp.GetPixels24(row, 0, 0, y, w);
            for (int32_t x = 0; x < w; ++x)
                out[size_t(x)] = TFColorA{row[size_t(x)].b, row[size_t(x)].g, row[size_t(x)].r, 255};
        } else {
            return nullptr;
        }
    }
    // The surface borrows the pixels vector instead of copying it, so the vector must outlive the
    // surface. The pitch is w * 4 bytes because rows are packed without padding.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    // SDL refuses a hot spot outside the surface, so it is pulled to the nearest edge: x = 40 in a
    // cursor 32 wide becomes 31.
    SDL_Cursor* c = SDL_CreateColorCursor(surface, std::clamp(hotSpot.X, 0, w - 1),
                                          std::clamp(hotSpot.Y, 0, h - 1));
    SDL_FreeSurface(surface);
    return c;
}

int32_t AddCursor(SDL_Cursor* cursor)
{
    TCursorState& s = Cursors();
    s.Loaded.push_back({cursor});
    return kFirstLoadedCursor + int32_t(s.Loaded.size()) - 1;
}

}  // namespace

SDL_Cursor* CursorHandleOf(int32_t id)
{
    if (id == -1)
        return nullptr;
    TCursorState& s = Cursors();
    // Id 1002 reads Loaded[2]; an id past the end of the list falls through to the arrow below.
    if (id >= kFirstLoadedCursor && id - kFirstLoadedCursor < int32_t(s.Loaded.size())) {
        SDL_Cursor* c = s.Loaded[size_t(id - kFirstLoadedCursor)].Cursor;
        if (c)
            return c;
        return SystemCursor(0);
    }
    if (id < 0 || id > 9)
        id = 0;
    return SystemCursor(id);
}

bool SetCursorById(int32_t id)
{
    if (!EnsureSDLVideo())
        return false;
    TCursorState& s = Cursors();
    if (id == -1) {
        SDL_ShowCursor(SDL_DISABLE);
        s.Hidden = true;
        return true;
    }
    SDL_Cursor* c = CursorHandleOf(id);
    // Showing comes before the null check, so the pointer reappears even when the driver has no
    // cursor for the id.
    if (s.Hidden) {
        SDL_ShowCursor(SDL_ENABLE);
        s.Hidden = false;
    }
    if (!c)
        return false;
    // Setting is skipped when the cursor is already current; the result is then read back from
    // SDL, not assumed.
    if (SDL_GetCursor() != c)
        SDL_SetCursor(c);
    return SDL_GetCursor() == c;
}

void RefreshCursor()
{
    if (EnsureSDLVideo())
        SDL_SetCursor(nullptr);  // SDL's way to show the current cursor again
}

// Looks the name up in the cache, then reads the file, picks one image and turns it into a cursor.
// Failures to read or decode return 0 before anything is cached, but a file that decodes gets an
// id even if the driver makes no cursor of it.
int32_t LoadCursorByName(const UnicodeString& name)
{
    TCursorState& s = Cursors();
    const std::string key = ToOsText(name);
    if (auto it = s.Names.find(key); it != s.Names.end())
        return it->second;
    if (name.empty())
        return 0;
    TRef<TStream> stream;
    try {
        // "@hand" is read as "RES:hand"; a lone "@" is too short for that and is taken as a file
        // name.
        stream = name.size() > 1 && name[0] == u'@' ? ReadFile(u"RES:" + name.substr(1))
                                                     : ReadFile(name);
    } catch (const std::exception&) {
        return 0;
    }
    if (!stream)
        return 0;
    SDL_Cursor* cursor = nullptr;
    try {
        auto file = New<TIcoFile>(stream.Get(), false, name);
        const int32_t index = file->BestIndex(32, 32);
        if (index < 0)
            return 0;
        TRef<TImage> image = file->GetImage(index);
        if (!image)
            return 0;
        TPoint hot;
        // In a cursor file the directory entry's planes and bit-count fields hold the hot spot's x
        // and y; in an icon file they are real image data, so they are left unused.
        if (file->IsCursor())
            hot = {file->Entry(index).Planes, file->Entry(index).BitCount};
        if (TBitmap* bmp = image->GetBitmap())
            cursor = MakeColorCursor(*bmp, hot);
        else
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    const int32_t id = AddCursor(cursor);
    s.Names[key] = id;
    return id;
}

int32_t CursorFromImage(TImage* image, TPoint hotSpot)
{
    if (!image)
        return 0;
    TBitmap* bmp = image->GetBitmap();
    if (!bmp)
        return 0;
    SDL_Cursor* cursor = MakeColorCursor(*bmp, hotSpot);
    // Unlike LoadCursorByName, a cursor the driver cannot make gets no id here, and the caller
    // sees 0.
    if (!cursor)
        return 0;
    return AddCursor(cursor);
}

int32_t LoadedCursorCount()
{
    return int32_t(Cursors().Loaded.size());
}

void FreeCursors()
{
    TCursorState& s = Cursors();
    // SDL frees its remaining cursors itself when its video subsystem quits. After that the stored
    // handles are dangling, so they are dropped without being passed to SDL_FreeCursor.
    const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    for (TLoadedCursor& c : s.Loaded)
        if (c.Cursor && video)
            SDL_FreeCursor(c.Cursor);
    for (SDL_Cursor*& c : s.System) {
        if (c && video)
            SDL_FreeCursor(c);
        c = nullptr;
    }
    // Clearing the marks along with the handles lets a later lookup create the system cursors
    // again. With Loaded emptied too, numbering restarts at 1000, so ids handed out before this
    // call must not be used afterwards.
    s.SystemTried = {};
    s.Loaded.clear();
    s.Names.clear();
    s.Hidden = false;
}

void InitMouseCursorModule()
{
    // Nothing to start: cursors load on first use (the drawing back end's LoadCursor).
}

void FinishMouseCursorModule()
{
    FreeCursors();
}

}  // namespace kov
