// KovUndo - the project's undo object: which sections changed, and the slides around states.
#include "KovUndo.h"
#include "KovObjectUtils.h"
#include "KovShowDocument.h"
#include "KovProject.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qyStringUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

int32_t TimesSlideCount(TIniFile* doc)
{
    return ReadSlideCount(doc);
}

}  // namespace

TKovUndo::TKovUndo(TKovProject* project) : Project(project)
{
    Stack = CreateIniUndo(false, project->Document());
}

void TKovUndo::Dispose()
{
    FChanged.clear();
    TAbstractKovUndo::Dispose();
}

void TKovUndo::MarkSectionChanged(const UnicodeString& name)
{
    FChanged.insert(LowerCase(name));
}

void TKovUndo::MarkSlideChanged(int32_t index)
{
    if (index < 0)
        return;
    if (TSlide* s = Project->Slides->GetItem(index))
        s->ChangedForUndo = true;
}

void TKovUndo::MarkAllSlidesChanged()
{
    for (int32_t i = 0; i < Project->Slides->GetCount(); ++i)
        MarkSlideChanged(i);
}

void TKovUndo::CommitSnapshot()
{
    // A loaded document whose slides have no objects yet: adopt them first, or the "Times"
    // rewrite below would count the empty list and drop every slide.
    if (!SlidesBound && Project->Slides->GetCount() == 0 &&
        TimesSlideCount(Project->Document()) > 0) {
        BindSlides();
        Project->Slides->ReadTimes(TIniFile::FindSection(Project->Document(), u"Times"), true);
    }
    // Every undo state starts from a clip store whose masters match the slides; a project
    // without clips gains no empty "Tracks" (the lookup would make one).
    if (TIniFile::FindSection(Project->Document(), u"Tracks") && ReconcileProjectClips(Project))
        MarkSectionChanged(u"Tracks");
    Project->Slides->FitKeptDurations();
    PrepareSections();
    const bool modified = OptionsChanged;
    std::vector<TIniSection*> sections = CollectChangedSections(true);
    ClearChangeMarks();
    Stack->SaveState(sections);
    BindSlides();
    if (OnStateSaved)
        OnStateSaved(this, GetCurrentState());
    if (OnChange)
        OnChange(this, modified);
}

void TKovUndo::PrepareSections()
{
    TIniFile* doc = Project->Document();
    TSlides* slides = Project->Slides;
    const int32_t n = slides->GetCount();
    FBoundUnchanged = false;
    if (SlidesBound) {
        std::vector<TIniSection*> list(size_t(n), nullptr);
        bool anyPrivate = false;
        for (int32_t i = 0; i < n; ++i) {
            TSlide* s = slides->GetItem(i);
            TIniSection* section = s->GetSection();
            KOV_ASSERT(section);
            if (s->OwnsSection()) {
                Free(TIniList::FindKey(section, u"undoid"));
                anyPrivate = true;
            } else if (!s->UndoId.empty()) {
                TIniItem* key = TIniList::ForceKey(section, u"undoid");
                if (!TIniItem::ValueEquals(key, s->UndoId, true))
                    TIniItem::SetValue(key, s->UndoId);
            }
            list[size_t(i)] = section;
        }
        // The slides still on the sections they were bound to, in that order: the sections
        // are where they belong already.
        FBoundUnchanged = !anyPrivate && list == FBound && TimesSlideCount(doc) == n;
        if (!FBoundUnchanged)
            Stack->ArrangeSections(u"Slide", 1, TimesSlideCount(doc), list);
    }
    for (int32_t i = 0; i < n; ++i) {
        TSlide* s = slides->GetItem(i);
        if (!s->OwnsSection())
            continue;
        TIniSection* target = doc->FindSectionNumbered(u"Slide", i + 1);
        if (!target) {
            target = new TIniSection();
            doc->Add(target);
            target->SetName(u"Slide" + IntToStr(i + 1));
        }
        target->Assign(s->GetSection());
        // The copy is what the document holds from now on.
        s->ChangedForUndo = true;
    }
    TIniSection* times = doc->ForceSection(u"Times");
    const UnicodeString id = GetUndoId(times);
    slides->WriteTimes(times);
    if (!id.empty())
        TIniList::WriteString(times, u"undoid", id);
}

std::vector<TIniSection*> TKovUndo::CollectChangedSections(bool withTimes)
{
    TIniFile* doc = Project->Document();
    TSlides* slides = Project->Slides;
    std::vector<TIniSection*> list;
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
        if (!slides->GetItem(i)->ChangedForUndo)
            continue;
        TIniSection* s = doc->FindSectionNumbered(u"Slide", i + 1);
        if (!s && !withTimes)
            continue;  // a new slide not in the document yet: nothing to bring back
        if (!s)
            throw EKovProjectError(u"The project has no section \"Slide" + IntToStr(i + 1) +
                                   u"\" for a changed slide.");
        list.push_back(s);
    }
    if (OptionsChanged)
        if (TIniSection* main = TIniFile::FindSection(doc, u"Main"))
            list.push_back(main);
    for (const UnicodeString& name : FChanged)
        if (TIniSection* s = TIniFile::FindSection(doc, name))
            list.push_back(s);
    if (withTimes)
        if (TIniSection* times = TIniFile::FindSection(doc, u"Times"))
            list.push_back(times);
    return list;
}

void TKovUndo::ClearChangeMarks()
{
    TSlides* slides = Project->Slides;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        slides->GetItem(i)->ChangedForUndo = false;
    OptionsChanged = false;
    FChanged.clear();
}

void TKovUndo::BindSlides()
{
    TIniFile* doc = Project->Document();
    TSlides* slides = Project->Slides;
    const int32_t n = TimesSlideCount(doc);
    if (FBoundUnchanged && n == slides->GetCount()) {
        // Nothing moved since the last binding: only ids new to this state are taken up.
        for (int32_t i = 0; i < n; ++i) {
            TSlide* slide = slides->GetItem(i);
            TIniItem* id = TIniList::FindKey(slide->GetSection(), u"undoid");
            if (!TIniItem::ValueEquals(id, slide->UndoId, true))
                slide->UndoId = TIniItem::GetValue(id);
        }
        FBoundUnchanged = false;
        return;
    }
    FBoundUnchanged = false;
    // Every section is checked before anything changes: a count far above the sections is
    // an error of the document, and no slide is made for it.
    std::vector<TIniSection*> sections;
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* s = doc->FindSectionNumbered(u"Slide", i + 1);
        if (!s)
            throw EKovProjectError(u"The project counts " + IntToStr(n) +
                                   u" slides but has no section \"Slide" + IntToStr(i + 1) +
                                   u"\".");
        sections.push_back(s);
    }
    if (n < slides->GetCount())
        slides->Clear(true, false);
    for (int32_t i = 0; i < n; ++i) {
        TSlide* slide = slides->GetItem(i);
        if (!slide) {
            // Made on its section: a new slide's own defaults would go at once.
            slide = new TSlide(Project, sections[size_t(i)]);
            slides->Add(slide);
        }
        if (slide->GetSection() != sections[size_t(i)])
            slide->SetSection(sections[size_t(i)]);
        slide->UndoId = GetUndoId(sections[size_t(i)]);
    }
    FBound = std::move(sections);
    SlidesBound = true;
}

void TKovUndo::DoGoToState(int32_t index)
{
    if (!Stack || !Project->Document() || index < 0 || index >= Stack->GetStateCount())
        return;
    Stack->GoToState(index, CollectChangedSections(false));
    AfterRestore();
}

bool TKovUndo::Undo()
{
    if (!Stack || !Stack->StepBack(CollectChangedSections(false)))
        return false;
    AfterRestore();
    return true;
}

bool TKovUndo::Redo()
{
    if (!Stack || !Stack->StepForward(CollectChangedSections(false)))
        return false;
    AfterRestore();
    return true;
}

void TKovUndo::AfterRestore()
{
    Project->CatalogueRefreshSuppressed = true;
    struct TAllowRefresh {
        TKovProject* P;
        ~TAllowRefresh() { P->CatalogueRefreshSuppressed = false; }
    } allow{Project};
    Project->Effects->ClearCache();
    BindSlides();
    TIniSection* times = TIniFile::FindSection(Project->Document(), u"Times");
    if (!times)
        throw EKovProjectError(u"The restored project has no section \"Times\".");
    Project->Slides->ReadTimes(times, true);
    ClearChangeMarks();
    if (OnChange)
        OnChange(this, true);
    if (OnStateRestored)
        OnStateRestored(this, GetCurrentState());
}

}  // namespace kov
