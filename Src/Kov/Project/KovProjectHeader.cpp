// KovProjectHeader - the header keys of a project file and the options of a new project.
#include "KovProjectHeader.h"
#include "KovDocMediaKeys.h"
#include "KovDocTextKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qyFileUtils.h"
#include <vector>

namespace kov {

namespace {

// One option a new project is given: a key of the show document written through the key, or
// the spec of an option the document library does not declare.
struct TNewOption {
    TNewOption(const char16_t* spec) : Spec(spec) {}
    TNewOption(void (*write)(TOptionsStore*)) : Write(write) {}
    void WriteTo(TOptionsStore* store) const
    {
        if (Write)
            Write(store);
        else
            store->WriteDefault(Spec);
    }
    const char16_t* Spec = nullptr;
    void (*Write)(TOptionsStore*) = nullptr;
};

// The key with the table's default, or with a value of its own (a whole number for a key of
// numbers with a point: not every compiler takes a fraction as a template argument).
template <const auto& Key>
void Default(TOptionsStore* store)
{
    WriteDocDefault(store, Key);
}
template <const auto& Key, auto Value>
void Given(TOptionsStore* store)
{
    WriteDoc(store, Key, Value);
}

// The show's background: the copies of the slide keys in "Main".
constexpr TDocIntKey kShowStyle = ShowCopyKey(DocKey::BackgroundStyle);
constexpr TDocIntKey kShowColor = ShowCopyKey(DocKey::BackgroundColor);
constexpr TDocIntKey kShowColor1 = ShowCopyKey(DocKey::BackgroundColor1);
constexpr TDocIntKey kShowColor2 = ShowCopyKey(DocKey::BackgroundColor2);
constexpr TDocIntKey kShowColorStyle = ShowCopyKey(DocKey::BackgroundColorStyle);
constexpr TDocTextKey kShowFile = ShowCopyKey(DocKey::BackgroundFile);
constexpr TDocFloatKey kShowSize = ShowCopyKey(DocKey::BackgroundSize);

// The options a new project is given, in the order they are written.
const TNewOption kDefaultOptions[] = {
    u":virt:virtdefduration:5000", u"::DefDuration:5000",
    &Given<DocKey::Repeat, kRepeatModeClose>,
    &Given<DocKey::ManualShow, false>, u"::opt_synchpermitcontrol:1", u"::opt_exitonmove:0",
    u"::opt_lockwheel:1", u"::opt_leftmouse:None", u"::opt_rightmouse:Next slide",
    &Given<DocKey::HideCursor, 2>, u"::opt_hc2_hideinterval:3",
    &Given<DocKey::ControlPanel, true>,
    u"::opt_nav_schema:Video style", u"::opt_hidenavbar:1", u"::opt_nav_hideinterval:3",
    u"::opt_nav_fadein:200", u"::opt_nav_hidefadeout:300", u"::opt_nav_viewscale:9",
    u"::opt_nav_usevideoscale:0", u"::opt_nav_offset:1.5", u"::opt_cp:Bottom",
    u"::opt_nav_hue:0", u"::opt_nav_wndbottom:1", u"::opt_nav_showbg:1",
    u"::opt_nav_videoexit:1", &Default<DocKey::AspectRatio>,
    &Given<DocKey::FullScreen, 1>};
// Then the show's size, then these.
const TNewOption kDefaultOptionsAfterSize[] = {
    &Given<DocKey::HiderColor, 0>, &Given<DocKey::WithoutBorder, false>,
    u"::opt_scr_caption:", &Default<DocKey::UnsharpAmount>,
    &Given<kShowStyle, 1>, &Default<kShowFile>, &Default<kShowColor>,
    &Given<kShowColor1, DocKey::kNewGradientColor1>, &Default<kShowColor2>,
    &Default<kShowColorStyle>, &Default<kShowSize>, u"::opt_scrpercent:100",
    u"::opt_slidemode:0", &Default<DocKey::DefaultCommentText>,
    u"::Comment_FontName:Arial", u"::Comment_FontStyle:", u"::Comment_FontColor:16777215",
    u"::Comment_LineHeight:4", u"::Comment_Align:Center", u"::Comment_LinesSpacing:0",
    u"::Comment_Offset:3", u"::Comment_Position:Top", u"::opt_useicon:0", u"::opt_iconfn1:",
    &Given<DocKey::SyncMode, true>, &Given<DocKey::PauseWhenInactive, true>,
    &Given<DocKey::Logo, false>, &Default<DocKey::LogoFile>,
    &Given<DocKey::LogoPosition, 7>, &Given<DocKey::LogoOpacity, 100>,
    &Given<DocKey::LogoOffset, 20>, &Given<DocKey::LogoSize, 30>, u"::opt_usepass:0",
    u"::opt_Pass:", u"::opt_runapponexit:0",
    u"::opt_runapponexitfn:", u"::opt_runapponexitiflastslide:1",
    u"::opt_runapponexitiflastslide=1:1", u"::opt_runapponexitiflastslide=0:",
    u"::opt_lockf1:0", u"::IsTemplate:0", u"::opt_exportaudiotracks:0",
    u"::opt_exportaudiotracksbitrate:256", u"::style_name:My style",
    u"::style_category:User styles", u"::style_author:", u"::style_useaspect:0",
    u"::style_guid:", u"::opt_prog_voicefolder:", u"::opt_locktrackofslides:0",
    &Default<DocKey::ExeFile>, &Default<DocKey::ZipFile>, &Default<DocKey::ScreenSaverFile>,
    &Default<DocKey::MacFolder>};

constexpr const char16_t* kShadowDefaults[] = {
    u"::Comment_ShadowEnable:1",       u"::Comment_ShadowColor:0",
    u"::Comment_ShadowAngle:45",       u"::Comment_ShadowDistance:1.5",
    u"::Comment_ShadowSize:16",        u"::Comment_ShadowOpacity:59",
    u"::Comment_ShadowSpreadIndex:0",  u"::opt_global_ShadowEnable:0",
    u"::opt_global_ShadowColor:0",     u"::opt_global_ShadowAngle:45",
    u"::opt_global_ShadowDistance:1.5", u"::opt_global_ShadowSize:16",
    u"::opt_global_ShadowOpacity:59",  u"::opt_global_ShadowSpreadIndex:0"};

// A catalogue over a file's document; both empty when the file does not exist.
struct TLoadedCatalogue {
    TRef<TIniFile> Doc;
    TRef<TKOVEffectManager> Catalogue;
};

TLoadedCatalogue LoadCatalogue(const UnicodeString& fileName)
{
    TLoadedCatalogue c;
    c.Doc = New<TIniFile>();
    if (!fileName.empty() && FileExists(fileName))
        c.Doc->LoadFromFile(fileName);
    c.Catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(c.Doc.Get()));
    c.Catalogue->ReadOnly = true;
    return c;
}

// The dissolve as the program knows it without a catalogue file, in a read-only catalogue of
// its own.
TLoadedCatalogue BuiltInDissolve()
{
    TLoadedCatalogue c;
    c.Doc = New<TIniFile>();
    c.Catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(c.Doc.Get()));
    TIniObject* e = TIniObject::Create(c.Catalogue->GetRootObject(), u"dissolve", u"dissolve");
    WriteDoc(e, DocKey::EffectCaption, u"dissolve");
    WriteDoc(e, DocKey::EffectGroup, u"GroupBasic");
    WriteDoc(e, DocKey::EffectCheckKeys, DocKey::EffectChecked.Name);
    WriteDoc(e, DocKey::EffectChecked, true);
    TIniList::WriteString(e, u"stdidx", u"2");
    c.Catalogue->ClearCache();
    c.Catalogue->ReadOnly = true;
    return c;
}

bool IsTimeModeName(const UnicodeString& name)
{
    return SameText(name, u"default") || SameText(name, u"defowntime");
}

}  // namespace

void WriteProjectHeader(TOptionsStore* store)
{
    TKovProgram* program = GetKovProgram();
    store->WriteString(u"::filetype:", u"Project file of KOV Vantor Studio");
    store->WriteString(u"::CreationTool:", program->CreationTool);
    store->WriteString(u"::KovVersion:",
                       program->GetVersionText(false) + program->BuildText + u" " +
                           program->BetaLabel);
    store->WriteString(u"::globalversion:", u"1");
    WriteDoc(store, DocKey::Layout, DocKey::kCurrentLayout);
    WriteDoc(store, DocKey::FileKind, DocKey::kSavedFileKind);
    WriteDoc(store, DocKey::ButtonsFolder, program->ButtonsFolder);
}

void SetDefaults(TKovProject* project, bool withDissolve)
{
    project->Unlock();
    WriteProjectHeader(project);
    for (const TNewOption& option : kDefaultOptions)
        option.WriteTo(project);
    WriteShowSize(project, {DocKey::ScreenWidth.Default, DocKey::ScreenHeight.Default});
    for (const TNewOption& option : kDefaultOptionsAfterSize)
        option.WriteTo(project);
    project->WriteString(u"::projectname:Project1",
                         GetLangText(u"Messages", u"DefaultProjectName", u""));
    project->WriteOptionList(u"opt_newnavbutton", u"opt_newnavbuttons_count",
                             {u"home", u"pause", u"print"});
    project->WriteOptionList(u"opt_cpbutton_def", u"opt_cpbuttons_def_count",
                             {u"help", u"exit", u"backward", u"forward"});
    for (const char16_t* spec : kShadowDefaults)
        project->WriteDefault(spec);
    project->SetFileName(u"");
    if (withDissolve)
        EnsureProjectTransitions(project, {u"dissolve", u"default"});
    else
        EnsureProjectTransitions(project, {u"default"});
}

void EnsureProjectTransitions(TKovProject* project, const std::vector<UnicodeString>& names)
{
    TLoadedCatalogue store = LoadCatalogue(GetEffectStoreFileName());
    TLoadedCatalogue user = LoadCatalogue(GetUserEffectsFileName());
    UnicodeString timeText = store.Catalogue->GetDefaultTimeText();
    if (timeText.empty())
        timeText = user.Catalogue->GetDefaultTimeText();
    TKOVEffectManager* own = project->Effects;
    auto ensure = [&](const UnicodeString& name, TKOVEffectManager* builtIn) {
        TEffectProp* entry = own->FindEffect(name);
        if (!entry) {
            TEffectProp* source = store.Catalogue->FindEffect(name);
            if (!source)
                source = user.Catalogue->FindEffect(name);
            if (!source && builtIn)
                source = builtIn->FindEffect(name);
            if (!source)
                return;
            entry = own->AddCustomEffect();
            if (!entry)
                return;
            entry->CopyFrom(source, true);
        }
        entry->SetChecked(kEffectChecked);
    };
    bool timeMode = false;
    for (const UnicodeString& name : names) {
        ensure(name, nullptr);
        timeMode = timeMode || IsTimeModeName(name);
    }
    // "default" is no transition of its own: its slides play the checked entries of the
    // project. Checking the virtual entry stores nothing, so a project that holds no checked
    // entry gets the dissolve (from the catalogue files, else the program's own); otherwise
    // its slides would show the default time, play cuts and read 0 after a save.
    if (timeMode && !own->HasCheckedEffect()) {
        TLoadedCatalogue builtIn = BuiltInDissolve();
        ensure(u"dissolve", builtIn.Catalogue.Get());
    }
    own->SetDefaultTime(timeText);
}

}  // namespace kov
