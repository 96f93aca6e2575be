// qxKovEffectData - where a transition catalogue finds its document.
#include "qxKovEffectData.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxCaseFolding.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

// Answers a transition catalogue's questions about its document: the root effect, slide sections,
// named sections, slide count and screen size. The base class supplies a single track, the folder
// path and empty notices; the document-backed class reads the rest from a borrowed TIniFile, and a
// further subclass replaces the screen size. Slide sections are gathered in one walk over raw
// section names, with a lookup per slide as the fallback. The root object and the slide count key
// are remembered between calls and checked against the document before reuse.
UnicodeString TEffectManagerData::GetBasePath()
{
    return BasePath;
}

void TEffectManagerData::SetBasePath(const UnicodeString& path)
{
    BasePath = path;
}

int32_t TEffectManagerData::GetTrackCount()
{
    return 1;
}

bool TEffectManagerData::ParseSlideSectionName(const UnicodeString& name, int32_t& track,
                                               int32_t& slide)
{
    track = 0;
    slide = 0;
    if (name.size() < 5 || !SameText(name.substr(0, 5), u"Slide"))
        return false;
    // "Slide12" gives 11. "Slide" alone falls back to 0 and gives -1 while the method still
    // returns true, so a caller must check slide before using it as an index.
    slide = StrToIntDef(name.substr(5), 0) - 1;
    return true;
}

std::vector<TIniSection*> TEffectManagerData::GetSlideSections(int32_t track, int32_t count)
{
    std::vector<TIniSection*> sections(size_t(std::max(count, 0)), nullptr);
    for (int32_t i = 0; i < count; ++i)
        sections[size_t(i)] = GetSlideSection(track, i);
    return sections;
}

// Works on the raw bytes without decoding the name. With the prefix "slide", "SLIDE12" gives 12,
// while "Slide", "Slide012" and "Slide1a" give -1.
int64_t NumberedNameNumber(const TByteString& name, std::string_view lowerPrefix)
{
    const uint8_t* p = name.Data();
    const size_t length = size_t(name.Length());
    const size_t n = lowerPrefix.size();
    // At most 18 digits: the number fits.
    if (length <= n || length > n + 18 || p[n] == '0')
        return -1;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t c = p[k], want = uint8_t(lowerPrefix[k]);
        // Setting bit 0x20 ignores case, which holds for letters alone; without the a-z test a
        // prefix digit such as '0' (0x30) would also accept the byte 0x10.
        if (c != want && !(uint8_t(want - 'a') < 26 && (c | 0x20) == want))
            return -1;
    }
    int64_t number = 0;
    for (size_t k = n; k < length; ++k) {
        // Bytes below '0' wrap round to large values, so one comparison rejects both sides of the
        // digit range.
        if (uint8_t(p[k] - '0') >= 10)
            return -1;
        number = number * 10 + (p[k] - '0');
    }
    return number;
}

// A non-ASCII letter can fold to an ASCII one: the long s folds to "s", so such a letter before
// "lide3" could name slide 3, which a byte comparison would miss.
bool AmbiguousNumberedName(const TByteString& name)
{
    const uint8_t* p = name.Data();
    int32_t prefix = name.Length();
    while (prefix > 0 && uint8_t(p[prefix - 1] - '0') < 10)
        --prefix;
    if (prefix == name.Length())
        return false;  // no digits at the end: no numbered name
    for (int32_t k = 0; k < prefix; ++k)
        if (p[k] >= 0x80)
            return true;
    return false;
}

// The entries must come in as null, because the walk writes just the ones it finds. A null ini
// leaves them untouched and returns true.
bool FindSlideSectionsInOneWalk(TIniFile* ini, std::vector<TIniSection*>& sections)
{
    const TSectionList* list = ini ? ini->SectionList() : nullptr;
    const int32_t n = list ? list->Count() : 0;
    const int64_t count = int64_t(sections.size());
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* section = list->GetSection(i);
        const int64_t number = NumberedNameNumber(section->Name(), "slide");
        if (number >= 1 && number <= count) {
            sections[size_t(number - 1)] = section;  // a later section of the name wins
        } else if (number < 0 && AmbiguousNumberedName(section->Name())) {
            // Drops what was found so far, so a caller does not take a partial result for a
            // complete one.
            std::fill(sections.begin(), sections.end(), nullptr);
            return false;
        }
    }
    return true;
}

void TEffectManagerData::SlideChanged(int32_t, int32_t) {}
void TEffectManagerData::Changed() {}
void TEffectManagerData::SectionChanged(const UnicodeString&) {}

TIniEffectManagerData::TIniEffectManagerData(TIniFile* ini) : Ini(ini)
{
    KOV_ASSERT(ini != nullptr);
}

// Clamping at 0 keeps a negative argument from being taken for -1, the mark for a count read from
// the document.
TIniEffectManagerData::TIniEffectManagerData(TIniFile* ini, int32_t slideCount)
    : Ini(ini), FGivenCount(std::max(slideCount, 0))
{
    KOV_ASSERT(ini != nullptr);
}

namespace {

bool SameName(const TIniItem* item, const TByteString& name)
{
    return item->Name().Length() == name.Length() && item->Name().SameBytes(name);
}

}  // namespace

// Compares the remembered pointer without following it, since the section may already be freed.
// Callers must test this before reading through the pointer.
bool TIniEffectManagerData::SectionStill(TIniSection* section, int32_t index)
{
    TSectionList* sections = Ini->SectionList();
    return section && sections && sections->GetSection(index) == section;
}

int32_t TIniEffectManagerData::GetSlideCount(int32_t track)
{
    if (track != 0)
        return 0;
    if (FGivenCount >= 0)
        return FGivenCount;
    // The order matters: the section is confirmed, then the key's place in it, and the names are
    // read through both pointers last.
    const bool same = SectionStill(FTimes, FTimesIndex) && FSlideCount &&
                      FSlideCountIndex < FTimes->Count() &&
                      FTimes->Items(FSlideCountIndex) == FSlideCount &&
                      SameName(FTimes, FTimesName) && SameName(FSlideCount, FSlideCountName);
    if (!same) {
        FTimes = Ini->ForceSection(u"Times");
        FTimesIndex = FTimes->SectionIndex();
        FSlideCount = FindDocKey(FTimes, DocKey::SlidesCount);
        // While the key is missing FSlideCount stays null, so the check above fails and the next
        // call looks again; a key added later is thus noticed.
        FSlideCountIndex = FSlideCount ? FSlideCount->Index() : -1;
        FTimesName = FTimes->Name();
        FSlideCountName = FSlideCount ? FSlideCount->Name() : TByteString();
    }
    return ReadDoc(FSlideCount, DocKey::SlidesCount);
}

TIniSection* TIniEffectManagerData::GetSlideSection(int32_t track, int32_t slide)
{
    if (track != 0 || slide < 0 || slide >= kMaxShowSlides)
        return nullptr;
    return Ini->FindSectionNumbered(u"Slide", slide + 1);
}

std::vector<TIniSection*> TIniEffectManagerData::GetSlideSections(int32_t track, int32_t count)
{
    std::vector<TIniSection*> sections(size_t(std::max(count, 0)), nullptr);
    if (track != 0)
        return sections;
    // Cutting the vector makes the walk ignore sections past the limit, as GetSlideSection does;
    // the resize after the walk restores the asked length with nulls.
    if (count > kMaxShowSlides)
        sections.resize(size_t(kMaxShowSlides));  // the rest have none
    if (!FindSlideSectionsInOneWalk(Ini, sections))
        return TEffectManagerData::GetSlideSections(track, count);
    sections.resize(size_t(std::max(count, 0)), nullptr);
    return sections;
}

TIniObject* TIniEffectManagerData::GetRootEffect()
{
    if (SectionStill(FMain, FMainIndex) && FRoot &&
        TObjectList::GetObject(FMain->ObjectList(), FRootIndex) == FRoot &&
        SameName(FMain, FMainName) && SameName(FRoot, FRootName))
        return FRoot;
    TIniSection* main = Ini->ForceSection(u"Main");
    TIniObject* root = main->FindObject(u"TheEffect");
    if (!root) {
        // The starting time is written just for a root made here; an existing root keeps its keys.
        root = TIniObject::Create(main, u"TheEffect", u"AnEffect");
        WriteDoc(root, DocKey::EffectTime, DocKey::kNewEffectListTime);
    }
    FMain = main;
    FMainIndex = main->SectionIndex();
    FRoot = root;
    FRootIndex = root->ObjectIndex();
    FMainName = main->Name();
    FRootName = root->Name();
    return root;
}

TIniSection* TIniEffectManagerData::GetSection(const UnicodeString& name, bool create)
{
    if (create)
        return Ini->ForceSection(name);
    return TIniFile::FindSection(Ini, name);
}

bool TIniEffectManagerData::SaveToFile(const UnicodeString& path)
{
    return Ini->SaveToFile(path);
}

bool TIniEffectManagerData::HasTransitionAfter(int32_t track, int32_t slide)
{
    // With 3 slides, slide 1 gives 2 < 3 and has a transition after it; slide 2 gives 3 < 3, so
    // the repeat setting decides.
    if (slide + 1 < GetSlideCount(track))
        return true;
    return IsRepeatingShow(Ini);
}

int32_t TIniEffectManagerData::GetScreenWidth()
{
    return ReadShowSize(Ini).Width;
}

int32_t TIniEffectManagerData::GetScreenHeight()
{
    return ReadShowSize(Ini).Height;
}

TEffManagerData_Size::TEffManagerData_Size(TIniFile* ini, int32_t width, int32_t height)
    : TIniEffectManagerData(ini), Width(width), Height(height)
{
}

int32_t TEffManagerData_Size::GetScreenWidth()
{
    return Width;
}

int32_t TEffManagerData_Size::GetScreenHeight()
{
    return Height;
}

// Must agree with KeysEqual: keys that compare equal have to hash alike, hence the folding before
// mixing. "ab" gives 0x61 * 16 + 0x62 = 0x672. Just the low byte of a folded character enters, so
// different letters may collide and KeysEqual separates them.
uint32_t THashListIgnoreCase::Hash(const UnicodeString& key)
{
    uint32_t h = 0;
    for (char16_t c : key) {
        h = (h << 4) + (FoldCodePoint(c) & 0xFF);
        // Moves the top four bits down to bits 4 to 7 and clears them, which keeps the hash within
        // 28 bits while early characters of a long key still count.
        if (const uint32_t top = h & 0xF0000000u)
            h = (h ^ (top >> 24)) & 0x0FFFFFFFu;
    }
    return h;
}

bool THashListIgnoreCase::KeysEqual(const UnicodeString& a, const UnicodeString& b)
{
    return SameText(a, b);
}

}  // namespace kov
