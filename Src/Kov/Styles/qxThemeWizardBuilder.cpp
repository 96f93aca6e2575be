// qxThemeWizardBuilder - a whole theme and the user's pictures built into one project.
#include "qxThemeWizardBuilder.h"
#include "KovShowDocument.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleThemes.h"
#include "qxTemplates.h"
#include "qxXMLTemplates.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovUndo.h"
#include "qxKovEffects.h"
#include "qxKovEffectData.h"
#include "qxRandom.h"
#include "qxVirtFileResSys.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <map>
#include <vector>

namespace kov {

namespace {

struct TThemeChoice {
    TThemeChoice(TThemeWizardBuilder& builder, TThemeItemEx* theme) : Builder(builder), Theme(theme)
    {
    }
    TThemeWizardBuilder& Builder;
    TThemeItemEx* Theme;
    int32_t Total = 0;
    std::vector<TRef<TKovTemplate>> List;
    // Each entry's style is read once however often the walks take it.
    std::map<TStyleThemeItem*, TRef<TKovTemplate>> Loaded;

    TKovTemplate* StyleOf(TStyleThemeItem* entry)
    {
        auto it = Loaded.find(entry);
        if (it == Loaded.end())
            it = Loaded.emplace(entry, TThemeWizardBuilder::LoadThemeStyle(Theme, entry->Name))
                     .first;
        return it->second.Get();
    }

    // Inserts the entry's copies at position; the number of copies (0 when its style is not
    // there).
    int32_t AddCopies(TStyleThemeItem* entry, size_t position, TRandomGenerator* random)
    {
        TKovTemplate* style = StyleOf(entry);
        if (!style)
            return 0;
        int32_t copies = entry->Min;
        if (entry->Max > entry->Min)
            copies += int32_t(random->Random(entry->Max - entry->Min + 1));
        const int32_t images = style->GetImageCount();
        if (images == 0)
            copies = 1;
        copies = std::clamp(copies, 0, 10000);
        position = std::min(position, List.size());
        List.insert(List.begin() + std::ptrdiff_t(position), size_t(copies),
                    TRef<TKovTemplate>::Share(style));
        Total += copies * images;
        return copies;
    }
};

}  // namespace

TThemeWizardBuilder::TThemeWizardBuilder(TThemeItemEx* theme, int32_t pictureCount, bool fill,
                                         int32_t seed)
    : TWizardBuilder(nullptr, false), Seed(seed)
{
    KOV_ASSERT(theme);
    Theme = TRef<TThemeItemEx>::Share(theme);
    TThemeChoice choice(*this, theme);
    const int32_t p = pictureCount;
    for (const TRef<TStyleThemeItem>& e : theme->Styles)
        if (e->IsFirst)
            choice.AddCopies(e.Get(), choice.List.size(), Random());
    size_t split = choice.List.size();
    for (const TRef<TStyleThemeItem>& e : theme->Styles) {
        if (p > 0 && choice.Total >= p)
            break;
        if (e->IsLast)
            choice.AddCopies(e.Get(), choice.List.size(), Random());
    }
    std::vector<TStyleThemeItem*> pool;
    for (const TRef<TStyleThemeItem>& e : theme->Styles) {
        if (e->IsFirst || e->IsLast)
            continue;
        if (theme->IsRandom)
            pool.insert(pool.begin() + Random()->Random(int32_t(pool.size()) + 1), e.Get());
        else
            pool.push_back(e.Get());
    }
    const int32_t before = choice.Total;
    // Walks while pictures are left to place, never for 0; a walk that adds no picture ends
    // the choosing. A negative count (no pictures yet: a preview of the whole theme) walks the
    // pool once through, so every middle style is in it.
    bool walk = !pool.empty() && (p < 0 || p > choice.Total);
    while (walk) {
        for (TStyleThemeItem* e : pool) {
            split += size_t(choice.AddCopies(e, split, Random()));
            if (p > 0 && choice.Total >= p)
                break;
        }
        walk = p > 0 && choice.Total != before && p > choice.Total;
    }
    int32_t total = 0;
    for (const TRef<TKovTemplate>& s : choice.List) {
        AddStyle(s.Get());
        total += s->GetImageCount();
    }
    if (Styles.empty())
        if (TKovTemplate* style = GetDefaultStyle())
            AddStyle(style);
    if (!Styles.empty())
        Props->WriteString(u"", u"TemplateGUID", Styles[0]->GetGUID());
    if (fill)
        for (int32_t i = 1; i <= total; ++i) {
            TPictureInfo picture;
            picture.FileName = u"EffectResource:" + IntToStr(i);
            picture.HasComment = true;
            AddPicture(picture);
        }
}

void TThemeWizardBuilder::Dispose()
{
    Theme.Reset();
    ThemeProps.Reset();
    Generator.Reset();
    TWizardBuilder::Dispose();
}

TRandomGenerator* TThemeWizardBuilder::Random()
{
    if (!Generator) {
        Generator = CreateRandomGenerator(false);
        Generator->SetSeed(Seed);
    }
    return Generator.Get();
}

void TThemeWizardBuilder::SetThemeProps(TIniList* list)
{
    if (!ThemeProps)
        ThemeProps = New<TIniSection>();
    ThemeProps->Assign(list);
}

TRef<TKovTemplate> TThemeWizardBuilder::LoadThemeStyle(TThemeItemEx* theme,
                                                       const UnicodeString& key)
{
    // Every part becomes a folder name: one that is no plain name ("..", ".", a separator) could
    // read a style from outside the theme's folder, so such a theme gives nothing.
    if (!theme || !IsSafeFolderName(key) || !IsSafeFolderName(theme->Group) ||
        !IsSafeFolderName(theme->Name))
        return {};
    const UnicodeString paths[] = {
        u"%store%\\Themes\\" + theme->Group + u"\\" + theme->Name + u"\\" + key + u"\\style.xml",
        u"%store%\\Slide Styles\\" + key + u"\\style.xml",
        u"%styles%\\" + key + u"\\style.xml",
    };
    for (const UnicodeString& path : paths) {
        if (!ResourceExists(path))
            continue;
        if (TRef<TXMLKOVTemplate> style = LoadXMLTemplate(path)) {
            style->SetFileName(path);
            return style;
        }
    }
    return {};
}

namespace {

// Reads doc through a project of its own; nil when it is no project. doc is left empty.
TRef<TKovProject> ReadThroughProject(TIniFile* doc)
{
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    if (!LoadBuiltProjectIni(doc, project.Get()))
        return {};
    return project;
}

// Appends the slides of the built document doc (and the custom transitions to has not) at the
// end of to, and their durations to durations; nothing for a document that is no project. The
// slides are copied from doc's sections as a project reading doc would hold them, without
// making that project.
void AppendBuiltSlides(TKovProject* to, TIniFile* doc, std::vector<int32_t>& durations)
{
    TRef<TShowModel> show;
    try {
        show = CheckProjectDocument(doc, {});
    } catch (const EKovProjectError&) {
        return;
    }
    auto effects = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
    const int32_t stored = effects->StoredCount();
    for (int32_t i = 0; i < stored; ++i) {
        TEffectProp* entry = effects->GetEffect(i);
        if (!entry || !SameText(entry->GetKind(), u"custom"))
            continue;
        const UnicodeString name = entry->GetName();
        if (name.empty() || to->Effects->FindStoredEffect(name))
            continue;
        if (TEffectProp* made = to->Effects->AddCustomEffect())
            made->CopyFrom(entry, true);
    }
    // The times the check read: they never run backwards.
    const TShowTimes& times = show->Times;
    std::vector<TSlide*> slides;
    const size_t firstDuration = durations.size();
    int64_t previous = 0;
    for (int32_t k = 1; k <= times.Count(); ++k) {
        const int64_t end = times.Ends[size_t(k - 1)];
        const int32_t d = int32_t(std::clamp<int64_t>(end - previous, 0, INT32_MAX));
        previous = end;
        TRef<TSlide> slide = TSlide::CopyOf(to, doc->FindSectionNumbered(u"Slide", k));
        slide->SetDurationRaw(d);
        durations.push_back(d);
        slides.push_back(slide.Detach());
    }
    if (slides.empty())
        return;
    const int32_t first = to->Slides->GetCount();
    to->Slides->InsertSlides(slides, first, false, false);
    for (size_t i = 0; i < slides.size(); ++i)
        if (TSlide* s = to->Slides->GetItem(first + int32_t(i)))
            s->SetDurationRaw(durations[firstDuration + i]);
}

}  // namespace

bool TThemeWizardBuilder::Build(TIniFile* target)
{
    if (!target)
        return false;
    TRef<TKovProject> project;
    auto work = New<TIniFile>();
    std::vector<int32_t> durations;
    int32_t used = 0;
    bool result = false;
    TStyleThemeItem* last = Theme->Styles.empty() ? nullptr : Theme->Styles.back().Get();
    for (const TRef<TKovTemplate>& style : Styles) {
        if (used >= PictureCount() &&
            !(last && last->IsLast && SameText(style->GetGUID(), last->Name)))
            continue;
        auto builder = New<TWizardBuilder>(style.Get(), true);
        builder->NewGuid = NewGuid;
        builder->PropertiesLookup = [this](const UnicodeString& name) -> TIniItem* {
            return ThemeProps ? TIniList::FindKey(ThemeProps.Get(), name) : nullptr;
        };
        const int32_t images = style->GetImageCount();
        // A closing style built after the pictures ran out still shows its slides.
        builder->OnePassWithoutPictures = true;
        for (int32_t i = used; i < used + images && i < PictureCount(); ++i)
            builder->AddPicture(Pictures[size_t(i)]);
        if (ThemeProps) {
            for (int32_t i = 0; i < style->GetPropCount(); ++i) {
                TBaseProp* prop = style->GetProp(i);
                const UnicodeString guid = prop ? prop->GetGUID() : UnicodeString();
                if (guid.empty())
                    continue;
                TIniItem* value = TIniList::ForceKey(ThemeProps.Get(), guid);
                // The builder's own group: its look-up would answer with the theme's key.
                TIniSection* main = builder->Props->ForceSection(u"Main");
                TIniObject* group = main->FindObject(guid);
                if (!group)
                    group = TIniObject::Create(main, guid, u"properties");
                TWizardBuilder::SetPropertyValues(group, {TIniItem::GetValue(value)});
            }
        }
        // The theme's speed holds with and without property values.
        builder->SetScaleTime(ScaleTime);
        builder->Prepare(0);
        // The pictures can run out inside a style: its slides left without one would show grey
        // stand-ins in the user's show, so they are not built; the slides that got a picture or
        // take none stay. A closing style built with no picture left keeps all its slides.
        if (builder->PictureCount() > 0 && builder->PictureCount() < images)
            std::erase_if(builder->Slides, [&](const TRef<TWizardSlide>& w) {
                return w->Template && w->Template->GetImageCount() > 0 &&
                       w->FirstPicture >= builder->PictureCount();
            });
        builder->Build(work.Get());
        builder.Reset();
        if (!project) {
            project = ReadThroughProject(work.Get());
            if (!project) {
                project = New<TKovProject>();
                project->NotificationsSuspended = true;
            }
            project->Document()->WriteString(u"ThemeTimes", style->GetGUID(), u"0");
            for (int32_t k = 0; k < project->Slides->GetCount(); ++k)
                durations.push_back(project->Slides->GetItem(k)->GetDuration());
        } else {
            TIniFile* doc = project->Document();
            if (!TIniList::FindKey(TIniFile::FindSection(doc, u"ThemeTimes"), style->GetGUID()))
                doc->WriteInteger(u"ThemeTimes", style->GetGUID(), project->Slides->GetCount());
            AppendBuiltSlides(project.Get(), work.Get(), durations);
        }
        work->Clear();
        result = true;
        used += images;
    }
    if (!result)
        return false;
    for (int32_t k = 0; k < project->Slides->GetCount() && size_t(k) < durations.size(); ++k)
        project->Slides->GetItem(k)->SetDurationRaw(durations[size_t(k)]);
    auto* undo = new TKovUndo(project.Get());
    Free(project->SetUndo(undo));
    undo->MarkAllSlidesChanged();
    undo->MarkOptionsChanged();
    undo->SaveState();
    target->Assign(project->Document());
    return true;
}

}  // namespace kov
