// KovPreviewSources - the project and file sources of the embedded preview.
#include "KovPreviewSources.h"
#include "KovProject.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <string>

namespace kov {

namespace {

constexpr int32_t kPreviewReady = 123;

int32_t ShowSlideCount(TIniFile* ini)
{
    return ini ? ini->ReadInteger(u"Times", u"opt_slidescount", 0) : 0;
}

}  // namespace

void PrepareShowForPreview(TIniFile* ini)
{
    ini->WriteString(u"Main", u"opt_repeat", u"stop");
    ini->WriteInteger(u"Main", u"opt_syncmode", 1);
    ini->WriteInteger(u"Main", u"opt_manualshow", 0);
    const int32_t slides = ShowSlideCount(ini);
    for (int32_t n = 1; n <= slides; ++n) {
        const UnicodeString section = u"Slide" + UTF8ToUnicode(std::to_string(n));
        if (!ini->ReadString(section, u"Pers_EndAction", u"").empty())
            ini->WriteString(section, u"Pers_EndAction", u"");
    }
    ini->WriteInteger(u"Main", u"opt_disablemusicrandom", 1);
    ini->WriteInteger(u"Main", u"opt_scr_acceleration", 1);
    ini->WriteInteger(u"Main", u"opt_pausewheninactive", 0);
}

// ---- TProjectPreview ----

bool TProjectPreview::HasContent() const
{
    TIniFile* doc = Project ? Project->Document() : nullptr;
    const int32_t slides = ShowSlideCount(doc);
    if (slides < 1)
        return false;
    const UnicodeString last = u"opt_synchpos" + UTF8ToUnicode(std::to_string(slides));
    return doc->ReadInteger(u"Times", last, 0) != 0;
}

int32_t TProjectPreview::GetDuration() const
{
    return Project ? Project->GetShowDuration() : 0;
}

TRef<TIniFile> TProjectPreview::CreateShowIni() const
{
    if (!HasContent())
        return {};
    auto ini = New<TIniFile>();
    ini->Assign(Project->Document());
    PrepareShowForPreview(ini.Get());
    return ini;
}

// ---- TAsyncPreviewCreator ----

TRef<TAsyncPreviewCreator> TAsyncPreviewCreator::Create()
{
    auto creator = New<TAsyncPreviewCreator>();
    creator->Start();
    return creator;
}

bool TAsyncPreviewCreator::Request(const UnicodeString& fileName)
{
    if (fileName.empty() || !FileExists(fileName))
        return false;
    Enter();
    WantedFile = fileName;
    Leave();  // the entry woke the worker
    return true;
}

void TAsyncPreviewCreator::Cancel()
{
    Enter();
    WantedFile.clear();
    Leave();
}

void TAsyncPreviewCreator::Execute()
{
    while (!Terminated()) {
        Enter();
        while (!Terminated() && WantedFile.empty())
            Wait();
        CurrentFile = WantedFile;
        Leave();
        if (Terminated())
            break;
        FInfo = TMediaPreviewInfo{};
        bool built = false;
        try {
            built = Builder ? Builder(CurrentFile, FInfo)
                            : CreateMediaPreviewProject(CurrentFile, FInfo,
                                                        !IsVideoFile(CurrentFile));
        } catch (...) {
            built = false;
        }
        if (!built || !FInfo.Document) {
            // A file whose show cannot be built is not tried again and again: the wish goes,
            // unless a new one came meanwhile.
            Enter();
            if (WantedFile == CurrentFile)
                WantedFile.clear();
            Leave();
            FInfo = TMediaPreviewInfo{};
            continue;
        }
        if (!Terminated())
            Box()->Send(kPreviewReady, nullptr);
        FInfo = TMediaPreviewInfo{};  // a show nobody took goes here
    }
}

void TAsyncPreviewCreator::HandleMessage(int32_t code, TRefObject*&)
{
    if (code != kPreviewReady)
        return;
    Enter();
    const bool wanted = CurrentFile == WantedFile;
    if (wanted)
        WantedFile.clear();
    Leave();
    // A wish that changed while the worker was busy: the worker takes the new one next.
    if (wanted && OnReady)
        OnReady(CurrentFile, FInfo);
}

}  // namespace kov
