// qxEffectProject - the one-slide project a custom transition is played or edited in.
//
// A custom transition is designed for one duration ("CustomEffTime" of its slide); shown at
// another, its key points move with the duration and its videos play faster or slower.
// MakeCustomEffectProject makes the project of a transition slide at a given duration; the
// transitions' new source files take their "Main" from such a project. Main thread.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TIniList;
class TKovProject;

// Key points of node that count from the slide's begin ("SlideBegin", no origin or a word the
// show does not know) get Time x factor; at "PrevEffectEnd" they become "SlideBegin" at
// (Time + offset) x factor (rounded, ties to even); others stay. Times are read as the show
// reads them (whole ms, a fraction ignored). Key points are
// not entered; a "Video" object's "FPSMultiplier" becomes FPSMultiplier / factor (factor not 0).
void ScaleEffectKeyPoints(TIniList* node, double factor, int32_t offsetMs);
// A new project of the default settings with one slide holding the transition slide node
// (scaled from its "CustomEffTime" to durationMs; node is changed) or, without a node, the
// default transition content; the slide lasts durationMs, its "CustomEffTime" too, and the
// first undo state is saved. The caller owns the project.
TRef<TKovProject> MakeCustomEffectProject(TIniList* node, int32_t durationMs);

}  // namespace kov
