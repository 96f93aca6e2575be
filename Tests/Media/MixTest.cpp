// Mix descriptions and their text form, and the mixer that plays them.
#include "AudioTestUtil.h"
#include "KovTest.h"
#include "qxCompositeAudioSource.h"
#include "qxCompositeClasses.h"
#include "qxIni.h"
#include "qyMusic3.h"
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace kov {
namespace {

using test::Bytes16;
using test::Pcm16;
using test::Samples16;
using test::TBytesSource;
using test::TLeakCheck;
using test::Utf8;

// Mix texts

TRef<TCompositeParams> SampleMix()
{
    // Item 0 carries two envelopes and item 1 none, so the item, envelope and point numbers in the
    // saved text differ from each other and a mix-up of them shows.
    auto p = New<TCompositeParams>();
    p->Duration = 5000;
    TCompositeItem* a = p->AddItem(u"a.wav", 0);
    a->BeginTime = 250;
    a->Duration = 3000;
    TVolumeParams* e = a->AddEnvelope();
    e->AddPoint(0, 0);
    e->AddPoint(100, 1000);
    a->AddEnvelope()->AddPoint(10, 500);
    // The name holds spaces, a backslash and an equals sign, characters that could be taken for
    // syntax in an escaped key=value text.
    TCompositeItem* b = p->AddItem(u"dir/b \\ c=d.mp3", 1200);
    b->Duration = 800;
    b->Reverse = true;
    p->AddMainVolume()->AddPoint(0, 700);
    return p;
}

// Expects y to equal x item by item, with each TimeLine of y later by shift. An ASSERT here leaves
// only this helper: it keeps the index loops within both lists, but the calling test goes on.
void ExpectSameMix(TCompositeParams& x, TCompositeParams& y, int32_t shift = 0)
{
    ASSERT_EQ(x.Count(), y.Count());
    for (int32_t i = 0; i < x.Count(); ++i) {
        SCOPED_TRACE(i);
        const TCompositeItem& a = *x.Get(i);
        const TCompositeItem& b = *y.Get(i);
        EXPECT_EQ(a.FileName, b.FileName);
        EXPECT_EQ(a.TimeLine + shift, b.TimeLine);
        EXPECT_EQ(a.BeginTime, b.BeginTime);
        EXPECT_EQ(a.Duration, b.Duration);
        EXPECT_EQ(a.Reverse, b.Reverse);
        ASSERT_EQ(a.Volumes->Count(), b.Volumes->Count());
        for (int32_t k = 0; k < a.Volumes->Count(); ++k) {
            // The point counts must agree before Points is indexed, since both vectors are read
            // with the same j.
            ASSERT_EQ(a.Volumes->Get(k)->Count(), b.Volumes->Get(k)->Count());
            for (int32_t j = 0; j < a.Volumes->Get(k)->Count(); ++j) {
                EXPECT_EQ(a.Volumes->Get(k)->Points[size_t(j)]->Time,
                          b.Volumes->Get(k)->Points[size_t(j)]->Time);
                EXPECT_EQ(a.Volumes->Get(k)->Points[size_t(j)]->Value,
                          b.Volumes->Get(k)->Points[size_t(j)]->Value);
            }
        }
    }
}

// Saves the sample, loads the text into a new mix and compares the two. It then reads single keys
// through the parsed document, so a change of key names that saving and loading share is noticed
// as well.
TEST(MixText, RoundTrips)
{
    // Declared first and so destroyed last, after the references below have let go of their
    // objects.
    TLeakCheck leaks;
    TRef<TCompositeParams> p = SampleMix();
    const UnicodeString text = p->SaveToText();
    ASSERT_TRUE(IsCompositeText(text));
    EXPECT_EQ(text.find(u'\r'), UnicodeString::npos);  // one line
    EXPECT_EQ(text.find(u'\n'), UnicodeString::npos);
    auto q = New<TCompositeParams>();
    ASSERT_TRUE(q->LoadFromText(text));
    EXPECT_EQ(q->Duration, 5000);
    ExpectSameMix(*p, *q);
    ASSERT_TRUE(q->MainVolume);
    ASSERT_EQ(q->MainVolume->Count(), 1);
    EXPECT_EQ(q->MainVolume->Get(0)->Points[0]->Value, 700);
    // The item that plays forwards has no "Reverse" key at all.
    TRef<TIniFile> ini = ParseCompositeText(text);
    EXPECT_FALSE(TIniList::FindKey(TIniFile::FindSection(ini.Get(), u"0"), u"Reverse"));
    EXPECT_EQ(ini->ReadString(u"1", u"Reverse", u""), u"1");
    // The section name counts item, envelope and point, and key "1" holds the point's value: item
    // 0, envelope 0, point 1 is the sample's (100, 1000). The default of -1 tells a missing key
    // from a stored value.
    EXPECT_EQ(ini->ReadInteger(u"Vol_0_0_1", u"1", -1), 1000);
    // The main volume uses the same scheme, with MainVolume in place of the item number.
    EXPECT_EQ(ini->ReadInteger(u"Vol_MainVolume_0_0", u"1", -1), 700);
    // Saving the loaded mix must give the same text again, which also covers whatever
    // ExpectSameMix does not compare.
    EXPECT_EQ(q->SaveToText(), text);
}

// The text as a document built by the items' own Save gives it: the reference the direct
// writer must match byte for byte.
UnicodeString MixTextThroughDocument(TCompositeParams& p)
{
    // Fills the document in a fixed order: Main, the items by index, then the main volume. The
    // result is compared as text, so this order is part of what the direct writer has to match.
    auto ini = New<TIniFile>();
    ini->WriteInteger(u"Main", u"Duration", p.Duration);
    for (int32_t i = 0; i < p.Count(); ++i)
        p.Items[size_t(i)]->Save(ini.Get(), i, 0);
    // A mix may have no MainVolume object at all, so the pointer is tested before its count.
    if (p.MainVolume && p.MainVolume->Count() > 0)
        p.MainVolume->Save(ini.Get(), u"MainVolume");
    TByteString bytes;
    EXPECT_TRUE(ini->SaveToEscapedText(bytes));
    // The escaped bytes are UTF-8 and are passed with their length, so no terminating zero is
    // needed. The id text goes in front, as IsCompositeText and the loader expect it.
    return UnicodeString(kCompositeTextId) +
           UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(bytes.Data()),
                                          size_t(bytes.Length())));
}

// Each case is a function that builds a mix, so two equal but separate objects can be made from
// it: one for SaveToText, one for the reference through the document.
TEST(MixText, WriterMatchesTheDocumentsText)
{
    TLeakCheck leaks;
    using TMake = TRef<TCompositeParams> (*)();
    const std::pair<const char*, TMake> cases[] = {
        {"the sample", [] { return SampleMix(); }},
        {"no items", [] {
             auto p = New<TCompositeParams>();
             p->Duration = -7;
             return p;
         }},
        {"odd names and numbers", [] {
             auto p = New<TCompositeParams>();
             p->Duration = INT32_MAX;
             // Covers a leading double backslash, a Latin letter, a Chinese character and one
             // beyond 16 bits, which takes two char16_t units. The time is the lowest int32_t,
             // whose digits cannot be had by simply negating it.
             TCompositeItem* a = p->AddItem(u"\\\\srv\\a b\\\u00e9\u4e2d\U0001F600.wav", INT32_MIN);
             a->BeginTime = -1;
             a->Duration = 0;
             p->AddItem(u"", 5);
             // Tab, CR and LF have to be escaped to keep the text on one line, and the backslash
             // at the end must not swallow what follows it.
             p->AddItem(u"tab\there\r\nline\\", -300)->Reverse = true;
             // A high surrogate without its partner has no valid UTF-8 form, so both writers must
             // replace or encode it in the same way.
             p->AddItem(UnicodeString(1, char16_t(0xD800)) + u"x", 1);
             return p;
         }},
        {"empty and discarded envelopes", [] {
             auto p = New<TCompositeParams>();
             p->Duration = 900;
             TCompositeItem* a = p->AddItem(u"a.wav", 0);
             a->AddEnvelope();
             a->AddEnvelope()->AddPoint(1, 2);
             a->AddEnvelope()->Discarded = true;
             // With the point added above, envelope 1 gets 13 points, so point numbers reach two
             // digits, and the values run down to -11.
             for (int32_t i = 0; i < 12; ++i)
                 a->Volumes->Get(1)->AddPoint(i * 10, -i);
             p->AddMainVolume()->Discarded = true;
             return p;
         }},
        {"only a discarded main volume", [] {
             auto p = New<TCompositeParams>();
             p->Duration = 1;
             p->AddItem(u"a", 0);
             // Three main volume envelopes in a row: a discarded one, one with a point and an
             // empty one. The writers must agree on how the remaining ones are numbered once the
             // first is dropped.
             p->AddMainVolume()->Discarded = true;
             p->AddMainVolume()->AddPoint(3, 4);
             p->AddMainVolume();
             return p;
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Saving drops discarded envelopes, so each writer gets a fresh copy.
        TRef<TCompositeParams> direct = make();
        TRef<TCompositeParams> reference = make();
        EXPECT_EQ(direct->SaveToText(), MixTextThroughDocument(*reference));
    }
}

// Plain item records give the text the mix's objects give.
TEST(MixText, PlainItemsWriteTheMixesText)
{
    // Only three of the four records are filled in below. The last one keeps its default fields
    // and is written and compared too.
    std::vector<TMixTextItem> items(4);
    items[0].FileName = u"\\\\srv\\a b\\\u00e9\U0001F600.wav";
    items[0].TimeLine = INT32_MIN;
    items[0].Duration = 5;
    items[0].EnvelopeCount = 3;  // the middle one without points
    // Points of all envelopes share one flat list of envelope, time and value, ordered by
    // envelope. EnvelopeCount is needed beside it because envelope 1 has no entry here and would
    // otherwise go unnoticed.
    items[0].Points = {{0, 0, 0}, {0, 100, 1000}, {2, 7, -4}, {2, 8, 9}, {2, 9, 10}};
    items[1].FileName = UnicodeString(1, char16_t(0xD800)) + u"x";
    items[1].Reverse = true;
    items[1].BeginTime = 300;
    items[2].FileName = u"tab\there\r\nline\\";
    items[2].EnvelopeCount = 1;
    items[2].Points = {{0, 0, 500}, {0, 2500, 500}};
    for (const int32_t duration : {0, 1, INT32_MAX}) {
        SCOPED_TRACE(duration);
        TRef<TCompositeParams> mix = New<TCompositeParams>();
        mix->Duration = duration;
        for (const TMixTextItem& plain : items) {
            TCompositeItem* item = mix->AddItem(plain.FileName, plain.TimeLine);
            item->BeginTime = plain.BeginTime;
            item->Duration = plain.Duration;
            item->Reverse = plain.Reverse;
            // Rebuilds the nested form from the flat list: each envelope is added even if no point
            // matches its number, so envelope 1 of the first item exists but stays empty.
            for (int32_t k = 0; k < plain.EnvelopeCount; ++k) {
                TVolumeParams* env = item->AddEnvelope();
                for (const TMixTextPoint& p : plain.Points)
                    if (p.Envelope == k)
                        env->AddPoint(p.Time, p.Value);
            }
        }
        EXPECT_EQ(WriteMixText(duration, items), mix->SaveToText());
    }
    // With no items and a duration of 0 the text must equal that of a newly made mix, which also
    // ties the default Duration to 0.
    EXPECT_EQ(WriteMixText(0, {}), New<TCompositeParams>()->SaveToText());
}

// Each further description is appended after the ones before it: durations add up (5000 + 700 =
// 5700) and its items move by the length so far, so the item at 100 lands at 5000 + 100 = 5100.
TEST(MixText, ConcatenatedDescriptionsLoadAsOne)
{
    TRef<TCompositeParams> p = SampleMix();
    auto second = New<TCompositeParams>();
    second->Duration = 700;
    second->AddItem(u"c.flac", 100)->Duration = 600;
    second->AddMainVolume()->AddPoint(5, 321);
    auto q = New<TCompositeParams>();
    ASSERT_TRUE(q->LoadFromText(p->SaveToText() + second->SaveToText()));
    EXPECT_EQ(q->Duration, 5700);
    ASSERT_EQ(q->Count(), 3);
    EXPECT_EQ(q->Get(0)->TimeLine, 0);
    EXPECT_EQ(q->Get(1)->TimeLine, 1200);
    EXPECT_EQ(q->Get(2)->FileName, u"c.flac");
    EXPECT_EQ(q->Get(2)->TimeLine, 5100);
    EXPECT_EQ(q->MainVolume->Get(0)->Points[0]->Value, 321);  // the later one wins
    // The first item's envelopes went with it.
    EXPECT_EQ(q->Get(0)->Volumes->Count(), 2);
}

TEST(MixText, TextsThatAreNoMixLoadEmpty)
{
    struct Case {
        UnicodeString Text;
        const char* Why;
    };
    // Both mixes save to well-formed text and fail for one reason each: this one has a valid
    // duration but no file name, the next a file name but a duration left at its default.
    auto noName = New<TCompositeParams>();
    noName->Duration = 100;
    noName->AddItem(u"", 0);
    auto noLength = New<TCompositeParams>();
    noLength->AddItem(u"x.wav", 0);
    const Case cases[] = {
        {u"", "empty"},
        {u"c:\\music\\song.mp3", "a plain file name"},
        {UnicodeString(kCompositeTextId) + u"[Main]\\x", "a backslash before x"},
        {noName->SaveToText(), "items without a file name"},
        {noLength->SaveToText(), "a duration below 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto q = New<TCompositeParams>();
        EXPECT_FALSE(q->LoadFromText(c.Text));
        // Opening must refuse the same texts as loading and return an empty reference, before any
        // item file matters.
        EXPECT_FALSE(OpenCompositeSource(c.Text, 0, 44100));
    }
}

// FadeCount is read from the text, so it can claim far more envelopes than there are sections for.
// Loading must not create objects for the claim alone.
TEST(MixText, HugeFadeCountsCostNothing)
{
    auto p = New<TCompositeParams>();
    p->Duration = 1000;
    p->AddItem(u"a.wav", 0);
    p->AddItem(u"b.wav", 0);
    TRef<TIniFile> ini = ParseCompositeText(p->SaveToText());
    // One million is the highest count accepted and 1000001 the first refused. Item 0 therefore
    // loads, without envelopes as none has points, while item 1 is left out and the load still
    // succeeds.
    ini->WriteInteger(u"0", u"FadeCount", 1000000);
    ini->WriteInteger(u"1", u"FadeCount", 1000001);
    TByteString bytes;
    ASSERT_TRUE(ini->SaveToEscapedText(bytes));
    const UnicodeString text =
        UnicodeString(kCompositeTextId) +
        UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(bytes.Data()),
                                       size_t(bytes.Length())));
    // Counted after the document and the text exist, so the check below sees only what loading
    // adds: fewer than 100 objects against a claimed million envelopes.
    const size_t before = LiveObjectCount();
    auto q = New<TCompositeParams>();
    EXPECT_TRUE(q->LoadFromText(text));
    EXPECT_EQ(q->Count(), 1);  // the count past the cap ends the list at item 1
    EXPECT_EQ(q->Get(0)->Volumes->Count(), 0);
    EXPECT_LT(LiveObjectCount(), before + 100);
}

TEST(MixText, ImportsOldVolumeTexts)
{
    struct Case {
        const char16_t* Text;
        int32_t Offset;
        std::vector<std::pair<int32_t, int32_t>> Points;
        const char* Why;
    };
    // Texts are position:gain pairs, with 44100 positions a second and 65536 as full gain, which
    // becomes 1000. The item lasts 500 ms. In the first case the ramp would reach 0 at 1000 ms, so
    // the cut at 500 ms gets 500. In the offset case the points move to 400 and 1400 ms, and at
    // 500 ms a tenth of the ramp is done: 900.
    const Case cases[] = {
        {u"0:65536,44100:0", 0, {{0, 1000}, {500, 500}}, "cut at the item's end"},
        {u"0:65536,4410:32768", 0, {{0, 1000}, {100, 500}}, "inside the item"},
        {u"0:65536,junk,4410:x", 0, {{0, 1000}}, "reading stops at the first malformed pair"},
        {u"0:65536,0:0", 0, {{0, 1000}, {1, 0}}, "times keep rising"},
        {u"44100:65536,88200:0", 600, {{400, 1000}, {500, 900}}, "shifted by the offset"},
        {u"88200:65536", 0, {{500, 1000}}, "past the end without a point before"},
        {u"", 0, {}, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto item = New<TCompositeItem>();
        item->Duration = 500;
        ImportVolumeText(item.Get(), c.Text, c.Offset);
        // A text without points must add no envelope at all, not an empty one.
        if (c.Points.empty()) {
            EXPECT_EQ(item->Volumes->Count(), 0);
            continue;
        }
        ASSERT_EQ(item->Volumes->Count(), 1);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const auto& p : item->Volumes->Get(0)->Points)
            got.emplace_back(p->Time, p->Value);
        EXPECT_EQ(got, c.Points);
    }
}

// The mixer

const TAudioFormat kMix = Pcm16(44100, 2);

// Files for the mixer: name -> interleaved stereo samples at 44100 Hz.
struct TFakeFiles {
    std::map<UnicodeString, std::vector<int16_t>> Files;
    // Every attempt in order, with the start position asked for. Failed ones are included, as Open
    // records the call before it looks up the name.
    std::vector<std::pair<UnicodeString, double>> Opens;
    // Bytes read, summed over all sources opened from this object.
    int64_t Delivered = 0;

    TRef<TAudioSource> Open(const UnicodeString& name, double startMs)
    {
        Opens.emplace_back(name, startMs);
        auto it = Files.find(name);
        if (it == Files.end())
            return {};
        auto s = New<TBytesSource>(kMix, Bytes16(it->second), 3000, startMs);
        // The source keeps a pointer to this counter, so the TFakeFiles must outlive the sources.
        // The tests declare it before the mixer for that reason.
        s->Delivered = &Delivered;
        return s;
    }
    // Binds this object's address, so it must not move or go away while a mixer can still open
    // files.
    TOpenItemFileMethod Method() { return TOpenItemFileMethod(this, &TFakeFiles::Open); }
};

std::vector<int16_t> Constant(size_t frames, int16_t l, int16_t r)
{
    std::vector<int16_t> v(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        v[2 * i] = l;
        v[2 * i + 1] = r;
    }
    return v;
}

// Makes a single read of 4 bytes a frame. A short read gives a shorter vector and an error an
// empty one, so tests that index the result rely on a full block.
std::vector<int16_t> ReadFrames(TAudioSource& s, size_t frames)
{
    std::vector<uint8_t> b(frames * 4);
    const int32_t n = s.ReadAdvance(b);
    b.resize(size_t(std::max(n, 0)));
    return Samples16(b);
}

// Gives a mixer without items. The tests add their own afterwards, and files are opened through
// OpenItemFile, which therefore has to be set before the first read.
TRef<TCompositeAudioSource> Mixer(TFakeFiles& files, double durationMs, double startMs = 0)
{
    auto m = New<TCompositeAudioSource>(durationMs, startMs, 44100);
    m->OpenItemFile = files.Method();
    return m;
}

TEST(Mixer, SumsOverlappingItemsAndClamps)
{
    TLeakCheck leaks;
    TFakeFiles files;
    files.Files[u"a"] = Constant(44100, 30000, -30000);
    files.Files[u"b"] = Constant(44100, 10000, -10000);
    files.Files[u"c"] = Constant(44100, 100, 200);
    auto m = Mixer(files, 1000);
    // a from 0 to 500 ms, b from 250 to 750, c alone from 750 to 950. The files are longer,
    // so each item fades out over its last 10 ms, which the checks keep away from.
    m->AddItem(u"a", 0, 0, 500);
    m->AddItem(u"b", 250, 0, 500);
    m->AddItem(u"c", 750, 0, 200);
    const std::vector<int16_t> out = ReadFrames(*m, 44100);
    ASSERT_EQ(out.size(), 2u * 44100u);
    // Turns a time and channel into an index of the interleaved samples: 300 ms is frame 13230, so
    // its left sample is at 26460.
    auto at = [&](double ms, int ch) { return out[size_t(std::llround(ms * 44.1)) * 2 + ch]; };
    EXPECT_EQ(at(100, 0), 30000);
    EXPECT_EQ(at(100, 1), -30000);
    EXPECT_EQ(at(300, 0), 32767);   // 30000 + 10000
    EXPECT_EQ(at(300, 1), -32768);  // -30000 - 10000
    EXPECT_EQ(at(600, 0), 10000);
    EXPECT_EQ(at(800, 0), 100);
    EXPECT_EQ(at(800, 1), 200);
    EXPECT_EQ(at(960, 0), 0);  // after c
}

TEST(Mixer, SilenceWithoutItemsAndPastTheEnd)
{
    TFakeFiles files;
    // 441 frames are 10 ms, exactly the item's length, so the file is not cut and no fade-out
    // touches it.
    files.Files[u"a"] = Constant(441, 500, 500);
    auto m = Mixer(files, 100);
    m->AddItem(u"a", 0, 0, 10);
    const std::vector<int16_t> first = ReadFrames(*m, 4410);
    EXPECT_EQ(first[0], 500);
    // Past its Duration the mixer keeps giving full silent blocks; readers stop at Length.
    for (int i = 0; i < 3; ++i) {
        const std::vector<int16_t> more = ReadFrames(*m, 20000);
        ASSERT_EQ(more.size(), 40000u);
        EXPECT_TRUE(std::all_of(more.begin(), more.end(), [](int16_t v) { return v == 0; }));
    }
    auto empty = Mixer(files, 100);
    const std::vector<int16_t> silent = ReadFrames(*empty, 100);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }));
}

// The gain the mixer applies at a frame of a ramp between two points, as 16.16.
int16_t Ramped(int16_t s, double gain)
{
    // A gain of 0.5 becomes 32768. The division truncates toward zero, so 10001 gives 5000 and
    // -10001 gives -5000. The product is taken in 64 bits to leave room for gains above 1.
    const int32_t g = int32_t(std::nearbyint(gain * 65536));
    return int16_t(std::clamp<int64_t>(int64_t(s) * g / 65536, -32768, 32767));
}

// Both items ask for 200 ms. The long file is cut at frame 8820 and fades; the short one runs out
// by itself at frame 4410 and must keep full level to its last frame.
TEST(Mixer, FadesOutAnItemCutBeforeItsFilesEnd)
{
    TFakeFiles files;
    files.Files[u"long"] = Constant(44100, 8000, -8000);
    files.Files[u"short"] = Constant(4410, 8000, -8000);  // 100 ms
    struct Case {
        const char16_t* File;
        bool Fades;
    };
    for (const Case c : {Case{u"long", true}, Case{u"short", false}}) {
        SCOPED_TRACE(Utf8(c.File));
        auto m = Mixer(files, 1000);
        m->AddItem(c.File, 0, 0, 200);
        const std::vector<int16_t> out = ReadFrames(*m, 44100);
        const size_t end = c.Fades ? 8820 : 4410;  // frames of the item
        EXPECT_EQ(out[0], 8000);                   // no fade-in: it starts at the file's start
        // Compares two truth values: the last frame is still 8000 exactly when there is no fade.
        // With the fade its gain is only 1/441.
        EXPECT_EQ(out[2 * (end - 1)] == 8000, !c.Fades);
        EXPECT_EQ(out[2 * end], 0);
        if (c.Fades) {
            // 10 ms = 441 frames = 1764 bytes before the end, gain from 1 down to 0.
            const int64_t fadeStart = (8820 - 441) * 4, fadeEnd = 8820 * 4;
            // Checks every 37th frame of the fade. At 222 frames into it the gain is 1 - 222/441,
            // about 0.497, which takes 8000 to 3972.
            for (size_t f = 8820 - 441; f < 8820; f += 37) {
                const double g = 1.0 - double(int64_t(f) * 4 - fadeStart) /
                                           double(fadeEnd - fadeStart);
                EXPECT_NEAR(out[2 * f], Ramped(8000, g), 1) << f;
                EXPECT_NEAR(out[2 * f + 1], Ramped(-8000, g), 1) << f;
            }
            EXPECT_EQ(out[2 * (8820 - 442)], 8000);
        }
    }
}

// The item starts and ends inside its file, so it needs both fades. Two of 10 ms do not fit into
// 12 ms, so each gets half, 6 ms.
TEST(Mixer, ShortItemInsideItsFileFadesInAndOutOverHalfItsLength)
{
    TFakeFiles files;
    files.Files[u"f"] = Constant(44100, 10000, 10000);
    auto m = Mixer(files, 100);
    m->AddItem(u"f", 20, 300, 12);  // starts at 300 ms of the file, plays 12 ms
    const std::vector<int16_t> out = ReadFrames(*m, 4410);
    ASSERT_EQ(files.Opens.size(), 1u);
    EXPECT_EQ(files.Opens[0].second, 300);
    const int64_t start = 882;                     // frames: 20 ms
    // 6 ms are 1058.4 bytes, which gives 264 whole frames for the fade-in.
    const int64_t mid = (MsToBytes(kMix, 6)) / 4;  // 6 ms
    // Taken as the difference of two positions in the mix rather than from 12 ms directly, so that
    // it follows the rounding of the item's start and end. It gives 529 frames, which leaves 265
    // for the fade-out.
    const int64_t end = (MsToBytes(kMix, 32) - MsToBytes(kMix, 20)) / 4;
    EXPECT_EQ(out[2 * size_t(start - 1)], 0);
    EXPECT_EQ(out[2 * size_t(start)], 0);  // the fade-in starts at 0
    for (int64_t f = 0; f < end; ++f) {
        // The gain rises from 0 at frame 0 to 1 at frame 264, then falls toward 0 at 529. At frame
        // 132 it is 0.5 and the sample 5000.
        const double g = f < mid ? double(f) / double(mid)
                                 : 1.0 - double(f - mid) / double(end - mid);
        EXPECT_NEAR(out[2 * size_t(start + f)], Ramped(10000, g), 1) << f;
    }
    EXPECT_EQ(out[2 * size_t(start + end)], 0);
}

TEST(Mixer, EnvelopesScaleTheirItems)
{
    TFakeFiles files;
    // The file is 100 ms long, just like the item, so no fade at a cut mixes with the envelope's
    // gain.
    files.Files[u"f"] = Constant(4410, 10001, -10001);
    struct Case {
        std::vector<std::pair<float, float>> Points;
        int16_t At0, At50;
        const char* Why;
    };
    const Case cases[] = {
        {{{0, 0.5f}}, 5000, 5000, "one point halves every sample (truncated toward zero)"},
        {{}, 10001, 10001, "no point leaves the item"},
        {{{50, 1.0f}, {100, 0.0f}}, 10001, 10001, "before the first point: its gain"},
        {{{0, 0.0f}, {100, 1.0f}}, 0, Ramped(10001, 0.5), "a ramp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto m = Mixer(files, 200);
        m->AddItem(u"f", 0, 0, 100)->AddEnvelope(c.Points);
        const std::vector<int16_t> out = ReadFrames(*m, 4410);
        EXPECT_EQ(out[0], c.At0);
        EXPECT_EQ(out[1], -c.At0);
        // Frame 2205 is 50 ms into the item. One step of tolerance allows for the rounding of the
        // ramp's gain.
        EXPECT_NEAR(out[2 * 2205], c.At50, 1);
    }
}

TEST(Mixer, ReversedItemsPlayBackwardsAndReadOnlyTheirLength)
{
    TFakeFiles files;
    std::vector<int16_t> ramp(2 * 44100 * 4);  // 4 s
    for (size_t f = 0; f < ramp.size() / 2; ++f) {
        // Neighbouring frames differ, and the right channel is the negated left one, so a wrong
        // frame order or swapped channels both show. The modulo keeps values within int16_t.
        ramp[2 * f] = int16_t(f % 30000);
        ramp[2 * f + 1] = int16_t(-int(f % 30000));
    }
    files.Files[u"r"] = ramp;
    auto m = Mixer(files, 1000);
    // Plays file time 100..300 ms backwards.
    m->AddItem(u"r", 0, 100, 200)->AddFilter(0, u"");
    const std::vector<int16_t> out = ReadFrames(*m, 8820);
    ASSERT_EQ(out.size(), 2u * 8820u);
    // A fade-in of 10 ms at the start (the item starts inside its file) and none at the end.
    for (size_t f = 441; f < 8820; f += 97) {
        // The item covers file frames 4410 to 13229 and starts from the last one. Output frame 441
        // must therefore be file frame 13229 - 441 = 12788.
        const int src = int(4410 + 8820 - 1 - f);
        EXPECT_EQ(out[2 * f], src % 30000) << f;
        EXPECT_EQ(out[2 * f + 1], -(src % 30000)) << f;
    }
    // Only the item's own 200 ms were read, not the rest of the 4 s file.
    EXPECT_LE(files.Delivered, 8820 * 4 + 4096 * 4);
}

// Output frame 0 is mix time 300 ms here. An item already running at that time must begin later in
// its file by the part that was missed, and fade in since it does not start at the file's
// beginning.
TEST(Mixer, StartedInsideAnItemOpensItsFileThereWithAFadeIn)
{
    TFakeFiles files;
    files.Files[u"f"] = Constant(44100, 9000, 9000);
    auto m = Mixer(files, 1000, 300);  // the mix starts at 300 ms
    EXPECT_FALSE(m->AddItem(u"f", 0, 0, 200));  // over before the start: never added
    TSourceItem* item = m->AddItem(u"f", 200, 50, 400);
    ASSERT_TRUE(item);
    const std::vector<int16_t> out = ReadFrames(*m, 4410);
    ASSERT_EQ(files.Opens.size(), 1u);
    EXPECT_DOUBLE_EQ(files.Opens[0].second, 150);  // 50 ms in the file + 100 ms late
    EXPECT_EQ(out[0], 0);                          // fading in
    EXPECT_EQ(out[2 * 441], 9000);                 // after 10 ms
}

TEST(Mixer, AFileThatDoesNotOpenIsSilenceAndNotRetried)
{
    TFakeFiles files;
    auto m = Mixer(files, 1000);
    m->AddItem(u"missing", 0, 0, 900);
    for (int i = 0; i < 3; ++i) {
        const std::vector<int16_t> out = ReadFrames(*m, 20000);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    }
    // The second read begins at about 454 ms, still inside the 900 ms item, so a mixer that tried
    // again for each block would have opened the file more than once.
    EXPECT_EQ(files.Opens.size(), 1u);
}

TEST(Mixer, OpensFromTheTextWithReverseAndEnvelopes)
{
    TLeakCheck leaks;
    TFakeFiles files;
    files.Files[u"a"] = Constant(44100, 1000, 1000);
    auto p = New<TCompositeParams>();
    p->Duration = 500;
    TCompositeItem* a = p->AddItem(u"a", 100);
    a->Duration = 200;
    a->AddEnvelope()->AddPoint(0, 250);
    // A start at the mix's very end leaves nothing to play, so no source is returned.
    EXPECT_FALSE(OpenCompositeSource(p->SaveToText(), 500, 44100, files.Method()));
    TRef<TCompositeAudioSource> m = OpenCompositeSource(p->SaveToText(), 0, 44100, files.Method());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->DurationMs, 500);
    // Length is in bytes: 500 ms at 176.4 bytes a millisecond are 88200.
    EXPECT_EQ(m->Length, 500 * 176.4);
    const std::vector<int16_t> out = ReadFrames(*m, 44100 / 2);
    // Frame 4409 is the last before the item's start at 100 ms. The next one has its level at
    // once, without a fade-in, as the item plays from the file's beginning: 1000 * 250 / 1000 =
    // 250.
    EXPECT_EQ(out[2 * 4409], 0);
    EXPECT_EQ(out[2 * 4410], 250);
    EXPECT_EQ(out[2 * 6615], 250);  // a quarter, from the envelope's one point  // a quarter, from the envelope's one point
}

// The arguments are buffer, length in bytes and frame size in bytes. The order of frames is
// reversed while the bytes within each stay as they are.
TEST(ReverseFrames, SwapsWholeFrames)
{
    std::vector<int16_t> v = {1, -1, 2, -2, 3, -3};  // frames A B C
    ReverseFrames(reinterpret_cast<uint8_t*>(v.data()), 12, 4);
    EXPECT_EQ(v, (std::vector<int16_t>{3, -3, 2, -2, 1, -1}));
    // Frames of 3 bytes match no integer type, and with an odd number of them the middle one stays
    // in place.
    std::vector<uint8_t> b = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3-byte frames
    ReverseFrames(b.data(), 9, 3);
    EXPECT_EQ(b, (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    std::vector<uint8_t> m = {1, 2, 3, 4};
    ReverseFrames(m.data(), 4, 2);
    EXPECT_EQ(m, (std::vector<uint8_t>{3, 4, 1, 2}));
    ReverseFrames(m.data(), 1, 2);   // less than a frame: nothing
    ReverseFrames(m.data(), 4, -1);  // no frame size: nothing
    ReverseFrames(m.data(), 4, 0);
    EXPECT_EQ(m, (std::vector<uint8_t>{3, 4, 1, 2}));
}

}  // namespace
}  // namespace kov
