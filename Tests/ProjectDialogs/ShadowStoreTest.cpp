// The drop-shadow option store over one and two sections (distance in tenths, colour with its
// alpha as "Color" and "Opacity", mixed values shown empty and never written back) and the
// shadow presets (save, replace, delete, natural order, the menu's room, a damaged file).
#include "KovShadowStore.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qyTypes.h"
#include <cstring>
#include <memory>

namespace kov {
namespace {

// Runs the shadow options and the preset list on in-memory ini documents, without a dialog.
// TShadowDoc loads a text, hands some of its sections to the serializer and reads the stored keys
// directly, so a test sees both the shown and the stored form. Options go by a bare name or by a
// spec such as ::Size:16, whose last part is the default. TRow takes the place of a dialog row for
// LoadProp and SaveProp. The preset tests pass a callback as the user's answer, then check order,
// current preset and what an ini round trip keeps.
struct TRow : TOptionsRowAccess {
    TRow(UnicodeString name, UnicodeString text) : Name(std::move(name)), Text(std::move(text)) {}
    UnicodeString GetRowName() override { return Name; }
    UnicodeString GetRowText() override { return Text; }
    void SetRowText(const UnicodeString& t) override { Text = t; }
    UnicodeString Name, Text;
};

struct TShadowDoc {
    explicit TShadowDoc(const char* text, int32_t sections = 1)
    {
        Ini = New<TIniFile>();
        TByteString b;
        b.SetUnicode(UnicodeString(text, text + strlen(text)));
        // The test literals spell \\n, so the text holds a backslash and an n; the escaped form
        // turns that pair into a line break.
        EXPECT_TRUE(Ini->LoadFromEscapedText(b));
        Store = New<TShadowSerializer>(u"Shadow");
        // Sections count from 1 in their names. With sections = 1 the store sees only o1, even
        // when the text has an o2 as well.
        for (int32_t i = 0; i < sections; ++i)
            Store->Sections.push_back(Ini->ForceSection(u"o" + IntToStr(i + 1)));
    }
    UnicodeString Get(int32_t section, const char16_t* key)
    {
        // The fallback text tells a missing key from one stored empty.
        return Ini->ReadString(u"o" + IntToStr(section), key, u"<none>");
    }
    TByteString Text()
    {
        TByteString b;
        Ini->SaveToEscapedText(b);
        return b;
    }
    TRef<TIniFile> Ini;
    TRef<TShadowSerializer> Store;
};

TEST(ShadowSerializer, DistanceShowsInTenthsOnOneAndTwoSections)
{
    for (int32_t n : {1, 2}) {
        SCOPED_TRACE(n);
        TShadowDoc d("[o1]\\nShadowDistance=1.5\\n[o2]\\nShadowDistance=1.5\\n", n);
        // A stored 1.5 times 10 shows as 15; writing 20 below stores 20 / 10 = 2.
        EXPECT_EQ(d.Store->ReadValue(u"::Distance:15"), u"15");
        d.Store->WriteValue(u"::Distance:15", u"20");
        for (int32_t s = 1; s <= n; ++s)
            EXPECT_EQ(d.Get(s, u"ShadowDistance"), u"2");
        d.Store->WriteValue(u"Distance", u"x");
        // The 2 written before is gone, so the 1.5 can only come from this edit's fallback, 15 /
        // 10.
        EXPECT_EQ(d.Get(1, u"ShadowDistance"), u"1.5") << "an edit that is no number counts as 15";
    }
    TShadowDoc bad("[o1]\\nShadowDistance=far\\n");
    EXPECT_EQ(bad.Store->ReadValue(u"Distance"), u"15") << "a stored text that is no number";
}

TEST(ShadowSerializer, ColourWithAlphaRoundTripsThroughOpacity)
{
    TShadowDoc d("[o1]\\nShadowColor=#000000\\n[o2]\\n", 2);
    // The text is #RRGGBB and a decimal alpha. Hex 10, 20, 30 is stored as 16,32,48, and alpha 128
    // becomes the percentage 128 / 255 x 100 = 50.196.
    d.Store->WriteValue(u"::ShdColorA:0", u"#102030,128");
    for (int32_t s : {1, 2}) {
        EXPECT_EQ(d.Get(s, u"ShadowColor"), u"16,32,48");
        double opacity = 0;
        ASSERT_TRUE(TryLocalStrToFloat(d.Get(s, u"ShadowOpacity"), opacity));
        EXPECT_NEAR(opacity, 50.196, 0.001);
    }
    // The percentage must come back as exactly 128, or a colour would drift with each load and
    // save.
    EXPECT_EQ(d.Store->ReadValue(u"ShdColorA"), u"#102030,128");
    // Opaque colours carry no alpha; a missing opacity reads as 59 (alpha 150).
    TShadowDoc o("[o1]\\nShadowColor=255,0,0\\nShadowOpacity=100\\n[o2]\\nShadowColor=#00FF00\\n", 2);
    // The two sections hold different colours and would read as mixed, so each is looked at alone.
    o.Store->Sections.resize(1);
    EXPECT_EQ(o.Store->ReadValue(u"ShdColorA"), u"#FF0000");
    o.Store->Sections = {o.Ini->ForceSection(u"o2")};
    // 59 percent of 255 is 150.45, which gives alpha 150.
    EXPECT_EQ(o.Store->ReadValue(u"ShdColorA"), u"#00FF00,150");
}

TEST(ShadowSerializer, MixedValuesShowEmptyAndSurviveASave)
{
    TShadowDoc d("[o1]\\nShadowAngle=30\\nShadowSize=4\\n3DShadow=1\\n"
                 "[o2]\\nShadowAngle=60\\nShadowSize=4\\n3DShadow=0\\n",
                 2);
    // ReadValue marks differing values with a question mark; LoadProp below turns that into an
    // empty row text, or into 2 for the switch.
    EXPECT_EQ(d.Store->ReadValue(u"::Angle:45"), u"?");
    EXPECT_EQ(d.Store->ReadValue(u"::Size:16"), u"4");
    // The angle row starts with a leftover x, so its empty text afterwards proves that LoadProp
    // cleared it.
    TRow angle(u"::Angle:45", u"x"), size(u"::Size:16", u""), shadow3d(u"::3DShadow:0", u"");
    bool stop = false;
    d.Store->LoadProp(angle, stop);
    d.Store->LoadProp(size, stop);
    d.Store->LoadProp(shadow3d, stop);
    EXPECT_EQ(angle.Text, u"");
    EXPECT_EQ(size.Text, u"4");
    EXPECT_EQ(shadow3d.Text, u"2") << "an undecided check box";
    const TByteString before = d.Text();
    d.Store->SaveProp(angle, stop);
    // This row holds 2, not an empty text, and must still leave both stored 3DShadow values as
    // they are.
    d.Store->SaveProp(shadow3d, stop);
    EXPECT_TRUE(d.Text().SameBytes(before)) << "empty rows are not written";
    // Size agreed in both sections and is now edited, so the 8 goes to each, while the differing
    // angles stay.
    size.Text = u"8";
    d.Store->SaveProp(size, stop);
    EXPECT_EQ(d.Get(1, u"ShadowSize"), u"8");
    EXPECT_EQ(d.Get(2, u"ShadowSize"), u"8");
    EXPECT_EQ(d.Get(1, u"ShadowAngle"), u"30");
    EXPECT_EQ(d.Get(2, u"ShadowAngle"), u"60");
    // Nothing edited reads empty; the 3D switch is the object editor's to write.
    d.Store->WriteValue(u"3DShadow", u"1");
    // Section 2 is the one to check: section 1 already holds 1, so a write there would not show.
    EXPECT_EQ(d.Get(2, u"3DShadow"), u"0");
    d.Store->Sections.clear();
    EXPECT_EQ(d.Store->ReadValue(u"Angle"), u"");
}

TEST(ShadowSerializer, MissingKeysReadAsTheirDefaults)
{
    // Only o1 has a size. The spec's default 16 fills in for o2, so the two agree instead of
    // reading as mixed.
    TShadowDoc d("[o1]\\nShadowSize=16\\n[o2]\\n", 2);
    EXPECT_EQ(d.Store->ReadValue(u"::Size:16"), u"16") << "a missing key agrees with its default";
    EXPECT_EQ(d.Store->ReadValue(u"::Opacity:59"), u"59");
    EXPECT_EQ(d.Store->ReadValue(u"::Angle:45"), u"45");
    EXPECT_EQ(d.Store->ReadValue(u"Angle"), u"") << "a bare key has no default";
    EXPECT_EQ(d.Store->ReadValue(u"::Distance:15"), u"15") << "stored 1.5, not 15 x 10";
}

TEST(ShadowSerializer, PrefixFollowsTheKind)
{
    // The prefix goes in front of the option name to form the key, as in Shadow + Angle =
    // ShadowAngle.
    EXPECT_EQ(ShadowKeyPrefix(TShadowKind::Object), u"Shadow");
    EXPECT_EQ(ShadowKeyPrefix(TShadowKind::ProjectDefault), u"opt_global_Shadow");
    EXPECT_EQ(ShadowKeyPrefix(TShadowKind::Comment), u"Comment_Shadow");
}

TDSPresetParams ParamsWithAngle(double angle)
{
    // The angle marks which save a preset came from, even when names repeat; the colour and curve
    // index are checked again after the ini round trip.
    TDSPresetParams p;
    p.Color = 0x80102030;
    p.Angle = angle;
    p.Curve.SetPresetIndex(3);
    return p;
}

std::vector<UnicodeString> Names(const TDSPresetList& l)
{
    // Names come in list order, so comparing them checks the sorting too.
    std::vector<UnicodeString> n;
    for (const auto& p : l.Presets)
        n.push_back(p->Name);
    return n;
}

TEST(ShadowPresets, SaveReplaceDeleteInNaturalOrder)
{
    auto list = New<TDSPresetList>();
    EXPECT_EQ(list->ProposedName(), u"Preset 1");
    const auto yes = [] { return true; };
    const auto no = [] { return false; };
    ASSERT_TRUE(list->Save(u"Preset 10", ParamsWithAngle(10), yes));
    ASSERT_TRUE(list->Save(u"Preset 2", ParamsWithAngle(2), yes));
    // Saved as 10, then 2. Plain text order would put Preset 10 first, because 1 sorts before 2.
    EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"Preset 2", u"Preset 10"}));
    EXPECT_EQ(list->ProposedName(), u"Preset 2") << "the current preset's name";
    // The current name asks first; a refusal changes nothing.
    EXPECT_FALSE(list->Save(u"Preset 2", ParamsWithAngle(99), no));
    EXPECT_EQ(list->Presets.size(), 2u);
    // The name equals the current preset's, so consent overwrites that entry: the angle goes from
    // 2 to 22 and the count stays at 2.
    TDSPreset* replaced = list->Save(u"Preset 2", ParamsWithAngle(22), yes);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(list->Presets.size(), 2u);
    EXPECT_EQ(list->Presets[0]->Params.Angle, 22);
    EXPECT_EQ(list->Current, replaced);
    EXPECT_FALSE(list->Save(u"", ParamsWithAngle(1), yes));
    // Another preset's name adds a second one of that name.
    list->Current = nullptr;
    // With no current preset, an equal name alone does not replace anything, and the list grows to
    // three.
    ASSERT_TRUE(list->Save(u"Preset 10", ParamsWithAngle(11), yes));
    EXPECT_EQ(list->Presets.size(), 3u);
    EXPECT_FALSE(list->Delete(0, no));
    // Index 7 lies past the end, so even a yes deletes nothing.
    EXPECT_FALSE(list->Delete(7, yes));
    // Index 2 is the Preset 10 just added, which sorts behind the older one of that name and
    // became current when saved.
    EXPECT_TRUE(list->Delete(2, yes));
    EXPECT_EQ(list->Current, nullptr) << "the deleted one was current";
    EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"Preset 2", u"Preset 10"}));
}

TEST(ShadowPresets, MenuShowsItemsCountAndTheFileKeepsAll)
{
    auto list = New<TDSPresetList>();
    // Saving from P12 down to P1 means the menu order below can only come from sorting.
    for (int32_t i = 12; i >= 1; --i)
        list->Save(u"P" + IntToStr(i), ParamsWithAngle(i), [] { return true; });
    const std::vector<TDSPresetMenuItem> items = list->MenuItems();
    // Save, delete and a separator come first, then ten of the twelve presets; P11 and P12 find no
    // room.
    ASSERT_EQ(items.size(), 3u + 10u);
    EXPECT_EQ(items[0].Command, u"save");
    EXPECT_EQ(items[1].Command, u"delete");
    EXPECT_EQ(items[1].Submenu.size(), 12u) << "every preset can be deleted";
    EXPECT_EQ(items[2].Caption, u"-");
    EXPECT_EQ(items[3].Caption, u"P1");
    EXPECT_EQ(items[12].Caption, u"P10");
    // Preset is the index in the list: menu entry 12 less the 3 leading entries is 9.
    EXPECT_EQ(items[12].Preset, 9);

    auto ini = New<TIniFile>();
    list->SaveToIni(*ini);
    EXPECT_EQ(ini->ReadInteger(u"General", u"Count", 0), 12);
    auto again = New<TDSPresetList>();
    again->LoadFromIni(*ini);
    ASSERT_EQ(again->Presets.size(), 12u);
    again->Sort();
    const TDSPreset& p3 = *again->Presets[2];
    EXPECT_EQ(p3.Name, u"P3");
    EXPECT_EQ(p3.Params.Angle, 3);
    EXPECT_EQ(p3.Params.Color, 0x80102030u);
    EXPECT_EQ(p3.Params.Curve.PresetIndex, 3);
    // Opaque colours (negative as 32-bit numbers) survive too.
    again->Presets[0]->Params.Color = 0xFF112233;
    again->SaveToIni(*ini);
    again->LoadFromIni(*ini);
    EXPECT_EQ(again->Presets[0]->Params.Color, 0xFF112233u);
}

TEST(ShadowPresets, ADamagedPresetLosesOnlyItself)
{
    // Section 1's curve has one point; the count claims 40 presets and a section is missing.
    const char* text =
        "[General]\\nCount=40\\nItemsCount=10\\n"
        "[0]\\nName=first\\nColor=-16777216\\nAngle=30\\ncdCount=-1\\ncdIndex=2\\n"
        "[1]\\nName=broken\\ncdCount=1\\n"
        "[2]\\nName=second\\nAngle=60\\nDistance=20\\nSize=3\\ncdCount=2\\ncd0X=0\\ncd0Y=0\\n"
        "cd1X=255\\ncd1Y=128\\n"
        "[5]\\nName=third\\ncdCount=-1\\ncdIndex=0\\n";
    auto ini = New<TIniFile>();
    TByteString b;
    b.SetUnicode(UnicodeString(text, text + strlen(text)));
    ASSERT_TRUE(ini->LoadFromEscapedText(b));
    auto list = New<TDSPresetList>();
    list->LoadFromIni(*ini);
    // Section 1 is dropped for its curve, and the gap at 3 and 4 does not stop the loading before
    // section 5.
    ASSERT_EQ(Names(*list), (std::vector<UnicodeString>{u"first", u"second", u"third"}));
    // -16777216 is 0xFF000000 read as a signed 32-bit number.
    EXPECT_EQ(list->Presets[0]->Params.Color, 0xFF000000u);
    // A cdCount of -1 means that cdIndex names a preset curve and no points follow.
    EXPECT_EQ(list->Presets[0]->Params.Curve.PresetIndex, 2);
    EXPECT_EQ(list->Presets[1]->Params.Distance, 20);
    // The curve came from two stored points, so it belongs to no preset and its index is -1.
    EXPECT_EQ(list->Presets[1]->Params.Curve.PresetIndex, -1);
    EXPECT_EQ(list->Presets[2]->Params.Angle, 45) << "defaults for missing keys";
    list->SaveToIni(*ini);
    EXPECT_EQ(ini->ReadInteger(u"General", u"Count", 0), 3);
    // This preset was read from section 5 and is now the third of three, hence section 2.
    EXPECT_EQ(ini->ReadString(u"2", u"Name", u""), u"third") << "renumbered from 0";
}

TEST(ShadowPresets, MissingFileGivesAnEmptyList)
{
    auto list = New<TDSPresetList>();
    // The list is filled first, so the checks show that a failed load clears the old presets and
    // the current one.
    list->Save(u"x", ParamsWithAngle(1), [] { return true; });
    list->LoadFromFile(u"/nonexistent/apr_shadows.ini");
    EXPECT_TRUE(list->Presets.empty());
    EXPECT_EQ(list->Current, nullptr);
}

}  // namespace
}  // namespace kov
