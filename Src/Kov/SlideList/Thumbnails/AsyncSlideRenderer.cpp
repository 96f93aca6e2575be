// AsyncSlideRenderer - slide thumbnails made on a worker thread.
#include "AsyncSlideRenderer.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "SlideRenderer.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxKovEffects.h"
#include "SysBitmap.h"
#include "SysImageUtils.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <utility>

namespace kov {

namespace {

// Neither message carries data: finished requests wait in FDone, and the name of a wanted section
// in FWantedSection.
enum : int32_t { kMsgResults = 1, kMsgSection = 2 };

// The width of the border band that must be dark before the frame is painted.
constexpr int32_t kDarkBand = 16;

// A detached copy of a section (with its object blocks); nil for nil. The caller owns it.
TIniSection* CopySection(TIniSection* source)
{
    if (!source)
        return nullptr;
    auto* copy = new TIniSection(true);
    copy->Assign(source);
    return copy;
}

// Walks the nested objects and gathers the names from blocks whose value is "image", as UTF-8. The
// set drops a file used twice.
void CollectImageFiles(TIniList* list, std::set<std::string>& files, int32_t depth)
{
    // Object blocks nest only as deep as a document lets them; the cap guards a cycle anyway.
    if (!list || depth > 256)
        return;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (SameText(UTF8ToUnicode(std::string_view(
                         reinterpret_cast<const char*>(obj->Value().Data()),
                         size_t(obj->Value().Length()))),
                     u"image")) {
            const UnicodeString name = ReadImageName(obj);
            if (!name.empty())
                files.insert(UnicodeToUTF8(name));
        }
        CollectImageFiles(obj, files, depth + 1);
    }
}

}  // namespace

// ---- TSlideRequest ----

void TSlideRequest::Dispose()
{
    // Render takes the sections out of the request, so they are still here only when it was not
    // rendered.
    Free(MainSection);
    Free(SlideSection);
    MainSection = SlideSection = nullptr;
    Image.Reset();
    TRefObject::Dispose();
}

// A picture needs just its file name; a slide needs both sections and a positive size.
bool TSlideRequest::IsValid() const
{
    if (!PictureFile.empty())
        return true;
    return MainSection && SlideSection && Width > 0 && Height > 0;
}

// ---- TSlideFilesListTag ----

TSlideFilesListTag::TSlideFilesListTag(TIniSection* slideSection)
{
    CollectImageFiles(slideSection, Files, 0);
}

bool TSlideFilesListTag::UsesFile(const UnicodeString& name) const
{
    // The comparison is exact, so a name in another letter case is not found.
    return Files.count(UnicodeToUTF8(name)) != 0;
}

// ---- Functions ----

UnicodeString MakeThumbnailName(const std::string& key, const UnicodeString& pictureFile,
                                bool pictureMode)
{
    // The prefixes keep a picture and a slide apart even when the file name and the key are the
    // same text.
    if (pictureMode)
        return u"pic:" + pictureFile;
    return u"slide:" + UTF8ToUnicode(key);
}

UnicodeString GetRenderOptionsKey(TIniSection* mainSection)
{
    // The values are joined in this order, each after a colon, so "1" and "0" begin the key as
    // ":1:0". An option missing from the table can change without changing the key.
    static const char16_t* const kKeys[] = {
        DocKey::FullScreen.Name,  DocKey::FullFixedSize.Name,   DocKey::HiderColor.Name,
        DocKey::ScreenWidth.Name, DocKey::ScreenHeight.Name, DocKey::UnsharpAmount.Name,
        DocKey::BackgroundStyle.ShowCopy, DocKey::BackgroundFile.ShowCopy,
        DocKey::BackgroundColor.ShowCopy, DocKey::BackgroundColor1.ShowCopy,
        DocKey::BackgroundColor2.ShowCopy, DocKey::BackgroundColorStyle.ShowCopy,
        DocKey::BackgroundSize.ShowCopy, DocKey::Logo.Name,       DocKey::LogoPosition.Name,
        DocKey::LogoFile.Name,    DocKey::LogoOpacity.Name, DocKey::LogoOffset.Name,
        DocKey::LogoSize.Name};
    UnicodeString key;
    for (const char16_t* name : kKeys) {
        key += u':';
        key += TIniItem::GetValue(TIniList::FindKey(mainSection, name));
    }
    return key;
}

// Paints a grey frame one pixel wide, but only when the whole border band is dark. True means the
// frame was painted; a bitmap of another pixel size or without area is left as it is.
bool ApplyDarkBorder(TSysBitmap* bitmap)
{
    if (!bitmap)
        return false;
    const int32_t bpp = bitmap->GetBytesPerPixel();
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    if ((bpp != 3 && bpp != 4) || w < 1 || h < 1)
        return false;
    // The sum of the first three bytes decides: 3, 3, 4 is dark and 4, 4, 4 is not. A fourth byte
    // is ignored.
    auto dark = [&](int32_t x, int32_t y) {
        const uint8_t* p = bitmap->ScanLine(y) + size_t(x) * size_t(bpp);
        return int32_t(p[0]) + p[1] + p[2] <= 10;
    };
    for (int32_t y = 0; y < h; ++y) {
        // With a height of 100, rows 0 to 15 and 83 to 99 are tested in full. In the rows between,
        // at a width of 200, x jumps from 16 to 183. At widths up to 33 there is no inside to
        // skip.
        const bool fullRow = y < kDarkBand || y >= h - kDarkBand - 1;
        for (int32_t x = 0; x < w; ++x) {
            if (!fullRow && x >= kDarkBand && x < w - kDarkBand - 1)
                x = w - kDarkBand - 1;  // skip the inside of the row
            if (!dark(x, y))
                return false;
        }
    }
    auto grey = [&](int32_t x, int32_t y) {
        uint8_t* p = bitmap->ScanLine(y) + size_t(x) * size_t(bpp);
        p[0] = p[1] = p[2] = 64;
    };
    for (int32_t x = 0; x < w; ++x) {
        grey(x, 0);
        grey(x, h - 1);
    }
    for (int32_t y = 1; y < h - 1; ++y) {
        grey(0, y);
        grey(w - 1, y);
    }
    return true;
}

// ---- TAsyncSlideRenderer ----

TAsyncSlideRenderer::TAsyncSlideRenderer(TKovProject* project) : Project(project)
{
    // Made before the worker starts, since Render uses it without a check.
    FRenderer = New<TSlideRenderer>(
        [this](const UnicodeString& name) { return FetchSection(name); }, false);
    Start();
}

void TAsyncSlideRenderer::Dispose()
{
    // Stop resets FRenderer, so a renderer that is still here means the worker has not been
    // stopped yet.
    if (FRenderer)
        Stop();
    Enter();
    FQueueGone = true;
    // The lists are emptied under the monitor and freed outside it. FDone can still hold results
    // whose message was not handled.
    std::vector<TSlideRequest*> queue = std::exchange(FQueue, {});
    std::vector<TSlideRequest*> done = std::exchange(FDone, {});
    std::vector<TIniSection*> fetched = std::exchange(FFetched, {});
    FAnswer = nullptr;
    FPending = 0;
    Leave();
    for (TSlideRequest* r : queue)
        Free(r);
    for (TSlideRequest* r : done)
        Free(r);
    for (TIniSection* s : fetched)
        Free(s);
    FRenderer.Reset();
    TAppPostMonitor::Dispose();
}

// Takes what the worker needs from the document now, as detached copies, so that rendering does
// not read a document that may be changing. False means that nothing was queued and no result will
// come.
bool TAsyncSlideRenderer::Request(const std::string& key, int32_t slideIndex, int32_t width,
                                  int32_t height, bool pictureMode)
{
    Enter();
    const bool gone = FQueueGone;
    Leave();
    if (gone || !Project || slideIndex < 0)
        return false;
    TIniFile* doc = Project->Document();
    // Sections count from 1 and indices from 0, so index 0 is "Slide1".
    TIniSection* slide = TIniFile::FindSection(doc, u"Slide" + IntToStr(slideIndex + 1));
    if (!slide)
        return false;
    auto* r = new TSlideRequest;
    r->Key = key;
    r->Width = width;
    r->Height = height;
    r->SlideIndex = slideIndex;
    if (pictureMode) {
        r->PictureFile = ReadDoc(slide, DocKey::SlidePicture);
    } else {
        r->SlideSection = CopySection(slide);
        r->MainSection = CopySection(TIniFile::FindSection(doc, u"Main"));
        if (Project->Slides) {
            r->Times = SlideTimesOf(Project);
            // A slide ends with the transition of the one after it, so index 2 asks for the effect
            // times of 2 and 3.
            r->EffectIn = Project->Slides->GetEffectTime(slideIndex, true);
            r->EffectOut = Project->Slides->GetEffectTime(slideIndex + 1, false);
        }
    }
    if (!r->IsValid()) {
        Free(r);
        return false;
    }
    Enter();
    // Counts a request from here until its result is handled or it fails, so IsBusy also covers
    // one being rendered. HandleMessage lowers it for results and Execute for the rest.
    ++FPending;
    FQueue.push_back(r);
    Leave();
    return true;
}

bool TAsyncSlideRenderer::IsBusy()
{
    Enter();
    const bool busy = FPending > 0;
    Leave();
    return busy;
}

bool TAsyncSlideRenderer::WaitingForSection()
{
    Enter();
    // The name stays set until the worker has picked up the answer, so FAnswerReady must be tested
    // as well.
    const bool waiting = !FWantedSection.empty() && !FAnswerReady;
    Leave();
    return waiting;
}

void TAsyncSlideRenderer::Stop()
{
    // The box closes before the flag is set: a worker waiting for a section answer wakes on the
    // flag, and whatever it posts afterwards is refused.
    Enter();
    FQueueGone = true;
    Leave();
    Terminate();
    WaitFor();
    // Must follow WaitFor, because the worker uses the renderer without a lock.
    FRenderer.Reset();
}

void TAsyncSlideRenderer::Execute()
{
    while (!Terminated()) {
        TSlideRequest* request = nullptr;
        Enter();
        // A wake can have another cause, such as an answer for FetchSection, so both conditions
        // are tested again each time.
        while (!Terminated() && FQueue.empty())
            Wait();
        if (!Terminated() && !FQueue.empty()) {
            request = FQueue.front();
            FQueue.erase(FQueue.begin());
        }
        Leave();
        if (request && !Terminated()) {
            // Runs outside the monitor: FetchSection enters it on its own, and Request must not
            // wait for a whole rendering.
            request->Image = Render(request);
            if (!Terminated() && request->Image) {
                Enter();
                FDone.push_back(request);
                // Later results ride on the message already on its way.
                if (FDone.size() == 1 && Box())
                    Box()->Post(kMsgResults, nullptr);
                Leave();
                // FDone owns the request now. One that is still set below gave no image or was
                // overtaken by termination.
                request = nullptr;
            }
        }
        Enter();
        // Sections fetched for this rendering are freed only now, because the renderer may refer
        // to them until Render returns.
        std::vector<TIniSection*> fetched = std::exchange(FFetched, {});
        Leave();
        for (TIniSection* s : fetched)
            Free(s);
        // OnResult is not called for such a request; only the pending count shows that it has
        // ended.
        if (request) {
            Free(request);
            Enter();
            --FPending;
            Leave();
        }
    }
}

TRef<TImage> TAsyncSlideRenderer::Render(TSlideRequest* request)
{
    const UnicodeString name = MakeThumbnailName(request->Key, request->PictureFile,
                                                 !request->PictureFile.empty());
    if (!request->PictureFile.empty()) {
        try {
            TRef<TImage> picture = LoadImageFromFile(request->PictureFile);
            if (!picture)
                return nullptr;
            return MakeThumbnailImage(picture.Detach(), true, request->Width, request->Height,
                                      false, name);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    // The renderer works on copies; the request's own go when this scope ends.
    struct TOwned {
        TIniSection* Slide;
        TIniSection* Main;
        ~TOwned()
        {
            Free(Slide);
            Free(Main);
        }
    } owned{std::exchange(request->SlideSection, nullptr),
            std::exchange(request->MainSection, nullptr)};
    try {
        // Prepare returns the size to draw, and the bitmap is made to that size and not to the one
        // requested. A size below 1 counts as a failure.
        const TSize size = FRenderer->Prepare(owned.Slide, owned.Main, request->Times, false,
                                              request->SlideIndex, request->EffectIn,
                                              request->EffectOut, request->Width,
                                              request->Height);
        if (size.Width < 1 || size.Height < 1)
            return nullptr;
        TRef<TSysBitmap> bitmap = CreateSysBitmap(size.Width, size.Height, R8G8B8);
        if (!FRenderer->DrawThumbnail(bitmap.Get()))
            return nullptr;
        ApplyDarkBorder(bitmap.Get());
        TRef<TImage> image = CreateImageFromBitmap(bitmap.Get(), true, name);
        if (!image)
            return nullptr;
        // The tag records which image files the slide uses. It must be built here, before owned
        // frees the section it reads.
        image->GetTagList()->Add(New<TSlideFilesListTag>(owned.Slide).Detach());
        return image;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Called on the worker. It leaves the name, posts a message and sleeps until HandleMessage answers
// or the thread is terminated. The section returned still belongs to FFetched, so the caller must
// not free it. Null means that it was not found, that the post was refused or that the thread is
// ending.
TIniSection* TAsyncSlideRenderer::FetchSection(const UnicodeString& name)
{
    Enter();
    // There is a single answer slot, so an earlier answer must have been taken before the next
    // name is set.
    const bool pending = FAnswerReady;
    if (!pending)
        FWantedSection = name;
    Leave();
    KOV_ASSERT_MSG(!pending, "TAsyncSlideRenderer.FetchSection: an answer is pending");
    if (!Box() || !Box()->Post(kMsgSection, nullptr))
        return nullptr;
    Enter();
    while (!FAnswerReady && !Terminated())
        Wait();
    TIniSection* answer = FAnswerReady ? FAnswer : nullptr;
    FAnswer = nullptr;
    FAnswerReady = false;
    FWantedSection.clear();
    Leave();
    return answer;
}

void TAsyncSlideRenderer::HandleMessage(int32_t code, TRefObject*& item)
{
    (void)item;
    switch (code) {
    case kMsgResults: {
        Enter();
        std::vector<TSlideRequest*> done = std::exchange(FDone, {});
        // Lowered by the whole batch, as one message can stand for several results. The floor of 0
        // keeps a count that was already reset from going negative.
        FPending = std::max(0, FPending - int32_t(done.size()));
        Leave();
        // The receiver runs outside the monitor, so it may call Request. FDone is empty by now, so
        // the next finished slide posts a new message.
        for (TSlideRequest* r : done) {
            if (OnResult) {
                try {
                    OnResult(this, r->Key, r->Image);
                } catch (...) {
                    // A failing receiver costs its own result only.
                }
            }
            Free(r);
        }
        return;
    }
    case kMsgSection: {
        Enter();
        const UnicodeString wanted = FWantedSection;
        Leave();
        // The document is read here, on the thread that handles messages, while the worker waits.
        TIniSection* copy =
            CopySection(Project ? TIniFile::FindSection(Project->Document(), wanted) : nullptr);
        Enter();
        if (copy)
            FFetched.push_back(copy);
        FAnswer = copy;
        // Set for a missing section too, with a null answer, or the worker would go on waiting.
        FAnswerReady = true;
        Leave();
        ++SectionFetches;
        return;
    }
    default:
        AssertFailed("Unhandled Message", __FILE__, __LINE__);
    }
}

}  // namespace kov
