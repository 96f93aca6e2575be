// KovProjectHeader - the header keys of a project file and the options of a new project.
#include "KovProjectHeader.h"
#include "KovDocShowKeys.h"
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
// Text keys given a value of their own (a text is no template argument).
void NoPassword(TOptionsStore* store) { WriteDoc(store, DocKey::Password, u""); }
void LeftClickDoesNothing(TOptionsStore* store)
{
    WriteDoc(store, DocKey::LeftClick, DocKey::kMouseActionWords[DocKey::kMouseNone]);
}
void RightClickGoesOn(TOptionsStore* store)
{
    WriteDoc(store, DocKey::RightClick, DocKey::kMouseActionWords[DocKey::kMouseNextSlide]);
}
void NavPanelFloatsOffset(TOptionsStore* store) { WriteDoc(store, DocKey::NavOffset, 1.5); }
void NavPanelAtTheBottom(TOptionsStore* store) { WriteDoc(store, DocKey::NavPosition, u"Bottom"); }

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
    u":virt:virtdefduration:5000", &Given<DocKey::NewSlideDuration, 5000>,
    &Given<DocKey::Repeat, kRepeatModeClose>,
    &Given<DocKey::ManualShow, false>, &Given<DocKey::ControlAllowed, true>,
    &Given<DocKey::ExitOnMove, false>,
    &Given<DocKey::LockWheel, true>, &LeftClickDoesNothing, &RightClickGoesOn,
    &Given<DocKey::HideCursor, 2>, &Given<DocKey::CursorHideDelay, 3>,
    &Given<DocKey::ControlPanel, true>,
    &Default<DocKey::NavSchema>, &Given<DocKey::NavAutoHide, 1>,
    &Given<DocKey::NavHideDelay, 3>, &Given<DocKey::NavShowFade, 200>,
    &Given<DocKey::NavHideFade, 300>, &Given<DocKey::NavViewScale, 9>,
    &Given<DocKey::NavUseVideoScale, 0>, &NavPanelFloatsOffset, &NavPanelAtTheBottom,
    &Given<DocKey::NavHue, 0>, &Given<DocKey::NavWindowBottom, 1>,
    &Given<DocKey::NavBackground, 1>, &Given<DocKey::NavExitButton, 1>,
    &Default<DocKey::AspectRatio>,
    &Given<DocKey::FullScreen, 1>};
// Then the show's size, then these.
const TNewOption kDefaultOptionsAfterSize[] = {
    &Given<DocKey::HiderColor, 0>, &Given<DocKey::WithoutBorder, false>,
    &Default<DocKey::WindowCaption>, &Default<DocKey::UnsharpAmount>,
    &Given<kShowStyle, 1>, &Default<kShowFile>, &Default<kShowColor>,
    &Given<kShowColor1, DocKey::kNewGradientColor1>, &Default<kShowColor2>,
    &Default<kShowColorStyle>, &Default<kShowSize>, &Given<DocKey::NewSlideScale, 100>,
    &Given<DocKey::NewSlideFit, 0>, &Default<DocKey::DefaultCommentText>,
    &Default<DocKey::CommentFontName>, &Default<DocKey::CommentFontStyle>,
    &Default<DocKey::CommentFontColor>, &Given<DocKey::CommentLineHeight, 4>,
    &Default<DocKey::CommentAlign>, &Default<DocKey::CommentLineSpacing>,
    &Given<DocKey::CommentOffset, 3>, &Default<DocKey::CommentPosition>,
    &Given<DocKey::UseIcon, false>, &Default<DocKey::IconFile>,
    &Given<DocKey::SyncMode, true>, &Given<DocKey::PauseWhenInactive, true>,
    &Given<DocKey::Logo, false>, &Default<DocKey::LogoFile>,
    &Given<DocKey::LogoPosition, 7>, &Given<DocKey::LogoOpacity, 100>,
    &Given<DocKey::LogoOffset, 20>, &Given<DocKey::LogoSize, 30>,
    &Given<DocKey::UsePassword, false>, &NoPassword,
    &Given<DocKey::RunOnExit, DocKey::kRunNothing>, &Default<DocKey::RunAppCommand>,
    &Given<DocKey::RunAtEndOnly, 1>,
    &Given<DocKey::LockHelpKey, false>, &Given<DocKey::IsTemplate, false>,
    &Given<DocKey::ExportAudioTracks, false>,
    &Given<DocKey::ExportAudioBitrate, 256>, &Default<DocKey::StyleName>,
    &Default<DocKey::StyleCategory>, &Default<DocKey::StyleAuthor>,
    &Given<DocKey::StyleUseAspect, false>, &Default<DocKey::StyleGuid>,
    &Default<DocKey::VoiceFolder>, &Given<DocKey::LockSlideTrack, false>,
    &Default<DocKey::ExeFile>, &Default<DocKey::ZipFile>, &Default<DocKey::ScreenSaverFile>,
    &Default<DocKey::MacFolder>};

// The shadows of the comments and of new slides' objects: black, at 45 degrees, 1.5 away, 16
// large, 59 % opaque, the first spread.
void CommentShadowDistance(TOptionsStore* store)
{
    WriteDoc(store, DocKey::CommentShadowDistance, 1.5);
}
void GlobalShadowDistance(TOptionsStore* store)
{
    WriteDoc(store, DocKey::GlobalShadowDistance, 1.5);
}
void CommentShadowBlack(TOptionsStore* store) { WriteDoc(store, DocKey::CommentShadowColor, u"0"); }
void GlobalShadowBlack(TOptionsStore* store) { WriteDoc(store, DocKey::GlobalShadowColor, u"0"); }
const TNewOption kShadowDefaults[] = {
    &Given<DocKey::CommentShadowEnable, true>, &CommentShadowBlack,
    &Given<DocKey::CommentShadowAngle, 45>, &CommentShadowDistance,
    &Given<DocKey::CommentShadowSize, 16>, &Given<DocKey::CommentShadowOpacity, 59>,
    &Given<DocKey::CommentShadowSpread, 0>, &Given<DocKey::GlobalShadowEnable, false>,
    &GlobalShadowBlack, &Given<DocKey::GlobalShadowAngle, 45>, &GlobalShadowDistance,
    &Given<DocKey::GlobalShadowSize, 16>, &Given<DocKey::GlobalShadowOpacity, 59>,
    &Given<DocKey::GlobalShadowSpread, 0>};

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
    WriteDoc(e, DocKey::EffectStdIndex, 2);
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
    WriteDoc(store, DocKey::FileTypeText, u"Project file of KOV Vantor Studio");
    WriteDoc(store, DocKey::CreationTool, program->CreationTool);
    WriteDoc(store, DocKey::ProgramVersion,
             program->GetVersionText(false) + program->BuildText + u" " + program->BetaLabel);
    WriteDoc(store, DocKey::GlobalVersion, true);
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
    WriteDoc(project, DocKey::ProjectName, GetLangText(u"Messages", u"DefaultProjectName", u""));
    project->WriteOptionList(DocKey::NavButton, DocKey::NavButtonCount,
                             {u"home", u"pause", u"print"});
    project->WriteOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount,
                             {u"help", u"exit", u"backward", u"forward"});
    for (const TNewOption& option : kShadowDefaults)
        option.WriteTo(project);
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
