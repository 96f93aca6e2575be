// qxEffectProject - the one-slide project a custom transition is played or edited in.
#include "qxEffectProject.h"
#include "KovDocClipKeys.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovUndo.h"
#include "qxKovEffects.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <cmath>

namespace kov {

namespace {

int32_t RoundEffectTime(double t)
{
    const double r = std::nearbyint(t);
    // Written as a negated test so that NaN lands here too and gives 0; the limits are checked
    // before the cast because converting an out-of-range double to int32_t is undefined.
    if (!(r > -2147483648.0))
        return r != r ? 0 : INT32_MIN;
    return r < 2147483647.0 ? int32_t(r) : INT32_MAX;
}

// Walks the tree depth first and changes it in place; nodes nested more than 256 levels below the
// start are left unscaled.
void ScaleEffectLevel(TIniList* node, double factor, int32_t offsetMs, int32_t depth)
{
    if (!node || depth > 256)
        return;
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        const UnicodeString type = TIniItem::GetValue(o);
        if (SameText(type, DocKey::kKeyFrameType)) {
            // One without a time lies at the slide's begin whatever the duration.
            if (!FindDocKey(o, DocKey::KeyOrigin) && !FindDocKey(o, DocKey::KeyTime))
                continue;
            const double time = ReadKeyFrameTime(o);
            const int32_t origin = ReadKeyFrameOrigin(o);
            if (origin == DocKey::kKeyOriginSlideBegin) {
                WriteDoc(o, DocKey::KeyTime, RoundEffectTime(time * factor));
            } else if (origin == DocKey::kKeyOriginPrevEffectEnd) {
                // The origin changes along with the time, since the result now counts from the
                // slide's begin: time -200 with offset 1000 and factor 2 gives 1600.
                WriteKeyFrameTime(o, DocKey::kKeyOriginSlideBegin,
                                  RoundEffectTime((time + offsetMs) * factor));
            }
            continue;
        }
        if (SameText(type, u"Video") && factor != 0) {
            const double fps = ReadClipNumber(o, DocKey::FpsMultiplier);
            // Playback speed runs against duration: at factor 2 a multiplier of 1 becomes 0.5.
            // Factor 0 is kept out above because of this division.
            WriteClipNumber(o, DocKey::FpsMultiplier, fps / factor);
        }
        ScaleEffectLevel(o, factor, offsetMs, depth + 1);
    }
}

}  // namespace

void ScaleEffectKeyPoints(TIniList* node, double factor, int32_t offsetMs)
{
    ScaleEffectLevel(node, factor, offsetMs, 0);
}

TRef<TKovProject> MakeCustomEffectProject(TIniList* node, int32_t durationMs)
{
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    SetDefaults(project.Get(), false);
    TSlide* slide = project->Slides->AddNew(false);
    TIniSection* section = slide->GetSection();
    if (node) {
        // A slide that does not say how long it was designed for is taken as it is.
        const TIniItem* stated = FindDocKey(node, DocKey::EffectSlideTime);
        // Designed for 5000 ms and shown at 10000, the factor is 2, so a key point at 1500 moves
        // to 3000. Scaling comes before Assign so that the slide receives the scaled values.
        const int32_t designed = stated ? ReadDoc(stated, DocKey::EffectSlideTime) : 0;
        if (designed > 0)
            ScaleEffectKeyPoints(node, double(durationMs) / designed, 0);
        section->Assign(node);
    } else {
        WriteDoc(section, DocKey::CoverMode, true);
        AddDefaultVariantContent(section);
    }
    slide->SetDuration(durationMs);
    // Written after Assign so that it replaces the designed time from node; otherwise a later call
    // on this slide would scale the already scaled key points again.
    WriteDoc(section, DocKey::EffectSlideTime, durationMs);
    auto* undo = new TKovUndo(project.Get());
    Free(project->SetUndo(undo));
    // Both marks must precede SaveState, so that the first state covers the slides and the
    // options.
    undo->MarkAllSlidesChanged();
    undo->MarkOptionsChanged();
    undo->SaveState();
    return project;
}

}  // namespace kov
