// KovProject - the open project: its INI document, options, files and change events.
#include "KovProject.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "KovProjectMacros.h"
#include "ProgramTypes.h"
#include "qxIniUndo.h"
#include "qxKovResourceManager.h"
#include "qxCaseFolding.h"
#include "qxEvents.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxTempManager.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace kov {

// Empty until something is assigned to it; UndoChanged tests it and then passes the document with
// force false.
std::function<void(TIniFile* document, bool force)> RecoveryKeeperHook;

namespace {

// Made at the first GetProjectEvents call and released by FreeProjectEvents. No lock guards the
// creation.
TEvents* GProjectEvents = nullptr;
// Not owned: SetCurrentProject stores the pointer and Dispose clears it when that very project
// goes.
TKovProject* GCurrentProject = nullptr;

// ReadRaw and WriteRaw both ask this for the virtual duration, so the number shown and the number
// taken back are measured alike.
bool ShowsFullDuration()
{
    return GetKovProgram()->ReadBool(u":Main:sav_showfullslideduration:0");
}

// Two ratios are equal when their quotients differ by less than 1e-6; a zero denominator
// gives the quotient 0.
double Quotient(double a, double b) { return b == 0 ? 0 : a / b; }

// "a-b" with exactly two integers.
bool SplitRatio(const UnicodeString& text, int32_t& a, int32_t& b)
{
    // "16-9" gives 16 and 9, while "16-9-1" and "Custom" are refused. The outputs may be only
    // partly set on failure, so they are to be read only after true.
    const size_t dash = text.find(u'-');
    if (dash == UnicodeString::npos || text.find(u'-', dash + 1) != UnicodeString::npos)
        return false;
    return TryParseInt(text.substr(0, dash), a) && TryParseInt(text.substr(dash + 1), b);
}

}  // namespace

TEvents* GetProjectEvents()
{
    if (!GProjectEvents)
        GProjectEvents = new TEvents(nullptr, 16);
    return GProjectEvents;
}

void FreeProjectEvents()
{
    TEvents* e = GProjectEvents;
    // The global is emptied before the object is freed, so it does not point at an object being
    // destroyed; a later GetProjectEvents makes a new one.
    GProjectEvents = nullptr;
    Free(e);
}

TKovProject* GetCurrentProject() { return GCurrentProject; }

// The pointer and the path macros are set before the event fires, so listeners already see the new
// project. The previous one is passed to them and returned, not freed. If the new project has its
// notifications suspended, the switch happens without an event.
TKovProject* SetCurrentProject(TKovProject* project)
{
    KOV_ASSERT(project);
    TKovProject* previous = GCurrentProject;
    GCurrentProject = project;
    SetupProjectPathMacros(project);
    project->NotifyChange(kProjectBecameCurrent, previous);
    return previous;
}

// ---- The catalogue's data source ----

UnicodeString TPrjEffectmanagerData::GetBasePath()
{
    // Asking with compute set brings the folder up to date first, which for a project without a
    // file name can create a temporary one.
    return IncludeTrailingBackslash(Project->GetResourcesFolderEx(true)) + u"Transitions/";
}

// The track number is ignored throughout this class: the project has one list of slides.
int32_t TPrjEffectmanagerData::GetSlideCount(int32_t) { return Project->Slides->GetCount(); }

TIniSection* TPrjEffectmanagerData::GetSlideSection(int32_t, int32_t slide)
{
    if (slide < 0)
        return nullptr;
    TSlide* s = Project->Slides->GetItem(slide);
    return s ? s->GetSection() : nullptr;
}

// Finds the catalogue's root by name and type, or makes it. A new root gets its time at once, so
// asking for it can add to the document.
TIniObject* TPrjEffectmanagerData::GetRootEffect()
{
    TIniSection* main = Project->Document()->ForceSection(u"Main");
    TIniObject* root = main->FindObjectOfType(u"TheEffect", u"AnEffect");
    if (!root) {
        root = TIniObject::Create(main, u"TheEffect", u"AnEffect");
        WriteDoc(root, DocKey::EffectTime, DocKey::kNewEffectListTime);
    }
    return root;
}

// Without create, a missing section gives null and the document stays as it is.
TIniSection* TPrjEffectmanagerData::GetSection(const UnicodeString& name, bool create)
{
    TIniFile* doc = Project->Document();
    return create ? doc->ForceSection(name) : TIniFile::FindSection(doc, name);
}

bool TPrjEffectmanagerData::SaveToFile(const UnicodeString& path)
{
    return Project->Document()->SaveToFile(path);
}

// The last slide leads on to another only when the show repeats. With three slides, index 1 is
// true at once and index 2 depends on IsRepeating.
bool TPrjEffectmanagerData::HasTransitionAfter(int32_t, int32_t slide)
{
    if (slide + 1 < Project->Slides->GetCount())
        return true;
    return Project->IsRepeating();
}

void TPrjEffectmanagerData::SlideChanged(int32_t, int32_t slide)
{
    Project->Undo->MarkSlideChanged(slide);
}

// Main holds the catalogue's root and is marked every time; Effects is marked only when the
// document has that section.
void TPrjEffectmanagerData::Changed()
{
    Project->Undo->MarkSectionChanged(u"Main");
    if (TIniFile::FindSection(Project->Document(), u"Effects"))
        Project->Undo->MarkSectionChanged(u"Effects");
}

void TPrjEffectmanagerData::SectionChanged(const UnicodeString& name)
{
    Project->Undo->MarkSectionChanged(name);
}

int32_t TPrjEffectmanagerData::GetScreenWidth()
{
    return ReadShowSize(Project->Document()).Width;
}

int32_t TPrjEffectmanagerData::GetScreenHeight()
{
    return ReadShowSize(Project->Document()).Height;
}

// ---- The project ----

TKovProject::TKovProject()
{
    // The document comes first and the slides before the catalogue, because the catalogue's data
    // source reaches both through this project.
    Ini = new TIniFile();
    TGUID g;
    CreateGUID(g);
    GUID = GUIDToString(g);
    Slides = new TSlides(this);
    // A TDumbUndo is put in from the start, so the Undo->Mark... calls, which do not test for
    // null, have an object to call.
    Free(SetUndo(new TDumbUndo()));
    Effects = new TKOVEffectManager(new TPrjEffectmanagerData(this));
    // The folder is asked for through a callback because it changes with the file name. The
    // callback holds this project, so Resources must not outlive it.
    Resources = new TKOVResourceManager([this] { return GetResourcesFolder(); });
}

void TKovProject::Dispose()
{
    // The current project is only a pointer: it must not outlive the project.
    if (GCurrentProject == this)
        GCurrentProject = nullptr;
    Unlock();
    // Slides, undo and catalogue go before the document that they work on.
    FreeAndNil(Slides);
    // Taking the undo object out through SetUndo also clears its OnChange, so it cannot call back
    // into a half-dismantled project while it is freed.
    Free(SetUndo(nullptr));
    FreeAndNil(Effects);
    FreeAndNil(Resources);
    Free(Ini);
    Ini = nullptr;
    // Only a temporary folder is deleted; the resources folder of a project with a file name stays
    // on disk.
    if (FResourcesTemporary)
        DeleteTempFolder(FResourcesFolder);
    TIniOptionsStore::Dispose();
}

// Events that arrive while suspended are dropped, not queued, so nothing is delivered afterwards.
void TKovProject::NotifyChange(int32_t code, void* argument)
{
    if (NotificationsSuspended)
        return;
    GetProjectEvents()->FireFrom(this, code, argument);
}

// Hands back the former undo object, which the caller then has to free. Passing the one already in
// place gives null, so that Free(SetUndo(x)) does not destroy an object still in use.
TAbstractKovUndo* TKovProject::SetUndo(TAbstractKovUndo* undo)
{
    if (undo == Undo)
        return nullptr;
    TAbstractKovUndo* previous = Undo;
    // The former object's callback is cut, so a late change in it no longer reaches this project.
    if (previous)
        previous->OnChange = nullptr;
    Undo = undo;
    if (undo)
        undo->OnChange = [this](TAbstractKovUndo* sender, bool modified) {
            UndoChanged(sender, modified);
        };
    return previous;
}

void TKovProject::UndoChanged(TAbstractKovUndo* sender, bool modified)
{
    // The current slide is selected and made current again before anyone is told, so the callbacks
    // below find a selection in place.
    if (Slides->GetCount() > 0) {
        const int32_t index = Slides->GetCurrentIndex();
        Slides->GetItem(index)->SetSelected(true);
        Slides->SetCurrentIndex(index, true);
    }
    // The count rises only for real modifications, while the callbacks and the event below also
    // run for other undo changes.
    if (modified)
        ++ModificationCount;
    KOV_ASSERT(sender == Undo);
    if (OnChange)
        OnChange(this, modified);
    if (RecoveryKeeperHook)
        RecoveryKeeperHook(Ini, false);
    // The cache is cleared before the event goes out, so listeners do not get catalogue entries
    // read before the change.
    if (!CatalogueRefreshSuppressed)
        Effects->ClearCache();
    NotifyChange(kProjectUndoChanged, nullptr);
}

// Several options read differently from what is stored: "virt" keys are computed, the size and
// ratio are checked, and the colour style is shifted by one. WriteRaw holds the reverse for the
// virtual keys and the style, so the two must be changed together. An empty section name means
// Main.
UnicodeString TKovProject::ReadRaw(const UnicodeString& section, const UnicodeString& key)
{
    if (section.empty())
        return ReadRaw(u"Main", key);
    if (SameText(section, u"virt")) {
        if (SameText(key, u"virtdefduration"))
            return IntToStr(ShowsFullDuration() ? GetDefFullDuration() : GetDefDuration());
        if (SameText(key, u"screenmodevirt")) {
            // One mode stands for two settings: 0 is full screen, 1 a window with a border, 2 one
            // without. Full screen wins, whatever WithoutBorder says.
            if (ReadFullScreen(this))
                return u"0";
            return ReadDoc(this, DocKey::WithoutBorder) ? u"2" : u"1";
        }
        return {};
    }
    // The size reads as every reader of the show takes it (a side outside its range makes the
    // whole size the default), so what the options show and write back is what the show plays.
    const bool width = SameText(key, DocKey::ScreenWidth.Name);
    if ((width || SameText(key, DocKey::ScreenHeight.Name)) &&
        SameText(section, DocKey::kMainSection)) {
        const TSize show = ReadShowSize(Document());
        return IntToStr(width ? show.Width : show.Height);
    }
    const UnicodeString value = TIniOptionsStore::ReadRaw(section, key);
    if (SameText(key, DocKey::AspectRatio.Name)) {
        const TSize show = ReadShowSize(this);
        // A stored ratio is believed only while it fits the size. At 1920 by 1080 "16-9" is kept,
        // both quotients being 1.777...; at 1024 by 768, which is 1.333..., the same word reads as
        // Custom.
        const double want = Quotient(show.Width, show.Height);
        auto matches = [want](const UnicodeString& entry) {
            int32_t a, b;
            return SplitRatio(entry, a, b) && std::fabs(Quotient(a, b) - want) < 1e-6;
        };
        // With nothing stored, the first word in the table that fits the size is shown.
        if (value.empty()) {
            for (const char16_t* entry : DocKey::kAspectRatioWords)
                if (matches(entry))
                    return entry;
            return u"Custom";
        }
        // A stored "Custom" stays, even when the size happens to fit a listed ratio.
        if (value != u"Custom" && !matches(value))
            return u"Custom";
        return value;
    }
    // The stored style is one higher than the one shown: 1 reads as 0. Empty text stays empty, and
    // the 64-bit step keeps the smallest integer from wrapping.
    if (SameText(key, DocKey::BackgroundColorStyle.ShowCopy) && !value.empty())
        return IntToStr(int32_t(std::max<int64_t>(INT32_MIN, int64_t(ParseIntDef(value, 0)) - 1)));
    return value;
}

void TKovProject::WriteRaw(const UnicodeString& section, const UnicodeString& key,
                           const UnicodeString& value)
{
    if (section.empty()) {
        WriteRaw(u"Main", key, value);
        return;
    }
    if (SameText(section, u"virt")) {
        if (SameText(key, u"virtdefduration")) {
            // Text that is no number reads as 0, so it is ignored like zero and negative
            // durations, and the stored duration stays.
            int32_t v = ParseIntDef(value, 0);
            if (v <= 0)
                return;
            // The value given includes the transition, which is taken off before storing: 7000
            // with a transition of 2000 stores 5000. A value of 1000 would go below zero and is
            // stored as 2.
            if (ShowsFullDuration())
                v = std::max<int32_t>(2, v - GetDefaultTransitionTime());
            WriteDoc(this, DocKey::NewSlideDuration, v);
        } else if (SameText(key, u"screenmodevirt")) {
            int32_t mode;
            // Text that is no number changes nothing, and neither does a number other than 0, 1 or
            // 2.
            if (!TryParseInt(value, mode))
                return;
            // Full screen leaves WithoutBorder as it was; ReadRaw does not consult it in this
            // mode.
            if (mode == 0) {
                WriteDoc(this, DocKey::FullScreen, 1);
            } else if (mode == 1) {
                WriteDoc(this, DocKey::FullScreen, 0);
                WriteDoc(this, DocKey::WithoutBorder, false);
            } else if (mode == 2) {
                WriteDoc(this, DocKey::FullScreen, 0);
                WriteDoc(this, DocKey::WithoutBorder, true);
            }
        }
        return;
    }
    // The reverse of the shift in ReadRaw: 0 is stored as 1. Empty or unreadable text counts as 0,
    // and the largest integer is kept instead of wrapping.
    if (SameText(key, DocKey::BackgroundColorStyle.ShowCopy)) {
        TIniOptionsStore::WriteRaw(
            section, key,
            IntToStr(int32_t(std::min<int64_t>(INT32_MAX, int64_t(ParseIntDef(value, 0)) + 1))));
        return;
    }
    TIniOptionsStore::WriteRaw(section, key, value);
}

int32_t TKovProject::GetDefDuration() { return ReadDoc(this, DocKey::NewSlideDuration); }

// The sum is made in 64 bits and clamped, so a huge stored duration cannot turn negative.
int32_t TKovProject::GetDefFullDuration()
{
    return int32_t(std::clamp<int64_t>(int64_t(GetDefDuration()) + GetDefaultTransitionTime(),
                                       INT32_MIN, INT32_MAX));
}

int32_t TKovProject::GetDefaultTransitionTime() { return Effects->GetDefaultTime(); }

bool TKovProject::HasCheckedTransitions() { return Effects->HasCheckedEffect(); }

bool TKovProject::IsRepeating() { return IsRepeatingShow(Ini); }

// The arguments go in as the size the caller last knew and come out as the show's size when it
// differs, so a caller that keeps them is told of a change once.
bool TKovProject::ScreenSizeChanged(int32_t& width, int32_t& height)
{
    const TSize show = ReadShowSize(this);
    if (show.Width == width && show.Height == height)
        return false;
    width = show.Width;
    height = show.Height;
    return true;
}

// The count comes from the document, so it is clamped before memory is reserved for it: a negative
// one gives an empty list. Items are numbered from 1.
std::vector<UnicodeString> TKovProject::ReadOptionList(const TDocTextKey& item,
                                                       const TDocIntKey& count)
{
    const int32_t n = std::clamp(ReadDoc(Ini, count), 0, kMaxOptionListCount);
    std::vector<UnicodeString> list;
    list.reserve(size_t(n));
    TIniSection* main = TIniFile::FindSection(Ini, DocKey::kMainSection);
    for (int32_t i = 1; i <= n; ++i)
        list.push_back(ReadDoc(main, item, i));
    return list;
}

// The count decides how many items ReadOptionList takes, so items numbered above it are ignored.
// List index 0 is written as item 1.
void TKovProject::WriteOptionList(const TDocTextKey& item, const TDocIntKey& count,
                                  const std::vector<UnicodeString>& list)
{
    WriteDoc(Ini, count, int32_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        WriteDoc(Ini, item, list[i], int32_t(i) + 1);
}

int32_t TKovProject::GetShowDuration() { return Slides->GetShowLength(); }

// Only the last slide's duration changes. If it starts at 10000, an end of 15000 gives it 5000,
// and an end below 10100 is refused because at least 100 must remain. An end of 0 or an empty show
// is refused too.
bool TKovProject::SetShowEnd(int32_t t)
{
    const int32_t n = Slides->GetCount();
    if (n == 0 || t == 0)
        return false;
    TSlide* last = Slides->GetItem(n - 1);
    const int64_t start = last->GetStartTime();
    if (int64_t(t) < start + 100)
        return false;
    last->SetDuration(int32_t(t - start));
    return true;
}

// The shift works on the selection, so every slide is selected for it and none is left selected
// afterwards. The distance is 2000 more than the larger of limit and the show's length: 30000 and
// 20000 give 32000.
bool TKovProject::ShiftSlidesAfterFirst(int32_t limit)
{
    if (Slides->GetCount() < 2)
        return false;
    Slides->SetAllSelected(true);
    const int64_t delta = std::max<int64_t>(limit, GetShowDuration()) + 2000;
    const bool r = Slides->ShiftSelected(int32_t(std::min<int64_t>(delta, INT32_MAX)));
    Slides->SetAllSelected(false);
    return r;
}

// Pass true when the section is going to be edited: it is then marked for undo before it is handed
// out.
TIniSection* TKovProject::GetTracks(bool markChanged)
{
    if (markChanged)
        Undo->MarkSectionChanged(u"Tracks");
    return Ini->ForceSection(u"Tracks");
}

// The object is recognised by its type, held as its value, whatever its name is. One is created in
// Main when none is there, so a call can add to the document.
TIniObject* TKovProject::GetMusicObject()
{
    TIniSection* main = Ini->ForceSection(u"Main");
    for (TIniObject* o = main->GetFirstObject(); o; o = main->GetNextObject(o))
        if (SameText(TIniItem::GetValue(o), u"Music"))
            return o;
    return TIniObject::Create(main, u"Music", u"Music");
}

// Slide names count from 1: "Slide12" gives the root container of item 11. A bare "Slide",
// "Slide0" and a number past the last slide give null.
TIniList* TKovProject::FindSectionObject(const UnicodeString& name)
{
    if (SameText(name, u"Tracks"))
        return GetTracks(false);
    if (name.size() > 5 && SameText(name.substr(0, 5), u"Slide")) {
        int32_t n;
        const UnicodeString digits = name.substr(5);
        // Testing the characters first refuses signs and spaces that a number parser might accept;
        // a number too large for int32_t then fails in TryParseInt.
        if (digits.find_first_not_of(u"0123456789") != UnicodeString::npos ||
            !TryParseInt(digits, n))
            return nullptr;
        if (n >= 1 && n <= Slides->GetCount())
            return Slides->GetItem(n - 1)->GetRootContainer();
    }
    return nullptr;
}

namespace {

void StripDollarKeys(TIniList* list)
{
    // Counting down means that removing an item does not shift the ones still to be looked at.
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        TIniItem* item = list->Items(i);
        // Objects are entered and kept, whatever their own name begins with; only keys are
        // removed. The length is tested before the first byte is read.
        if (item->Is<TIniObject>())
            StripDollarKeys(static_cast<TIniList*>(item));
        else if (item->IsKey() && item->Name().Length() > 0 && item->Name().GetByte(0) == '$')
            Free(item);
    }
}

}  // namespace

// "undoid" is looked up in the section itself, while keys beginning with "$" are removed at every
// depth below it.
void TKovProject::StripTransientKeys(TIniList* section)
{
    if (!section)
        return;
    Free(TIniList::FindKey(section, u"undoid"));
    StripDollarKeys(section);
}

// The answer depends on the file name. "show.kov" gives "show.resources", and a temporary folder
// from before is deleted. Without a name, a temporary folder is made at the first call and kept
// for later ones.
UnicodeString TKovProject::GetResourcesFolder()
{
    if (!FileName.empty()) {
        if (FResourcesTemporary) {
            DeleteTempFolder(FResourcesFolder);
            FResourcesTemporary = false;
        }
        FResourcesFolder = ChangeFileExt(FileName, u".resources");
    } else if (FResourcesFolder.empty()) {
        CreateTempFolder(FResourcesFolder, false, false);
        FResourcesTemporary = true;
    }
    return FResourcesFolder;
}

// With compute false the folder last worked out is returned, possibly empty, and nothing on disk
// is made or deleted.
UnicodeString TKovProject::GetResourcesFolderEx(bool compute)
{
    return compute ? GetResourcesFolder() : FResourcesFolder;
}

void TKovProject::SetFileName(const UnicodeString& name)
{
    if (SameFileName(name, FileName) && name.size() == FileName.size())
        return;
    FileName = name;
    // The path macros describe the current project, so a name change in another project must leave
    // them alone.
    if (GCurrentProject == this)
        SetupProjectPathMacros(this);
}

void TKovProject::ChangeFileName(const UnicodeString& name)
{
    if (SameFileName(name, FileName) && name.size() == FileName.size())
        return;
    // A project never saved keeps its resources in its temporary folder: they move too.
    const UnicodeString old =
        FileName.empty() ? FResourcesFolder : ChangeFileExt(FileName, u".resources");
    SetFileName(name);
    const UnicodeString folder = GetResourcesFolder();
    if (old.empty() || !DirectoryExists(old))
        return;
    // Whatever the folder holds goes along: style media as well as transition files.
    std::error_code emptyError;
    // is_empty also returns false on an error, so the error is tested after it, in this order; a
    // folder that cannot be read counts as holding nothing.
    const bool holdsFiles = !std::filesystem::is_empty(std::filesystem::path(old), emptyError) &&
                            !emptyError;
    if (!SameFileName(old, folder) && (Resources->GetFileCount() > 0 || holdsFiles)) {
        CopyFolderTree(old, folder, true, true, true);
        Resources->FilesMoved(old, folder);
    }
    TKOVResourceManager::RewritePaths(Effects->GetRootObject(), IncludeTrailingBackslash(folder),
                                      u"%store%/");
    // The media the transitions' slides name in the resources folder follow it too.
    for (int32_t i = 0; i < Effects->StoredCount(); ++i)
        ReplaceEffectPathPrefix(Effects->GetEffect(i), folder, u"%store%");
}

UnicodeString LockFileNameOf(const UnicodeString& file) { return ChangeFileExt(file, u".lock"); }

// Asks about "show.lock" for "show.kov". A lock file that is missing or cannot be opened counts as
// not held.
bool ProjectLockIsHeld(const UnicodeString& file)
{
    UnicodeString native = LockFileNameOf(file);
    std::replace(native.begin(), native.end(), u'\\', u'/');
    // Asked with a shared lock on a read-only handle: that needs no write permission, and a
    // holder's exclusive lock refuses it.
    const int fd = ::open(UnicodeToUTF8(native).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK means that someone else holds the lock; other failures count as free. The
    // result is taken before close, which could change errno, and close also gives back the shared
    // lock if it was granted.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

namespace {

// Whether the open handle and the path name the same file (the path may have been deleted
// and made again by another holder between our open and our lock).
bool HandleIsPath(int64_t handle, const UnicodeString& path)
{
    // Device and inode together identify a file. A path that no longer exists gives false, which
    // makes Lock try again.
    struct stat a {}, b {};
    if (fstat(int(handle), &a) != 0)
        return false;
    UnicodeString native = path;
    std::replace(native.begin(), native.end(), u'\\', u'/');
    if (stat(UnicodeToUTF8(native).c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool TKovProject::Lock(const UnicodeString& file)
{
    // A project holds one lock at a time; the former one is given up even if the new one then
    // cannot be taken.
    Unlock();
    FLockFileName = LockFileNameOf(file);
    // Without sharing the file API holds an exclusive lock on the file. A holder that
    // unlocks deletes the file first, so what we locked may be a name that no longer
    // exists: then try again with the new file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const THandle h = FileAPI->CreateFile(FLockFileName, GENERIC_READ | GENERIC_WRITE, 0,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        // A refusal ends the attempts at once; only a lock on a file that has lost its name is
        // worth another try.
        if (h == INVALID_HANDLE_VALUE)
            return false;
        if (HandleIsPath(h, FLockFileName)) {
            FLockHandle = h;
            return true;
        }
        // This handle locks a file that the path no longer leads to, so it is closed before the
        // next attempt.
        FileAPI->CloseHandle(h);
    }
    return false;
}

void TKovProject::Unlock()
{
    // The handle is -1 while nothing is held, so a repeated Unlock only clears the name.
    if (FLockHandle >= 0) {
        // Deleted while still held, so no other process can lock a name we are about to drop.
        if (FileExists(FLockFileName)) {
            const uint32_t attributes = FileAPI->GetFileAttributes(FLockFileName);
            // A read-only file cannot be deleted through this kind of API, so the attribute is
            // taken off first.
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                FileAPI->SetFileAttributes(FLockFileName, attributes & ~FILE_ATTRIBUTE_READONLY);
            FileAPI->DeleteFile(FLockFileName);
        }
        FileAPI->CloseHandle(FLockHandle);
        FLockHandle = -1;
    }
    FLockFileName.clear();
}

// The lock changes owner without being released, so no other process can take it in between. The
// giver is left with -1 and no name, so its own Unlock does not delete the file. Without the test
// for itself, Unlock would drop the very lock to be kept.
void TKovProject::TakeLockFrom(TKovProject& from)
{
    if (&from == this)
        return;
    Unlock();
    FLockHandle = std::exchange(from.FLockHandle, -1);
    FLockFileName = std::move(from.FLockFileName);
    from.FLockFileName.clear();
}

// Each entry is registered with a folder of its own name: "Fade" gets %store%/Transitions/Fade.
// Null entries and virtual indices are passed over.
void TKovProject::RegisterTransitionResources()
{
    const int32_t n = Effects->GetCount();
    for (int32_t i = 0; i < n; ++i) {
        TEffectProp* e = Effects->GetEffect(i);
        if (e && !Effects->IsVirtualIndex(i))
            Resources->RegisterEntry(e, 6, u"%store%/Transitions/" + e->GetName());
    }
}

// high is the last index to try, not a count, and the length of names limits the search as well:
// with high 2 and five names, only 0 to 2 are compared. The first match wins, and an unknown value
// gives def.
int32_t IndexOfOption(TOptionsStore* store, const UnicodeString& spec,
                      const std::vector<UnicodeString>& names, int32_t high, bool ignoreCase,
                      int32_t def)
{
    const UnicodeString value = store->ReadString(spec);
    for (int32_t i = 0; i <= high && i < int32_t(names.size()); ++i)
        if (ignoreCase ? SameText(names[size_t(i)], value) : names[size_t(i)] == value)
            return i;
    return def;
}

// Dialogs are counted from 0 by callers but from 1 in the keys: index 0 gives "dialog_1_". The
// custom form ends with the number, without an underscore.
UnicodeString GetDialogKeyPrefix(int32_t index, bool custom)
{
    if (custom)
        return DocKey::DialogName.Name + IntToStr(index + 1);
    return u"dialog_" + IntToStr(index + 1) + u"_";
}

// A template "Trip" is the file Trip.kov inside the folder Trip.kovtpl; an empty name means the
// program's default project. When the file is not on disk the result is empty, which callers have
// to test for.
UnicodeString GetTemplateProjectFile(const UnicodeString& name)
{
    TKovProgram* program = GetKovProgram();
    UnicodeString file;
    if (name.empty())
        file = program->DefaultProjectFile;
    else
        file = IncludeTrailingBackslash(IncludeTrailingBackslash(program->TemplatesFolder) +
                                        name + u".kovtpl") +
               name + u".kov";
    return FileExists(file) ? file : UnicodeString();
}

}  // namespace kov
