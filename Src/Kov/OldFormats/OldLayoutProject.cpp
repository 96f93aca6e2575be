// OldLayoutProject - the ladder's steps that work on the project as a whole: screen size, main
// options, the soundtrack and sound comments, backgrounds, comment defaults, timing, dialogs
// and video tracks.
#include "OldLayoutLadder.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace kov::oldlayout {

namespace {

// The slide count of a project whose timing may still live in "main" (before "times" exists).
int32_t ProjectSlideCount(TLadder& l)
{
    TIniSection* times = TIniFile::FindSection(l.Doc, u"times");
    if (TIniItem* k = TIniList::FindKey(times, u"opt_slidescount"))
        return TIniItem::GetInteger(k, 0);
    return Int(l.Main, u"opt_slidescount", 0);
}

bool IsConvertibleMusicFile(const UnicodeString& name)
{
    if (name.empty() || name == u"@")
        return false;
    const UnicodeString ext = ExtractFileExt(name);
    return !SameText(ext, u".mid") && !SameText(ext, u".kar") && !SameText(ext, u".rmi");
}

// An old media name: the file when it is found, else the name as stored.
UnicodeString ResolveMediaName(TLadder& l, const UnicodeString& name)
{
    const UnicodeString found = l.ResolveProjectFile(name);
    return found.empty() ? name : found;
}

// The playing time of a sound file that is found; 0 for one that is not.
int32_t MeasuredLength(TLadder& l, const UnicodeString& file)
{
    const UnicodeString found = l.ResolveProjectFile(file);
    return found.empty() ? 0 : l.Services->MediaDuration(found);
}

void AddMusicItem(TLadder& l, TIniList* track, int32_t n, const UnicodeString& file,
                  int32_t length)
{
    TIniObject* item = TIniObject::Create(track, u"Item" + IntToStr(n), u"TMusicItem");
    SetRaw(item, u"FileName", file);
    SetInt(item, u"StartTime", 0);
    SetInt(item, u"Duration", length >= 1 ? length : MeasuredLength(l, file));
}

// Whether a key named name may be one of prefix1, prefix2, ... (letter case ignored): a name
// of ASCII characters is decided here, any other is left to the list's lookup (which folds
// more than ASCII letters).
bool MayBeNumbered(const TByteString& name, const std::string& prefix)
{
    const uint8_t* b = name.Data();
    const size_t n = size_t(name.Length());
    for (size_t i = 0; i < n; ++i)
        if (b[i] >= 0x80)
            return true;
    if (n <= prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if ((b[i] | 0x20) != (uint8_t(prefix[i]) | 0x20))
            return false;
    for (size_t i = prefix.size(); i < n; ++i)
        if (b[i] < '0' || b[i] > '9')
            return false;
    return true;
}

// Moves the keys prefix1, prefix2, ... up to the first missing number from one list to
// another, as setting the value of each name's key (the last of that name) in to and removing
// every key of that name from from would. One pass over from, however many keys move: taking
// them out one by one renumbered the rest of the list each time (quadratic in a project of
// many slides), and the keys themselves move instead of copies.
void MoveNumberedKeys(TIniList* from, TIniList* to, const std::string& prefix)
{
    const UnicodeString prefixText = UTF8ToUnicode(prefix);
    std::vector<TIniItem*> found;  // by number
    std::unordered_set<const TIniItem*> moved;
    for (int32_t n = 1; n < INT32_MAX; ++n) {
        TIniItem* key = TIniList::FindKey(from, prefixText + IntToStr(n));
        if (!key)
            break;
        found.push_back(key);
        moved.insert(key);
    }
    if (found.empty())
        return;
    auto isMovedName = [&](const TIniItem* item) {
        return MayBeNumbered(item->Name(), prefix) &&
               moved.count(TIniList::FindKeyBytes(from, item->Name())) > 0;
    };
    // Keys of those names that to holds already take the values in their place.
    bool clash = false;
    for (int32_t i = 0; i < to->Count() && !clash; ++i)
        clash = to->Items(i)->IsKey() && isMovedName(to->Items(i));
    // What leaves from: the keys found and earlier keys of the same names (a damaged file may
    // repeat one).
    const int32_t count = from->Count();
    std::vector<bool> drop(size_t(count), false);
    int32_t first = count;
    for (int32_t i = 0; i < count; ++i) {
        const TIniItem* item = from->Items(i);
        if (item->IsKey() && (moved.count(item) > 0 || isMovedName(item))) {
            drop[size_t(i)] = true;
            first = std::min(first, i);
        }
    }
    // Everything from the first key that leaves on is taken out from the end (nothing behind
    // it to renumber), and what stays is put back in its order.
    std::vector<TIniItem*> rest;
    rest.reserve(size_t(count - first));
    for (int32_t i = count - 1; i >= first; --i)
        rest.push_back(from->Extract(i));
    for (int32_t i = first; i < count; ++i) {
        TIniItem* item = rest[size_t(count - 1 - i)];
        if (drop[size_t(i)]) {
            if (!moved.count(item))
                Free(item);
        } else if (from->Add(item) < 0) {
            Free(item);
        }
    }
    for (size_t k = 0; k < found.size(); ++k) {
        TIniItem* key = found[k];
        const UnicodeString nameText = prefixText + IntToStr(int32_t(k) + 1);
        if (clash) {
            SetRawBytes(to, nameText, key->Value());
            Free(key);
            continue;
        }
        TByteString name;
        name.SetUnicode(nameText);
        if (key->Name().Compare(name) != 0)
            key->SetNameBytes(name);  // detached: only the bytes change
        if (!to->Insert(to->KeyInsertPos(), key))
            Free(key);
    }
}

}  // namespace

void PrepareLadder(TLadder& l)
{
    l.Main = TIniFile::FindSection(l.Doc, u"main");
    if (!l.Main)
        l.Main = l.Doc->ForceSection(u"main");
    l.Layout = Int(l.Main, u"MinorVersion", 0);
    if (l.Layout < 1)
        throw EProjectLayoutError(u"The project file \"" + l.FileName + u"\" has layout " +
                                  IntToStr(l.Layout) + u", which this program cannot convert.");
    const UnicodeString projectPath = Raw(l.Main, u"ProjectFilePath");
    l.ProjectFolder = ExtractFilePath(projectPath, true);
    if (!l.ProjectFolder.empty() && !IsPathDelimiter(l.ProjectFolder.back()))
        l.ProjectFolder.push_back(u'\\');
    l.FullScreen = Bool(l.Main, u"opt_scr_full", false);
    if (!l.FullScreen) {
        l.ScreenW = Int(l.Main, u"opt_scr_width", 0);
        l.ScreenH = Int(l.Main, u"opt_scr_height", 0);
    } else {
        const float ratio = float(Float(l.Main, u"opt_scr_ratio", 1.333333));
        const TSize s = FitAspect(l.Services->PrimaryScreenSize(), ratio);
        l.ScreenW = s.Width;
        l.ScreenH = s.Height;
    }
    // The speed presets live in "Mods", the sibling of the buttons folder.
    if (!l.ButtonsFolder.empty())
        l.ModsFolder = ExtractFilePath(ExcludeTrailingBackslash(l.ButtonsFolder), true) +
                       u"Mods" + UnicodeString(1, l.ButtonsFolder.back());
}

void Step13ScreenSize(TLadder& l)
{
    SetInt(l.Main, u"opt_scr_width", l.ScreenW);
    SetInt(l.Main, u"opt_scr_height", l.ScreenH);
    RemoveKey(l.Main, u"opt_scr_ratio");
}

void Step16Music(TLadder& l)
{
    // The show's music list becomes a Music block with one track.
    TIniObject* music = l.Main->FindObjectOfType(u"Music", u"Music");
    if (!music) {
        const int32_t count = Int(l.Main, u"opt_music_count", 0);
        music = TIniObject::Create(l.Main, u"Music", u"Music");
        if (count > 0) {
            TIniObject* track = TIniObject::Create(music, u"Track1", u"TMusicTrack");
            SetInt(track, u"IsRandom", Bool(l.Main, u"opt_rndmusic", false) ? 1 : 0);
            // Only entries that are there: the count may claim any number.
            const int32_t limit = std::min(count, l.Main->Count());
            for (int32_t n = 1; n <= limit; ++n) {
                TIniItem* key = l.Main->FindKeyNumbered(u"opt_music", n);
                if (!key)
                    continue;
                const UnicodeString f = ResolveMediaName(l, TIniItem::GetValue(key));
                if (IsConvertibleMusicFile(f))
                    AddMusicItem(l, track, n, f,
                                 TIniItem::GetInteger(l.Main->FindKeyNumbered(u"opt_lengthlist", n),
                                                      0));
            }
        }
        TIniObject* options = TIniObject::Create(music, u"MusicOptions", u"TMusicOptions");
        SetInt(options, u"IsRepeat", Bool(l.Main, u"opt_repeatmusic", false) ? 1 : 0);
    }
    const int32_t slides = ProjectSlideCount(l);
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t i) {
        if (i > slides || slide->FindObjectOfType(u"Music", u"Music"))
            return;
        const int32_t m = Int(slide, u"MusicCount", 0);
        UnicodeString sound = Raw(slide, u"Sound");
        if (sound == u"@" || SameText(sound, u"error"))
            sound.clear();
        sound = ResolveMediaName(l, sound);
        if (m <= 0 && !IsConvertibleMusicFile(sound))
            return;
        TIniObject* music2 = TIniObject::Create(slide, u"Music", u"Music");
        if (m > 0) {
            TIniObject* track = TIniObject::Create(music2, u"Track1", u"TMusicTrack");
            SetInt(track, u"IsRandom", 0);
            const int32_t limit = std::min(m, slide->Count());
            for (int32_t n = 1; n <= limit; ++n) {
                TIniItem* key = slide->FindKeyNumbered(u"SubMusic", n);
                if (!key)
                    continue;
                const UnicodeString f = ResolveMediaName(l, TIniItem::GetValue(key));
                if (IsConvertibleMusicFile(f))
                    AddMusicItem(
                        l, track, n, f,
                        TIniItem::GetInteger(slide->FindKeyNumbered(u"SubMusicLength", n), 0));
            }
        }
        if (IsConvertibleMusicFile(sound)) {
            TIniObject* c = TIniObject::Create(music2, u"SoundComment", u"TSoundComment");
            SetRaw(c, u"FileName", sound);
            SetInt(c, u"StartTime", 0);
            const int32_t len = TIniItem::GetInteger(slide->FindKeyNumbered(u"SoundLength", i), 0);
            SetInt(c, u"Duration", len >= 1 ? len : MeasuredLength(l, sound));
        }
        TIniObject* options = TIniObject::Create(music2, u"MusicOptions", u"TMusicOptions");
        SetInt(options, u"IsRepeat", 0);
    });
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) { SetGifAnimationKeysOfSlide(l, slide); });
}

void Step17Main(TLadder& l)
{
    if (Bool(l.Main, u"comment_blur", false))
        SetFloat(l.Main, u"Comment_LodBias", 0.5);
    RemoveKey(l.Main, u"comment_blur");
    ForEachSlide(l.Doc, [](TIniSection* slide, int32_t) { ConvertMipBias(slide); });
}

void Step18Acceleration(TLadder& l)
{
    const bool acceleration = Bool(l.Main, u"opt_scr_acceleration", true);
    RemoveKey(l.Main, u"opt_scr_acceleration");
    SetRaw(l.Main, u"opt_scr_noexclusive", acceleration ? u"0" : u"1");
}

void Step19MusicItems(TLadder& l)
{
    TIniObject* music = FirstOfType(l.Main, u"Music");
    if (!music)
        return;
    std::vector<TIniObject*> items;
    TIniObject* track = nullptr;
    for (TIniObject* o : Blocks(music)) {
        if (IsType(o, u"TMusicItem"))
            items.push_back(o);
        else if (IsType(o, u"TMusicTrack"))
            track = o;
    }
    if (!track)
        return;
    for (TIniObject* item : items)
        track->Add(item);
}

void Step20SoundComments(TLadder& l)
{
    bool soundFull = false;
    if (TIniItem* k = TIniList::FindKey(l.Main, u"opt_fullyplaysound")) {
        soundFull = TIniItem::GetValue(k) == u"1";
        RemoveKey(l.Main, u"opt_fullyplaysound");
    }
    TIniObject* commentsTrack = nullptr;
    int32_t counter = 1;
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t n) {
        TIniObject* music = FirstOfType(slide, u"Music");
        TIniObject* comment = FirstOfType(music, u"TSoundComment");
        if (comment) {
            const int32_t duration =
                soundFull ? Int(comment, u"Duration", 0) : SlideTimeSpan(l.Main, n);
            if (!commentsTrack) {
                if (TIniObject* mainMusic = FirstOfType(l.Main, u"Music")) {
                    commentsTrack = TIniObject::Create(mainMusic, u"Comments", u"TMusicTrack");
                    SetRaw(commentsTrack, u"FileName", u"");
                }
            }
            const UnicodeString guid = l.NewGuid();
            SetRaw(slide, u"LinkedAudio", Raw(slide, u"LinkedAudio") + guid);
            // Without a soundtrack block the item has nowhere to go and is not kept.
            if (commentsTrack) {
                TIniObject* item = TIniObject::Create(commentsTrack, u"Item" + IntToStr(counter),
                                                      u"TMusicItem");
                ++counter;
                SetRaw(item, u"GUID", guid);
                SetRawBytes(item, u"FileName", RawBytes(comment, u"FileName"));
                SetInt(item, u"StartTime", Int(comment, u"StartTime", 0));
                SetInt(item, u"Duration", duration);
                for (const char16_t* key : {u"Pause", u"FadeIn", u"FadeOut"})
                    SetInt(item, key, Int(comment, key, 0));
                SetInt(item, u"Volume", Int(comment, u"Volume", 100));
                SetRawBytes(item, u"VolumeParams", RawBytes(comment, u"VolumeParams"));
            }
        }
        RemoveItem(music);
    });
}

void Step22Project(TLadder& l)
{
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        ConvertSlideTransition(l, slide);
        if (Int(slide, u"CustomEffBg", 0) >= 1)
            SetInt(slide, u"bstyle", 4);
        if (!Bool(slide, u"Pers_Fon", false))
            SetInt(slide, u"bstyle", 0);
        switch (Int(slide, u"bstyle", 0)) {
        case 1:
            SetInt(slide, u"bcolor", Int(slide, u"bname", 0));
            break;
        case 2:
            SetRawBytes(slide, u"bfn", RawBytes(slide, u"bname"));
            break;
        default:
            break;
        }
        ReorderCropRect(slide);
        ConvertTextComments(slide);
    });
    ConvertShowTransitions(l);
    switch (Int(l.Main, u"opt_bstyle", 0)) {
    case 1:
        SetInt(l.Main, u"opt_bcolor", Int(l.Main, u"opt_bname", 0));
        break;
    case 2:
        SetRawBytes(l.Main, u"opt_bfn", RawBytes(l.Main, u"opt_bname"));
        break;
    default:
        break;
    }
    RemoveKey(l.Main, u"opt_scr_unsharpthreshold");
    // The default comment: its lines joined into one escaped value.
    const int32_t count = Int(l.Main, u"opt_defcomment_count", 0);
    RemoveKey(l.Main, u"opt_defcomment_count");
    UnicodeString text;
    const int32_t limit = std::min(count, l.Main->Count());
    for (int32_t n = 1; n <= limit; ++n) {
        TIniItem* key = l.Main->FindKeyNumbered(u"opt_defcomment", n);
        const UnicodeString line = key ? TIniItem::GetValue(key) : UnicodeString();
        text += (n > 1 ? u"\r\n" : u"") + line;
        RemoveKey(l.Main, u"opt_defcomment" + IntToStr(n));
    }
    SetRawBytes(l.Main, u"Comment_DefText", EscapeIniText(text));
    const int64_t duration = int64_t(Int(l.Main, u"opt_timerint", 5)) * 1000 +
                             Int(l.Main, u"opt_TimerMs", 0);
    SetRaw(l.Main, u"DefDuration", Int64ToStr(duration));
    RemoveKey(l.Main, u"opt_timerint");
    RemoveKey(l.Main, u"opt_TimerMs");
}

void Step23Project(TLadder& l)
{
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        WrapInRootContainer(l, slide);
        const UnicodeString picture = Raw(slide, u"Picture");
        if (!picture.empty() && Raw(slide, u"SlideID").empty()) {
            UnicodeString name = picture;
            const size_t sep = name.find_last_of(u"\\/");
            if (sep != UnicodeString::npos)
                name.erase(0, sep + 1);
            const size_t dot = name.rfind(u'.');
            if (dot != UnicodeString::npos)
                name.erase(dot);
            SetRaw(slide, u"SlideID", name);
        }
        RemoveKey(slide, u"Picture");
    });
    auto dialog = [&](TIniSection* s) {
        RemoveItem(FirstOfType(s, u"Music"));
        ReorderCropRect(s);
        ConvertTextComments(s);
        WrapInRootContainer(l, s);
    };
    ForEachNumbered(l.Doc, u"dialog_", u"_", [&](TIniSection* s, int32_t) { dialog(s); });
    if (TIniSection* help = TIniFile::FindSection(l.Doc, u"dialog_help"))
        dialog(help);
}

void Step26Times(TLadder& l)
{
    TIniSection* times = TIniFile::FindSection(l.Doc, u"times");
    if (!times)
        times = l.Doc->ForceSection(u"times");
    for (const char16_t* key :
         {u"opt_synch_count", u"opt_synch_pointscount", u"opt_nav_hideonstartup",
          u"opt_autosynch", u"opt_random", u"stw_show", u"stw_caption", u"opt_startupwidth",
          u"opt_startupheight", u"opt_usemusic", u"opt_hc2_hideonstartup",
          u"opt_scr_noexclusive"})
        RemoveKey(l.Main, key);
    SetRawBytes(times, u"opt_slidescount", RawBytes(l.Main, u"opt_slidescount"));
    RemoveKey(l.Main, u"opt_slidescount");
    MoveNumberedKeys(l.Main, times, "opt_synchpos");
}

void Step30Tracks(TLadder& l)
{
    TIniObject* boss = FirstOfType(l.Main, u"VideoBoss");
    if (!boss)
        return;
    TIniSection* tracks = TIniFile::FindSection(l.Doc, u"Tracks");
    if (!tracks)
        tracks = l.Doc->ForceSection(u"Tracks");
    tracks->Clear();
    // The block's lines move over as they are.
    while (boss->Count() > 0)
        if (tracks->Add(boss->Items(0)) < 0)
            break;
    RemoveItem(boss);
}

void Step32Dialogs(TLadder& l)
{
    RemoveItem(TIniFile::FindSection(l.Doc, u"dialog_startup"));
    TIniSection* help = TIniFile::FindSection(l.Doc, u"dialog_help");
    if (!help)
        return;
    // Every help dialog becomes a custom dialog: the first free number takes it.
    int32_t d = 1;
    while (TIniFile::FindSection(l.Doc, u"dialog_" + IntToStr(d) + u"_"))
        ++d;
    help->SetName(u"dialog_" + IntToStr(d) + u"_");
    SetRaw(help, u"SlideID", u"help");
    SetRaw(help, u"help", u"1");
}

}  // namespace kov::oldlayout
