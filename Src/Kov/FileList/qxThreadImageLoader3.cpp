/*
 * Makes thumbnails and icons on a worker thread and hands them back in batches. A pool keeps the
 * waiting tasks in dispatch order and, when its loader's queue is empty, sends some over as lines
 * of escaped, comma-separated fields. The loader turns the lines into records, works them off one
 * by one and collects the results behind a single posted message. On that message the pool takes
 * the results, caches the icons, calls its callback and sends the next lines. The loader's shared
 * state is guarded by Enter and Leave; the pool's queue and cache have no lock, so pool calls must
 * stay on one thread.
 */
#include "qxThreadImageLoader3.h"
#include "qxFileMasks.h"
#include "Dev3DMath.h"
#include "SysAffineDraw.h"
#include "SysBitmap.h"
#include "SysImageUtils.h"
#include "SysPixelFormat.h"
#include "qxAffineUtils.h"
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxFileExts.h"
#include "qxFileUtils.h"
#include "qxImage.h"
#include "qxThreadImageLoader2.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace kov::qxThreadImageLoader3 {

namespace {

constexpr int32_t kBatchLimit = 10;
constexpr int32_t kFolderPictureSide = 200;
constexpr int32_t kPreviewPictures = 3;
constexpr TColor32 kBlankColor = 0xFF808080;  // opaque mid-grey
constexpr std::u16string_view kVideoExts =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t "
    u"f4v webm ts";

// The folder pictures: the whole folder, its back and its front flap, drawn once.
struct TFolderPictures {
    TSysBitmap* Whole = nullptr;
    TSysBitmap* Back = nullptr;
    TSysBitmap* Front = nullptr;
};
TFolderPictures Pictures;
std::once_flag PicturesDrawn;

// Fills the rounded rectangle (l, t, r, b) with colour c (0xRRGGBB), lighter at the top.
void FillRounded(TSysBitmap* bmp, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t c,
                 uint8_t alpha)
{
    constexpr int32_t radius = 10;
    for (int32_t y = t; y < b; ++y) {
        TFColorA* row = bmp->Row32(y);
        // The shade falls from 255 in the top row to just above 205 in the bottom one: 140 rows
        // end at 255 - 50 * 139 / 140 = 206.
        const uint32_t shade = 255 - uint32_t(50 * (y - t) / std::max(b - t, 1));
        // Colours are stored multiplied by alpha: 0xE8 (232) at full shade and alpha 240 becomes
        // 232 * 240 / 255 = 218.
        auto channel = [&](uint32_t v) { return uint8_t(v * shade / 255 * alpha / 255); };
        for (int32_t x = l; x < r; ++x) {
            // dx and dy are zero except in the corner zones, where they measure the way out from
            // the corner's centre. The outermost corner pixel has 9 and 9, and 81 + 81 is over
            // 100, so it is left out.
            const int32_t dx = std::max({l + radius - x - 1, x - (r - radius), 0});
            const int32_t dy = std::max({t + radius - y - 1, y - (b - radius), 0});
            if (dx * dx + dy * dy <= radius * radius)
                row[x] = {channel(c & 0xFF), channel(c >> 8 & 0xFF), channel(c >> 16 & 0xFF), alpha};
        }
    }
}

const TFolderPictures& FolderPictures()
{
    // Loader threads and callers of GetFolderIconImage can get here at the same time; one draws
    // and the others wait for it.
    std::call_once(PicturesDrawn, [] {
        TUnlistedObjects unlisted;  // kept for the run
        auto make = [] { return CreateSysBitmap(kFolderPictureSide, kFolderPictureSide, A8r8g8b8); };
        TRef<TSysBitmap> back = make(), front = make(), whole = make();
        for (TSysBitmap* b : {back.Get(), whole.Get()}) {
            FillRounded(b, 10, 22, 88, 62, 0x3F6FB5, 255);    // the tab
            FillRounded(b, 10, 38, 190, 178, 0x3F6FB5, 255);  // the back wall
        }
        // FillRounded stores pixels and does not blend, so in the whole folder the flap replaces
        // the wall behind it and keeps its alpha of 240.
        for (TSysBitmap* b : {front.Get(), whole.Get()})
            FillRounded(b, 10, 92, 190, 182, 0x78A8E8, 240);  // the front flap
        // The pictures are given up by their references only after all the drawing, so an
        // exception before this point releases them and leaves Pictures empty.
        Pictures.Back = back.Detach();
        Pictures.Front = front.Detach();
        Pictures.Whole = whole.Detach();
    });
    return Pictures;
}

// Sides are held at 1 or more before and after fitting. A 1000 by 2 picture in a 100 by 100 box
// would be 0.2 high; it comes out at least 1 high and can still be made into a bitmap.
TSize FitBox(TSize size, TSize box)
{
    const TSize fit = FitSize(std::max(size.Width, 1), std::max(size.Height, 1),
                              std::max(box.Width, 1), std::max(box.Height, 1));
    return {std::max(fit.Width, 1), std::max(fit.Height, 1)};
}

// The last resort of ProcessImageRequest, so it must not throw: when even this bitmap cannot be
// made the answer is nil.
TRef<TImage> BlankPicture(TSize size)
{
    try {
        TRef<TSysBitmap> bmp = CreateSysBitmap(std::max(size.Width, 1), std::max(size.Height, 1), R8G8B8);
        bmp->FillRect({0, 0, bmp->Width(), bmp->Height()}, kBlankColor);
        return CreateImageFromBitmap(bmp.Get(), true, {});
    } catch (const std::exception&) {
        return {};
    }
}

// Draws image fitted and centred into the box (0, 0, box) of canvas along the two axes.
void DrawTilted(TSysBitmap* canvas, TImage* image, TSize box, TVec2F axisX, TVec2F axisY)
{
    const TSize imageSize{image->Params.Width, image->Params.Height};
    const TSize fitted = FitBox(imageSize, box);
    const int32_t level = CalcMipLevel(imageSize, fitted.Width, fitted.Height);
    auto* source = static_cast<TSysBitmap*>(
        image->Store()->GetMipBitmap(level, A8r8g8b8, BitmapClassOf<TSysBitmap>()));
    // Scales from the chosen level, not from the full picture. An 800 by 600 image fits a 100 by
    // 100 box as 100 by 75; drawn from a 200 by 150 level, g is 0.5.
    const float g = std::min(float(fitted.Width) / float(source->Width()),
                             float(fitted.Height) / float(source->Height()));
    // Centring counts the untilted size: 100 by 75 in a 100 by 100 box starts at (0, 12.5). That
    // point is the picture's first corner, and the axes lean away from it.
    const TPointF origin = MakePointF(float(box.Width - fitted.Width) / 2,
                                      float(box.Height - fitted.Height) / 2);
    TAffineQuad quad;
    if (!InitAffineQuad(quad, source->Width(), source->Height(), origin,
                        MakeVec2F(axisX.X * g, axisX.Y * g), MakeVec2F(axisY.X * g, axisY.Y * g)))
        return;
    DrawAffine32(quad, canvas, source, {0, 0, canvas->Width(), canvas->Height()}, 255);
}

// The picture's covering level inside a transparent margin of 1 pixel (3 on the far sides),
// in the display's colours: the tilted edge fades out.
TRef<TImage> PaddedPicture(TImage* image, TSize box)
{
    const int32_t level = CalcMipLevel({image->Params.Width, image->Params.Height},
                                       std::max(box.Width, 1), std::max(box.Height, 1));
    auto* source = static_cast<TSysBitmap*>(
        image->Store()->GetMipBitmap(level, A8r8g8b8, BitmapClassOf<TSysBitmap>()));
    // One pixel before and three after make 4 on each axis: a 160 by 120 level gives 164 by 124,
    // with the picture from (1, 1) to (161, 121).
    TRef<TSysBitmap> padded = CreateSysBitmap(source->Width() + 4, source->Height() + 4, A8r8g8b8);
    padded->CopyRect({1, 1, 1 + source->Width(), 1 + source->Height()}, source, {0, 0}, 0);
    if (!ColorManagementOff.load()) {
        if (TRef<TColorTransform> t = CreateColorTransform(image->Store()->ColorProfile.Get(), nullptr))
            t->Transform(padded.Get());
    }
    return CreateImageFromBitmap(padded.Get(), true, image->Params.FileName);
}

TRef<TImage> FolderPreview(const UnicodeString& folder, TSize box)
{
    // The preview is painted from back to front: the folder's back, up to two tilted pictures,
    // then the flap over their lower part. A folder without usable pictures still gets an empty
    // folder drawn.
    const TFolderPictures& pictures = FolderPictures();
    if (!pictures.Back || !pictures.Front)
        return {};
    auto mask = New<TCompoundFileMask>();
    mask->SetMask(u"*.jpg,*.jpeg;*.png,*.bmp,*.gif");
    std::vector<TRef<TImage>> loaded;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& entry, bool& stop) {
            if (entry.IsFolder || !mask->Matches(entry.Name))
                return false;
            // Caught per file, so that one broken picture does not end the listing.
            try {
                if (TRef<TImage> image = LoadImageFromFile(ConcatPath(folder, entry.Name)))
                    loaded.push_back(std::move(image));
            } catch (const std::exception&) {
                // Undecodable pictures are passed over.
            }
            // Counts the pictures that loaded, not the files seen: broken ones do not use up the
            // three places.
            stop = int32_t(loaded.size()) >= kPreviewPictures;
            return true;
        });
    } catch (const std::exception&) {
        // If the listing itself fails, the pictures found so far are dropped too and the folder is
        // shown empty.
        loaded.clear();
    }
    auto area = [](const TRef<TImage>& i) {
        // Ranks by the area left after fitting into 100 by 100: a 400 by 300 picture counts 100 *
        // 75 = 7500, a 1000 by 100 strip only 100 * 10 = 1000. Long strips therefore go last.
        const TSize f = FitBox({i->Params.Width, i->Params.Height}, {100, 100});
        return int64_t(f.Width) * f.Height;
    };
    // Stable, so pictures of equal area keep the order in which the folder listed them.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [&](const TRef<TImage>& a, const TRef<TImage>& b) { return area(a) > area(b); });
    TRef<TImage> back = CreateImageFromBitmap(pictures.Back, false, u"FolderBack");
    const TSize canvasSize = FitBox({kFolderPictureSide, kFolderPictureSide}, box);
    TRef<TImage> backFit = ScaleImageToFit(back.Get(), canvasSize);
    if (!backFit)
        return {};
    TRef<TSysBitmap> canvas = TRef<TSysBitmap>::Adopt(static_cast<TSysBitmap*>(
        ConvertBitmap(backFit->GetBitmap(), A8r8g8b8, BitmapClassOf<TSysBitmap>(), {}).Detach()));
    const TSize inner{int32_t(0.8 * canvasSize.Width), int32_t(0.8 * canvasSize.Height)};
    const double rad = 3.14159265358979323846 / 180;
    // Only the horizontal axis leans; the vertical one stays (0, 1) in the drawing below, so the
    // pictures are sheared, not turned. The second is also narrowed: (0.75 * cos 20, sin 20) is
    // about (0.70, 0.34), a slope of some 26 degrees.
    const TVec2F axes[2] = {
        MakeVec2F(float(std::cos(10 * rad)), float(std::sin(10 * rad))),
        MakeVec2F(float(0.75 * std::cos(20 * rad)), float(std::sin(20 * rad))),
    };
    // Of up to three loaded pictures the two with the largest fitted area are drawn. The second is
    // painted later and so lies over the first.
    for (size_t i = 0; i < std::min<size_t>(loaded.size(), 2); ++i) {
        try {
            TRef<TImage> padded = PaddedPicture(loaded[i].Get(), inner);
            DrawTilted(canvas.Get(), padded.Get(), inner, axes[i], MakeVec2F(0, 1));
        } catch (const std::exception&) {
        }
    }
    TRef<TImage> front = CreateImageFromBitmap(pictures.Front, false, u"FolderFront");
    if (TRef<TImage> frontFit = ScaleImageToFit(front.Get(), canvasSize))
        DrawTilted(canvas.Get(), frontFit.Get(), canvasSize, MakeVec2F(1, 0), MakeVec2F(0, 1));
    return CreateImageFromBitmap(canvas.Get(), true, folder);
}

TRef<TImage> FileIcon(const UnicodeString& path, int32_t side)
{
    return ThumbIconHooks.FileIcon ? ThumbIconHooks.FileIcon(path, side) : TRef<TImage>();
}

// Empty fields are kept, so positions stay fixed: "a,,b" gives three fields and an empty line
// gives one. Without a further comma the length passed to substr exceeds what is left, which takes
// the rest of the line.
std::vector<std::string> SplitCommas(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// Takes plain digits only; a sign, a blank or zero is refused. Nine digits at most keep the sum at
// 999999999 or less, within int32_t. The value may have changed even when the answer is false.
bool ReadSide(const std::string& text, int32_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value > 0;
}

// One pass over the old text; what was put in is not searched again. Otherwise replacing "#" by
// "#23" would never end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to)
{
    std::string out;
    size_t start = 0;
    for (size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(s, start, at - start).append(to);
    out.append(s, start, std::string::npos);
    s.swap(out);
}

}  // namespace

std::string EscapeTaskField(const UnicodeString& text)
{
    std::string s = UnicodeToUTF8(text);
    // "#" must go first, or the "#" of a fresh "#2C" would be escaped again. "a,b#1" becomes
    // "a#2Cb#231".
    ReplaceAll(s, "#", "#23");
    ReplaceAll(s, ",", "#2C");
    return s;
}

bool UnescapeTaskField(const std::string& text, UnicodeString& result)
{
    std::string s = text;
    // The reverse order of EscapeTaskField. An original "#2C" arrives as "#232C": this step finds
    // nothing in it and the next restores "#2C". The other way round it would end as a comma.
    ReplaceAll(s, "#2C", ",");
    ReplaceAll(s, "#23", "#");
    return TryUTF8ToUnicode({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, 0,
                            int32_t(s.size()), result);
}

TRef<TImage> GetFolderIconImage()
{
    const TFolderPictures& p = FolderPictures();
    return p.Whole ? CreateImageFromBitmap(p.Whole, false, u"Folder") : TRef<TImage>();
}

TRef<TImage> ScaleImageToFit(TImage* image, TSize size)
{
    return MakeThumbnail(image, size);
}

bool IsPictureOrVideoFile(const UnicodeString& name)
{
    return IsImageFile(name) || IndexOfFileExt(name, kVideoExts) >= 0;
}

// Standard exceptions end in here, so a bad file costs its own request and the worker's loop goes
// on. Tried in turn: the picture itself, the file's icon, the blank picture.
void ProcessImageRequest(TThreadImageData& r)
{
    const int32_t side = std::min(r.Size.Width, r.Size.Height);
    try {
        if (!r.Thumbnail) {
            if (ThumbIconHooks.IconImage)
                r.Image = ThumbIconHooks.IconImage(r.FileName, side);
        } else if (IsRootPath(r.FileName) || DirectoryExists(r.FileName)) {
            r.Image = FolderPreview(r.FileName, r.Size);
        } else if (IsThumbnailFile(r.FileName) || IsPictureOrVideoFile(r.FileName)) {
            // Has its own handler so that a file which fails to decode still gets its icon; the
            // outer handler would go straight to the blank picture. The source size is cleared
            // with it, since it may already be set when scaling fails.
            try {
                if (TRef<TImage> image = LoadImageFromFile(r.FileName)) {
                    r.SourceSize = {image->Params.Width, image->Params.Height};
                    r.Image = ScaleImageToFit(image.Get(), r.Size);
                }
            } catch (const std::exception&) {
                r.SourceSize = {};
                r.Image.Reset();
            }
            if (!r.Image)
                r.Image = FileIcon(r.FileName, side);
        } else {
            r.Image = FileIcon(r.FileName, side);
        }
    } catch (const std::exception&) {
        r.Image.Reset();
    }
    if (!r.Image)
        r.Image = BlankPicture(r.Size);
}

// The loader

struct TThreadImageLoader::TState {
    // This map owns the waiting records and Queue only points at them. A waiting record is in
    // both, so the two must change together under the lock.
    std::unordered_map<UnicodeString, TRef<TThreadImageData>> Tasks;  // waiting, by key
    std::deque<TThreadImageData*> Queue;  // the waiting records in processing order
    TResultList Results;
    // Set while a message is out for results not yet taken, so that many results share one
    // message.
    bool Posted = false;
};

TThreadImageLoader::TThreadImageLoader(std::function<void(int32_t)> onNotify, int32_t messageId)
    : FState(std::make_unique<TState>()), FOnNotify(std::move(onNotify)), FMessageId(messageId)
{
}

void TThreadImageLoader::Dispose()
{
    Enter();
    // The records and results move into a local and are released after Leave, so freeing pictures
    // does not hold up the lock.
    TState left;
    std::swap(left.Tasks, FState->Tasks);
    std::swap(left.Results, FState->Results);
    FState->Queue.clear();
    Leave();
    TAppPostMonitor::Dispose();
}

void TThreadImageLoader::Terminate()
{
    TAppPostMonitor::Terminate();  // the stop request, and the box closes
}

bool TThreadImageLoader::AddTasks(const std::vector<std::string>& lines)
{
    int32_t taken = 0;
    Enter();
    for (const std::string& line : lines) {
        const std::vector<std::string> f = SplitCommas(line);
        TSize size;
        // Fields are key, file, width, height, thumbnail flag and, if present, "1" for the front.
        // A line that does not parse is skipped and the others still count.
        if (f.size() < 5 || !ReadSide(f[2], size.Width) || !ReadSide(f[3], size.Height))
            continue;
        UnicodeString key, fileName;
        if (!UnescapeTaskField(f[0], key) || !UnescapeTaskField(f[1], fileName))
            continue;  // not UTF-8: no line of ours
        const bool toFront = f.size() > 5 && f[5] == "1";
        // A key that is already waiting keeps its one record, and the newer line overwrites its
        // file, flag and size. It is processed once, with the latest values.
        TRef<TThreadImageData>& slot = FState->Tasks[key];
        if (!slot) {
            slot = New<TThreadImageData>();
            slot->Key = key;
            // Each such line goes ahead of the one before: front lines A, B, C are processed as C,
            // B, A.
            if (toFront)
                FState->Queue.push_front(slot.Get());
            else
                FState->Queue.push_back(slot.Get());
        } else if (toFront) {
            auto& q = FState->Queue;
            // The search cannot miss, because a record found in Tasks is also in Queue.
            q.erase(std::find(q.begin(), q.end(), slot.Get()));
            q.push_front(slot.Get());
        }
        slot->FileName = fileName;
        slot->Thumbnail = f[4] == "1";
        slot->Size = size;
        ++taken;
    }
    Leave();
    // Called after Leave, so the hook may call back into the loader.
    if (OnBatch)
        OnBatch(taken);
    return taken > 0;
}

// The record being processed has already left the queue and does not count. A pool can thus send
// the next batch while the last picture is still in work.
bool TThreadImageLoader::IsIdle()
{
    return QueueCount() == 0;
}

int32_t TThreadImageLoader::QueueCount()
{
    Enter();
    const int32_t n = int32_t(FState->Queue.size());
    Leave();
    return n;
}

void TThreadImageLoader::TakeResults(TResultList& results)
{
    results.clear();
    Enter();
    results.swap(FState->Results);
    // Reset in the same locked section that takes the results: one that arrives after it posts a
    // new message and cannot be stranded.
    FState->Posted = false;
    Leave();
}

// Drops what waits and what is finished, but does not stop the record in process; its result still
// arrives later. Posted stays as it is, so a message already out may find no results.
void TThreadImageLoader::Clear()
{
    Enter();
    TState left;
    std::swap(left.Tasks, FState->Tasks);
    std::swap(left.Results, FState->Results);
    FState->Queue.clear();
    Leave();
}

void TThreadImageLoader::HandleMessage(int32_t code, TRefObject*& item)
{
    if (FOnNotify)
        FOnNotify(code);
}

void TThreadImageLoader::Execute()
{
    for (;;) {
        Enter();
        // Tested again after every wake-up, as a wake-up need not mean that there is work.
        while (!Terminated() && FState->Queue.empty())
            Wait();
        if (Terminated()) {
            Leave();
            return;
        }
        TThreadImageData* front = FState->Queue.front();
        FState->Queue.pop_front();
        auto it = FState->Tasks.find(front->Key);
        // The record leaves both containers under the lock. From here the same key added again
        // makes a new record, so nobody writes to this one while it is processed.
        TRef<TThreadImageData> record = std::move(it->second);
        FState->Tasks.erase(it);
        Leave();
        if (BeforeProcess)
            BeforeProcess(record->Key);
        // Runs outside the lock: decoding can take long, and AddTasks or TakeResults must not wait
        // for it.
        ProcessImageRequest(*record);
        if (Terminated())
            continue;  // the record goes with the loop's reference
        Enter();
        // Whether to post is decided under the lock together with storing the result; the post
        // itself follows after Leave.
        const bool post = !FState->Posted;
        FState->Posted = true;
        FState->Results.push_back(std::move(record));
        Leave();
        if (post)
            Box()->Post(FMessageId, nullptr);
    }
}

// The pool

struct TImageTaskPool::TQueue {
    struct TTask {
        UnicodeString Key;
        std::string Data;  // escaped path, width, height, thumbnail flag
        bool Thumbnail = false;
        UnicodeString Path;
        TSize Size;
    };
    std::deque<TTask> Tasks;  // in dispatch order; few, so found by a scan
    std::deque<TTask>::iterator Find(const UnicodeString& key)
    {
        return std::find_if(Tasks.begin(), Tasks.end(), [&](const TTask& t) { return t.Key == key; });
    }
};

TImageTaskPool::TImageTaskPool() : FQueue(std::make_unique<TQueue>()) {}
TImageTaskPool::~TImageTaskPool() = default;

void TImageTaskPool::Dispose()
{
    FQueue->Tasks.clear();
    TRefObject::Dispose();
}

void TImageTaskPool::SetPaused(bool paused)
{
    FPaused = paused;
}

bool TImageTaskPool::AddTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                             bool thumbnail, bool toFront)
{
    auto it = FQueue->Find(key);
    TQueue::TTask task;
    if (it != FQueue->Tasks.end()) {
        // A waiting key keeps its place unless asked to the front.
        const auto index = it - FQueue->Tasks.begin();
        // Erasing invalidates the iterator, so the place is kept as an index. A task at index 2 of
        // 5 goes back in at index 2 of the remaining 4, which is where it was.
        task = std::move(*it);
        FQueue->Tasks.erase(it);
        it = toFront ? FQueue->Tasks.begin() : FQueue->Tasks.begin() + index;
    } else {
        it = toFront ? FQueue->Tasks.begin() : FQueue->Tasks.end();
    }
    task.Key = key;
    task.Path = path;
    task.Size = size;
    task.Thumbnail = thumbnail;
    // Only the path can hold a comma or "#" and needs escaping. Dispatch puts the key in front,
    // which makes the five fields AddTasks asks for.
    task.Data = EscapeTaskField(path) + "," + std::to_string(size.Width) + "," +
                std::to_string(size.Height) + "," + (thumbnail ? "1" : "0");
    FQueue->Tasks.insert(it, std::move(task));
    return true;
}

bool TImageTaskPool::RemoveTask(const UnicodeString& key)
{
    auto it = FQueue->Find(key);
    if (it == FQueue->Tasks.end())
        return false;
    FQueue->Tasks.erase(it);
    return true;
}

bool TImageTaskPool::MoveToFront(const UnicodeString& key)
{
    auto it = FQueue->Find(key);
    if (it == FQueue->Tasks.end())
        return false;
    TQueue::TTask task = std::move(*it);
    FQueue->Tasks.erase(it);
    FQueue->Tasks.push_front(std::move(task));
    return true;
}

void TImageTaskPool::Clear()
{
    FQueue->Tasks.clear();
}

TImage* TImageTaskPool::FindCachedIcon(const UnicodeString&, TSize)
{
    return nullptr;
}

bool TImageTaskPool::Dispatch(TThreadImageLoader* loader)
{
    if (!loader || !loader->IsIdle() || FQueue->Tasks.empty())
        return false;
    const int32_t limit = kBatchLimit - loader->QueueCount();
    std::vector<std::string> lines;
    while (int32_t(lines.size()) < limit && !FQueue->Tasks.empty()) {
        TQueue::TTask task = std::move(FQueue->Tasks.front());
        FQueue->Tasks.pop_front();
        lines.push_back(EscapeTaskField(task.Key) + "," + task.Data);
        if (!task.Thumbnail)
            break;  // icon tasks go over one at a time
    }
    loader->AddTasks(lines);
    return false;
}

int32_t TImageTaskPool::QueueLength() const
{
    return int32_t(FQueue->Tasks.size());
}

std::vector<UnicodeString> TImageTaskPool::QueuedKeys() const
{
    std::vector<UnicodeString> keys;
    for (const TQueue::TTask& t : FQueue->Tasks)
        keys.push_back(t.Key);
    return keys;
}

struct TImageTaskPoolEx::TCache {
    std::unordered_map<UnicodeString, std::vector<TRef<TImage>>> Icons;  // by location
};

TImageTaskPoolEx::TImageTaskPoolEx(TImageResults callback)
    : FOnResults(std::move(callback)), FIconCache(std::make_unique<TCache>())
{
    // The loader's callback holds a bare pointer to the pool, so Dispose has to stop the loader
    // before the pool goes.
    FLoader = New<TThreadImageLoader>([this](int32_t id) { Notified(id); }, 0);
    FLoader->Start();
}

TImageTaskPoolEx::~TImageTaskPoolEx() = default;

void TImageTaskPoolEx::Dispose()
{
    if (FLoader) {
        // Stop, wait, then release. The wait lasts until the picture in work is done; only then
        // are the cache and the queue emptied.
        FLoader->Terminate();
        FLoader->WaitFor();
        FLoader.Reset();
    }
    FIconCache->Icons.clear();
    TImageTaskPool::Dispose();
}

void TImageTaskPoolEx::DispatchWhenIdle()
{
    if (!FPaused && FLoader && FLoader->IsIdle())
        Dispatch(FLoader.Get());
}

void TImageTaskPoolEx::SetPaused(bool paused)
{
    TImageTaskPool::SetPaused(paused);
    // Does nothing when pausing; when the pause ends it starts the waiting tasks at once, since no
    // message may be due that would do it.
    DispatchWhenIdle();
}

bool TImageTaskPoolEx::AddTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                               bool thumbnail, bool toFront)
{
    TImageTaskPool::AddTask(key, path, size, thumbnail, toFront);
    // An icon that is already cached is answered from in here, so the callback can run before
    // AddTask returns.
    DispatchWhenIdle();
    return true;
}

void TImageTaskPoolEx::Clear()
{
    // Waiting work goes on both sides, while the icon cache stays for later requests.
    if (FLoader)
        FLoader->Clear();
    TImageTaskPool::Clear();
}

TImage* TImageTaskPoolEx::FindCachedIcon(const UnicodeString& path, TSize size)
{
    auto it = FIconCache->Icons.find(path);
    if (it == FIconCache->Icons.end())
        return nullptr;
    for (const TRef<TImage>& icon : it->second) {
        // One matching side is enough, since an icon fitted into a square may be shorter on the
        // other: 16 by 12 serves a request for 16 by 16. The pointer belongs to the cache; callers
        // clone it.
        if (icon->Params.Width == size.Width || icon->Params.Height == size.Height)
            return icon.Get();
    }
    return nullptr;
}

bool TImageTaskPoolEx::Dispatch(TThreadImageLoader* loader)
{
    TResultList cached;
    // Read before the loop, which may empty the queue: the answer is still true when cached icons
    // settled every task.
    const bool any = !FQueue->Tasks.empty();
    for (auto it = FQueue->Tasks.begin(); it != FQueue->Tasks.end();) {
        // Looks through the whole queue, not just its head, so a cached icon need not wait behind
        // slow thumbnails or go through the loader.
        TImage* icon = it->Thumbnail ? nullptr : FindCachedIcon(it->Path, it->Size);
        if (!icon) {
            ++it;
            continue;
        }
        if (FOnResults) {
            auto r = New<TThreadImageData>();
            r->Key = it->Key;
            r->FileName = it->Path;
            r->Size = it->Size;
            r->Image = icon->Clone();
            cached.push_back(std::move(r));
        }
        it = FQueue->Tasks.erase(it);
    }
    if (FOnResults && !cached.empty()) {
        TRef<TImageTaskPoolEx> keep = TRef<TImageTaskPoolEx>::Share(this);
        FOnResults(0, cached);
    }
    if (!FQueue->Tasks.empty())
        return TImageTaskPool::Dispatch(loader);
    return any;
}

void TImageTaskPoolEx::Notified(int32_t messageId)
{
    // A message that comes in after Dispose finds no loader and is dropped.
    if (!FLoader)
        return;
    // The callback may let go of the last other reference to the pool, and the members are still
    // used after it.
    TRef<TImageTaskPoolEx> keep = TRef<TImageTaskPoolEx>::Share(this);
    TResultList results;
    FLoader->TakeResults(results);
    for (const TRef<TThreadImageData>& r : results) {
        if (r->Thumbnail || !r->Image || FindCachedIcon(r->FileName, r->Size))
            continue;
        // Cached before the callback runs, so a request made from inside it already finds the
        // icon. The cache takes a clone because the callback gets the result list itself and may
        // move pictures out of it.
        FIconCache->Icons[r->FileName].push_back(r->Image->Clone());
    }
    if (FOnResults)
        FOnResults(messageId, results);
    results.clear();
    // Keeps the chain going: a batch's last record leaves the loader's queue before its result is
    // posted, so the message for that result finds the loader idle and sends the next batch.
    DispatchWhenIdle();
}

}  // namespace kov::qxThreadImageLoader3
