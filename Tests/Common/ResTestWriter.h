// Resource containers, icon files and icon groups built in memory for tests, field by field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kov::test {

using TResBytes = std::vector<uint8_t>;

inline void ResPutLE16(TResBytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void ResPutLE32(TResBytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

struct TResItem {
    std::string Section;  // "icogrp", "icon" or a custom type's name
    std::string Name;     // escaped with a leading "_" when it starts with a digit or "_"
    TResBytes Data;
};

// "QXRES0", the entries, the INI index (extra index text appended as given), its length.
inline TResBytes BuildQxRes(const std::vector<TResItem>& items, const std::string& extraIndex = {})
{
    TResBytes b = {'Q', 'X', 'R', 'E', 'S', '0'};
    std::string index;
    std::string section;
    for (const TResItem& it : items) {
        const uint32_t at = uint32_t(b.size());
        ResPutLE32(b, uint32_t(it.Data.size()));
        b.insert(b.end(), it.Data.begin(), it.Data.end());
        if (it.Section != section) {
            section = it.Section;
            index += "[" + section + "]\r\n";
        }
        const bool escape = !it.Name.empty() && ((it.Name[0] >= '0' && it.Name[0] <= '9') ||
                                                 it.Name[0] == '_');
        index += (escape ? "_" : "") + it.Name + "=" + std::to_string(at) + "\r\n";
    }
    index += extraIndex;
    b.insert(b.end(), index.begin(), index.end());
    ResPutLE32(b, uint32_t(index.size()));
    return b;
}

// One image of an icon file or icon group.
struct TIcoImage {
    uint8_t Width = 0, Height = 0, Colors = 0;
    uint16_t Word4 = 1;   // planes, or a cursor's hot spot x
    uint16_t Word6 = 32;  // bit count, or a cursor's hot spot y
    TResBytes Data;
};

// The first 12 bytes of a directory entry, shared by icon files and icon groups.
inline void ResPutIconEntry(TResBytes& b, const TIcoImage& im)
{
    b.push_back(im.Width);
    b.push_back(im.Height);
    b.push_back(im.Colors);
    b.push_back(0);
    ResPutLE16(b, im.Word4);
    ResPutLE16(b, im.Word6);
    ResPutLE32(b, uint32_t(im.Data.size()));
}

// An ICO (type 1) or CUR (type 2) file: directory, entries, then the images in order.
inline TResBytes BuildIco(uint16_t type, const std::vector<TIcoImage>& images)
{
    TResBytes b;
    ResPutLE16(b, 0);
    ResPutLE16(b, type);
    ResPutLE16(b, uint32_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const TIcoImage& im : images) {
        ResPutIconEntry(b, im);
        ResPutLE32(b, offset);
        offset += uint32_t(im.Data.size());
    }
    for (const TIcoImage& im : images)
        b.insert(b.end(), im.Data.begin(), im.Data.end());
    return b;
}

// An icon-group resource (type 1) whose entries name icons firstId, firstId + 1, ...
inline TResBytes BuildIconGroup(const std::vector<TIcoImage>& images, uint16_t firstId,
                                uint16_t type = 1)
{
    TResBytes b;
    ResPutLE16(b, 0);
    ResPutLE16(b, type);
    ResPutLE16(b, uint32_t(images.size()));
    uint16_t id = firstId;
    for (const TIcoImage& im : images) {
        ResPutIconEntry(b, im);
        ResPutLE16(b, id++);
    }
    return b;
}

// A 32-bit icon DIB of w x h filled with one A8R8G8B8 colour, with an all-zero AND mask.
inline TResBytes IconDib32(int32_t w, int32_t h, uint32_t argb)
{
    TResBytes b;
    ResPutLE32(b, 40);
    ResPutLE32(b, uint32_t(w));
    ResPutLE32(b, uint32_t(h * 2));
    ResPutLE16(b, 1);
    ResPutLE16(b, 32);
    for (int i = 0; i < 6; ++i)
        ResPutLE32(b, 0);
    for (int32_t i = 0; i < w * h; ++i)
        ResPutLE32(b, argb);
    const int32_t maskStride = ((w + 31) / 32) * 4;
    b.insert(b.end(), size_t(maskStride * h), 0);
    return b;
}

}  // namespace kov::test
