#include "qxKovObjectEditorFrame.h"

#include "qxKovObjectPropUtils.h"

#include "KovProject.h"
#include "qxByteStringLists.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qyTypes.h"

namespace kov {

TKovProjectEditorSrc::TKovProjectEditorSrc(TKovProject* project, int32_t slideIndex)
    : Project(project)
{
    SlideIndex = slideIndex;
    UndoStart = project && project->Undo ? project->Undo->GetCurrentState() : 0;
    GetProjectEvents()->Add(kProjectUndoChanged, this);
}

void TKovProjectEditorSrc::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TKovEditorSrc::HandleEvent(sender, code, param);
    if (code == kProjectUndoChanged)
        Reset();
}

int32_t TKovProjectEditorSrc::GetSlideCount()
{
    return Project ? Project->Slides->GetCount() : 0;
}

int32_t TKovProjectEditorSrc::SaveUndoState(int32_t kind)
{
    Project->Undo->MarkSlideChanged(SlideIndex);
    return Project->Undo->SaveState();
}

TIniFile* TKovProjectEditorSrc::GetProjectIni()
{
    return Project ? Project->Document() : nullptr;
}

bool TKovProjectEditorSrc::GetObjectFileName(TKovObjectProps* props, UnicodeString& name)
{
    if (!Project)
        return false;
    return GetObjectSourceFile(Project, props, name);
}

bool TKovProjectEditorSrc::GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen)
{
    width = Project->ReadInt(u"::opt_scr_width:1920");
    height = Project->ReadInt(u"::opt_scr_height:1080");
    fullScreen = Project->ReadInt(u"::opt_scr_full:1") == 1;
    return true;
}

int32_t TKovProjectEditorSrc::GetProjectSlideCount()
{
    return Project->Slides->GetCount();
}

TIniSection* TKovProjectEditorSrc::FindSection(const UnicodeString& name)
{
    // "Slide<n>" in any case, digits to the end, addresses the n-th slide wherever its
    // section lies in the document.
    size_t end = 5;
    int64_t n = 0;
    while (end < name.size() && name[end] >= u'0' && name[end] <= u'9' && n < 1000000000) {
        n = n * 10 + (name[end] - u'0');
        ++end;
    }
    if (end > 5 && end == name.size() && SameText(name.substr(0, 5), u"slide")) {
        if (n >= 1 && n <= GetProjectSlideCount())
            return Project->Slides->GetItem(int32_t(n - 1))->GetSection();
        return nullptr;
    }
    return Project->Document()->ForceSection(name);
}

TIniObject* TKovProjectEditorSrc::GetSlideRoot(int32_t index)
{
    if (index < 0 || index >= GetSlideCount())
        return nullptr;
    return Project->Slides->GetItem(index)->GetRootContainer();
}

int32_t TKovProjectEditorSrc::GetSlideStartTime(int32_t index)
{
    const int32_t count = GetSlideCount();
    if (index >= 0 && index < count)
        return Project->Slides->GetStartOrEnd(index);
    if (index > 0 && count > 0)
        return Project->Slides->GetShowLength();
    return 0;
}

void TKovProjectEditorSrc::GetSlideTiming(TKovSlideTimes& timing, int32_t index)
{
    timing = {};
    if (index < 0 || index >= GetSlideCount())
        return;
    TSlides* slides = Project->Slides;
    timing.OutEffect = slides->GetEffectTime(index + 1, false);
    timing.InEffect = slides->GetEffectTime(index, false);
    timing.Duration = slides->GetItem(index)->GetDuration() + timing.OutEffect;
}

bool TKovProjectEditorSrc::UpdateScaleTimes(int32_t index)
{
    if (index < 0 || index >= GetSlideCount())
        return false;
    TSlide* slide = Project->Slides->GetItem(index);
    if (slide->ReadInt(u"::ScaleMode:0") == 0)
        return false;
    TCommaList stored;
    stored.SplitUnicode(slide->ReadString(u"::ScaleTimes:"), ',');
    TKovSlideTimes t;
    GetSlideTiming(t, index);
    const int32_t now[3] = {t.Duration - t.OutEffect, t.InEffect, t.OutEffect};
    bool same = true;
    for (int32_t i = 0; i < 3 && same; ++i)
        same = stored.GetIntDef(i, 0) == now[i];
    if (same)
        return false;
    slide->WriteString(u"::ScaleTimes:", IntToStr(now[0]) + u"," + IntToStr(now[1]) + u"," +
                                             IntToStr(now[2]));
    return true;
}

bool TKovProjectEditorSrc::IsScaleMode()
{
    if (SlideIndex < 0 || SlideIndex >= GetSlideCount())
        return false;
    return Project->Slides->GetItem(SlideIndex)->ReadInt(u"::ScaleMode:0") != 0;
}

bool TKovProjectEditorSrc::UndoRedo(bool redo, bool all)
{
    TAbstractKovUndo* undo = Project->Undo;
    const int32_t position = undo->GetCurrentState();
    if (redo) {
        const int32_t last = undo->GetStateCount() - 1;
        if (position >= last)
            return false;
        if (all)
            undo->GoToState(last);
        else
            undo->Redo();
        return true;
    }
    if (position <= UndoStart)
        return false;
    if (all)
        undo->GoToState(UndoStart);
    else
        undo->Undo();
    return true;
}

bool TKovProjectEditorSrc::CanUndoRedo(bool redo)
{
    TAbstractKovUndo* undo = Project->Undo;
    if (redo)
        return undo->GetCurrentState() < undo->GetStateCount() - 1;
    return undo->GetCurrentState() > UndoStart;
}

void TKovProjectEditorSrc::RevertChanges()
{
    TAbstractKovUndo* undo = Project->Undo;
    undo->MarkSlideChanged(SlideIndex);
    undo->GoToState(undo->GetCurrentState());
}

TIniSection* TKovProjectEditorSrc::GetSavedSection(const UnicodeString& name)
{
    if (!Project || !Project->Undo || !Project->Undo->Stack)
        return nullptr;
    return Project->Undo->Stack->GetSavedSection(name);
}

}  // namespace kov
