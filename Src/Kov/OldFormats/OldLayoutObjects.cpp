// OldLayoutObjects - object kinds, masks and filters of older layouts: the Root container,
// image indexes, text comments, mip bias, animation switches, colour filters of keyframes,
// masks and viewports, chroma keys, boxes and texts.
#include "OldLayoutLadder.h"
#include "SysLog.h"
#include "qxKovUtils.h"
#include "qxLog.h"
#include <algorithm>

namespace kov::oldlayout {

// At most one quote comes off each end, and a text of a single character is left alone. The result
// holds at least one line: when nothing is left after stripping, as with a bare pair of quotes, it
// is one line with a space. Separators side by side or at the end give empty lines, so "a^&^&b"
// becomes "a", "" and "b".
std::vector<UnicodeString> SplitOldText(const UnicodeString& text)
{
    UnicodeString t = text;
    if (t.size() > 1) {
        if (t.front() == u'"')
            t.erase(0, 1);
        if (!t.empty() && t.back() == u'"')
            t.pop_back();
    }
    if (t.empty())
        t = u" ";
    std::vector<UnicodeString> lines;
    size_t start = 0;
    for (;;) {
        const size_t at = t.find(u"^&", start);
        if (at == UnicodeString::npos) {
            lines.push_back(t.substr(start));
            return lines;
        }
        lines.push_back(t.substr(start, at - start));
        start = at + 2;
    }
}

std::vector<TIniObject*> SectionRoots(TIniFile* doc)
{
    std::vector<TIniObject*> roots;
    TSectionList* sections = doc ? doc->SectionList() : nullptr;
    // Sections without such a block are skipped, so a position in the result is not a section
    // index.
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i)
        if (TIniObject* root = FirstOfType(sections->GetSection(i), u"Root"))
            roots.push_back(root);
    return roots;
}

void SetGifAnimationKeysOfSlide(TLadder& l, TIniList* slide)
{
    for (TIniObject* o : Blocks(slide)) {
        if (!IsType(o, u"image") && !IsType(o, u"mainimage"))
            continue;
        const UnicodeString file = l.ResolveProjectFile(Raw(o, u"ImageName"));
        // The length test keeps the substr start in range, and it also drops the empty name
        // returned for a file that was not found.
        if (file.size() > 4 && SameText(file.substr(file.size() - 4), u".gif"))
            FillGifAnimKeys(o, file);
    }
}

void ConvertMipBias(TIniList* slide)
{
    RemoveKey(slide, u"ZSort");
    WalkObjects(slide, false, [](TIniObject* o, TIniList*) {
        RemoveKey(o, u"ZSort");
        if (IsType(o, u"image") || IsType(o, u"mainimage") || IsType(o, u"text") ||
            IsType(o, u"textcomment")) {
            // Both switches are read before they are removed below. Both on gives 0.5 and both off
            // gives -0.5; with just one on, no bias is written and an existing MipLodBias stays.
            // The old keys go from every object walked, whatever its type.
            const bool blur = Bool(o, u"SimpleBlure", false);
            const bool mip = Bool(o, u"MipLevels", false);
            if (mip && blur)
                SetFloat(o, u"MipLodBias", 0.5);
            else if (!mip && !blur)
                SetFloat(o, u"MipLodBias", -0.5);
        }
        RemoveKey(o, u"MipLevels");
        RemoveKey(o, u"SimpleBlure");
    });
}

// Walks parents before their children and shares one list across the whole recursion, so a number
// taken in one branch is known in the branches visited after it. Keyframes are skipped together
// with all they hold.
void AssignImageIndexes(TIniList* node, std::vector<UnicodeString>& list, int32_t depth)
{
    if (depth >= kMaxWalkDepth)
        return;
    for (TIniObject* o : Blocks(node)) {
        if (IsKeyframe(o))
            continue;
        const UnicodeString v = Raw(o, u"ImageIndex");
        if (!v.empty())
            list.push_back(v);
        if (IsType(o, u"mainimage") || IsType(o, u"mainvideo")) {
            // Cuts the first four characters off the type, so "mainimage" becomes "image" and
            // "mainvideo" becomes "video", with the letter case of the rest kept.
            TIniItem::SetValue(o, o->Value().ToUnicode().substr(4, 5));
            if (v.empty()) {
                // Takes the lowest number whose text is not in the list yet: with "1" and "3"
                // present, the object gets 2. Other kinds of object without an index stay without
                // one.
                int32_t n = 1;
                while (std::find(list.begin(), list.end(), IntToStr(n)) != list.end())
                    ++n;
                SetInt(o, u"ImageIndex", n);
                list.push_back(IntToStr(n));
            }
        }
        AssignImageIndexes(o, list, depth + 1);
    }
}

void ConvertTextComments(TIniList* node)
{
    WalkObjects(node, false, [](TIniObject* o, TIniList*) {
        // The retyping has to come first: the test below then sees a Text object and converts the
        // wording of the former comment in the same visit.
        if (IsType(o, u"TextComment")) {
            SetRaw(o, u"IsComment", u"1");
            TIniItem::SetValue(o, u"Text");
        }
        if (IsType(o, u"Text") && HasKey(o, u"Text")) {
            const std::vector<UnicodeString> lines = SplitOldText(Raw(o, u"Text"));
            UnicodeString joined;
            for (size_t i = 0; i < lines.size(); ++i)
                joined += (i ? u"\r\n" : u"") + lines[i];
            SetRawBytes(o, u"Text", EscapeIniText(joined));
        }
    });
}

void WrapInRootContainer(TLadder& l, TIniList* section)
{
    // The blocks are listed before the container exists, so it is not moved into itself, and
    // moving blocks out of the section does not disturb the loop.
    const std::vector<TIniObject*> before = Blocks(section);
    TIniObject* root = TIniObject::Create(section, u"Container", u"Root");
    for (TIniObject* o : before) {
        if (IsType(o, u"Root") || IsType(o, u"AnEffect") || IsType(o, u"Music"))
            continue;
        // A GUID already present is kept, so references to it still hold.
        if (Raw(o, u"GUID").empty())
            SetRaw(o, u"GUID", l.NewGuid());
        root->Add(o);
    }
}

void EnableImageStrips(TIniList* node)
{
    WalkObjects(node, false, [](TIniObject* o, TIniList*) {
        if (IsType(o, u"Image") &&
            (Int(o, u"AnimColumns", 1) > 1 || Int(o, u"AnimRows", 1) > 1))
            SetRaw(o, u"AnimEnable", u"1");
    });
}

void ConvertColorisation(TIniList* root)
{
    WalkObjects(root, false, [](TIniObject* o, TIniList*) {
        for (TIniObject* k : Blocks(o)) {
            if (!IsKeyframe(k))
                continue;
            const std::vector<UnicodeString> f = SplitFields(Raw(k, u"Colorisation"));
            // Three colour parts and an amount in tenths: fields 255, 128, 0 and 500 give Color
            // "#FF8000" and Amount 50. With any other number of fields no filter is made, yet the
            // old key is still removed. The 0xFF mask holds each part to two hex digits.
            if (f.size() == 4) {
                TIniObject* filter = TIniObject::Create(k, u"Colorization", u"Filter");
                SetInt(filter, u"Amount", RoundEven(FieldFloat(f[3], 0) * 0.1));
                UnicodeString color = u"#";
                for (int i = 0; i < 3; ++i)
                    color += IntToHex(uint32_t(FieldInt(f[i], 0)) & 0xFF, 2);
                SetRaw(filter, u"Color", color);
                SetRaw(filter, u"Preset", u"Custom");
            }
            RemoveKey(k, u"Colorisation");
        }
    });
}

void ConvertMasksAndViewports(TLadder& l, TIniList* root)
{
    WalkObjects(root, false, [&](TIniObject* o, TIniList*) {
        if (!IsType(o, u"viewport"))
            return;
        // Listed before the two containers are created, so that neither is sorted into the other.
        // Both are created even when the viewport is empty. Keyframes stay directly under the
        // viewport; masks go to the stencil and the rest to the content.
        const std::vector<TIniObject*> held = Blocks(o);
        TIniObject* content = TIniObject::Create(o, u"Content1", u"MaskContent");
        SetRaw(content, u"GUID", l.NewGuid());
        TIniObject* stencil = TIniObject::Create(o, u"Stencil1", u"MaskStencil");
        SetRaw(stencil, u"GUID", l.NewGuid());
        for (TIniObject* b : held) {
            if (IsKeyframe(b))
                continue;
            if (IsType(b, u"videomask")) {
                const std::vector<TIniObject*> keys = Blocks(b);
                // A mask without children passes this test too and is moved, but gets no filters,
                // since those are added per keyframe. One that fails stays directly under the
                // viewport with its old type.
                if (!std::all_of(keys.begin(), keys.end(), [](TIniObject* k) { return IsKeyframe(k); })) {
                    GetLog()->WriteLine(u"Project conversion: the video mask \"" + b->GetName() +
                                        u"\" holds more than keyframes and is left as it is.");
                    continue;
                }
                const bool invert = Bool(b, u"Invert", false);
                TIniItem::SetValue(b, u"Video");
                for (TIniObject* k : keys) {
                    if (invert)
                        TIniObject::Create(k, u"Invert", u"Filter");
                    TIniObject* c = TIniObject::Create(k, u"Colorization", u"Filter");
                    SetInt(c, u"Amount", 100);
                    SetRaw(c, u"Color", u"#808080");
                    SetRaw(c, u"Preset", u"Custom");
                }
                stencil->Add(b);
            } else if (IsType(b, u"mask")) {
                TIniItem::SetValue(b, u"Image");
                stencil->Add(b);
            } else {
                content->Add(b);
            }
        }
    });
}

void EnableChroma(TIniList* root)
{
    WalkObjects(root, true, [](TIniObject* o, TIniList*) {
        if (IsType(o, u"video") && Float(o, u"ChromaDelta", 0) > 0)
            SetRaw(o, u"ChromaEnable", u"1");
    });
}

namespace {

// The inside flag turns on below a MaskStencil, carries down to all descendants and is dropped
// below a nested ViewPort until that one's own MaskStencil. An image in stencil, viewport, content
// is therefore not marked, while one directly in the stencil is.
void MarkMasked(TIniList* node, bool inside, int32_t depth)
{
    if (depth >= kMaxWalkDepth)
        return;
    for (TIniObject* b : Blocks(node)) {
        if (inside && IsType(b, u"Image"))
            SetRaw(b, u"RestoreAlpha", u"1");
        const bool childInside = (inside && !IsType(b, u"ViewPort")) || IsType(b, u"MaskStencil");
        MarkMasked(b, childInside, depth + 1);
    }
}

}  // namespace

void MarkMaskedImages(TIniList* root) { MarkMasked(root, false, 0); }

void ConvertBoxesAndTexts(TIniList* root)
{
    WalkObjects(root, true, [](TIniObject* c, TIniList*) {
        if (IsType(c, u"Box")) {
            // A keyframe without Opacity counts as 100, hence visible. A box with keyframes at 0
            // and 50 is left alone; with 0 and 0, or with no keyframes, its fill becomes fully
            // transparent and its keyframes go to 100, so the box stays unseen through its fill
            // instead of its opacity.
            bool visible = false;
            const std::vector<TIniObject*> blocks = Blocks(c);
            for (TIniObject* k : blocks)
                if (IsType(k, u"KeyPoint") && Int(k, u"Opacity", 100) != 0)
                    visible = true;
            if (!visible) {
                SetRaw(c, u"FillMode", u"Solid");
                SetRaw(c, u"Color1", u"0,0,0,0");
                SetRaw(c, u"Color2", u"0,0,0,0");
                SetInt(c, u"Alpha1", 0);
                SetInt(c, u"Alpha2", 0);
                for (TIniObject* k : blocks)
                    if (IsType(k, u"KeyPoint"))
                        SetInt(k, u"Opacity", 100);
            }
        } else if (IsType(c, u"Text")) {
            SetRaw(c, u"Rasterize", u"0");
        }
    });
}

}  // namespace kov::oldlayout
