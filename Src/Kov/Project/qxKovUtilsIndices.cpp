// qxKovUtils - picture numbers: a slide's main picture and renumbering pasted pictures.
#include "qxKovUtils.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "qxIni.h"
#include "qxVideoSourceFactory.h"
#include "qyTypes.h"
#include <algorithm>
#include <limits>
#include <unordered_map>

namespace kov {

namespace {

// Asked of every object of every slide when a show opens: made into texts once, and keys read
// where they are stored, without making their items.
struct TIndexNames {
    const UnicodeString KeyPoint = u"KeyPoint";
    const UnicodeString Image = u"Image";
    const UnicodeString Video = u"Video";
    const UnicodeString ImageName = DocKey::ImageName.Name;
    const UnicodeString FileName = DocKey::FileName.Name;
    const UnicodeString ClipGUID = DocKey::ClipGuid.Name;
};

const TIndexNames& IndexNames()
{
    static const TIndexNames names;
    return names;
}

// A missing key and an empty value both give an empty text, so callers cannot tell them apart.
UnicodeString StoredText(TIniList* list, const UnicodeString& key)
{
    TByteString value;
    return TIniList::FindKeyValue(list, key, value) ? value.ToUnicode() : UnicodeString();
}

// Records are appended and minIndex is only lowered, so the caller has to start it at
// kNoMinImageIndex to get the smallest number of this tree alone.
void CollectIndexLevel(TIniList* list, TIniList* clipStore, std::vector<TIniObjectWrapper>& out,
                       int32_t& minIndex, int32_t depth)
{
    if (depth >= kMaxObjectDepth)
        return;
    const TIndexNames& k = IndexNames();
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        // Skipping comes before the recursive call, which is what leaves out everything below a
        // keyframe block too.
        if (TIniItem::ValueEquals(obj, k.KeyPoint, false))
            continue;
        const bool image = TIniItem::ValueEquals(obj, k.Image, false);
        const bool video = !image && TIniItem::ValueEquals(obj, k.Video, false);
        if (image || video) {
            const int32_t index = ReadImageIndex(obj);
            if (index != kUnnumberedImage) {
                TByteString value;
                TIniObjectWrapper w;
                w.Obj = obj;
                w.Index = index;
                if (image) {
                    w.FileName = StoredText(obj, k.ImageName);
                } else {
                    // Without a clip store, or when the clip is not found, Clip stays null and the
                    // video's own "FileName" is taken instead.
                    if (clipStore && TIniList::FindKeyValue(obj, k.ClipGUID, value))
                        w.Clip = FindVideoClip(clipStore, value.ToUnicode());
                    w.FileName = StoredText(w.Clip ? w.Clip : obj, k.FileName);
                }
                out.push_back(std::move(w));
                minIndex = std::min(minIndex, index);
            }
        }
        // Objects of other types and unnumbered pictures are descended into as well, since a
        // numbered picture may lie below them.
        CollectIndexLevel(obj, clipStore, out, minIndex, depth + 1);
    }
}

// The records with the smallest number, in collection order.
std::vector<TIniObjectWrapper> MainRecords(TIniList* container, TIniList* clipStore)
{
    std::vector<TIniObjectWrapper> all;
    int32_t minIndex = kNoMinImageIndex;
    CollectIndexedImages(container, clipStore, all, minIndex);
    // Removal keeps the collection order, on which the callers' choice of first or last depends.
    // Numbers 3, 1, 2, 1 leave the two records numbered 1; a tree without numbers leaves an empty
    // list.
    std::erase_if(all, [minIndex](const TIniObjectWrapper& w) { return w.Index != minIndex; });
    return all;
}

bool IsVideoRecord(const TIniObjectWrapper& w)
{
    return TIniItem::ValueEquals(w.Obj, IndexNames().Video, false);
}

void ForEachIndexedLevel(TIniList* list, const TIndexedImageEvent& callback, int32_t depth)
{
    if (depth >= kMaxObjectDepth)
        return;
    const TIndexNames& k = IndexNames();
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (IsNumberedPicture(obj) &&
            (TIniItem::ValueEquals(obj, k.Image, false) ||
             TIniItem::ValueEquals(obj, k.Video, false))) {
            bool stop = false;
            callback(obj, stop);
            // Leaving here skips the children of obj and its later siblings. The caller one level
            // up gets no sign of it and goes on with its next object.
            if (stop)
                return;
        }
        ForEachIndexedLevel(obj, callback, depth + 1);
    }
}

// The numbered pictures of one tree for renumbering: each record's object, file and number,
// found by number and file, by number alone and by file alone (the first record of each).
class TIniObjStore {
public:
    struct TRecord {
        TIniObject* Obj;
        UnicodeString Name;
        int32_t Index;
    };

    // emplace does not replace an existing entry, so each map keeps the first record for its key.
    // The maps hold positions rather than pointers because FItems may move its records as it
    // grows; records are not removed, so positions stay right.
    void Add(TIniObject* obj, const UnicodeString& name, int32_t index)
    {
        const int32_t pos = int32_t(FItems.size());
        FItems.push_back({obj, name, index});
        // The number's text holds no bar, so the first bar ends it and two different pairs cannot
        // form the same key: 7 and "a.jpg" give "7|a.jpg".
        FByIndexAndName.emplace(IntToStr(index) + u"|" + name, pos);
        FByIndex.emplace(index, pos);
        FByName.emplace(name, pos);
    }
    bool HasIndexAndName(int32_t index, const UnicodeString& name) const
    {
        return FByIndexAndName.contains(IntToStr(index) + u"|" + name);
    }
    bool HasIndex(int32_t index) const { return FByIndex.contains(index); }
    // The number of the first record showing name; false when none does.
    bool FindName(const UnicodeString& name, int32_t& index) const
    {
        const auto it = FByName.find(name);
        if (it == FByName.end())
            return false;
        index = FItems[size_t(it->second)].Index;
        return true;
    }
    const std::vector<TRecord>& Items() const { return FItems; }

    // Every "Image" and "Video" below list (keyframe blocks included) with a file and a number
    // above 0.
    void Collect(TIniList* list, int32_t depth)
    {
        if (depth >= kMaxObjectDepth)
            return;
        const TIndexNames& k = IndexNames();
        // Keyframe blocks are not skipped here, unlike in CollectIndexLevel, so pictures inside
        // them take part in the renumbering.
        for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
            const bool image = TIniItem::ValueEquals(obj, k.Image, false);
            const bool video = !image && TIniItem::ValueEquals(obj, k.Video, false);
            if (image || video) {
                const int32_t index = ReadImageIndex(obj);
                // A video is known by its own "FileName" here; no clip is looked up.
                const UnicodeString name = StoredText(obj, image ? k.ImageName : k.FileName);
                if (index > 0 && !name.empty())
                    Add(obj, name, index);
            }
            Collect(obj, depth + 1);
        }
    }

private:
    std::vector<TRecord> FItems;
    std::unordered_map<UnicodeString, int32_t> FByIndexAndName;
    std::unordered_map<int32_t, int32_t> FByIndex;
    std::unordered_map<UnicodeString, int32_t> FByName;
};

}  // namespace

void CollectIndexedImages(TIniList* container, TIniList* clipStore,
                          std::vector<TIniObjectWrapper>& list, int32_t& minIndex)
{
    if (container)
        CollectIndexLevel(container, clipStore, list, minIndex, 0);
}

TIniObject* FindMainImage(TIniList* container, const std::function<void(TIniObject*)>& callback,
                          int32_t index)
{
    if (!container)
        return nullptr;
    std::vector<TIniObjectWrapper> all;
    int32_t minIndex = kNoMinImageIndex;
    CollectIndexedImages(container, nullptr, all, minIndex);
    // When nothing is numbered, index becomes kNoMinImageIndex, but the list is empty then and the
    // result is null.
    if (index < 0)
        index = minIndex;
    TIniObject* found = nullptr;
    // The list is complete before the first callback, so a callback that changes numbers does not
    // alter which objects are visited. The records hold plain pointers, so it must not delete an
    // object still to come.
    for (const TIniObjectWrapper& w : all) {
        if (w.Index != index)
            continue;
        if (callback)
            callback(w.Obj);
        else
            found = w.Obj;
    }
    return found;
}

int32_t GetMinImageIndex(TIniList* container)
{
    std::vector<TIniObjectWrapper> all;
    int32_t minIndex = kNoMinImageIndex;
    // No clip store is passed because clips affect the file names of the records, not their
    // numbers.
    CollectIndexedImages(container, nullptr, all, minIndex);
    return minIndex;
}

UnicodeString GetMainImageFile(TIniList* container, TIniList* clipStore)
{
    const std::vector<TIniObjectWrapper> main = MainRecords(container, clipStore);
    // back() is valid only for a list with records, hence the test before it.
    return main.empty() ? UnicodeString() : main.back().FileName;
}

bool GetMainVideo(TIniList* container, TIniList* clipStore, TMainVideoParams& params)
{
    // Pictures sharing the smallest number are passed over, and the first video in collection
    // order decides. params is first written once a video is found, which keeps it untouched on
    // false.
    for (const TIniObjectWrapper& w : MainRecords(container, clipStore)) {
        if (!IsVideoRecord(w))
            continue;
        TIniList* source = w.Clip ? w.Clip : w.Obj;
        params.FileName = ReadFileName(source);
        params.StartVideoTime = ReadClipMs(source, DocKey::StartVideoTime);
        params.Duration = ReadClipDurationMs(source);
        params.StartKOVTime = ReadClipMs(source, DocKey::StartKovTime);
        params.FPSMultiplier = ReadClipNumber(source, DocKey::FpsMultiplier);
        params.Mute = ReadDoc(source, DocKey::ClipMute);
        params.IsClip = w.Clip != nullptr;
        return true;
    }
    return false;
}

void SetMainVideo(TIniList* container, TIniList* clipStore, const TMainVideoParams& params)
{
    // Every matching video is written, while GetMainVideo reads the first one. Videos that share a
    // clip write the same values into it again. params.IsClip is not consulted: each record's own
    // clip decides the target.
    for (const TIniObjectWrapper& w : MainRecords(container, clipStore)) {
        if (!IsVideoRecord(w))
            continue;
        TIniList* target = w.Clip ? w.Clip : w.Obj;
        WriteFileName(target, params.FileName);
        WriteClipMs(target, DocKey::StartVideoTime, params.StartVideoTime);
        // Comparing in whole ms protects a finer stored length: if it reads as 1500 and
        // params.Duration is 1500, it stays as stored. A missing key is written even if the value
        // read for it would be equal.
        if (!FindDocKey(target, DocKey::ClipDuration) ||
            ReadClipDurationMs(target) != params.Duration)
            WriteClipDuration(target, params.Duration);
        WriteClipNumber(target, DocKey::FpsMultiplier, params.FPSMultiplier);
        WriteClipMs(target, DocKey::StartKovTime, params.StartKOVTime);
        WriteDoc(target, DocKey::ClipMute, params.Mute != 0);
    }
}

void ForEachIndexedImage(TIniList* container, const TIndexedImageEvent& callback)
{
    if (container && callback)
        ForEachIndexedLevel(container, callback, 0);
}

// With a.jpg as 1 and b.jpg as 2 in target, pasting c.jpg as 1, a.jpg as 2 and c.jpg as 1 again
// gives 3, 1 and 3. The first c.jpg gets a new number, a.jpg takes target's number, and the second
// c.jpg finds the number just given to the first.
void MergeImageIndices(TIniList* inserted, TIniList* target)
{
    if (!inserted || !target)
        return;
    TIniObjStore pasted, present;
    pasted.Collect(inserted, 0);
    present.Collect(target, 0);
    // Collect takes numbers above 0 only, so 0 stands for a target without numbered pictures.
    int32_t max = 0;
    for (const TIniObjStore::TRecord& r : present.Items())
        max = std::max(max, r.Index);
    // A number above every one in use; once the numbers reach the top, the smallest free one.
    auto nextNumber = [&present, &max]() {
        // The limit is tested before the increment because signed overflow is undefined.
        if (max < std::numeric_limits<int32_t>::max())
            return ++max;
        int32_t n = 1;
        // present also holds the numbers handed out during this merge, so a number found free here
        // has not been given to another pasted file.
        while (present.HasIndex(n))
            ++n;
        return n;
    };
    for (const TIniObjStore::TRecord& r : pasted.Items()) {
        if (present.HasIndexAndName(r.Index, r.Name))
            continue;
        if (!present.HasIndex(r.Index)) {
            // A number not yet in use is kept, but it has to be recorded: a later pasted object
            // with the same number and another file must then find it taken.
            present.Add(r.Obj, r.Name, r.Index);
            max = std::max(max, r.Index);
            continue;
        }
        // The number belongs to another file here. A file that is already recorded brings its own
        // number; otherwise a new one is made.
        int32_t index = 0;
        if (!present.FindName(r.Name, index))
            index = nextNumber();
        // Recorded under the new number, so that later pasted objects showing this file find it by
        // name. The block written next is the pasted one, so target's blocks stay as they are.
        present.Add(r.Obj, r.Name, index);
        WriteImageIndex(r.Obj, index);
    }
}

}  // namespace kov
