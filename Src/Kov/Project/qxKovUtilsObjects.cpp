// qxKovUtils - conversions, lookups, stored values and layouts shared by the project's users.
#include "qxKovUtils.h"
#include "KovDocClipKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocTextKeys.h"
#include "KovObjectUtils.h"
#include "KovDocMediaKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocMaskKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxFrameOptionsUtils.h"
#include "qxKovPathMacros.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <exception>
#include <unordered_set>

namespace kov {

namespace {

bool ObjIsType(const TIniObject* obj, const char16_t* type)
{
    return TIniItem::ValueEquals(obj, type, false);
}

// Deletes every key named name from list.
void DeleteKeys(TIniList* list, const char16_t* name)
{
    // The search starts afresh after each deletion, so repeated keys of one name go too. If Detach
    // refuses, the loop has to end, or it would find the same key forever.
    while (TIniItem* key = TIniList::FindKey(list, name)) {
        if (!key->Detach())
            break;
        Free(key);
    }
}

// Calls visit for every object block below list, each before its children; keyframe blocks
// and what is below them are left out unless withKeyPoints. visit answers false to stop.
template <class F>
bool WalkObjects(TIniList* list, bool withKeyPoints, F&& visit, int32_t depth = 0)
{
    // A null list or the depth limit answers true, meaning that nobody asked to stop, so the
    // levels above carry on with their siblings.
    if (!list || depth >= kMaxObjectDepth)
        return true;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (!withKeyPoints && ObjIsType(obj, u"KeyPoint"))
            continue;
        // A false answer is passed up through every level and ends the whole walk, before the
        // children of obj are visited. Otherwise the next sibling is asked of obj afterwards, so
        // visit must leave obj in its list.
        if (!visit(obj))
            return false;
        if (!WalkObjects(obj, withKeyPoints, visit, depth + 1))
            return false;
    }
    return true;
}

char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// Where macro (ASCII) first occurs in text from from on, letters compared without case.
size_t FindMacro(const UnicodeString& text, const UnicodeString& macro, size_t from)
{
    // The bound is written as a sum because the sizes are unsigned: text.size() - macro.size()
    // would wrap to a huge number for a text shorter than the macro.
    for (size_t at = from; at + macro.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < macro.size() && AsciiUpper(text[at + i]) == AsciiUpper(macro[i]))
            ++i;
        if (i == macro.size())
            return at;
    }
    return UnicodeString::npos;
}

// text is taken by value and edited in place. The search resumes at + by.size(), just behind the
// inserted number, so with "12" put in at position 6 it goes on at 8.
UnicodeString ReplaceAllText(UnicodeString text, const UnicodeString& macro,
                             const UnicodeString& by)
{
    // The search goes on after each number put in: digits never complete a macro.
    for (size_t at = FindMacro(text, macro, 0); at != UnicodeString::npos;
         at = FindMacro(text, macro, at + by.size()))
        text.replace(at, macro.size(), by);
    return text;
}

// The navigation bar's sections, and the most items read from one.
constexpr const char16_t* kNavBarSections[] = {u"top-left", u"top-right", u"bottom-left",
                                               u"statusbar-left"};
constexpr int32_t kMaxNavBarItems = 4096;

std::vector<UnicodeString> NavBarItems(TIniFile* doc, const char16_t* name)
{
    std::vector<UnicodeString> items;
    TIniSection* section = TIniFile::FindSection(doc, name);
    if (!section)
        return items;
    // Reading ends at the first gap: with item1, item2 and item4 stored, two items are returned. A
    // missing section gives the same empty list as one without items.
    for (int32_t n = 1; n <= kMaxNavBarItems; ++n) {
        TIniItem* key = section->FindKeyNumbered(u"item", n);
        if (!key)
            break;
        items.push_back(TIniItem::GetValue(key));
    }
    return items;
}

// Which button an item names: its value without the last two characters (its place).
UnicodeString NavBarButton(const UnicodeString& value)
{
    // "play12" and "play07" both name "play". Values shorter than two characters give an empty
    // button; without the size test the unsigned subtraction would wrap and keep the whole value.
    return value.substr(0, value.size() >= 2 ? value.size() - 2 : 0);
}

// The buttons of the four sections go into one set, so a button counts as present wherever in the
// bar it stands.
std::unordered_set<UnicodeString> NavBarButtons(TIniFile* doc)
{
    std::unordered_set<UnicodeString> buttons;
    for (const char16_t* name : kNavBarSections)
        for (const UnicodeString& v : NavBarItems(doc, name))
            buttons.insert(NavBarButton(v));
    return buttons;
}

}  // namespace

// ---- Slide and object conversions ----

void TKovSlideConverter::ConvertSlidePicture(TIniList* slide, bool keepSize)
{
    if (!slide || TIniItem::ValueEquals(TIniList::FindKey(slide, u"ShowPic"), u"0", true))
        return;
    const UnicodeString picture = ReadDoc(slide, DocKey::SlidePicture);
    // Without a picture name the slide is left as it is and no image block is made.
    if (picture.empty())
        return;
    TIniObject* image = TIniObject::Create(slide, u"Image1", u"Image");
    WriteNewObjectGuid(image);
    WriteImageName(image, picture);
    WriteFitMode(image, keepSize ? DocKey::kFitNone : DocKey::kFitPlaceInto);
    TIniObject::Create(image, u"KeyPoint1", u"KeyPoint");
}

void FillGifAnimKeys(TIniList* obj, const UnicodeString& fileName)
{
    // The extension is tested before anything is opened, so files of other types are not read at
    // all.
    if (!obj || LowerCase(ExtractFileExt(fileName)) != u".gif")
        return;
    TRef<TImage> image;
    try {
        TRef<TStream> stream = ReadFile(fileName);
        if (!stream)
            return;
        // Detach gives up the reference held here and passes the stream on to the loader. Reading
        // and decoding both lie inside the try, and obj has not been written yet, so a failure
        // leaves its keys as they were.
        image = LoadImageFromStream(stream.Detach(), fileName + u"|framesatlas", true);
    } catch (const std::exception&) {
        return;  // a damaged or unreadable picture fills nothing
    }
    // tiles is looked up in image, so image has to stay alive until the last key below is written.
    const TTilesTag* tiles = FindTilesTag(image.Get());
    if (!tiles)
        return;
    WriteDoc(obj, DocKey::AnimColumns, tiles->Columns);
    WriteDoc(obj, DocKey::AnimRows, tiles->Rows);
    WriteDoc(obj, DocKey::AnimInterval, tiles->Durations.ToUnicode());
    WriteDoc(obj, DocKey::AnimRepCount, tiles->LoopCount);
    WriteDoc(obj, DocKey::AnimCount, tiles->TileCount);
}

void MakeVideoObject(TIniList* obj, const UnicodeString& fileName, int32_t durationMs)
{
    if (!obj)
        return;
    // An object's type is the value of its own block, so this assignment is what turns it into a
    // video for ObjIsType and the walkers.
    TIniItem::SetValue(obj, u"Video");
    WriteFileName(obj, fileName);
    WriteClipDuration(obj, durationMs);
    WriteDoc(obj, DocKey::AutoRotate, true);
    WriteNewObjectGuid(obj);
    // None of the names listed is written above, so the order of writing and deleting loses
    // nothing. DeleteKeys does nothing for a name that is absent.
    for (const char16_t* key :
         {DocKey::ImageName.Name, DocKey::MipLodBias.Name, DocKey::Filtering.Name, u"Processing",
          DocKey::AnimColumns.Name, DocKey::AnimRows.Name, DocKey::AnimInterval.Name,
          DocKey::AnimRepCount.Name, DocKey::AnimOffset.Name, DocKey::AnimCount.Name,
          DocKey::IsMask.Name})
        DeleteKeys(obj, key);
}

void MakeImageObject(TIniList* obj, const UnicodeString& fileName, bool isMask)
{
    if (!obj)
        return;
    TIniItem::SetValue(obj, u"Image");
    WriteImageName(obj, fileName);
    // With isMask false the key is not touched, so a value already stored there stays.
    if (isMask)
        WriteDoc(obj, DocKey::IsMask, true);
    WriteNewObjectGuid(obj);
    // "FileName" is among the keys dropped, which leaves "ImageName" as the key naming the
    // object's file. The clip link goes too, so the new image no longer refers to a video's clip.
    for (const char16_t* key :
         {DocKey::FileName.Name, DocKey::DeinterlaceType.Name, DocKey::ClipDuration.Name,
          DocKey::StartKovTime.Name, DocKey::StartVideoTime.Name, DocKey::ClipGuid.Name,
          DocKey::LoadFromDisk.Name, DocKey::ClipMute.Name, DocKey::ClipMaster.Name})
        DeleteKeys(obj, key);
}

void NewObjectGuids(TIniList* container)
{
    WalkObjects(container, false, [](TIniObject* obj) {
        WriteNewObjectGuid(obj);
        return true;
    });
}

void EnsureMusicGuids(TIniFile* project)
{
    TIniObject* music = FindMusicObject(TIniFile::FindSection(project, u"Main"));
    // Keyframe blocks are included here, unlike in NewObjectGuids. Without a "Music" object the
    // walk gets a null list and ends at once.
    WalkObjects(music, true, [](TIniObject* obj) {
        FillEmptyObjectGuid(obj);
        return true;
    });
}

// ---- Lookups ----

TIniObject* GetTransitionObject(TIniList* section, bool create)
{
    if (!section)
        return nullptr;
    // Direct children of section are looked at, not deeper levels, and the first match wins.
    for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o))
        if (ObjIsType(o, u"AnEffect"))
            return o;
    if (!create)
        return nullptr;
    TIniObject* effect = TIniObject::Create(section, u"TheEffect", u"AnEffect");
    WriteDoc(effect, DocKey::EffectRef, u"default");
    WriteDoc(effect, DocKey::EffectStdIndex, 0);
    return effect;
}

TIniObject* FindMainObject(TIniList* root)
{
    if (!root)
        return nullptr;
    TIniObject* main = nullptr;
    // There is no early exit: each later match replaces the one before, so the last one remains.
    for (TIniObject* obj = root->GetFirstObject(); obj; obj = root->GetNextObject(obj))
        if (!ObjIsType(obj, u"KeyPoint"))
            main = obj;
    return main;
}

TIniSection* FindEffectSection(TIniFile* project, const UnicodeString& id)
{
    return TIniFile::FindSection(project, u"effect_" + id);
}

TIniObject* FindFirstVideo(TIniList* container)
{
    TIniObject* found = nullptr;
    WalkObjects(container, true, [&found](TIniObject* obj) {
        if (ObjIsType(obj, u"Video"))
            found = obj;
        // Answering false as soon as found is set ends the walk at once. Going on would let a
        // later video overwrite the first.
        return found == nullptr;
    });
    return found;
}

UnicodeString GetFirstVideoFile(TIniFile* project)
{
    if (!project)
        return {};
    // The loop has no upper limit; it ends at a missing slide section or at the first file name
    // found. A slide whose first video names no file is passed over, and further videos of that
    // slide are not tried.
    for (int32_t n = 1;; ++n) {
        TIniSection* slide = project->FindSectionNumbered(u"Slide", n);
        if (!slide)
            return {};
        const UnicodeString file = ReadFileName(FindFirstVideo(slide));
        if (!file.empty())
            return file;
    }
}

bool HasAudibleMusic(TIniFile* project)
{
    TIniObject* music = FindMusicObject(TIniFile::FindSection(project, u"Main"));
    if (!music)
        return false;
    for (TIniObject* track = music->GetFirstObject(); track; track = music->GetNextObject(track)) {
        if (!ObjIsType(track, u"TMusicTrack") ||
            TIniItem::ValueEquals(TIniList::FindKey(track, u"IsMute"), u"1", true))
            continue;
        // The nesting is fixed: tracks lie directly below the music object and items directly
        // below a track. Deeper blocks are not searched.
        for (TIniObject* item = track->GetFirstObject(); item; item = track->GetNextObject(item)) {
            if (!ObjIsType(item, u"TMusicItem"))
                continue;
            const UnicodeString file = ReadFileName(item);
            // The stored name may hold path macros, so it is expanded before the disk is asked. An
            // item must pass each of the four tests, and the first one that does settles the
            // answer.
            if (!file.empty() && FileExists(ExpandPathMacros(file)) &&
                ReadClipDurationMs(item) > 0 &&
                ReadDoc(item, DocKey::MusicItemVolume) > 0)
                return true;
        }
    }
    return false;
}

std::vector<UnicodeString> GetStabilisedVideos(TIniFile* project, std::vector<double>& starts,
                                               std::vector<double>& ends,
                                               std::vector<int32_t>& strengths)
{
    std::vector<UnicodeString> files;
    // A null project fails the loop condition and gives an empty list.
    for (int32_t n = 1; project; ++n) {
        TIniSection* slide = project->FindSectionNumbered(u"Slide", n);
        if (!slide)
            break;
        WalkObjects(slide, true, [&](TIniObject* obj) {
            if (!ObjIsType(obj, u"Video") || !ReadDoc(obj, DocKey::DoStabilize))
                return true;
            // The four lists are filled side by side, so entry i of each belongs to the same
            // video. starts, ends and strengths are appended to and not cleared, while files
            // starts empty; the caller has to pass them empty for the positions to agree.
            const double start = ReadClipNumber(obj, DocKey::StartVideoTime);
            files.push_back(ReadFileName(obj));
            starts.push_back(start);
            // The end is a position in the video, not a length: a start of 2 and a duration of 5
            // give 7.
            ends.push_back(start + ReadClipDuration(obj));
            strengths.push_back(ReadDoc(obj, DocKey::StabilizeStrength));
            return true;
        });
    }
    return files;
}

// ---- Texts and stored values ----

void ExpandSlideMacros(TIniList* container, int32_t slidesCount, int32_t slideIndex)
{
    // The macros hold neither backslashes nor line breaks, so they are replaced in the text as
    // stored: the escapes around them stay as they are, and a malformed escape loses nothing.
    WalkObjects(container, false, [&](TIniObject* obj) {
        if (!ObjIsType(obj, DocKey::kTextObjectType))
            return true;
        TIniItem* key = FindDocKey(obj, DocKey::ObjectText);
        if (!key)
            return true;
        const UnicodeString old = TIniItem::GetValue(key);
        // The count is replaced in the result of the first pass, so one text may hold both macros:
        // for slide 3 of 12, "<%slideindex%>/<%SlidesCount%>" becomes "3/12".
        UnicodeString text = ReplaceAllText(old, u"<%SlideIndex%>", IntToStr(slideIndex));
        text = ReplaceAllText(std::move(text), u"<%SlidesCount%>", IntToStr(slidesCount));
        // A text without macros is not written back, so its key is left untouched.
        if (text != old)
            TIniItem::SetValue(key, text);
        return true;
    });
}

void FixSlideTextMacros(TIniList* section, int32_t count, int32_t index)
{
    // Slides are counted from 0 here and from 1 in the text, so index 0 is shown as 1.
    if (section)
        ExpandSlideMacros(section, count, index + 1);
}

void PrepareTextsForShow(TIniFile* show, int32_t slideCount)
{
    if (!show)
        return;
    const int32_t count = slideCount;
    for (int32_t i = 0; i < count; ++i) {
        // Section names count from 1: i = 0 is "Slide1". The number written for the count macro
        // stays slideCount even if a missing section ends the loop early.
        TIniSection* slide = TIniFile::FindSection(show, u"Slide" + IntToStr(i + 1));
        if (!slide)
            break;
        FixSlideTextMacros(slide, count, i);
    }
}

UnicodeString NameToIndexText(const UnicodeString& value, const std::vector<UnicodeString>& names,
                              int32_t limit)
{
    if (value.empty())
        return {};
    // A negative limit is caught before the cast, which would turn it into a huge size and lift
    // the limit. It counts as 0, so nothing matches.
    const size_t n = limit < 0 ? 0 : std::min(names.size(), size_t(limit));
    // The first of equal names wins. With the names a, b, c and limit 2, "b" gives "1" and "c"
    // gives an empty text.
    for (size_t i = 0; i < n; ++i)
        if (names[i] == value)
            return IntToStr(int32_t(i));
    return {};
}

UnicodeString IndexTextToName(const UnicodeString& value, const std::vector<UnicodeString>& names,
                              int32_t limit)
{
    if (names.empty())
        return value;
    const size_t n = limit < 0 ? 0 : std::min(names.size(), size_t(limit));
    int32_t pos = 0;
    // pos is reset because a parsed number may be out of range. With a limit of 0 or less every
    // position fails the test, and the first name is returned; the check for empty names above
    // makes that access valid.
    if (!TryParseInt(value, pos) || pos < 0 || size_t(pos) >= n)
        pos = 0;
    return names[size_t(pos)];
}

UnicodeString JoinNumberedText(int32_t number, const UnicodeString& text)
{
    return IntToStr(number) + u":" + text;
}

void TextAfterColon(const UnicodeString& value, UnicodeString& result)
{
    // The first colon ends the number, so this undoes JoinNumberedText even when the text has
    // colons of its own: "3:a:b" gives "a:b". The cut text is a new string, so value and result
    // may be the same variable.
    const size_t colon = value.find(u':');
    if (colon != UnicodeString::npos)
        result = value.substr(colon + 1);
}

// ---- Navigation-bar layouts ----

TRef<TIniFile> MergeNavBarLayout(TIniFile* current, TIniFile* updated)
{
    auto result = New<TIniFile>();
    if (!current)
        return result;
    // The work is done on a copy, so current is not changed, and whatever it holds outside the
    // four sections is carried over.
    result->Assign(current);
    if (!updated)
        return result;
    // Both sets span the whole bar rather than one section. A button that stands in another
    // section of current is therefore not added a second time, and one that updated has moved
    // elsewhere is not removed.
    const std::unordered_set<UnicodeString> had = NavBarButtons(current);
    const std::unordered_set<UnicodeString> has = NavBarButtons(updated);
    for (const char16_t* name : kNavBarSections) {
        const std::vector<UnicodeString> old = NavBarItems(current, name);
        std::vector<UnicodeString> items = old;
        for (const UnicodeString& v : NavBarItems(updated, name))
            if (!had.contains(NavBarButton(v)))
                items.push_back(v);
        // New items were appended behind the old ones, so position i still means the same button
        // in old and items. Going from the back keeps the lower positions valid after each erase.
        for (size_t i = old.size(); i-- > 0;)
            if (!has.contains(NavBarButton(old[i])))
                items.erase(items.begin() + ptrdiff_t(i));
        // An unchanged section is left alone, so ForceSection does not create an empty one for it.
        if (items == old)
            continue;
        TIniSection* section = result->ForceSection(name);
        // Rewriting from item1 closes the gaps left by removed buttons: of three items without the
        // second, the third is stored as item2.
        for (size_t i = 0; i < items.size(); ++i)
            TIniItem::SetValue(section->ForceKeyNumbered(u"item", int32_t(i + 1)), items[i]);
        // When the list became shorter, the old keys beyond its new end are deleted, or
        // NavBarItems would read them as further items. The inner loop also removes repeated keys
        // with one number.
        for (size_t i = items.size(); i < old.size(); ++i)
            while (TIniItem* key = section->FindKeyNumbered(u"item", int32_t(i + 1))) {
                if (!key->Detach())
                    break;
                Free(key);
            }
    }
    return result;
}

}  // namespace kov
