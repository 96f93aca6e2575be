// KovProjectUtils - media tests, new one-slide projects and the preview documents.
#include "KovProjectUtils.h"
#include "KovDocShowKeys.h"
#include "ProjectBackEnd.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "GetImageSizeThread.h"
#include "GifVideoSource.h"
#include "KovObjectUtils.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "qxAudioSource.h"
#include "qxCaseFolding.h"
#include "qxColorProfile.h"
#include "qxFileAccessorIntf.h"
#include "qxFileExts.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlideViewIni.h"
#include "qxKovUtils.h"
#include "qxMusicTimesCache.h"
#include "qxVideoSource.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <exception>

namespace kov {

namespace {

}  // namespace

int32_t MusicFileDuration(const UnicodeString& file)
{
    if (HasMusicTimesFolder()) {
        const uint32_t ms = GetCachedMusicDuration(file);
        return ms > 2147483647u ? 2147483647 : int32_t(ms);
    }
    double ms = 0;
    try {
        if (!GetAudioFileDuration(file, ms) || !(ms > 0))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    return ms >= 2147483647.0 ? 2147483647 : int32_t(std::llround(ms));
}

namespace {

int32_t ClampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool VideoPlayable(const UnicodeString& file)
{
    const auto& supported = ProjectBackEnd().VideoSupport;
    return !supported || supported(file);
}

// The name of the display's colour profile for a preview; empty while colour management is off.
UnicodeString PreviewColorManagement()
{
    if (ColorManagementOff)
        return {};
    TRef<TColorProfile> display = GetDisplayColorProfile();
    return display && !display->ProfileName.empty() ? display->ProfileName : u"sRGB";
}

void WriteMouseKeys(TIniFile* ini)
{
    WriteDoc(ini, DocKey::LeftClick, DocKey::kMouseActionWords[DocKey::kMousePause]);
    WriteDoc(ini, DocKey::RightClick, DocKey::kMouseActionWords[DocKey::kMouseExit]);
    WriteDoc(ini, DocKey::DoubleClick, DocKey::kMouseActionWords[DocKey::kMouseExit]);
}

TSlide* OnlySlide(TKovProject* project) { return project->Slides->GetItem(0); }

void SetQuickTransition(TIniList* slideSection)
{
    if (TIniObject* effect = GetTransitionObject(slideSection, true))
        WriteDoc(effect, DocKey::EffectRef, u"quick");
}

// The show document of a preview project (the project is left to the caller to free).
TRef<TIniFile> WritePreviewDocument(TKovProject* project)
{
    auto doc = New<TIniFile>();
    if (!WriteProjectIni(doc.Get(), u"", u"Save", 5, project))
        return nullptr;
    doc->WriteString(u"Main", u"ColorManagement", PreviewColorManagement());
    return doc;
}

// The slide length of a video: its own pass length when it has one, else frames and rate.
int32_t VideoSlideDuration(const TVideoParams& params)
{
    if (params.PassDurationMs > 0)
        return params.PassDurationMs;
    return ClampToInt32(GetVideoDurationMs(params));
}

}  // namespace

bool IsVideoOrAnimation(const UnicodeString& fileName)
{
    if (IsVideoFile(fileName))
        return true;
    if (!IsGifFile(fileName))
        return false;
    try {
        return IsAnimatedGifFile(fileName);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// The slide and the first undo state of a new project whose options are set.
void AddFirstSlide(TKovProject* project, int32_t durationMs)
{
    project->Slides->AddNew(false)->SetDuration(durationMs);
    auto* undo = new TKovUndo(project);
    Free(project->SetUndo(undo));
    undo->MarkAllSlidesChanged();
    undo->MarkOptionsChanged();
    undo->SaveState();
}

// CreateEmptyProject(durationMs, true) for the previews. The browser makes a preview for every
// file the user steps to, and the defaults (the project's transitions read from the catalogue
// files) cost most of it: the document of a new project's defaults is made once per run and
// copied. Main thread only, as everything here.
TRef<TKovProject> NewPreviewProject(int32_t durationMs)
{
    // Kept until the process ends (never freed: nothing may run after the modules finish).
    static TIniFile* defaults = [] {
        auto prototype = New<TKovProject>();
        prototype->NotificationsSuspended = true;
        SetDefaults(prototype.Get(), false);
        auto* doc = new TIniFile;
        doc->Assign(prototype->Document());
        return doc;
    }();
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    project->Document()->Assign(defaults);
    project->Effects->ClearCache();
    project->SetFileName(u"");
    AddFirstSlide(project.Get(), durationMs);
    return project;
}

}  // namespace

TRef<TKovProject> CreateEmptyProject(int32_t durationMs, bool notificationsOff)
{
    auto project = New<TKovProject>();
    project->NotificationsSuspended = notificationsOff;
    SetDefaults(project.Get(), false);
    AddFirstSlide(project.Get(), durationMs);
    return project;
}

void WriteMusicItem(TIniList* musicObject, const UnicodeString& file, int32_t durationMs)
{
    if (!musicObject)
        return;
    TIniObject* options = TIniObject::Create(musicObject, u"Options", u"TMusicOptions");
    TIniList::WriteString(options, u"IsRepeat", u"0");
    TIniObject* track = TIniObject::Create(musicObject, u"Track1", u"TMusicTrack");
    TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
    WriteFileName(item, file);
    WriteClipDuration(item, durationMs);
}

TIniObject* AddMediaObjectToSlide(UnicodeString& guid, TIniObject* slideRoot,
                                  const UnicodeString& file, int32_t durationMs)
{
    guid.clear();
    TIniObject* obj = AddImageOrVideoObject(slideRoot, file, durationMs);
    if (!obj)
        return nullptr;
    WriteImageIndex(obj, 1);
    guid = ReadObjectGuid(obj);
    return obj;
}

void WriteDefaultNavBarOptions(TIniFile* ini)
{
    if (!ini)
        return;
    const UnicodeString scheme =
        GetKovProgram()->NavBarFolder + u"/" + u"Video style.kovtpl" + u"/" + u"NavBar.ini";
    WriteDoc(ini, DocKey::ControlPanel, true);
    WriteDoc(ini, DocKey::NavPosition, u"Bottom");
    WriteDoc(ini, DocKey::NavButtonsFile, scheme);
    WriteDoc(ini, DocKey::NavBackground, 1);
    WriteDoc(ini, DocKey::NavViewScale, 9.0);
    WriteDoc(ini, DocKey::NavAutoHide, 1);
    WriteDoc(ini, DocKey::NavOffset, 1.5);
    WriteDoc(ini, DocKey::NavHideDelay, 3);
    WriteDoc(ini, DocKey::NavShowFade, 200);
    WriteDoc(ini, DocKey::NavHideFade, 300);
    WriteDoc(ini, DocKey::NavUseVideoScale, 0);
    WriteDoc(ini, DocKey::NavButtonCount, 1);
    WriteDoc(ini, DocKey::NavButton, u"pause", 1);
    WriteDoc(ini, DocKey::NavExitButton, 1);
    WriteDoc(ini, DocKey::NavWindowBottom, 1);
}

void SetShowWindowOptions(TIniFile* ini)
{
    if (!ini)
        return;
    WriteDefaultNavBarOptions(ini);
    // A show that does not say how it plays is made full screen in so many words, with its
    // slides kept at their size; one that plays in a window is turned full screen.
    TIniItem* full =
        FindDocKey(TIniFile::FindSection(ini, DocKey::kMainSection), DocKey::FullScreen);
    if (!full || ReadDoc(full, DocKey::FullScreen) == 0) {
        WriteDoc(ini, DocKey::FullScreen, 1);
        WriteDoc(ini, DocKey::FullFixedSize, true);
    }
    WriteMouseKeys(ini);
}

namespace {

// The size of a picture for its preview: from its header (a GIF's from its decoded picture,
// whose header may name another canvas), else decoded by the image cache; 0 x 0 when none.
void PreviewPictureSize(const UnicodeString& file, int32_t& w, int32_t& h)
{
    w = h = 0;
    if (!IsGifFile(file))
        BackEndImageSize(file, w, h);
    if (w > 0 && h > 0)
        return;
    w = h = 0;
    if (TFileAccessor* accessor = DefaultFileAccessor()) {
        try {
            if (TRef<TImage> image = accessor->GetImage(file)) {
                w = image->Params.Width;
                h = image->Params.Height;
            }
        } catch (const std::exception&) {
            w = h = 0;  // a picture that cannot be decoded is shown by nothing
        }
    }
}

// The slide tree of a preview document's only slide.
TIniObject* PreviewRoot(TIniFile* doc)
{
    TIniSection* slide = doc->ForceSection(u"Slide1");
    for (TIniObject* o = slide->GetFirstObject(); o; o = slide->GetNextObject(o))
        if (TIniItem::ValueEquals(o, u"Root", false))
            return o;
    return TIniObject::Create(slide, u"Container", u"Root");
}

// The stored form of a preview project of one empty 2500 ms slide that plays once. Pictures,
// the browser's most frequent preview, start from a copy of it: building and writing a project
// for each would cost many times reading the picture's header. Made once per run.
// The show of a picture before the picture is added, with the times it was written with.
struct TEmptyPreview {
    TIniFile* Doc;
    TShowTimes Times;
};

const TEmptyPreview& EmptyPreview()
{
    static const TEmptyPreview preview = [] {  // kept until the process ends, as above
        TRef<TKovProject> project = NewPreviewProject(2500);
        WriteDoc(project->Document(), DocKey::Repeat, kRepeatModeStop);
        TRef<TIniFile> written = WritePreviewDocument(project.Get());
        KOV_ASSERT_MSG(written, "KovProjectUtils: the empty preview could not be written");
        return TEmptyPreview{written.Detach(), SlideTimesOf(project.Get())};
    }();
    return preview;
}

}  // namespace

bool CreateMediaPreviewProject(const UnicodeString& fileName, TMediaPreviewInfo& info,
                               bool fixedSize)
{
    UnicodeString file = fileName;
    if (TFileAccessor* accessor = DefaultFileAccessor())
        accessor->ResolveFileName(file);
    if (!FileExists(file))
        return false;
    info.Duration = 0;
    info.Flag = 0;
    info.Times = {};
    TRef<TIniFile> doc;
    if (IsVideoOrAnimation(file)) {
        if (!VideoPlayable(file))
            return false;
        TVideoParams params;
        GetVideoFileParams(params, file);
        const int32_t duration = VideoSlideDuration(params);
        int32_t w = 512, h = 512;
        TRef<TKovProject> project = NewPreviewProject(duration > 0 ? duration : 2500);
        if (duration > 0) {
            AddVideoObject(OnlySlide(project.Get())->GetRootContainer(), file, duration);
            w = params.Width, h = params.Height;
        }
        WriteShowSize(project->Document(), {w, h});
        info.Duration = duration > 0 ? duration : 2500;
        doc = WritePreviewDocument(project.Get());
        info.Times = SlideTimesOf(project.Get());
    } else {
        if (IsAudioFile(file)) {
            const int32_t d = MusicFileDuration(file);
            TRef<TKovProject> project = NewPreviewProject(d);
            WriteMusicItem(project->GetMusicObject(), file, d);
            info.Duration = d;
            doc = WritePreviewDocument(project.Get());
            info.Times = SlideTimesOf(project.Get());
        } else {
            doc = New<TIniFile>();
            doc->Assign(EmptyPreview().Doc);
            info.Times = EmptyPreview().Times;
        }
        int32_t w = 0, h = 0;
        PreviewPictureSize(file, w, h);
        if (doc && w > 0 && h > 0) {
            AddImageObject(PreviewRoot(doc.Get()), file);
            WriteShowSize(doc.Get(), {w, h});
        }
    }
    if (!doc)
        return false;
    WriteDoc(doc.Get(), DocKey::Repeat, kRepeatModeStop);
    SetQuickTransition(doc->ForceSection(u"Slide1"));
    WriteDoc(doc.Get(), DocKey::FullFixedSize, fixedSize);
    WriteDoc(doc.Get(), ShowCopyKey(DocKey::BackgroundStyle), 1);
    const int32_t colour = int32_t(uint32_t(info.BackgroundColour[0]) |
                                   uint32_t(info.BackgroundColour[1]) << 8 |
                                   uint32_t(info.BackgroundColour[2]) << 16);
    WriteDoc(doc.Get(), ShowCopyKey(DocKey::BackgroundColor), colour);
    WriteDoc(doc.Get(), DocKey::HiderColor, colour);
    const TSize show = ReadShowSize(doc.Get());
    info.Width = show.Width;
    info.Height = show.Height;
    if (info.Duration > 3000)
        WriteDefaultNavBarOptions(doc.Get());
    else
        WriteDoc(doc.Get(), DocKey::ControlPanel, false);
    doc->WriteString(u"Main", u"ColorManagement", PreviewColorManagement());
    WriteMouseKeys(doc.Get());
    info.Document = doc;
    return true;
}

TRef<TIniFile> ExtractSlideProject(TIniFile* projectIni, const TShowTimes& times, int32_t index)
{
    auto doc = New<TIniFile>();
    const int64_t number = int64_t(index) + 1;
    auto slideName = [](int64_t n) { return u"Slide" + Int64ToStr(n); };
    doc->ForceSection(u"Main")->Assign(TIniFile::FindSection(projectIni, u"Main"));
    TIniSection* slide = doc->ForceSection(u"Slide1");
    slide->Assign(TIniFile::FindSection(projectIni, slideName(number)));
    doc->ForceSection(u"Times");
    TIniSection* main = TIniFile::FindSection(doc.Get(), u"Main");
    RemoveMusicObject(main);
    RemoveMusicObject(slide);

    ExpandSlideMacros(slide, times.Count(), ClampToInt32(number));

    WriteDoc(doc.Get(), DocKey::Repeat, kRepeatModeStop);
    SetQuickTransition(slide);
    WriteDoc(doc.Get(), ShowCopyKey(DocKey::BackgroundStyle), 1);
    WriteDoc(doc.Get(), ShowCopyKey(DocKey::BackgroundColor), 0);
    WriteDoc(doc.Get(), DocKey::HiderColor, 0);
    doc->WriteString(u"Main", u"ColorManagement", PreviewColorManagement());
    WriteMouseKeys(doc.Get());

    int64_t outgoing = 0;
    if (TIniSection* next = TIniFile::FindSection(projectIni, slideName(number + 1))) {
        // The transition into the next slide: the slide's own time, else (missing, unreadable
        // or negative) the list's, else a new list's.
        int32_t ms = -1;
        if (!ParseDocInt(FindDocKey(GetTransitionObject(next, false), DocKey::EffectTime), ms) ||
            ms < 0) {
            TIniObject* list =
                GetTransitionObject(TIniFile::FindSection(projectIni, u"Main"), false);
            if (!ParseDocInt(FindDocKey(list, DocKey::EffectTime), ms))
                ms = DocKey::kNewEffectListTime;
        }
        outgoing = ms;
    }
    auto endOf = [&](int64_t n, int32_t def) {
        return int64_t(n >= 1 && n <= times.Count() ? times.Ends[size_t(n - 1)] : def);
    };
    const int64_t length = endOf(number, 5000) - endOf(number - 1, 0) + outgoing;
    WriteDoc(doc.Get(), DocKey::SlideEnd, ClampToInt32(length), 1);
    WriteDoc(doc.Get(), DocKey::SlidesCount, 1);
    return doc;
}

TRef<TIniFile> CreateVideoPreviewProject(const UnicodeString& fileName)
{
    if (!FileExists(fileName) || !VideoPlayable(fileName))
        return nullptr;
    TVideoParams params;
    GetVideoFileParams(params, fileName);
    const int32_t duration = VideoSlideDuration(params);
    if (duration <= 0)
        return nullptr;
    TRef<TKovProject> project = NewPreviewProject(duration);
    TSlide* slide = OnlySlide(project.Get());
    AddVideoObject(slide->GetRootContainer(), fileName, duration);
    int32_t w = params.Width, h = params.Height;
    if (((params.Rotation % 180) + 180) % 180 == 90)
        std::swap(w, h);
    TIniFile* doc = project->Document();
    WriteShowSize(doc, {w, h});
    WriteDoc(doc, DocKey::Repeat, kRepeatModeStop);
    SetQuickTransition(slide->GetSection());
    TRef<TIniFile> result = WritePreviewDocument(project.Get());
    if (result)
        TIniObject::Create(result->ForceSection(u"Main"), u"Music", u"Music");
    return result;
}

}  // namespace kov
