// qxKovMusicUtils - the sound-track model: tracks of clips on the show's time axis.
#include "qxKovMusicUtils.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocObjectKeys.h"
#include "qxCaseFolding.h"
#include "SysBilinearUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

namespace kov {

namespace {

// The key names the music reads; the lookups take them as views, making nothing per clip.
struct TMusicKeyNames {
    // These names serve the option and track blocks and the lookup path of ReadClip.
    // TClipReader::Visit spells the clip keys itself, so a clip key added or renamed here must
    // change there too, or the two ways of reading a clip part.
    std::u16string_view IsRepeat = u"IsRepeat", IsMute = u"IsMute", MuteVolume = u"MuteVolume",
                        FileName = DocKey::FileName.Name, Locked = u"Locked",
                        GUID = DocKey::ObjectGuid.Name, CrossMode = u"CrossMode",
                        Cross = u"Cross", Pause = u"Pause", StartTime = u"StartTime",
                        FadeIn = u"FadeIn", FadeOut = u"FadeOut", VolumeParams = u"VolumeParams";
};
constexpr TMusicKeyNames kMusicKeys;

// Saturates instead of wrapping. Callers form their sums in 64 bits first, since two 32-bit fields
// can add up to more than 32 bits hold.
int32_t ClampMusic32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Times a clip is placed against, as read: a slide's start, a clip's start and the end of the
// clip before, never before the show's start (a damaged project may give any number). Between
// two such times every gap fits the stored 32-bit Pause or Cross, so a saved clip loads again
// where it was (a slide at -2^31 put its clip's gap beyond them).
int32_t ShowTime(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }
// Start is widened before the addition: 2000000000 plus a duration of 1000000000 ends at
// 2147483647, not at a negative time.
int32_t ClipEnd(const TTrackFile& f) { return ShowTime(int64_t(f.Start) + f.Duration); }

// Keys are read where they lie: a sound track of thousands of clips makes no key items.
int32_t IntKey(TIniList* list, std::u16string_view key, int32_t def)
{
    TByteString v;
    // def answers both for a missing key and for a value that does not read as a number, so a
    // caller cannot tell the two apart.
    return TIniList::FindKeyValue(list, key, v) ? v.ToIntDef(def) : def;
}

bool BoolKey(TIniList* list, std::u16string_view key)
{
    TByteString v;
    return TIniList::FindKeyValue(list, key, v) && v.ToBoolDef(false);
}

UnicodeString TextKey(TIniList* list, std::u16string_view key)
{
    TByteString v;
    return TIniList::FindKeyValue(list, key, v) ? v.ToUnicode() : UnicodeString();
}

// A clip's keys, each the last of its name (ignoring case), read in one walk over the block.
struct TClipReader {
    TTrackFile* Item;
    // Holds the value of the key being visited. It is overwritten at the next key, so a field
    // takes a converted copy out of it and keeps no reference to it.
    TByteString Scratch;
    static bool Visit(void* context, std::span<const uint8_t> name, std::span<const uint8_t> value)
    {
        // The walk hands back the reader that ReadClip passed as context. Each match simply
        // overwrites its field, which is how the last key of a name wins.
        auto* self = static_cast<TClipReader*>(context);
        TTrackFile& f = *self->Item;
        // Generic because the DocKey names and the literals here may differ in character type; the
        // length and the comparison work on either, one character against one byte.
        auto is = [&](const auto* key) {
            using TChar = std::remove_cv_t<std::remove_pointer_t<decltype(key)>>;
            const size_t n = std::char_traits<TChar>::length(key);
            if (name.size() != n)
                return false;
            for (size_t i = 0; i < n; ++i)  // ASCII names: fold the letters' case bit
                if ((name[i] | 0x20) != (uint8_t(key[i]) | 0x20))
                    return false;
            return true;
        };
        self->Scratch.SetBuffer(value.data(), int32_t(value.size()));
        const TByteString& v = self->Scratch;
        // The length picks the few names worth comparing. A key has to stand under the case of its
        // exact length, or it is never matched: this holds for the DocKey names too, should their
        // spelling change.
        switch (name.size()) {
        case 4:
            if (is(DocKey::ObjectGuid.Name))
                f.GUID = v.ToUnicode();
            break;
        case 5:
            if (is("Cross"))
                f.Cross = v.ToIntDef(0);
            else if (is("Pause"))
                f.Pause = v.ToIntDef(0);
            break;
        case 6:
            if (is("FadeIn"))
                f.FadeIn = v.ToIntDef(0);
            else if (is(DocKey::MusicItemVolume.Name))
                f.Volume = MusicVolumePercentOf(v);
            break;
        case 7:
            if (is("FadeOut"))
                f.FadeOut = v.ToIntDef(0);
            break;
        case 8:
            if (is(DocKey::FileName.Name))
                f.FileName = v.ToUnicode();
            else if (is(DocKey::ClipDuration.Name))
                f.Duration = ClipDurationMsOf(v);
            break;
        case 9:
            if (is("CrossMode"))
                f.CrossMode = v.ToIntDef(0);
            else if (is("StartTime"))
                f.StartTime = v.ToIntDef(0);
            break;
        case 12:
            if (is("VolumeParams"))
                f.VolumeParams = v.ToUnicode();
            break;
        default:
            break;
        }
        return true;
    }
};

template <class TKeys>
void ReadClip(TIniObject* block, TTrackFile& item, const TKeys& keys)
{
    // The slot comes from AddItem with volume 0. Resetting it first gives a clip without a given
    // key the defaults of TTrackFile. Start is not a stored key: ComputeStart derives it later
    // from the gap fields.
    item = TTrackFile();
    TClipReader reader{&item, {}};
    // A block inside the clip's (which the stored form never has) makes the walk give up: the
    // keys are then looked up one by one, as the engine finds them.
    const bool plainNames = TIniList::VisitKeys(block, 0, &TClipReader::Visit, &reader);
    // The walk may have filled some fields before it gave up. The lookups below assign every field
    // that Visit can set, so no half-read value survives. A new clip field needs a line in both
    // places.
    if (!plainNames) {
        item.GUID = TextKey(block, keys.GUID);
        item.FileName = TextKey(block, keys.FileName);
        item.CrossMode = IntKey(block, keys.CrossMode, 0);
        item.Cross = IntKey(block, keys.Cross, 0);
        item.Pause = IntKey(block, keys.Pause, 0);
        item.Duration = ReadClipDurationMs(block);
        item.StartTime = IntKey(block, keys.StartTime, 0);
        item.FadeIn = IntKey(block, keys.FadeIn, 0);
        item.FadeOut = IntKey(block, keys.FadeOut, 0);
        item.Volume = ReadMusicVolumePercent(block);
        item.VolumeParams = TextKey(block, keys.VolumeParams);
    }
    // Unlinked until ComputeStart asks the lookup whether a slide lists this clip's GUID.
    item.LinkIndex = -1;
}

// The stored form is written as text and read into the node in one go, as a project's text is:
// the node keeps its lines compact, and the lines come out as the INI writer would put them.
class TMusicTextWriter {
public:
    // Starts a block with the line "object name:type". Every Open needs its Close, and nested
    // blocks are closed inner first; the writer itself keeps no count of them.
    void Open(const UnicodeString& name, const char* type)
    {
        Text += "object ";
        Bytes(name);
        Text += ':';
        Text += type;
        Text += "\r\n";
    }
    void Close() { Text += "end\r\n"; }
    void Key(const char* key, const UnicodeString& value)
    {
        Text += key;
        Text += '=';
        Bytes(value);
        Text += "\r\n";
    }
    void Key(const char16_t* key, int64_t value) { Key(UnicodeToUTF8(key).c_str(), value); }
    void Key(const char16_t* key, const UnicodeString& value)
    {
        // Narrowing each character is enough for ASCII and spares a conversion for every key. The
        // number overload converts the name instead and passes it on to the char version.
        for (const char16_t* c = key; *c; ++c)  // names are ASCII
            Text += char(*c);
        Text += '=';
        Bytes(value);
        Text += "\r\n";
    }
    void Key(const char* key, int64_t value)
    {
        Text += key;
        Text += '=';
        Text += std::to_string(value);
        Text += "\r\n";
    }
    // Public so that SaveToIni can reserve room beforehand and hand the finished bytes to the
    // stream without a copy.
    std::string Text;

private:
    // The system's UTF-8 of a value; a line break, which no value can hold, becomes a blank.
    void Bytes(const UnicodeString& value)
    {
        FScratch.SetUnicode(value);
        // Cleans just the bytes appended now, not the line ends written earlier. Testing single
        // bytes is sound in UTF-8, where CR and LF never occur inside a longer sequence. A break
        // left in would end the key's line and turn the rest of the value into a line of its own.
        const size_t at = Text.size();
        Text.append(reinterpret_cast<const char*>(FScratch.Data()), size_t(FScratch.Length()));
        for (size_t i = at; i < Text.size(); ++i)
            if (Text[i] == '\r' || Text[i] == '\n')
                Text[i] = ' ';
    }
    TByteString FScratch;
};

// Whether a slide's link text can carry guid: one identifier in braces.
bool IsLinkableGUID(const UnicodeString& guid)
{
    // The first brace after the opening one must be the last character. "{a}{b}" fails, as its
    // first "}" is at 2 and the text ends at 5; SetSlideGUIDs would split such a text into two
    // identifiers and the clip would match neither.
    return guid.size() >= 2 && guid.front() == u'{' && guid.back() == u'}' &&
           guid.find_first_of(u"{}", 1) == guid.size() - 1;
}

}  // namespace

UnicodeString NewGUIDText()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

// Takes over the file and its place in time. GUID, volume, fades, gap and link stay as they were,
// so the caller sets those itself, as AddTrackWithFile does.
void TTrackFile::AssignBase(const TTrackFileBase& base)
{
    FileName = base.FileName;
    Start = base.Start;
    Duration = base.Duration;
    StartTime = base.StartTime;
}

// Leaves out GUID, which must stay unique to a clip, and the gap fields CrossMode, Cross and
// Pause. LinkIndex is copied, so a caller making a second clip resets it afterwards; otherwise the
// copy would claim a slide whose text does not list it.
void TTrackFile::CopyValues(const TTrackFile& s)
{
    FileName = s.FileName;
    Start = s.Start;
    Duration = s.Duration;
    StartTime = s.StartTime;
    FadeIn = s.FadeIn;
    FadeOut = s.FadeOut;
    Volume = s.Volume;
    VolumeParams = s.VolumeParams;
    LinkIndex = s.LinkIndex;
}

void TTrackFile::SetGap(int32_t d)
{
    // A negative distance is an overlap: -500 gives CrossMode 0 and Cross 500, while 300 gives
    // CrossMode 1 and Pause 300. The other field keeps its old value, which does no harm because
    // ComputeStart reads the one CrossMode selects.
    if (d < 0) {
        CrossMode = 0;
        // INT32_MIN has no positive counterpart in 32 bits, and negating it would overflow, so it
        // becomes the largest overlap that can be stored.
        Cross = d == INT32_MIN ? INT32_MAX : -d;
    } else {
        CrossMode = 1;
        Pause = d;
    }
}

// Copies the track's settings but neither its clips nor the running values LinkedCount and
// EndTime. source must not be null.
void TTrackFileList::AssignProps(const TTrackFileList* source)
{
    IsComments = source->IsComments;
    GUID = source->GUID;
    FileName = source->FileName;
    IsMute = source->IsMute;
    Locked = source->Locked;
}

int32_t TTrackFileList::AddItem()
{
    TTrackFile cleared;
    // A new clip starts silent, and each caller sets the volume or replaces the whole clip. The
    // insertion may move the clips in memory, so references into Items taken earlier must not be
    // used after this call.
    cleared.Volume = 0;
    Items.push_back(cleared);
    return Count() - 1;
}

bool TTrackFileList::InsertItemAt(int32_t index)
{
    // An index equal to Count() is valid and appends.
    if (index < 0 || index > Count())
        return false;
    // The opened slot is not linked: a caller that sets only some fields must not find its clip
    // tied to the first slide.
    TTrackFile cleared;
    cleared.Volume = 0;
    Items.insert(Items.begin() + index, cleared);
    return true;
}

void TTrackFileList::DeleteItem(int32_t index)
{
    if (index >= 0 && index < Count())
        Items.erase(Items.begin() + index);
}

// Returns whether the order changed. AddLinkedItem relies on this: after true, clip indexes taken
// before the call no longer hold. Clips of equal start do not count as out of order, and a track
// already in order is left after one pass.
bool TTrackFileList::SortItems()
{
    bool unordered = false;
    for (size_t i = 1; i < Items.size(); ++i)
        if (Items[i].Start < Items[i - 1].Start) {
            unordered = true;
            break;
        }
    if (!unordered)
        return false;
    // Stable, unlike an exchange sort, which changes nothing that callers may rely on: clips
    // of equal start have no defined order.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TTrackFile& a, const TTrackFile& b) { return a.Start < b.Start; });
    return true;
}

// The list owns its tracks through plain pointers, so they are freed here, before the base class
// finishes the disposal.
void TTrackList::Dispose()
{
    for (TTrackFileList* t : FTracks)
        Free(t);
    FTracks.clear();
    TRefObject::Dispose();
}

TTrackFileList* TTrackList::GetTrack(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FTracks[size_t(index)] : nullptr;
}

TTrackFileList* TTrackList::InsertTrack(int32_t index)
{
    // Any index is accepted: with three tracks, -5 inserts in front and 99 at the end. The list
    // owns the track it returns.
    index = std::clamp(index, 0, GetCount());
    TTrackFileList* t = new TTrackFileList();
    FTracks.insert(FTracks.begin() + index, t);
    return t;
}

void TTrackList::DeleteTrack(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    // Freed before the erase, because the slot holds the pointer to it. Pointers to this track
    // that callers kept are dead from here on.
    Free(FTracks[size_t(index)]);
    FTracks.erase(FTracks.begin() + index);
}

bool TTrackList::MoveTrack(int32_t from, int32_t to)
{
    const int32_t n = GetCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    TTrackFileList* track = FTracks[size_t(from)];
    FTracks.erase(FTracks.begin() + from);
    // to is the position the track has afterwards, since the insertion happens in the shortened
    // list. Moving 0 to 2 in A B C D leaves B C D and then gives B C A D.
    FTracks.insert(FTracks.begin() + to, track);
    return true;
}

// The result says whether the track was there before. With create a new one is put at index 0 and
// handed out, yet the result is still false; every other track then moves up by one index.
bool TTrackList::FindCommentsTrack(TTrackFileList*& track, bool create)
{
    for (TTrackFileList* t : FTracks)
        if (t->IsComments) {
            track = t;
            return true;
        }
    track = nullptr;
    if (create) {
        track = InsertTrack(0);
        track->IsComments = true;
    }
    return false;
}

void TTrackList::SetCommentsTrack(TTrackFileList* track, bool flag)
{
    if (!track || track->IsComments == flag)
        return;
    // At most one track carries the flag, so it is taken from all of them before this one gets it.
    if (flag)
        for (TTrackFileList* t : FTracks)
            t->IsComments = false;
    track->IsComments = flag;
}

void TTrackList::GetItemGUID(UnicodeString& guid, int32_t track, int32_t item) const
{
    guid.clear();
    const TTrackFileList* t = GetTrack(track);
    if (t && item >= 0 && item < t->Count())
        guid = t->Items[size_t(item)].GUID;
}

bool TTrackList::GetItemTimes(const UnicodeString& guid, int32_t& start, int32_t& end) const
{
    // On false, start and end keep the values the caller gave them.
    int32_t t = 0, i = 0;
    if (!FindItem(guid, t, i))
        return false;
    const TTrackFile& f = FTracks[size_t(t)]->Items[size_t(i)];
    start = f.Start;
    end = ClampMusic32(int64_t(f.Start) + f.Duration);
    return true;
}

bool TTrackList::DuplicateItemToNewTrack(TTrackFile& item)
{
    int32_t t = 0, i = 0;
    if (!FindItem(item.GUID, t, i))
        return false;
    // A copy of its own, taken before the new track is inserted. The original stays where it is,
    // and its double goes to a track of its own directly below, so the two may cover the same
    // time.
    const TTrackFile source = FTracks[size_t(t)]->Items[size_t(i)];
    TTrackFileList* track = InsertTrack(t + 1);
    track->GUID = NewGUIDText();
    TTrackFile& copy = track->Items[size_t(track->AddItem())];
    copy.GUID = NewGUIDText();
    copy.CopyValues(source);
    // Must follow CopyValues, which brings the source's link along. No slide text lists the new
    // GUID, so the double starts unlinked.
    copy.LinkIndex = -1;
    // The caller's clip record now names the double, not the original.
    item.GUID = copy.GUID;
    return true;
}

bool TTrackList::SplitItem(UnicodeString& guid, int32_t position, bool relative)
{
    int32_t t = 0, i = 0;
    if (!FindItem(guid, t, i))
        return false;
    TTrackFileList* track = FTracks[size_t(t)];
    const TTrackFile& old = track->Items[size_t(i)];
    // g is the length of the first part. With relative set, position is a time on the show's axis
    // and the clip's start is taken off; without it, position already counts from the clip's
    // start.
    const int64_t g = relative ? int64_t(position) - old.Start : int64_t(position);
    // Both ends are excluded, so neither part is empty. The insertion comes last in the condition
    // because it may move the clips: old is read before it and not used again.
    if (g <= 0 || g >= old.Duration || !track->InsertItemAt(i + 1))
        return false;
    // Both references are taken anew after the insertion. For a clip with Start 1000, StartTime
    // 200 and Duration 5000, cut at g = 2000, the first part keeps its start and lasts 2000, and
    // the second gets Start 3000, StartTime 2200 and Duration 3000.
    TTrackFile& first = track->Items[size_t(i)];
    TTrackFile& second = track->Items[size_t(i) + 1];
    second.GUID = NewGUIDText();
    second.CopyValues(first);
    second.LinkIndex = -1;
    // The cut itself has no fades: the first part keeps the fade-in and loses its fade-out, the
    // second the other way round.
    second.FadeIn = 0;
    second.Start = ClampMusic32(first.Start + g);
    second.StartTime = ClampMusic32(first.StartTime + g);
    second.Duration = ClampMusic32(first.Duration - g);
    // A gap of zero places the second part exactly at the end of the first when the starts are
    // computed again.
    second.CrossMode = 0;
    second.Cross = 0;
    second.Pause = 0;
    first.Duration = int32_t(g);
    first.FadeOut = 0;
    // guid goes in naming the whole clip and comes out naming the second part; the first part
    // keeps the old GUID.
    guid = second.GUID;
    return true;
}

TTrackFileList* TTrackList::AddTrackWithFile(UnicodeString& guid, int32_t index,
                                             const TTrackFileBase& base)
{
    TTrackFileList* track = InsertTrack(index);
    track->GUID = NewGUIDText();
    TTrackFile& f = track->Items[size_t(track->AddItem())];
    f.GUID = NewGUIDText();
    // AddItem leaves volume 0, and AssignBase does not touch the volume, so without this line the
    // new clip would be silent.
    f.Volume = 100;
    f.AssignBase(base);
    f.LinkIndex = -1;
    guid = f.GUID;
    return track;
}

bool TTrackList::FindItem(const UnicodeString& guid, int32_t& track, int32_t& item) const
{
    // Clips with no GUID may exist, and an empty search text would hit the first of them. When
    // several clips share a GUID, the first in track order is found.
    if (guid.empty())
        return false;
    for (size_t t = 0; t < FTracks.size(); ++t)
        for (size_t i = 0; i < FTracks[t]->Items.size(); ++i)
            if (FTracks[t]->Items[i].GUID == guid) {
                track = int32_t(t);
                item = int32_t(i);
                return true;
            }
    return false;
}

int32_t TTrackList::RemoveEmptyTracks(uint8_t mode)
{
    // Mode 2 removes nothing, mode 1 just the empty tracks at the end, and any other value all
    // empty ones. For tracks with 3, 0, 2 and 0 clips, mode 1 removes one and mode 0 removes two.
    if (mode == 2)
        return 0;
    int32_t removed = 0;
    // Goes backwards so that a deletion shifts only tracks already looked at.
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        if (FTracks[size_t(i)]->Count() > 0) {
            if (mode == 1)
                break;
            continue;
        }
        DeleteTrack(i);
        ++removed;
    }
    return removed;
}

// Places one clip and moves the track's running time, kept in EndTime, to the clip's end. The
// clips must come in their stored order, since each gap counts from the clip before. A clip that a
// slide lists counts from that slide's time instead, and those after it continue from there.
void TTrackList::ComputeStart(TTrackFileList* track, TTrackFile& item)
{
    int32_t index = -1, time = 0;
    if (Lookup && Lookup(item.GUID, index, time)) {
        item.LinkIndex = index;
        track->EndTime = ShowTime(time);
    } else {
        item.LinkIndex = -1;
    }
    // 64 bits keep the sum and the difference from overflowing. With EndTime 10000, CrossMode 0
    // and Cross 1500 the clip starts at 8500; lasting 4000, it moves EndTime to 12500. A start
    // before 0 becomes 0.
    const int64_t r = track->EndTime;
    item.Start = ShowTime(item.CrossMode == 1 ? r + item.Pause : r - item.Cross);
    track->EndTime = ClipEnd(item);
}

void TTrackList::RecalcTrack(TTrackFileList* track)
{
    track->EndTime = 0;
    for (TTrackFile& item : track->Items) {
        ComputeStart(track, item);
        if (item.LinkIndex >= 0)
            ++track->LinkedCount;
    }
    // Sorted only after all starts are known: the gaps refer to the stored order, and sorting
    // earlier would measure them from the wrong neighbour.
    track->SortItems();
}

// Reads what it can and goes on past what it does not know; false reports that something was
// skipped or that a clip has no file name. With append, the first track block adds its clips to
// the first existing track, the second to the second, and so on; new tracks are made once these
// run out.
bool TTrackList::LoadFromIni(TIniList* node, bool append)
{
    if (!append) {
        for (TTrackFileList* t : FTracks)
            Free(t);
        FTracks.clear();
        Duration = 0;
        MuteVolume = 100;
        IsRepeat = false;
        HasLinked = false;
    }
    // No node is an empty sound track, not an error; without append the list has been cleared by
    // now.
    if (!node)
        return true;
    const TMusicKeyNames& keys = kMusicKeys;
    bool ok = true;
    int32_t trackNumber = 0;
    bool commentsSeen = false;
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        const UnicodeString type = TIniItem::GetValue(o);
        if (SameText(type, u"TMusicOptions")) {
            // Appended clips do not change the options of the show they are added to. The block is
            // passed over and reported through the result.
            if (append) {
                ok = false;
                continue;
            }
            IsRepeat = IntKey(o, keys.IsRepeat, 0) > 0;
            // MuteVolume counts only together with IsMute; without that flag the volume is 100.
            // SaveToIni writes the two as a pair for the same reason.
            MuteVolume = BoolKey(o, keys.IsMute) ? IntKey(o, keys.MuteVolume, 100)
                                                       : 100;
            continue;
        }
        if (!SameText(type, u"TMusicTrack")) {
            ok = false;
            continue;
        }
        TTrackFileList* track =
            trackNumber < GetCount() ? FTracks[size_t(trackNumber)] : InsertTrack(GetCount());
        ++trackNumber;
        track->IsComments = o->GetName() == u"Comments";
        // Just the first track named "Comments" in the node keeps the role, and later ones load as
        // ordinary tracks.
        if (track->IsComments) {
            if (commentsSeen)
                track->IsComments = false;
            commentsSeen = true;
        }
        track->FileName = TextKey(o, keys.FileName);
        track->IsMute = BoolKey(o, keys.IsMute);
        track->Locked = BoolKey(o, keys.Locked);
        // Clips before this index were placed by an earlier load. Running them through
        // ComputeStart again would shift them, because EndTime already stands behind them.
        const size_t first = track->Items.size();
        for (TIniObject* c = o->GetFirstObject(); c; c = o->GetNextObject(c)) {
            if (!SameText(TIniItem::GetValue(c), u"TMusicItem")) {
                ok = false;
                continue;
            }
            TTrackFile& item = track->Items[size_t(track->AddItem())];
            ReadClip(c, item, keys);
            // The clip is kept even so: its duration still counts for the place of the clips after
            // it.
            if (item.FileName.empty())
                ok = false;
        }
        for (size_t i = first; i < track->Items.size(); ++i) {
            ComputeStart(track, track->Items[i]);
            if (track->Items[i].LinkIndex >= 0)
                ++track->LinkedCount;
        }
        track->SortItems();
        if (track->LinkedCount > 0)
            HasLinked = true;
        Duration = std::max(Duration, track->EndTime);
    }
    return ok;
}

// An empty filter writes every clip; otherwise those for which it returns true. Saving is not
// purely reading: LinkIndex is brought in line with the lookup on the way.
void TTrackList::SaveToIni(TIniList* node,
                           const std::function<bool(TTrackFileList*, int32_t)>& filter)
{
    if (!node)
        return;
    TMusicTextWriter w;
    size_t clips = 0;
    for (const TTrackFileList* t : FTracks)
        clips += t->Items.size();
    // A rough guess at the size of the text, so that it seldom has to grow. A wrong guess costs
    // time but changes nothing in the result.
    w.Text.reserve(256 + FTracks.size() * 64 + clips * 320);
    if (IsRepeat || MuteVolume != 100) {
        w.Open(u"Options", "TMusicOptions");
        if (IsRepeat)
            w.Key("IsRepeat", u"1");
        if (MuteVolume != 100) {
            w.Key("IsMute", u"1");
            w.Key("MuteVolume", MuteVolume);
        }
        w.Close();
    }
    for (size_t t = 0; t < FTracks.size(); ++t) {
        TTrackFileList* track = FTracks[t];
        w.Open(track->IsComments ? UnicodeString(u"Comments") : u"Track" + IntToStr(int32_t(t)),
               "TMusicTrack");
        if (!track->FileName.empty())
            w.Key(DocKey::FileName.Name, track->FileName);
        if (track->IsMute)
            w.Key("IsMute", u"1");
        if (track->Locked)
            w.Key("Locked", u"1");
        // Plays the part EndTime has in ComputeStart: the time the next clip's gap is measured
        // from. A clip the filter leaves out does not move it, so the next one written is measured
        // from the last clip really saved and loads at its old place.
        int64_t r = 0;
        int32_t written = 0;
        for (int32_t i = 0; i < track->Count(); ++i) {
            if (filter && !filter(track, i))
                continue;
            TTrackFile& item = track->Items[size_t(i)];
            if (item.LinkIndex >= 0 && Lookup) {
                // The slide the lookup finds is the one the clip loads against: save the pair
                // relative to it, whatever LinkIndex said (a damaged project may list one clip
                // on two slides), so the clip stays where it is on reload. A clip no slide
                // lists is saved, and stays, unlinked.
                int32_t index = -1, time = 0;
                if (Lookup(item.GUID, index, time)) {
                    r = ShowTime(time);
                    item.LinkIndex = index;
                } else {
                    item.LinkIndex = -1;
                }
            }
            // Numbered by clips written, not by index, so filtering leaves no holes in the names.
            w.Open(u"Item" + IntToStr(written++), "TMusicItem");
            w.Key(DocKey::ObjectGuid.Name, item.GUID);
            w.Key(DocKey::FileName.Name, item.FileName);
            // The gap is worked out from Start, not taken from the clip's own Cross and Pause,
            // which may be out of date. With r = 12000, a start of 12500 writes CrossMode 1 and
            // Pause 500, and a start of 11000 writes Cross 1000. Equal times write nothing, which
            // loads as a gap of zero.
            if (item.Start > r) {
                w.Key("CrossMode", u"1");
                w.Key("Pause", ClampMusic32(item.Start - r));
            } else if (item.Start < r) {
                w.Key("Cross", ClampMusic32(r - item.Start));
            }
            // From here on keys are written just for values that differ from what loading assumes
            // when the key is missing: 0, an empty text, or 100 for the volume.
            if (item.Duration != 0)
                w.Key(DocKey::ClipDuration.Name, item.Duration);
            if (item.StartTime != 0)
                w.Key("StartTime", item.StartTime);
            if (item.FadeIn != 0)
                w.Key("FadeIn", item.FadeIn);
            if (item.FadeOut != 0)
                w.Key("FadeOut", item.FadeOut);
            if (item.Volume != 100)
                w.Key(DocKey::MusicItemVolume.Name, item.Volume);
            if (!item.VolumeParams.empty())
                w.Key("VolumeParams", item.VolumeParams);
            w.Close();
            r = ClipEnd(item);  // as loading computes it
        }
        w.Close();
    }
    auto text = New<TMemoryStream>();
    text->Write(std::span(reinterpret_cast<const uint8_t*>(w.Text.data()), w.Text.size()),
                int32_t(std::min<size_t>(w.Text.size(), INT32_MAX)));
    // The write left the position at the end; the node has to read from the start.
    text->SetPosition(0);
    if (!node->LoadItemsFromStream(text.Get(), text->GetSize()))
        KOV_ASSERT_MSG(false, "TTrackList.SaveToIni: the stored form does not read back");
}

// The lookup holds this object's address, so the object must stay where it was built. It reads
// members that come to life after the base class, so it may run only once construction is over.
TTrackListAuto::TTrackListAuto()
    : TTrackList([this](const UnicodeString& guid, int32_t& index, int32_t& time) {
          if (guid.empty())
              return false;
          auto it = FGUIDs.find(guid);
          index = it == FGUIDs.end() ? -1 : it->second;
          // One unsigned comparison rejects both -1, which turns into 4294967295, and a slide
          // beyond the present count. FGUIDs may still name such a slide after the count was
          // lowered.
          if (uint32_t(index) >= uint32_t(SlideCount))
              return false;
          time = SlideTimes[size_t(index)];
          return true;
      })
{
}

void TTrackListAuto::SetSlideCount(int32_t n)
{
    n = std::max(n, 0);
    if (n == SlideCount)
        return;
    SlideCount = n;
    // SlideTimes and SlideGUIDs keep exactly SlideCount entries, because other methods index them
    // after checking against SlideCount alone.
    SlideTimes.resize(size_t(n), 0);
    SlideGUIDs.resize(size_t(n));
}

void TTrackListAuto::SetSlideTimes(const std::vector<int32_t>& times, int32_t n)
{
    n = std::max(n, 0);
    SlideTimes = times;
    // A list shorter than n is filled up with time 0, a longer one is cut.
    SlideTimes.resize(size_t(n), 0);
    SlideCount = n;
    SlideGUIDs.resize(size_t(n));
}

namespace {

// Removes every occurrence of id from a slide's text, also one that an earlier removal joined
// together ("{{1}1}"): a damaged text may list an identifier more than once, and one left
// behind links the clip again when the project is loaded.
void EraseEvery(UnicodeString& text, const UnicodeString& id)
{
    // An empty text is found at every position without moving forward, so the inner loop would not
    // end.
    if (id.empty())
        return;
    // Repeats until a pass finds nothing. For "{{1}1}" and "{1}" the first pass leaves "{1}", the
    // second leaves an empty text and the third ends the loop.
    for (bool cut = true; cut;) {
        cut = false;
        UnicodeString kept;
        size_t from = 0;
        for (size_t at = text.find(id); at != UnicodeString::npos; at = text.find(id, from)) {
            kept.append(text, from, at - from);
            from = at + id.size();
            cut = true;
        }
        if (cut)
            text = kept + text.substr(from);
    }
}

}  // namespace

bool TTrackListAuto::SetSlideGUIDs(int32_t slide, const UnicodeString& text)
{
    // An empty text changes nothing: the slide keeps the identifiers it has.
    if (text.empty())
        return false;
    KOV_ASSERT(slide >= 0 && slide < SlideCount);
    // The text is the slide's identifiers one after another, each from a "{" up to and with
    // the next "}", whatever its length: a damaged one does not shift the rest. One left open
    // ends where the next "{" starts, and characters outside any identifier are skipped, so an
    // identifier appended to a damaged text is still found.
    // One pass: each character is looked at once however damaged the text.
    // An identifier another slide's text lists too (a damaged project) belongs to this, the
    // later, slide alone: the other text loses it, so a clip unlinked from this slide does not
    // link to the other when saved and loaded.
    for (size_t p = text.find(u'{'); p != UnicodeString::npos;) {
        // "{a{b}x{c}" gives three identifiers: "{a", which ends at the next "{" at 2, then "{b}",
        // and after the skipped x "{c}".
        const size_t next = text.find(u'{', p + 1);
        const size_t limit = next == UnicodeString::npos ? text.size() : next;
        const auto last = text.begin() + ptrdiff_t(limit);
        const auto close = std::find(text.begin() + ptrdiff_t(p), last, u'}');
        const size_t end = close == last ? limit : size_t(close - text.begin()) + 1;
        const UnicodeString id = text.substr(p, end - p);
        // Leaves an existing entry alone, so the slide that had the identifier so far can still be
        // read and its text cleaned before the entry moves to this slide.
        const auto [it, added] = FGUIDs.try_emplace(id, slide);
        if (!added && it->second != slide) {
            if (it->second >= 0 && it->second < SlideCount) {
                EraseEvery(SlideGUIDs[size_t(it->second)], id);
                Changed = true;
            }
            it->second = slide;
        }
        p = next;
    }
    SlideGUIDs[size_t(slide)] = text;
    return true;
}

void TTrackListAuto::CutGUID(int32_t slide, const UnicodeString& guid)
{
    // The identifier is forgotten even when slide is out of range; the text and Changed are
    // touched only for a slide that exists.
    FGUIDs.erase(guid);
    if (slide < 0 || slide >= SlideCount)
        return;
    EraseEvery(SlideGUIDs[size_t(slide)], guid);
    Changed = true;
}

int32_t TTrackListAuto::UnlinkAll(bool deleteItems)
{
    int32_t handled = 0;
    // Tracks and clips are both walked backwards, since either may be deleted on the way.
    for (int32_t t = GetCount() - 1; t >= 0; --t) {
        TTrackFileList* track = FTracks[size_t(t)];
        if (track->LinkedCount <= 0)
            continue;
        for (int32_t i = track->Count() - 1; i >= 0; --i) {
            if (track->Items[size_t(i)].LinkIndex < 0)
                continue;
            ++handled;
            if (deleteItems)
                track->DeleteItem(i);
            else
                track->Items[size_t(i)].LinkIndex = -1;
        }
        if (track->Count() == 0)
            DeleteTrack(t);
    }
    return handled;
}

int32_t TTrackListAuto::UnlinkSlides(const std::vector<int32_t>& slides, bool deleteItems,
                                     bool removeEmpty)
{
    // One mark per slide makes the test for each clip a single look-up however many slides are
    // given, and a slide listed twice counts once.
    std::vector<bool> listed(size_t(SlideCount), false);
    for (int32_t s : slides) {
        KOV_ASSERT(s >= 0 && s < SlideCount);
        listed[size_t(s)] = true;
    }
    int32_t handled = 0;
    for (int32_t t = GetCount() - 1; t >= 0; --t) {
        TTrackFileList* track = FTracks[size_t(t)];
        if (track->LinkedCount <= 0)
            continue;
        bool touched = false;
        for (int32_t i = track->Count() - 1; i >= 0; --i) {
            const int32_t link = track->Items[size_t(i)].LinkIndex;
            // A link beyond the slide count has no mark to look up and is passed over.
            if (link < 0 || link >= SlideCount || !listed[size_t(link)])
                continue;
            ++handled;
            touched = true;
            if (deleteItems)
                track->DeleteItem(i);
            else
                track->Items[size_t(i)].LinkIndex = -1;
        }
        // A track that was empty before the call stays: only one that lost its last clip here is
        // removed.
        if (touched && removeEmpty && track->Count() == 0)
            DeleteTrack(t);
    }
    return handled;
}

int32_t TTrackListAuto::RenewItemGUID(TTrackFileList* track, int32_t item)
{
    // -1 stands for an invalid clip as well as for one that is not linked; otherwise the result is
    // the slide of the clip.
    if (!track || item < 0 || item >= track->Count())
        return -1;
    TTrackFile& f = track->Items[size_t(item)];
    const UnicodeString old = f.GUID;
    f.GUID = NewGUIDText();
    if (f.LinkIndex >= 0 && f.LinkIndex < SlideCount) {
        // Uses the copy of the old GUID, as the clip already has the new one. The map and the
        // slide's text must change together: the map serves the running program, the text what is
        // saved.
        CutGUID(f.LinkIndex, old);
        FGUIDs[f.GUID] = f.LinkIndex;
        SlideGUIDs[size_t(f.LinkIndex)] += f.GUID;
        Changed = true;
    }
    return f.LinkIndex;
}

int32_t TTrackListAuto::AddLinkedItem(TTrackFileList* track, int32_t slide,
                                      const TTrackFile& item, bool newGUID, bool sort)
{
    KOV_ASSERT(slide >= 0 && slide < SlideCount);
    TTrackFile f = item;
    f.LinkIndex = slide;
    // An identifier that would not come back whole from the slide's text is replaced even when the
    // caller wants to keep it.
    if (newGUID || !IsLinkableGUID(f.GUID))
        f.GUID = NewGUIDText();
    FGUIDs[f.GUID] = slide;
    SlideGUIDs[size_t(slide)] += f.GUID;
    Changed = true;
    const int64_t t = ShowTime(SlideTimes[size_t(slide)]);
    f.Start = ShowTime(f.CrossMode == 1 ? t + f.Pause : t - f.Cross);
    // Written back because the start may have been cut at 0. With the slide at 1000 and Cross 1500
    // the clip would start at -500; it starts at 0, and the gap becomes Cross 1000 to match.
    f.SetGap(ClampMusic32(f.Start - t));
    track->Items.push_back(f);
    ++track->LinkedCount;
    int32_t index = track->Count() - 1;
    if (sort && track->SortItems()) {
        // Sorting moved the clips, so the new one is found again by its GUID.
        for (int32_t i = 0; i < track->Count(); ++i)
            if (track->Items[size_t(i)].GUID == f.GUID)
                index = i;
    }
    return index;
}

bool TTrackListAuto::LinkItem(TTrackFileList* track, int32_t item, int32_t slide)
{
    if (!track || item < 0 || item >= track->Count())
        return false;
    // Anything below 0 means unlink, and a number past the end means the last slide. Without
    // slides the range shrinks to -1, so the clip can only be unlinked.
    slide = std::clamp(slide, -1, SlideCount - 1);
    TTrackFile& f = track->Items[size_t(item)];
    bool changed = false;
    // A linked clip unlinks even when a damaged project lost its GUID from the slide texts;
    // CutGUID cuts the text only where the GUID occurs.
    if (f.LinkIndex >= 0) {
        CutGUID(f.LinkIndex, f.GUID);
        f.LinkIndex = -1;
        // The clip keeps its Start and only the gap is measured anew, now from the clip before.
        // With Start 9000 and a previous end of 8000 it becomes Pause 1000; the first clip of a
        // track counts from 0.
        const int32_t previousEnd = item > 0 ? ClipEnd(track->Items[size_t(item) - 1]) : 0;
        f.SetGap(ClampMusic32(int64_t(f.Start) - previousEnd));
        changed = true;
    }
    if (slide >= 0 && slide != f.LinkIndex) {
        // A clip whose identifier a slide text cannot hold (empty, damaged) gets a new one.
        if (!IsLinkableGUID(f.GUID))
            f.GUID = NewGUIDText();
        FGUIDs[f.GUID] = slide;
        SlideGUIDs[size_t(slide)] += f.GUID;
        Changed = true;
        f.LinkIndex = slide;
        ++track->LinkedCount;
        // Again the clip does not move: with Start 9000 and the slide at 9500 the gap becomes
        // Cross 500.
        f.SetGap(ClampMusic32(int64_t(f.Start) - ShowTime(SlideTimes[size_t(slide)])));
        changed = true;
    }
    return changed;
}

TRef<TImage> GetTrackBadge(double styleScale)
{
    // Nothing guards this map, so calls must not overlap in different threads. Entries are kept,
    // which means one picture for each scale asked for.
    static std::map<double, TRef<TImage>> badges;  // by scale, for the run
    // A scale that is not a number would break the ordering of the map's keys. Scales within
    // 0.0001 of 1 become exactly 1, share one entry and skip the stretching.
    if (!std::isfinite(styleScale) || std::fabs(styleScale - 1) <= 0.0001)
        styleScale = 1;
    styleScale = std::clamp(styleScale, 0.25, 16.0);
    if (auto it = badges.find(styleScale); it != badges.end())
        return it->second;
    // The light grey box with its corner pixels left out.
    constexpr int32_t kW = 14, kH = 11;
    auto box = New<TDirectBitmap>(kW, kH, A8R8G8B8);
    for (int32_t y = 0; y < kH; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(box->Row(y));
        for (int32_t x = 0; x < kW; ++x) {
            const bool corner = (x == 0 || x == kW - 1) && (y == 0 || y == kH - 1);
            // Corner pixels are fully transparent but keep the grey, so stretching mixes grey and
            // not black into the edge.
            row[x] = corner ? 0x00D8D8D8u : 0xFFD8D8D8u;
        }
    }
    TRef<TBitmap> picture = box;
    if (styleScale != 1) {
        // 14 by 11 at scale 1.5 becomes 21 by 17, as 16.5 is rounded up. The lowest scale, 0.25,
        // still gives 4 by 3.
        const int32_t w = std::max(1, int32_t(std::lround(kW * styleScale)));
        const int32_t h = std::max(1, int32_t(std::lround(kH * styleScale)));
        auto scaled = New<TDirectBitmap>(w, h, A8R8G8B8);
        StretchBitmapBilinear(scaled.Get(), box.Get());
        picture = scaled;
    }
    TRef<TImage> image = CreateImageFromBitmap(picture.Get(), true, u"TrackBadge");
    badges[styleScale] = image;
    return image;
}

// Gives each music clip in the node and below it a new GUID and returns these GUIDs joined in
// document order, a node before its children. Blocks of any type are searched; without a node the
// text is empty.
UnicodeString RenewMusicItemGUIDs(TIniList* node)
{
    if (!node)
        return {};
    UnicodeString text;
    if (node->Is<TIniObject>() && SameText(TIniItem::GetValue(node), u"TMUSICITEM")) {
        text = WriteNewObjectGuid(node);
    }
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o))
        text += RenewMusicItemGUIDs(o);
    return text;
}

}  // namespace kov
