// KovSlideEffect - object-tree transitions.
#include "KovSlideEffect.h"
#include "KovDocTransitionKeys.h"
#include "qxKovImage.h"
#include "qxKovSlideHost.h"
#include "qxIni.h"
#include "qxImage.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

void ForEachImage(TKovObject* obj, const std::function<void(TKovImage*)>& f)
{
    if (!obj)
        return;
    if (auto* img = dynamic_cast<TKovImage*>(obj))
        f(img);
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        ForEachImage(obj->GetChild(i), f);
}

}  // namespace

void TEffectBufferTag::Dispose()
{
    Buffer.Reset();
    TRefObject::Dispose();
}

TRealSlideFilter::TRealSlideFilter(TIniObject* block)
{
    TransparentBg = ReadDoc(block, DocKey::TransparentBg);
    CustomEffBg = ReadDoc(block, DocKey::EffectBackground);
    SlideFlag = TransparentBg ? 1 : 0;
}

void TRealSlideFilter::Dispose()
{
    UnbindBuffers();
    RootItem = nullptr;
    EffectSlide.Reset();
    TSlideEffFilter::Dispose();
}

void TRealSlideFilter::SetTime(float fraction)
{
    if (!EffectSlide)
        return;
    TKovSlide* s = EffectSlide.Get();
    const bool playing = Playing && fraction > LastFraction;
    s->UpdateAndPlace(s->Start + double(fraction) * (s->NextStart - s->Start), playing, true);
    LastFraction = fraction;
}

void TRealSlideFilter::SetSlides(TDrawItem* outgoing, TDrawItem* incoming)
{
    PrepareSlides(dynamic_cast<TKovSlide*>(outgoing), dynamic_cast<TKovSlide*>(incoming));
}

void TRealSlideFilter::PrepareSlides(TKovSlide* a, TKovSlide* b)
{
    TKovSlide* e = EffectSlide.Get();
    if (!a || !b || !e)
        return;
    auto takeBackground = [&](TKovSlide* from) {
        e->SetBackgroundFile(from->Background.FileName);
        e->SetBackgroundSize(from->Background.Size);
        e->SetBackgroundColor1(from->Background.Color1);
        e->SetBackgroundColor2(from->Background.Color2);
        e->SetBackgroundStyle(from->Background.Style);
    };
    switch (CustomEffBg) {
    case DocKey::kEffectBgPrevious:
        takeBackground(a);
        e->SetItems(a, nullptr);
        break;
    case DocKey::kEffectBgNext:
        takeBackground(b);
        e->SetItems(b, nullptr);
        break;
    case DocKey::kEffectBgFade:
        takeBackground(a);
        e->SetBackground2(LastFraction, b->Background.Style, b->Background.Color1,
                          b->Background.Color2, b->Background.FileName, b->Background.Size);
        e->SetItems(a, b);
        break;
    default:
        break;
    }
}

void TRealSlideFilter::BindBuffers(TEffectBufferOwner* owner)
{
    if (!owner)
        return;
    ForEachImage(EffectSlide.Get(), [&](TKovImage* img) {
        if ((img->EffectBufferKind != 1 && img->EffectBufferKind != 2) || !img->Image)
            return;
        auto tag = New<TEffectBufferTag>();
        tag->Index = img->EffectBufferKind - 1;
        tag->Buffer = TRef<TRefObject>::Share(owner->GetEffectBuffer(tag->Index));
        img->Image->Store()->AddTag(tag.Get());
    });
}

void TRealSlideFilter::Prepare(TRefObject* effecter)
{
    BindBuffers(dynamic_cast<TEffectBufferOwner*>(effecter));
}

void TRealSlideFilter::UnbindBuffers()
{
    ForEachImage(EffectSlide.Get(), [](TKovImage* img) {
        if (!img->Image)
            return;
        while (auto* tag = img->Image->Store()->FindTag<TEffectBufferTag>())
            img->Image->Store()->RemoveTag(tag);
    });
}

TRef<TDrawFilter> CreateSlideEffectFilter(TKovSlide* slide, TIniObject* block)
{
    if (!slide || !block || !slide->Host)
        return nullptr;
    auto filter = New<TRealSlideFilter>(block);
    auto e = New<TKovSlide>(slide->Host, 0, nullptr);
    const TSize screen = ReadShowSize(block);
    e->SetNativeSize({float(screen.Width), float(screen.Height)});
    e->DrawSize = e->NativeSize;
    const int32_t length = ReadDoc(block, DocKey::EffectSlideTime);
    e->Index = -1;
    e->Start = 0;
    e->NextStart = length;
    e->EffectSlide = true;
    e->LoadBackground(nullptr, block);
    TKovSlideTimes times;
    times.Duration = length;
    e->Props->LoadFromNode(block, times);
    e->BuildChildren();
    filter->EffectSlide = e;
    filter->RootItem = e.Get();
    return filter;
}

TRef<TDrawFilter> ObjectTreeEffectFilter(TDrawItem* slide, TRefObject* description)
{
    auto* s = dynamic_cast<TKovSlide*>(slide);
    auto* block = dynamic_cast<TIniObject*>(description);
    if (!s || !block)
        return nullptr;
    return CreateSlideEffectFilter(s, block);
}

}  // namespace kov
