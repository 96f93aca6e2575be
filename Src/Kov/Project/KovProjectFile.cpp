// KovProjectFile - a project file's document into the open project, and the project back to disk.
#include "KovProjectFile.h"
#include "KovDocPathKeys.h"
#include "KovDocShowKeys.h"
#include "GetProjFiles.h"
#include "KovObjectUtils.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "KovProjectMacros.h"
#include "ProgramTypes.h"
#include "ProjectHostSeam.h"
#include "qxKovUtils.h"
#include "qxCaseFolding.h"
#include "OsText.h"
#include "qxIni.h"
#include "qxIniInterfaces.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

namespace {

UnicodeString SlideName(int32_t n) { return u"Slide" + IntToStr(n); }

UnicodeString NativeFolderOf(const UnicodeString& path)
{
    if (path.empty())
        return {};
    UnicodeString p = path;
    std::replace(p.begin(), p.end(), u'\\', u'/');
    const UnicodeString folder = ExtractFilePath(p, true);
    return folder;
}

void Report(const UnicodeString& text, UnicodeString* error)
{
    if (error)
        *error = text;
    if (const auto& show = ProjectHostSeam().Get().ShowMessage)
        show(GetLangText(u"Messages", u"Caption_Error", u"Error"), text);
}

// The resolved name of a key where the key is present.
void ResolveKey(TIniList* list, const char16_t* key, TObjectFilesScanner* scanner, bool force)
{
    TIniItem* item = TIniList::FindKey(list, key);
    if (!item)
        return;
    const UnicodeString old = TIniItem::GetValue(item);
    const UnicodeString now = scanner->ResolveName(old, force);
    if (now != old)
        TIniItem::SetValue(item, now);
}

TIniObject* FirstObjectOfType(TIniList* list, const char16_t* type)
{
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (TIniItem::ValueEquals(o, type, false))
            return o;
    return nullptr;
}

TIniObject* FirstObjectNamed(TIniList* list, const char16_t* name)
{
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (SameText(o->GetName(), name))
            return o;
    return nullptr;
}

// "Tracks" and the "Music" object of "Main", made when missing; the music object returned.
TIniObject* EnsureProjectBlocks(TIniFile* doc)
{
    TIniSection* main = doc->ForceSection(u"Main");
    doc->ForceSection(u"Tracks");
    TIniObject* music = FirstObjectNamed(main, u"Music");
    return music ? music : TIniObject::Create(main, u"Music", u"Music");
}

// The document's "Slide<N>" sections made to hold the slide list: each slide's own section in
// order, none past the last. Slides the undo has not filed yet and slides moved since keep
// their content this way; a file always holds the sections its count promises.
void WriteSlideSections(TIniFile* ini, TKovProject* project)
{
    TSlides* slides = project->Slides;
    const int32_t n = slides->GetCount();
    for (int32_t i = 0; i < n; ++i) {
        TSlide* slide = slides->GetItem(i);
        TIniSection* own = slide->GetSection();
        const UnicodeString name = SlideName(i + 1);
        if (own && !slide->OwnsSection() && own->Parent() == project->Document() &&
            SameText(own->GetName(), name) && ini->FindSectionNumbered(u"Slide", i + 1))
            continue;  // the copy holds it already
        TIniSection* target = ini->FindSectionNumbered(u"Slide", i + 1);
        if (!target) {
            target = new TIniSection();
            ini->Add(target);
            target->SetName(name);
        }
        if (own)
            target->Assign(own);
        else
            target->Clear();
    }
    // Sections past the last slide would make a later count look cut.
    for (int32_t k = n + 1;; ++k) {
        TIniSection* extra = ini->FindSectionNumbered(u"Slide", k);
        if (!extra)
            break;
        while (extra) {
            Free(extra);
            extra = ini->FindSectionNumbered(u"Slide", k);
        }
    }
}

std::mt19937& TempNumbers()
{
    thread_local std::mt19937 numbers(uint32_t(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (uint64_t(getpid()) << 16)));
    return numbers;
}

}  // namespace

// ---- Loading ----

TRef<TShowModel> CheckProjectDocument(TIniFile* ini, const UnicodeString& fileName)
{
    try {
        return LoadShowModel(ini, fileName);
    } catch (const EKovDocumentError& e) {
        throw EKovProjectError(e.Message());
    }
}

TRef<TShowModel> CheckShowDocument(TIniFile* ini, const UnicodeString& fileName)
{
    if (!ini || !TIniFile::FindSection(ini, u"Main"))
        throw EKovProjectError(u"\"" + fileName + u"\" is not a show or project.");
    return CheckProjectDocument(ini, fileName);
}

UnicodeString FolderIsNoShowText(const UnicodeString& path)
{
    return u"\"" + path + u"\" is a folder, not a show or project.";
}

namespace {

// LoadProjectIni, and with built (a document made in memory) no file: no place taken from the
// program, no program setting changed, names kept as they are, failures only in error.
bool LoadProjectDocument(TIniFile* ini, TKovProject* project, UnicodeString* error, bool built,
                         const TShowModel* checked)
{
    KOV_ASSERT(ini && project && ini != project->Document());
    KOV_ASSERT_MSG(project->Slides->GetCount() == 0, "LoadProjectIni needs an empty slide list");
    const auto report = [&](const UnicodeString& text) {
        if (built) {
            if (error)
                *error = text;
        } else {
            Report(text, error);
        }
    };
    TKovProgram* program = built ? nullptr : GetKovProgram();
    const UnicodeString fileName = program ? program->CurrentProjectFile : UnicodeString();
    if (!ReadDoc(ini, DocKey::GlobalVersion)) {
        report(GetLangText(u"Messages", u"er_incorrectver",
                           u"The file is not a project of this program or its version is "
                           u"not supported."));
        return false;
    }
    // The loader reads the times once; the slides take them from its model.
    TRef<TShowModel> model = TRef<TShowModel>::Share(
        checked && checked->Doc.Get() == ini ? const_cast<TShowModel*>(checked) : nullptr);
    try {
        if (!model)
            model = CheckProjectDocument(ini, fileName);
    } catch (const EKovProjectError& e) {
        report(e.Message());
        return false;
    }

    // The project takes the document's content over: sections move, nothing is copied. They
    // leave from the back (nothing behind them to renumber) and enter in order at the end (the
    // section list grows at its end): a project of 100,000 sections moves in linear time.
    TIniFile* doc = project->Document();
    doc->Clear();
    std::vector<TIniItem*> moving(size_t(ini->Count()));
    for (int32_t i = ini->Count(); i-- > 0;)
        moving[size_t(i)] = ini->Extract(i);
    for (TIniItem* item : moving)
        if (doc->Add(item) < 0)
            Free(item);  // never for a document's own lines and sections
    project->Effects->ClearCache();

    // The file's real place is the project's path; the stored one names where it was saved.
    const UnicodeString stored = ReadDoc(doc, DocKey::ProjectFile);
    if (program) {
        project->SetFileName(fileName);
        program->SavedProjectFolder = NativeFolderOf(stored);
    }

    doc->ForceSection(u"Times");
    const int32_t count = model->Times.Count();
    for (int32_t i = 1; i <= count; ++i) {
        // Every slide has its section: the document passed the checks.
        TIniSection* section = doc->FindSectionNumbered(u"Slide", i);
        if (section)
            project->Slides->Add(new TSlide(project, section));
        else
            project->Slides->AddNew(false);
    }
    project->Slides->ApplyTimes(model->Times.Ends);
    // A project opened where it was saved names its files as they are: only a moved project,
    // one of unknown origin or a template has its names looked for on the disk.
    // A built document names its files as its builder wrote them.
    const bool moved = stored.empty() || !SameFileName(NativeFolderOf(stored),
                                                        NativeFolderOf(fileName));
    if (!built && (moved || ReadDoc(doc, DocKey::IsTemplate)))
        ResolveProjectPaths(doc);
    else
        EnsureProjectBlocks(doc);
    WriteProjectHeader(project);
    // Clips whose master object is gone get a new master; clips nobody plays are dropped.
    auto clips = New<TCBWrapper>(project);
    RemoveOrphanClips(clips->Lookup());
    return true;
}

}  // namespace

bool LoadProjectIni(TIniFile* ini, TKovProject* project, UnicodeString* error,
                    const TShowModel* checked)
{
    return LoadProjectDocument(ini, project, error, false, checked);
}

bool LoadBuiltProjectIni(TIniFile* ini, TKovProject* project, UnicodeString* error)
{
    return LoadProjectDocument(ini, project, error, true, nullptr);
}

void ReadSlideTimes(TIniSection* times, TKovProject* project, bool apply)
{
    project->Slides->ReadTimes(times, apply);
}

TShowTimes SlideTimesOf(TKovProject* project)
{
    TSlides* slides = project->Slides;
    const int32_t n = slides->GetCount();
    TShowTimes times;
    times.Ends.reserve(size_t(n));
    // End times never run backwards: a slide of negative duration ends where the one before
    // it ended, as the reader would take it anyway.
    int64_t end = 0;
    for (int32_t k = 1; k <= n; ++k) {
        end += std::max(0, slides->GetItem(k - 1)->GetDuration());
        times.Ends.push_back(int32_t(std::min<int64_t>(end, INT32_MAX)));
    }
    return times;
}

void WriteSlideTimes(TIniSection* times, TKovProject* project)
{
    times->Clear();
    const TShowTimes ends = SlideTimesOf(project);
    for (int32_t k = 1; k <= ends.Count(); ++k)
        WriteDoc(times, DocKey::SlideEnd, ends.Ends[size_t(k - 1)], k);
    WriteDoc(times, DocKey::SlidesCount, ends.Count());
}

void ResolveProjectPaths(TIniFile* doc)
{
    const UnicodeString projectFile = GetKovProgram()->CurrentProjectFile;
    TIniObject* music = EnsureProjectBlocks(doc);
    TIniSection* main = TIniFile::FindSection(doc, u"Main");
    TIniSection* tracks = TIniFile::FindSection(doc, u"Tracks");
    const bool isTemplate = ReadDoc(main, DocKey::IsTemplate);
    auto scanner = New<TObjectFilesScanner>(tracks, nullptr, projectFile);
    for (const char16_t* key :
         {DocKey::BackgroundFile.ShowCopy, DocKey::IconFile.Name, DocKey::LogoFile.Name})
        ResolveKey(main, key, scanner.Get(), isTemplate);
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
        TIniSection* section = sections->GetSection(i);
        ResolveKey(section, DocKey::BackgroundFile.Name, scanner.Get(), isTemplate);
        if (TIniObject* root = FirstObjectOfType(section, u"Root"))
            scanner->RelocateFiles(root, isTemplate);
        // A slide's own sounds, beside its objects (the soundtrack follows below).
        if (section != main)
            if (TIniObject* sounds = FirstObjectOfType(section, u"Music"))
                scanner->RelocateFiles(sounds, isTemplate);
    }
    scanner->RelocateFiles(music, isTemplate);
}

// ---- Writing ----

bool WriteProjectIni(TIniFile* ini, const UnicodeString& fileName, const UnicodeString& mode,
                     int32_t kind, TKovProject* project)
{
    try {
        ini->Assign(project->Document());
        WriteDoc(ini, DocKey::Platform, u"Win");
        WriteSlideSections(ini, project);
        while (TIniSection* old = TIniFile::FindSection(ini, u"Times"))
            Free(old);
        TIniSection* times = ini->ForceSection(u"Times");
        WriteSlideTimes(times, project);
        WriteDoc(times, DocKey::SlidesCount, project->Slides->GetCount());
        TSectionList* sections = ini->SectionList();
        for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i)
            TKovProject::StripTransientKeys(sections->GetSection(i));
    } catch (const std::exception&) {
        return false;
    }
    while (TIniSection* recovery = TIniFile::FindSection(ini, u"RecoveryData"))
        Free(recovery);
    WriteProjectFilePath(ini, project, fileName);
    if (mode != u"Save")
        WritePublishOptions(ini, project, kind);
    else
        WriteDoc(ini, DocKey::ButtonsFolder, u"");
    return true;
}

void WriteProjectFilePath(TIniFile* ini, TKovProject*, const UnicodeString& fileName)
{
    WriteDoc(ini, DocKey::ProjectFile, fileName);
}

void WritePublishOptions(TIniFile* ini, TKovProject* project, int32_t kind)
{
    TKovProgram* program = GetKovProgram();
    // The count WriteProjectIni wrote into the show's "Times".
    PrepareTextsForShow(ini, project->Slides->GetCount());
    // Programs have no extension on this system: "Show.kov" is published as "Show".
    if (kind == 4)
        WriteDoc(ini, DocKey::ExeFile,
                     ChangeFileExt(ReadDoc(project, DocKey::MacFolder), u""));
    UnicodeString exe = ReadDoc(project, DocKey::ExeFile);
    const UnicodeString zip = ReadDoc(project, DocKey::ZipFile);
    if (exe.empty() || !zip.empty()) {
        if (!zip.empty())
            exe = ChangeFileExt(ExtractFileName(zip), u"");
        const UnicodeString scr = ReadDoc(project, DocKey::ScreenSaverFile);
        if (!scr.empty())
            exe = scr;
        WriteDoc(ini, DocKey::ExeFile, exe);
    }
    if (ReadDoc(project, DocKey::WindowCaption).empty()) {
        UnicodeString caption;
        if (kind == 2) {
            caption = ReadDoc(project, DocKey::ProjectName);
        } else {
            UnicodeString s = ExtractFileName(
                kind == 4 ? ReadDoc(project, DocKey::MacFolder)
                          : ReadDoc(project, DocKey::ExeFile));
            if (s.empty())
                s = GetLangText(u"Messages", u"DefaultProjectName", u"Project1");
            caption = ChangeFileExt(s, u"");
        }
        WriteDoc(ini, DocKey::WindowCaption, caption);
    }
    WriteDoc(ini, DocKey::NewPauseMode, program->ReadBool(u":Main:sav_newpausemode:1"));
    UnicodeString nav;
    if (ReadDoc(project, DocKey::ControlPanel))
        nav = IncludeTrailingBackslash(program->NavBarFolder) +
              ReadDoc(project, DocKey::NavSchema) + u".kovtpl/NavBar.ini";
    WriteDoc(ini, DocKey::NavButtonsFile, nav);
    std::vector<UnicodeString> fonts;
    CollectFontNames(fonts, project);
    std::sort(fonts.begin(), fonts.end());
    WriteDoc(ini, DocKey::FontNameCount, int32_t(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i)
        WriteDoc(ini, DocKey::FontNameOf, fonts[i], int32_t(i + 1));
}

// ---- Saving ----

UnicodeString ProjectTempFileName(const UnicodeString& fileName, int32_t number)
{
    return ChangeFileExt(fileName, u".kovtmp" + IntToStr(number));
}

namespace {

// The save's temporary file, written behind the text. The text arrives in pieces of some
// kilobytes; they are gathered into chunks of a megabyte, which a thread of the stream writes
// while the next chunk is made (a small file is written at the flush, without a thread). Every
// few megabytes written, the disk is asked to start writing them (without waiting), so the
// flush at the end waits for the last piece only. Every call but Write waits for the chunks
// first; a failed write is raised by the next call. One caller thread at a time.
class TWriteBehindFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;
    using TStream::Read;
    using TStream::Write;

    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        if (offset < 0 || count <= 0 || size_t(offset) >= buffer.size())
            return 0;
        RaiseFailure();
        const size_t n = std::min(size_t(count), buffer.size() - size_t(offset));
        if (FFill.capacity() == 0)
            FFill.reserve(kChunkBytes);
        FFill.insert(FFill.end(), buffer.begin() + offset, buffer.begin() + offset + n);
        if (FFill.size() >= kChunkBytes)
            HandOver();
        return int32_t(n);
    }
    // Writes what is gathered, then puts the file on the disk.
    void Flush()
    {
        Drain();
        TFileStream::Flush();
    }
    void Close()
    {
        Drain();
        StopWriter();
        TFileStream::Close();
    }
    void Dispose() override
    {
        StopWriter();
        TFileStream::Dispose();
    }
    int64_t GetPosition() override { return Drain(), TFileStream::GetPosition(); }
    void SetPosition(int64_t pos) override { Drain(), TFileStream::SetPosition(pos); }
    int64_t GetSize() override { return Drain(), TFileStream::GetSize(); }
    void SetSize(int64_t newSize) override { Drain(), TFileStream::SetSize(newSize); }
    void Clear() override { Drain(), TFileStream::Clear(); }
    int64_t CopyFrom(TStream& source, int64_t count) override
    {
        return Drain(), TFileStream::CopyFrom(source, count);
    }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        return Drain(), TFileStream::Read(buffer, offset, count);
    }

private:
    static constexpr size_t kChunkBytes = size_t(1) << 20;
    static constexpr size_t kChunksQueued = 2;
    static constexpr int64_t kWriteBehindBytes = int64_t(2) << 20;

    void RaiseFailure()
    {
        std::lock_guard lock(FLock);
        if (FFailed)
            throw EFileWriteError();
    }
    // Queues the gathered chunk for the writer, waiting while it is behind.
    void HandOver()
    {
        std::unique_lock lock(FLock);
        if (!FWriter.joinable())
            FWriter = std::thread([this] { WriterLoop(); });
        FChanged.wait(lock, [this] { return FQueue.size() < kChunksQueued || FFailed; });
        if (FFailed)
            throw EFileWriteError();
        FQueue.push_back(std::move(FFill));
        FFill = {};
        if (!FSpare.empty()) {
            FFill = std::move(FSpare.back());
            FSpare.pop_back();
        }
        FChanged.notify_all();
    }
    // Writes everything gathered so far; raises when some write failed.
    void Drain()
    {
        if (!FFill.empty()) {
            if (FWriter.joinable()) {
                HandOver();
            } else {
                WriteChunk(FFill);
                FFill.clear();
            }
        }
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return (FQueue.empty() && !FBusy) || FFailed; });
        if (FFailed)
            throw EFileWriteError();
    }
    void StopWriter()
    {
        if (!FWriter.joinable())
            return;
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FWriter.join();
    }
    void WriterLoop()
    {
        std::unique_lock lock(FLock);
        for (;;) {
            FChanged.wait(lock, [this] { return !FQueue.empty() || FStop; });
            if (FQueue.empty())
                return;
            std::vector<uint8_t> chunk = std::move(FQueue.front());
            FQueue.pop_front();
            FBusy = true;
            lock.unlock();
            bool failed = false;
            try {
                WriteChunk(chunk);
            } catch (const std::exception&) {
                failed = true;
            }
            chunk.clear();
            lock.lock();
            FBusy = false;
            if (failed) {
                FFailed = true;
                FQueue.clear();
            }
            FSpare.push_back(std::move(chunk));
            FChanged.notify_all();
        }
    }
    // Writes the bytes whole (EFileWriteError when the file takes none) and starts the disk's
    // writing every few megabytes.
    void WriteChunk(const std::vector<uint8_t>& chunk)
    {
        size_t done = 0;
        while (done < chunk.size()) {
            const int32_t put = TFileStream::Write(
                chunk, int32_t(done), int32_t(std::min<size_t>(chunk.size() - done, INT32_MAX)));
            if (put <= 0)
                throw EFileWriteError();
            done += size_t(put);
        }
        FWritten += int64_t(done);
        if (FWritten - FStarted >= kWriteBehindBytes) {
            // A hint: where the system cannot, the flush at the end does it all.
            sync_file_range(int(Handle()), FStarted, FWritten - FStarted, SYNC_FILE_RANGE_WRITE);
            FStarted = FWritten;
        }
    }

    std::vector<uint8_t> FFill;  // the chunk being gathered (caller's thread)
    std::mutex FLock;            // guards what follows up to FWriter
    std::condition_variable FChanged;
    std::deque<std::vector<uint8_t>> FQueue;  // chunks handed to the writer
    std::vector<std::vector<uint8_t>> FSpare;  // written chunks, their room kept
    bool FBusy = false;                        // the writer holds a chunk
    bool FFailed = false;
    bool FStop = false;
    std::thread FWriter;
    int64_t FWritten = 0;  // bytes written from the start of the file (by the writing thread)
    int64_t FStarted = 0;  // bytes whose writing to the disk was started
};

// The temporary file of the save: created exclusively beside the target, written by write,
// flushed to the disk and renamed over the target. False, the target as it was and the
// temporary file gone, when any step fails.
constexpr int64_t kCloseAsideBytes = int64_t(4) << 20;

bool SaveTextToFile(const UnicodeString& fileName, int32_t number,
                    const std::function<bool(TStream*)>& write)
{
    const UnicodeString temp = ProjectTempFileName(fileName, number);
    // A leftover of an earlier save that died.
    if (FileAPI->GetFileAttributes(temp) != INVALID_FILE_ATTRIBUTES) {
        FileAPI->SetFileAttributes(temp, 0);
        if (!FileAPI->DeleteFile(temp))
            return false;
    }
    TRef<TWriteBehindFileStream> stream;
    try {
        stream = New<TWriteBehindFileStream>(temp, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    } catch (const std::exception&) {
        return false;  // the folder cannot take it, or another save made it meanwhile
    }
    bool ok = false;
    try {
        if (write(stream.Get())) {
            stream->Flush();
            ok = stream->GetSize() > 0;
            stream->Close();
        }
    } catch (const std::exception&) {
        ok = false;
    }
    stream.Reset();
    // A big file replaced is held open over the rename: its last close, which frees its blocks
    // and pages (milliseconds for some megabytes), then happens on a thread of its own instead
    // of inside the rename the editor waits for. Small files go as before.
    int old = -1;
    if (ok) {
        const std::string target = ToOsText(fileName);
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size >= kCloseAsideBytes)
            old = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    }
    ok = ok && FileExists(temp) &&
         FileAPI->MoveFileEx(temp, fileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        FileAPI->DeleteFile(temp);
    if (old >= 0) {
        try {
            std::thread([old] { ::close(old); }).detach();
        } catch (const std::system_error&) {
            ::close(old);
        }
    }
    return ok;
}

int32_t NewTempNumber()
{
    return std::uniform_int_distribution<int32_t>(0, 998)(TempNumbers());
}

bool DropTransientKey(std::span<const uint8_t> name, int32_t level)
{
    static constexpr char kUndoId[] = "undoid";
    if (name[0] == '$')
        return true;
    if (level != 0 || name.size() != 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if ((name[i] | 0x20) != kUndoId[i])
            return false;
    return true;
}

// Whether every slide sits on the last section of its name "Slide<N>", in order, with none
// past the last, under a document with a "Main": then the stored form is the document itself
// with a few keys changed, and needs no copy.
bool SlidesFiledInOrder(TKovProject* project)
{
    TIniFile* doc = project->Document();
    if (!TIniFile::FindSection(doc, u"Main"))
        return false;
    const int32_t n = project->Slides->GetCount();
    for (int32_t i = 0; i < n; ++i) {
        TSlide* slide = project->Slides->GetItem(i);
        if (slide->OwnsSection() || doc->FindSectionNumbered(u"Slide", i + 1) != slide->GetSection())
            return false;
    }
    return !doc->FindSectionNumbered(u"Slide", n + 1);
}

// The text WriteProjectIni (mode "Save") and the document's SaveToStream give, written from the
// project's document as it stands: its "Main" copied with the written keys, the bookkeeping
// keys left out on the way, "RecoveryData" and the old "Times" skipped, the new "Times" last.
bool WritePlainProject(TStream* stream, const UnicodeString& fileName, TKovProject* project,
                       const UnicodeString& overlapResourcePath)
{
    TIniFile* doc = project->Document();
    TIniSection* main = TIniFile::FindSection(doc, u"Main");
    TRef<TIniSection> mainCopy = TRef<TIniSection>::Adopt(static_cast<TIniSection*>(main->Clone()));
    WriteDoc(mainCopy.Get(), DocKey::Platform, u"Win");
    WriteDoc(mainCopy.Get(), DocKey::ProjectFile, fileName);
    WriteDoc(mainCopy.Get(), DocKey::ButtonsFolder, u"");
    if (!overlapResourcePath.empty())
        WriteDoc(mainCopy.Get(), DocKey::OverlapResourcePath, overlapResourcePath);
    auto times = TRef<TIniSection>::Adopt(new TIniSection());
    times->SetName(u"Times");
    WriteSlideTimes(times.Get(), project);

    const auto saver = New<TStreamTextSaver>(stream, false);
    saver->WriteBOM();
    for (int32_t i = 0; i < doc->Count(); ++i) {
        TIniItem* item = doc->Items(i);
        if (!item->Is<TIniSection>()) {
            WriteIniFiltered(saver.Get(), item, nullptr);
            continue;
        }
        const UnicodeString name = item->GetName();
        if (SameText(name, u"Times") || SameText(name, u"RecoveryData"))
            continue;
        WriteIniFiltered(saver.Get(), item == main ? mainCopy.Get() : item, &DropTransientKey);
    }
    WriteIniFiltered(saver.Get(), times.Get(), nullptr);
    saver->Finish();
    return true;
}

}  // namespace

bool SaveIniToFileNumbered(TIniFile* ini, const UnicodeString& fileName, int32_t number)
{
    return SaveTextToFile(fileName, number,
                          [ini](TStream* stream) { return ini->SaveToStream(stream, true); });
}

bool SaveIniToFile(TIniFile* ini, const UnicodeString& fileName)
{
    return SaveIniToFileNumbered(ini, fileName, NewTempNumber());
}

TRef<TGetProjFiles> CollectProjectFiles(TKovProject* project, bool extras, bool forBuild)
{
    auto doc = New<TIniFile>();
    if (!project || !WriteProjectIni(doc.Get(), u"", u"Save", 5, project))
        return {};
    auto files = New<TGetProjFiles>();
    files->SetFilesForBuild(forBuild);
    files->CollectFiles(extras, doc.Get(), nullptr);
    return files;
}

bool SaveProject(const UnicodeString& fileName, const UnicodeString& mode, int32_t kind,
                 TKovProject* project, const UnicodeString& overlapResourcePath)
{
    bool saved;
    if (mode == u"Save" && SlidesFiledInOrder(project)) {
        // The usual save of the editor: written straight from the document, not copied.
        saved = SaveTextToFile(fileName, NewTempNumber(), [&](TStream* stream) {
            return WritePlainProject(stream, fileName, project, overlapResourcePath);
        });
    } else {
        auto doc = New<TIniFile>();
        if (!WriteProjectIni(doc.Get(), fileName, mode, kind, project))
            return false;
        if (!overlapResourcePath.empty())
            WriteDoc(doc.Get(), DocKey::OverlapResourcePath, overlapResourcePath);
        saved = SaveIniToFile(doc.Get(), fileName);
    }
    if (!saved)
        return false;
    if (project == GetCurrentProject())
        SetupProjectPathMacros(project);
    return true;
}

void WritePathModifiers(TIniFile* ini, const TByteString& storeName)
{
    TIniSection* section = TIniFile::FindSection(ini, DocKey::kPathModifiersSection);
    if (!section) {
        section = new TIniSection(true);
        section->SetName(DocKey::kPathModifiersSection);
        // "Times" stays last: a file cut inside this section must still read as cut.
        TIniSection* times = TIniFile::FindSection(ini, u"Times");
        if (times && times->Index() == ini->Count() - 1)
            ini->Insert(times->Index(), section);
        else
            ini->Add(section);
    }
    TPathModifiersList macros;
    GetPathModifiers(macros);
    for (int32_t i = 0; i < macros.Count(); ++i) {
        const TPathModifierItem& m = macros.Items[size_t(i)];
        WriteDoc(section, DocKey::PathMacroName, m.Env, i);
        WriteDoc(section, DocKey::PathMacroFolder, m.Path, i);
        WriteDoc(section, DocKey::PathMacroDefault, m.Def, i);
    }
    WriteDoc(section, DocKey::PathModifierCount, macros.Count());
    const UnicodeString store = storeName.ToUnicode();
    UnicodeString paths = store;
    for (int32_t i = 0;; ++i) {
        TRef<TVirtFileSystem> root = GetResourceRoot(i);
        if (!root)
            break;
        const UnicodeString name = ExcludeTrailingBackslash(root->RootPath);
        if (SameFileName(name, store) || SameFileName(name, ExcludeTrailingBackslash(store)))
            continue;
        if (!paths.empty())
            paths += DocKey::kStorePathSeparator;
        paths += name;
    }
    WriteDoc(section, DocKey::StorePaths, paths);
}

}  // namespace kov
