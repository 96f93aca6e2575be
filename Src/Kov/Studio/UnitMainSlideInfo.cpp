// UnitMainSlideInfo - the main window's slide information written into its status and tool bar
// items: which slide of how many (or how many are selected), the main file's name and size,
// the picture's pixel size and the current slide's durations.
#include "UnitMain.h"
#include "GetImageSizeThread.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovSlideInfo.h"
#include "UnitMainToolbars.h"
#include "qxFileExts.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"
#include "qyTypes.h"

namespace kov {

void TMainFrame::WriteSlideInfo()
{
    TToolBarStore* store = ToolEvents ? ToolEvents->Store.Get() : nullptr;
    TKovProject* project = FProject.Get();
    if (!store || !project || !project->Slides)
        return;
    const TSlideInfoState s = ReadSlideInfoState(project);
    State.SlideCount = s.SlideCount;
    State.SelectedSlides = s.SelectedCount;
    auto msg = [](const char16_t* key, const char16_t* def) {
        return GetLangText(u"Messages", key, def);
    };
    // The label of no or several selected slides (one selected: SlideInfoTexts writes it).
    if (s.SelectedCount == 0)
        SetStatusText("slidelabelinbar",
                      s.SlideCount == 0 ? UnicodeString()
                                        : GetLangText(u"LightTable", u"Label1", u"Slides") + u" " +
                                              IntToStr(s.SlideCount));
    else if (s.SelectedCount >= 2)
        SetStatusText("slidelabelinbar", msg(u"selected", u"Selected") + u": " +
                                             IntToStr(s.SelectedCount) + u" " +
                                             msg(u"of", u"of") + u" " + IntToStr(s.SlideCount));
    for (const auto& [id, text] : SlideInfoTexts(s))
        SetStatusText(id, text);
    if (s.SlideCount == 0) {
        // No slide to describe (a new or emptied project): the file line tells of the file
        // selected in the file list, if any, and of nothing from the project before.
        SetStatusText("slideduration", {});
        SetStatusText("fullslideduration", {});
        OnFileSelectionChanged();
        return;
    }
    if (s.SelectedCount != 1 || s.MainFile.empty())
        return;
    // The slide's size now; a file list answer still on its way is dropped.
    if (MediaSizeWorker)
        MediaSizeWorker->Request({});
    SetStatusText("mediasize", MediaFileSizeText(s.MainFile));
}

}  // namespace kov
