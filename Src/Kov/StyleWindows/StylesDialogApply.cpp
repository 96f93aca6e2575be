/*
 * Turns a finished style document into slides of the project. The marking and fitting functions
 * change only the document, so they have to run before it is inserted. ReplaceSelectedSlides then
 * swaps it for whatever is selected, and ReplaceSlidesOneByOne uses the selection as that
 * function's argument, selecting one slide at a time and asking its callback for a document.
 */
#include "StylesDialogApply.h"
#include "KovDocSlideKeys.h"
#include "KovShowDocument.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovEffectData.h"
#include "qxStyleApply.h"
#include "qyStringUtils.h"
#include <algorithm>

namespace kov {

void MarkStyleDocumentSlides(TIniFile* doc, const UnicodeString& optionsText, bool keepDuration)
{
    if (!doc)
        return;
    // The count comes from the sections themselves, so marking ends at the first gap: with Slide1,
    // Slide2 and Slide4 the last stays unmarked.
    for (int32_t n = 1;; ++n) {
        TIniSection* slide = TIniFile::FindSection(doc, u"Slide" + IntToStr(n));
        if (!slide)
            break;
        WriteDoc(slide, DocKey::StyleOptions, optionsText);
        if (keepDuration)
            WriteDoc(slide, DocKey::KeepDuration, true);
    }
}

int32_t StyleDocumentSlideDuration(TIniFile* doc, int32_t n)
{
    if (!doc || n < 1)
        return 0;
    const int64_t end = ReadDoc(doc, DocKey::SlideEnd, n);
    const int64_t start = n > 1 ? ReadDoc(doc, DocKey::SlideEnd, n - 1) : 0;
    // The subtraction is done in 64 bits and an end before its start counts as 0.
    return int32_t(std::clamp<int64_t>(end - start, 0, INT32_MAX));
}

void FitStyleDocumentTail(TIniFile* doc, int32_t effectTime, int32_t lastTransition)
{
    if (!doc || effectTime <= 0)
        return;
    const int32_t n = ReadSlideCount(doc);
    if (n >= 1) {
        const int64_t start = n > 1 ? ReadDoc(doc, DocKey::SlideEnd, n - 1) : 0;
        const int64_t q = StyleDocumentSlideDuration(doc, n);
        // With start 10000, duration 5000 and effectTime 2000, a lastTransition of 1000 ends the
        // slide at 13000, one of 4000 at 14000.
        const int64_t kept = std::max<int64_t>(q - effectTime, std::max(lastTransition, 0));
        WriteDoc(doc, DocKey::SlideEnd, int32_t(std::clamp<int64_t>(start + kept, 0, INT32_MAX)),
                    n);
    }
    if (TIniSection* main = TIniFile::FindSection(doc, u"Main"))
        if (TIniItem* key = TIniList::FindKey(main, u"aftereffecttime"); key && key->Detach())
            Free(key);
}

void FitStyleDocumentTailToEffects(TIniFile* doc, int32_t effectTime)
{
    if (!doc || effectTime <= 0)
        return;
    const int32_t n = ReadSlideCount(doc);
    int32_t g = 0;
    if (n >= 1) {
        auto effects = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
        // Slide numbers in the document start at 1, the effect manager's index at 0.
        g = effects->GetSlideEffectTime(0, n - 1);
    }
    FitStyleDocumentTail(doc, effectTime, g);
}

bool ReplaceSelectedSlides(TKovProject* project, TIniFile* doc)
{
    if (!project || !doc || !TIniFile::FindSection(doc, u"Slide1"))
        return false;
    TSlides* slides = project->Slides;
    // Must be read before the deletion, which takes the selection away with the slides.
    const int32_t first = slides->GetFirstSelected();
    if (first < 0)
        return false;
    // The style's slides take the place and time of the replaced ones: the slide before them
    // keeps its own duration. Their transitions are the style's own: the durations the dialog
    // fitted to the show assume them (a replaced slide's transition kept in their place made a
    // five-second slide one second long).
    slides->DeleteSelected(false, true);
    return InsertStyleSlides(project, first, doc, false);
}

std::vector<int32_t> ReplaceSlidesOneByOne(TKovProject* project,
                                           const std::function<TRef<TIniFile>(int32_t index)>& build)
{
    std::vector<int32_t> handled;
    if (!project || !build)
        return handled;
    TSlides* slides = project->Slides;
    std::vector<int32_t> indexes;
    slides->GetSelectedIndexes(indexes);
    std::sort(indexes.begin(), indexes.end());
    const int32_t count = slides->GetCount();
    slides->SetAllSelected(false);
    // With 2 and 5 selected, 5 may become three slides and 2 is still at index 2.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        TSlide* slide = slides->GetItem(*it);
        if (!slide)
            continue;
        slide->SetSelected(true);
        handled.push_back(*it);
        TRef<TIniFile> doc = build(*it);
        if (doc)
            ReplaceSelectedSlides(project, doc.Get());
        slides->SetAllSelected(false);
    }
    // After a change in the count the recorded indexes could mean other slides, so nothing is
    // reselected.
    if (slides->GetCount() == count)
        for (int32_t i : indexes)
            if (TSlide* s = slides->GetItem(i))
                s->SetSelected(true);
    return handled;
}

}  // namespace kov
