// ControlLibStartup - the start-up and finishing steps of the control library's modules.
#include "ControlLibStartup.h"
#include "qxControlPictures.h"
#include "qxDragDrop.h"
#include "qxFrameColorHelper.h"
#include "qxFrameDragDropUtils.h"
#include "qxFrameHeader.h"
#include "qxFrameListTheme.h"
#include "qxFrameListThemeEx.h"
#include "qxFrameSpinEdit.h"
#include "SlideCtrls2.h"
#include "qxKovSelectionTheme.h"
#include "qxStdBevel.h"
#include "qxStdFrameEdit.h"
#include "qxTabOptionsList.h"
#include "qxVectorGlyphs.h"
#include "winFrameDialogs.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it; they finish in reverse.
constexpr TModuleStep kControlLibSteps[] = {
    {"qxControlPictures", nullptr, &FinishControlPicturesModule},
    {"qxVectorGlyphs", nullptr, &FinishVectorGlyphsModule},
    {"qxTabOptionsList", nullptr, &FinishTabPictures},
    {"qxFrameColorHelper", nullptr, &FinishColorHelperModule},
    {"qxStdFrameEdit", &InitStdFrameEditModule, &FinishStdFrameEditModule},
    {"qxFrameDragDropUtils", &InitDragDropUtilsModule, &FinishDragDropUtilsModule},
    {"qxDragDrop", &InitDragDropModule, &FinishDragDropModule},
    {"qxKovSelectionTheme", nullptr, &FinishKovSelectionThemeModule},
    {"SlideCtrls2", nullptr, &FinishSlideCtrls2Module},
};

}  // namespace

std::span<const TModuleStep> ControlLibModuleSteps()
{
    return kControlLibSteps;
}

}  // namespace kov
