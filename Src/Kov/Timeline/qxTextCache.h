// qxTextCache - laid-out label texts kept between paints: an element per text, dropped when a
// paint pass no longer used it.
//
// The key is the text alone (one font per cache owner). Main thread only; the cache owns its
// elements, callers borrow them until the next EndPass or Clear.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <unordered_map>

namespace kov {

class TDrawFrame;
class TTextElement;
struct TFontParams;

class TTextCache {
public:
    // The element of text (made with frame and font on first request; nil without a frame),
    // marked as used in this pass.
    TTextElement* Get(TDrawFrame* frame, const UnicodeString& text, const TFontParams& font);
    void BeginPass();
    // Frees the entries the pass did not use.
    void EndPass();
    void Clear();
    int32_t Count() const { return int32_t(FItems.size()); }

    uint32_t Generation = 0;
    int32_t Used = 0;

private:
    struct TEntry {
        TRef<TTextElement> Element;
        uint32_t Generation = 0;
    };
    std::unordered_map<UnicodeString, TEntry> FItems;
};

}  // namespace kov
