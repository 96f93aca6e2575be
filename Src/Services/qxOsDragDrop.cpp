// qxOsDragDrop - the drop target's effect choice, text lines and pushed drops.
#include "qxOsDragDrop.h"
#include "qyExceptions.h"

namespace kov {

namespace {

// Collects the files and texts of a pushed drop and settles the drop in one go. BeginDrop opens
// it, AddFile and AddText fill it, and CompleteDrop runs the handlers, then clears the data.
// FInDrag gates these steps, so data pushed outside a drop is ignored and handlers must read
// theirs before CompleteDrop returns.
constexpr uint8_t kShift = 0x01;
constexpr uint8_t kAlt = 0x04;
constexpr uint8_t kCtrl = 0x08;

}  // namespace

TDragDropTarget* CreateDragDropTarget(TRefObject*)
{
    return nullptr;
}

// Ctrl alone asks for copy, Alt alone or Ctrl+Shift for link; otherwise, or when that effect is
// not allowed, the order is move, copy, link. Other bits are masked off first: with allowed 3
// (copy and move), shift 24 (ctrl and left) becomes 8 and gives copy, while 16 gives move.
uint8_t ChooseDropEffect(uint8_t allowed, uint8_t shift)
{
    const uint8_t keys = shift & (kShift | kAlt | kCtrl);
    if (keys == kCtrl && (allowed & kDropEffectCopy))
        return kDropEffectCopy;
    if ((keys == kAlt || keys == (kCtrl | kShift)) && (allowed & kDropEffectLink))
        return kDropEffectLink;
    if (allowed & kDropEffectMove)
        return kDropEffectMove;
    if (allowed & kDropEffectCopy)
        return kDropEffectCopy;
    return allowed & kDropEffectLink;
}

std::vector<UnicodeString> SplitDropTextLines(const UnicodeString& text)
{
    std::vector<UnicodeString> lines;
    UnicodeString line;
    size_t i = 0;
    for (; i < text.size() && text[i] != 0; ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        // Only the opposite character completes a pair: CR LF is one break, but LF LF is two with
        // an empty line between.
        const char16_t pair = c == u'\r' ? u'\n' : u'\r';
        if (i + 1 < text.size() && text[i + 1] == pair)
            ++i;
    }
    // Pushed even when empty, so empty text gives one empty line and a trailing break adds one.
    lines.push_back(line);
    return lines;
}

intptr_t TPushedDragDropTarget::Revoke()
{
    Forget();
    // With the window at 0, a later BeginDrop opens no drop.
    return std::exchange(FWindow, 0);
}

bool TPushedDragDropTarget::HasFormat(int32_t kind)
{
    KOV_ASSERT(kind >= kDropFormatFiles && kind <= kDropFormatText);
    if (!FInDrag)
        return false;
    if (kind == kDropFormatFiles)
        return !FFiles.empty();
    if (kind == kDropFormatText)
        return !FTexts.empty();
    return false;  // window systems hand no bitmaps over
}

bool TPushedDragDropTarget::GetStrings(std::vector<UnicodeString>& list)
{
    if (!FInDrag)
        return false;
    // Text wins: once a text was pushed, even an empty one, the files are not listed.
    if (!FTexts.empty()) {
        for (const UnicodeString& t : FTexts)
            for (UnicodeString& l : SplitDropTextLines(t))
                list.push_back(std::move(l));
        return true;
    }
    if (!FFiles.empty()) {
        list.insert(list.end(), FFiles.begin(), FFiles.end());
        return true;
    }
    return false;
}

void TPushedDragDropTarget::BeginDrop()
{
    Forget();
    if (FWindow)
        FInDrag = true;
}

void TPushedDragDropTarget::AddFile(const UnicodeString& file)
{
    if (FInDrag && !file.empty())
        FFiles.push_back(file);
}

void TPushedDragDropTarget::AddText(const UnicodeString& text)
{
    if (FInDrag)
        FTexts.push_back(text);
}

bool TPushedDragDropTarget::CompleteDrop(TDropPoint screen, TDropPoint client, uint8_t shift)
{
    if (!FInDrag)
        return false;
    auto hold = TRef<TDragDropTarget>::Share(this);  // a handler may let go of the target
    const uint8_t allowed = kDropEffectCopy;  // the window systems offer copies only
    FState = kDragEntered;
    bool taken = false;
    if (OnDragOver) {
        TDragState state{shift, allowed, ChooseDropEffect(allowed, shift)};
        taken = OnDragOver(this, screen, client, state) && state.Effect != kDropEffectNone;
    } else {
        taken = (allowed & FEffects) != 0;
    }
    // OnDragOver may have called Revoke, which clears FInDrag and the data; the drop then ends as
    // a leave.
    if (taken && FInDrag) {
        FState = kDragDropped;
        uint8_t effect = ChooseDropEffect(allowed, shift);
        // OnDrop gets effect by reference and can refuse by setting it to none, even when it
        // answers true.
        taken = OnDrop && OnDrop(this, screen, client, shift, allowed, effect) &&
                effect != kDropEffectNone;
    } else {
        FState = kDragOutside;
        if (OnDragLeave)
            OnDragLeave(this);
        taken = false;
    }
    Forget();
    return taken;
}

void TPushedDragDropTarget::Forget()
{
    FInDrag = false;
    FFiles.clear();
    FTexts.clear();
}

}  // namespace kov
