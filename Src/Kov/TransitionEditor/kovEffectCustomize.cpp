// kovEffectCustomize - the background block of the transition editor dialog and its store.
#include "kovEffectCustomize.h"
#include "KovDocMediaKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "KovColorOptions.h"
#include "qxCommFrameControls.h"
#include "qxFrameControlHelpers.h"
#include "qxFrameControlStyles.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxLocal.h"
#include "qxCaseFolding.h"
#include <array>
#include <cmath>

namespace kov {

namespace {

// The keys of the background rows, in the order of the list's choice and detail rows (nil: a
// row bound to no key). A block without a background shows the colours and the gradient a new
// slide is given, and "from the slides".
std::array<TOptionBindingRef, bgcCount> ChoiceBindings()
{
    // The rows and the style numbers run in different orders: row 2 stands for style 3 and row 3
    // for style 2. Row 0 stays nil, so Build skips it when it binds the choices.
    const TDocIntKey& style = DocKey::BackgroundStyle;
    return {nullptr, BindDocKeyMatch(style, 1), BindDocKeyMatch(style, 3),
            BindDocKeyMatch(style, 2), BindDocKeyMatch(style, 4, 4)};
}

std::array<TOptionBindingRef, bgdCount> DetailBindings()
{
    return {BindDocKey(DocKey::BackgroundColor),
            BindDocKey(DocKey::BackgroundColor1, DocKey::kNewGradientColor1),
            BindDocKey(DocKey::BackgroundColor2),
            BindDocKey(DocKey::BackgroundColorStyle, 1),
            BindDocKey(DocKey::BackgroundFile),
            BindDocKey(DocKey::BackgroundSize),
            BindDocKey(DocKey::EffectBackground, DocKey::kEffectBgFade)};
}

}  // namespace

// --- store -----------------------------------------------------------------------------------

UnicodeString TEffectOptionsStore::ReadRaw(const UnicodeString&, const UnicodeString& key)
{
    // An entry that lacks the key reads the same as one that holds an empty value.
    TIniItem* item = Entry ? Entry->FindValueItem(key, false) : nullptr;
    return item ? TIniItem::GetValue(item) : UnicodeString();
}

void TEffectOptionsStore::WriteRaw(const UnicodeString&, const UnicodeString& key,
                                   const UnicodeString& value)
{
    if (!Entry || SameText(key, DocKey::AspectRatio.Name))
        return;
    Entry->SetValue(key, SameText(key, DocKey::CoverMode.Name) ? UnicodeString(u"1") : value);
}

void TEffectOptionsStore::SaveProp(TOptionsRowAccess& row, bool& stop)
{
    // An unbound row returns at once with stop unchanged, so the base class only meets rows that
    // have a key to work on. Loading and the modified check below follow the same rule.
    if (row.GetRowBinding())
        TOptionsStore::SaveProp(row, stop);
}

void TEffectOptionsStore::LoadProp(TOptionsRowAccess& row, bool& stop)
{
    if (row.GetRowBinding())
        TOptionsStore::LoadProp(row, stop);
}

void TEffectOptionsStore::IsPropModified(TOptionsRowAccess& row, bool& stop)
{
    if (row.GetRowBinding())
        TOptionsStore::IsPropModified(row, stop);
}

// --- block -----------------------------------------------------------------------------------

void TEffectCustomizeHelper::Dispose()
{
    // The pointers are only forgotten here; freeing the background list is the work of
    // HandleEvent, when the first line goes.
    Background = nullptr;
    TransparentRow = nullptr;
    Store.Reset();
    TEffectTypeHelper::Dispose();
}

void TEffectCustomizeHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Worked out before the base handler runs, because FirstLine belongs to the base, which may
    // change it while it handles the same event.
    const bool linesGo = code == fcDestroy && sender == FirstLine;
    TEffectTypeHelper::HandleEvent(sender, code, param);
    if (linesGo)
        TransparentRow = nullptr;
    if (code == fcDestroy && sender == Background)
        Background = nullptr;
    // The background list is no line of the options list: it goes with the block's lines.
    if (linesGo && Background) {
        // The member is cleared and the handler removed before the list is freed, so its own
        // destroy event does not come back into this method halfway through.
        TBgFrameOptionsList* list = Background;
        Background = nullptr;
        list->GetEvents()->RemoveHandler(this);
        Free(list);
    }
}

void TEffectCustomizeHelper::Init(TEffectProp* entry)
{
    if (!Store)
        Store = New<TEffectOptionsStore>();
    // A later Init only points the same store at another entry; rows already on screen keep their
    // values until LoadOptions runs.
    Store->Entry = entry;
}

void TEffectCustomizeHelper::Build()
{
    // The background list is created on the list's panel, so without a panel nothing can be built.
    if (!List || !List->Panel)
        return;
    List->AddLine(2)->AddProp(CreateSpacerProp);
    List->AddGroupCaption(GetTranslation(u"FormAskSlideEffect", u"GroupBackground",
                                         u"Background of transition?"));
    Background = CreateBgFrameOptionsList(List->Panel);
    Background->GetEvents()->Add(fcDestroy, this);
    Background->LayoutMode = 2;
    const TOptionsLineFormat* format = List->GetFormat(2);
    const double s = Background->GetStyles() ? Background->GetStyles()->ScaleX : 1.0;
    // The left edge lines up with the second column of format 2; a format with a single position
    // falls back to a scaled 240.
    Background->AnchorLeft = format->Count() > 1 ? format->Positions[1] : Background->ScaleX(240);
    Background->AnchorTop = 0;
    // Each term is truncated on its own, so the margin is not simply 23 times the scale: 1.0 gives
    // 20 + 3 = 23, and 1.25 gives 2 * 12 + 3 = 27.
    Background->AnchorRight = 2 * int32_t(std::trunc(10 * s)) + int32_t(std::trunc(3 * s));
    Background->AnchorBottom = 0;
    Background->Setup(List, true, false);
    const std::array<TOptionBindingRef, bgcCount> choices = ChoiceBindings();
    for (int32_t i = 0; i < bgcCount; ++i)
        if (TOptionsProp* row = Background->ChoiceRows[size_t(i)]; row && choices[i])
            row->Bind(choices[i]);
    const std::array<TOptionBindingRef, bgdCount> details = DetailBindings();
    for (int32_t i = 0; i < bgdCount; ++i)
        if (TOptionsProp* row = Background->DetailRows[size_t(i)])
            row->Bind(details[i]);
    if (TOptionsProp* style = Background->DetailRows[bgdGradientStyle])
        style->SetItems(u"1,2");
    List->AddLine(2)->AddProp(CreateSpacerProp);
    TransparentRow =
        List->AddLine(2)
            ->AddProp(CreateCheckBoxProp, GetTranslation(u"FormAskSlideEffect",
                                                         u"TransparentBackground",
                                                         u"Transparent background of slides?"))
            ->Bind(BindDocKey(DocKey::TransparentBg));
    List->AddLine(2)->AddProp(CreateSpacerProp);
}

void TEffectCustomizeHelper::Show()
{
    TEffectTypeHelper::Show();
    LoadOptions();
}

void TEffectCustomizeHelper::Hide()
{
    // The values must be taken first: KeepChanges does nothing once FirstLine is gone.
    KeepChanges();
    TEffectTypeHelper::Hide();
}

void TEffectCustomizeHelper::LoadOptions()
{
    if (!Store || !List)
        return;
    Store->LoadOptions(*List);
    if (Background) {
        Background->UpdateState();
        Store->LoadOptions(*Background);
    }
}

void TEffectCustomizeHelper::SaveTo(TEffectProp* target)
{
    if (!Store || !List || !target)
        return;
    // The store writes to whatever Entry points at, so target takes its place for the two saves.
    // When KeepChanges passes the bound entry itself, the swap changes nothing.
    TEffectProp* own = Store->Entry;
    Store->Entry = target;
    Store->SaveOptions(*List);
    if (Background)
        Store->SaveOptions(*Background);
    Store->Entry = own;
}

void TEffectCustomizeHelper::KeepChanges()
{
    // Without lines there are no rows to read, and the entry already holds what was kept before
    // they went.
    if (Store && Store->Entry && FirstLine)
        SaveTo(Store->Entry);
}

}  // namespace kov
