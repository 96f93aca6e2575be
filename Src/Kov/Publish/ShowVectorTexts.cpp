// ShowVectorTexts - the vector-text renderings a published show carries.
#include "ShowVectorTexts.h"
#include "KovDocTextKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovSource2.h"
#include "qxKovText.h"
#include "qxParamText.h"
#include "qxStringUtils.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kov {

namespace {

// Documents built in memory are not bounded by the parser's nesting limit: the walk is.
constexpr int32_t kMaxTextDepth = 256;

// The lines of a text as the player shows them, by the block they were loaded from.
using TExpandedTexts = std::unordered_map<const TIniObject*, TTextLines>;

bool IsVectorText(TIniObject* o)
{
    return TIniItem::ValueEquals(o, DocKey::kTextObjectType, false) &&
           !ReadDoc(o, DocKey::Rasterize);
}

bool HasMacroText(TIniList* list, int32_t depth)
{
    if (!list || depth >= kMaxTextDepth)
        return false;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        if (TIniItem::ValueEquals(o, u"KeyPoint", false))
            continue;
        if (IsVectorText(o) &&
            ReadDoc(o, DocKey::ObjectText).find(u"<%") != UnicodeString::npos)
            return true;
        if (HasMacroText(o, depth + 1))
            return true;
    }
    return false;
}

void CollectExpanded(TKovObject* o, TExpandedTexts& out)
{
    for (int32_t i = 0; i < o->GetChildCount(); ++i) {
        TKovObject* c = o->GetChild(i);
        if (auto* text = dynamic_cast<TKovText*>(c); text && text->Props && text->Props->Node) {
            text->ExpandMacros();
            out[text->Props->Node] = text->ExpandedLines;
        }
        CollectExpanded(c, out);
    }
}

// Builds what the player shows from section, as it builds it: slide index (from 0) at its
// start, or for index -1 a custom dialog (no times, opened at 0). Its pictures are placed and
// the macros of its texts answered: a dialog answers "0" for the slide number (its index is -1)
// and the show's slide count, and its own pictures' names, sizes and facts, whichever slide it is
// opened over.
TExpandedTexts ExpandSlideTexts(const TShowModel* model, TIniSection* section, int32_t index,
                                TFileAccessorIntf* files)
{
    TIniFile* ini = model->Doc.Get();
    TIniSection* main = TIniFile::FindSection(ini, u"Main");
    const TShowTimes& times = model->Times;
    const TSize show = ReadShowSize(main);
    auto host = New<TKovSlideHost>(
        files, UnicodeString(), [show] { return show; },
        [ini](const UnicodeString& name) -> TIniList* { return TIniFile::FindSection(ini, name); },
        TKovSlideHost::TEffectResourceFunc());
    host->ScreenSize = show;
    // The player's count: that of its show source.
    host->SlideCount = times.Count();
    // The host and its slide go with this call; the show is borrowed for it.
    host->GetSlideEnd = [&times](int32_t number) { return double(EndOfSlide(times, number)); };
    TExpandedTexts out;
    {
        TRef<TKovSlide> slide;
        if (index >= 0) {
            slide = New<TKovSlide>(host.Get(), 0, nullptr);
            slide->Index = index;
            slide->SetNativeSize({float(show.Width), float(show.Height)});
            // From the end of the slide before it to its own end (its start past the times).
            slide->Start = EndOfSlide(times, index);
            slide->NextStart = index < times.Count() ? EndOfSlide(times, index + 1) : slide->Start;
            slide->LoadFromProject(main, section, nullptr, false, index, 0, 0);
        } else {
            slide = New<TKovDialog>(host.Get(), 0, nullptr);
            slide->SetNativeSize({float(show.Width), float(show.Height)});
            slide->LoadFromProject(main, section, nullptr, false, -1, 0, 0);
            slide->Start = slide->NextStart = slide->EffectIn = slide->EffectOut = 0;
        }
        slide->UpdateAndPlace(slide->Start, false, true);
        CollectExpanded(slide.Get(), out);
    }
    return out;
}

void CollectTexts(TIniList* list, int32_t depth, const TExpandedTexts& expanded,
                  std::vector<UnicodeString>& names)
{
    if (!list || depth >= kMaxTextDepth)
        return;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        if (TIniItem::ValueEquals(o, u"KeyPoint", false))
            continue;
        if (IsVectorText(o)) {
            TTextLines lines;
            if (const auto at = expanded.find(o); at != expanded.end())
                lines = at->second;
            else
                QuotedTextToStrings(
                    u"\"" +
                        ReadObjectText(o) +
                        u"\"",
                    lines);
            if (std::all_of(lines.begin(), lines.end(), [](const auto& l) { return l.empty(); }))
                lines.assign(1, u" ");
            TTextParams params = DefaultTextParams;
            params.FontName = ReadDoc(o, DocKey::FontName);
            params.FontStyle = ReadFontStyle(o);
            const UnicodeString name = TextNameToVectorTextName(
                TextParamsToImageName(EscapeUpperCase(lines), params, false));
            names.push_back(name);
        }
        CollectTexts(o, depth + 1, expanded, names);
    }
}

}  // namespace

std::vector<UnicodeString> GetVectorTextNames(const TShowModel* show)
{
    TIniFile* ini = show ? show->Doc.Get() : nullptr;
    std::vector<UnicodeString> names;
    TSectionList* sections = ini ? ini->SectionList() : nullptr;
    TRef<TFileAccessor> files;
    for (int32_t s = 0; sections && s < sections->Count(); ++s) {
        TIniSection* section = sections->GetSection(s);
        const UnicodeString n = section->GetName();
        if (!n.starts_with(u"Slide") && !n.starts_with(u"dialog_"))
            continue;
        // Texts with macros show what the player answers (slide number and count, the
        // pictures' names, sizes and facts): the slide or dialog is built to ask.
        TExpandedTexts expanded;
        const bool dialog = n.starts_with(u"dialog_");
        const int32_t number = dialog ? 0 : StrToIntDef(n.substr(5), 0);
        if ((dialog || number >= 1) && HasMacroText(section, 0)) {
            if (!files)
                files = New<TFileAccessor>(New<TRealFileSource>().Get());
            expanded = ExpandSlideTexts(show, section, dialog ? -1 : number - 1, files.Get());
        }
        CollectTexts(section, 0, expanded, names);
    }
    return names;
}

std::vector<UnicodeString> ShowVectorTextNames(const TShowModel* show)
{
    std::vector<UnicodeString> names;
    std::unordered_set<UnicodeString> seen;
    for (UnicodeString& name : GetVectorTextNames(show))
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    return names;
}

}  // namespace kov
