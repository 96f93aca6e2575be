/*
 * Keeps one text element per distinct string across paints: Get stamps what it returns with the
 * current pass number, and EndPass, run after the painting that BeginPass opened, erases entries
 * whose stamp is older.
 */
#include "qxTextCache.h"
#include "qxDrawFrames.h"
#include "qxTextElement.h"

namespace kov {

TTextElement* TTextCache::Get(TDrawFrame* frame, const UnicodeString& text,
                              const TFontParams& font)
{
    auto it = FItems.find(text);
    if (it == FItems.end()) {
        if (!frame)
            return nullptr;
        TEntry e;
        e.Element = frame->CreateTextElement(text, 1, int32_t(text.size()), font, 0);
        if (!e.Element)
            return nullptr;
        it = FItems.emplace(text, std::move(e)).first;
        it->second.Generation = Generation;
        ++Used;
    } else if (it->second.Generation != Generation) {
        it->second.Generation = Generation;
        ++Used;
    }
    return it->second.Element.Get();
}

void TTextCache::BeginPass()
{
    ++Generation;
    Used = 0;
}

void TTextCache::EndPass()
{
    // Used counts distinct entries stamped in this pass, so once it reaches Count nothing is stale
    // and the sweep is skipped.
    if (Used >= Count())
        return;
    for (auto it = FItems.begin(); it != FItems.end();)
        it = it->second.Generation != Generation ? FItems.erase(it) : std::next(it);
}

void TTextCache::Clear()
{
    FItems.clear();
    Used = 0;
}

}  // namespace kov
