// Option fields, variant keys and sections, check state and the renderer's effect section.
#include "CatalogueTestSupport.h"

namespace kov {
namespace {

using test::CatalogueDoc;
using test::CatalogueOver;
using test::Key;

// One custom entry with two option fields ("101": 3 choices, "11": 2 choices).
struct VariantFixture : testing::Test {
    // dir=101 switches off the middle of three choices, only variants 0, 2 and 5 have slide_ keys,
    // and only v5 has a section. The tests need these gaps: variant 1 has no key, and variant 2
    // has a key without a section. prop2 and prop3 are there to be skipped.
    TRef<TIniFile> Doc = CatalogueDoc(
        "[Main]\n"
        "opt_scr_width=800\n"
        "opt_scr_height=600\n"
        "object TheEffect:AnEffect\n"
        "  object Slider:custom\n"
        "    sectionfield=dir,speed\n"
        "    dir=101\n"
        "    speed=11\n"
        "    key=checked\n"
        "    slide_100_10=v0\n"
        "    slide_001_01=v5\n"
        "    slide_010_10=v2\n"
        "    userprops=3\n"
        "    prop1=id:Softness;type:int\n"
        "    prop2=type:int;id:speed\n"
        "    prop3=\n"
        "    Softness=40\n"
        "  end\n"
        "end\n"
        "[effect_v5]\n"
        "object Container:Root\n"
        "  object Pic:Image\n"
        "  end\n"
        "end\n");
    TRef<TKOVEffectManager> Cat = CatalogueOver(Doc.Get());
    // Looked up once through Cat, so Cat must be declared before it.
    TEffectProp* Entry = Cat->FindEffect(u"slider");
};

TEST_F(VariantFixture, OptionFieldsNumberTheVariants)
{
    EXPECT_EQ(Entry->GetOptionFields(), (std::vector<UnicodeString>{u"dir", u"speed"}));
    // Three choices times two gives 6. A number is the dir choice times 2 plus the speed choice:
    // slide_001_01 is 2 * 2 + 1 = 5, and slide_010_10 is 1 * 2 + 0 = 2.
    EXPECT_EQ(Entry->GetVariantCount(), 6);
    ASSERT_NE(Entry->GetVariantSlide(5), nullptr);
    EXPECT_EQ(Entry->GetVariantSlide(5)->GetName(), u"slide_001_01");
    EXPECT_EQ(Entry->GetVariantSlide(2)->GetName(), u"slide_010_10");
    EXPECT_EQ(Entry->GetVariantSlide(0)->GetName(), u"slide_100_10");
    EXPECT_EQ(Entry->GetVariantSlide(1), nullptr) << "slide_100_01 is not stored";
    // Both of its choices are enabled: the third digit of dir=101 and the second of speed=11. A
    // variant counts as checked only when that holds for every field.
    EXPECT_TRUE(Entry->IsVariantChecked(5));
    EXPECT_FALSE(Entry->IsVariantChecked(2)) << "choice 1 of dir is not enabled";
    EXPECT_FALSE(Entry->IsVariantChecked(6)) << "past the variant count";
}

TEST_F(VariantFixture, VariantSectionsAreFoundOrMadeWithDefaultContent)
{
    TIniSection* existing = Entry->GetEffectObject(5, false);
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(existing->GetName(), u"effect_v5");
    EXPECT_EQ(Entry->GetEffectObject(2, false), nullptr);
    // The key slide_010_10=v2 exists but its section does not, so true builds it with a Root
    // container and two Image objects. Without the flag the same request gives null, as the line
    // above shows.
    TIniSection* made = Entry->GetEffectObject(2, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), u"effect_v2");
    EXPECT_EQ(Key(made, u"CoverMode"), u"1");
    EXPECT_EQ(Key(made, u"ScaleMode"), u"1");
    TIniObject* container = made->FindObjectOfType(u"Container", u"Root");
    ASSERT_NE(container, nullptr);
    TIniObject* first = container->GetFirstObject();
    ASSERT_NE(first, nullptr);
    TIniObject* second = container->GetNextObject(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Key(first, u"ReplaceWithEffectBuffer"), u"2");
    EXPECT_EQ(Key(second, u"ReplaceWithEffectBuffer"), u"1");
    EXPECT_EQ(TIniItem::GetValue(first), u"Image");
    EXPECT_EQ(Key(first, u"FitMode"), u"PlaceInto");
    EXPECT_EQ(Key(first, u"Antialiased"), u"0");
    EXPECT_EQ(Key(first, u"GUID").size(), 38u);
    EXPECT_EQ(Key(first->FindObject(u"KeyPoint2"), u"Origin"), u"SlideEnd");
    EXPECT_EQ(Key(first->FindObject(u"KeyPoint2"), u"Position"), u"<missing>");
    EXPECT_EQ(Key(second->FindObject(u"KeyPoint2"), u"Position"), u"0,200");
    EXPECT_NE(first->FindObject(u"KeyPoint1"), nullptr);
    // The section name is made from the key's value, so without a key there is nothing to name it
    // by, and even true gives null.
    EXPECT_EQ(Entry->GetEffectObject(1, true), nullptr) << "no variant key";
}

TEST_F(VariantFixture, EffectIniCarriesUserPropsAndBackground)
{
    TRef<TIniSection> ini = Entry->CreateEffectIni(5);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->GetName(), u"effect_v5");
    // The result is a section of its own without a parent document, and the TRef here owns it.
    EXPECT_EQ(ini->Parent(), nullptr);
    TIniObject* container = ini->FindObjectOfType(u"Container", u"Root");
    ASSERT_NE(container, nullptr);
    EXPECT_NE(container->FindObject(u"Pic"), nullptr) << "the variant's own content";
    // A property needs both its definition and its value, so prop1 comes with Softness=40. A
    // definition whose id is an option field is left out, since that field already chooses the
    // variant.
    EXPECT_EQ(Key(container, u"prop1"), u"id:Softness;type:int");
    EXPECT_EQ(Key(container, u"Softness"), u"40");
    EXPECT_EQ(Key(container, u"prop2"), u"<missing>") << "its id is an option field";
    EXPECT_EQ(Key(container, u"prop3"), u"<missing>") << "empty definition";
    // The size comes from the catalogue's Main section. Where it is absent, 1920 by 1080 is used,
    // as the background cases below expect.
    EXPECT_EQ(Key(ini.Get(), u"opt_scr_width"), u"800");
    EXPECT_EQ(Key(ini.Get(), u"opt_scr_height"), u"600");
    EXPECT_EQ(Entry->CreateEffectIni(1), nullptr);
}

TEST(Variants, BackgroundStyles)
{
    struct Case {
        std::string_view Keys;
        const char16_t* Expected;  // "key=value;" of the section, in order
        const char* Why;
    };
    // A style writes its own keys plus defaults for those the entry lacks: picture style 2 adds
    // bsize=100, and gradient style 3 adds both colours and bcolorStyle. Custom style 4 sets
    // CustomEffBg to 3, and an unknown style such as 9 is dropped without writing bstyle. The keys
    // go into the middle of an entry, which is why further ones bring their own line break and
    // indent.
    const Case cases[] = {
        {"", u"CustomEffBg=0;TransparentBg=0;CoverMode=1;opt_scr_width=1920;"
             u"opt_scr_height=1080;", "no bstyle"},
        {"bstyle=1\n    bcolor=255\n", u"CustomEffBg=0;bstyle=1;bcolor=255;TransparentBg=0;"
             u"CoverMode=1;opt_scr_width=1920;opt_scr_height=1080;", "colour"},
        {"bstyle=2\n    bfn=a.png\n", u"CustomEffBg=0;bstyle=2;bfn=a.png;bsize=100;"
             u"TransparentBg=0;CoverMode=1;opt_scr_width=1920;opt_scr_height=1080;", "picture"},
        {"bstyle=3\n    TransparentBg=1\n", u"CustomEffBg=0;bstyle=3;bcolor1=16711680;bcolor2=0;"
             u"bcolorStyle=1;TransparentBg=1;CoverMode=1;opt_scr_width=1920;"
             u"opt_scr_height=1080;", "gradient"},
        {"bstyle=4\n", u"CustomEffBg=3;bstyle=4;TransparentBg=0;CoverMode=1;"
             u"opt_scr_width=1920;opt_scr_height=1080;", "custom"},
        {"bstyle=9\n", u"CustomEffBg=0;TransparentBg=0;CoverMode=1;opt_scr_width=1920;"
             u"opt_scr_height=1080;", "unknown style"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        std::string text = "[Main]\nobject TheEffect:AnEffect\n  object e:custom\n    ";
        text += c.Keys;
        text += "\n  end\nend\n";
        TRef<TIniFile> doc = CatalogueDoc(text);
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        TRef<TIniSection> section = TRef<TIniSection>::Adopt(new TIniSection());
        cat->FindEffect(u"e")->WriteBackground(section.Get());
        // Joining the keys in section order checks their sequence as well as their values, and an
        // unexpected extra key fails the comparison too.
        UnicodeString got;
        for (int32_t i = 0; i < section->Count(); ++i) {
            TIniItem* item = section->Items(i);
            if (item->IsKey())
                got += item->GetName() + u"=" + TIniItem::GetValue(item) + u";";
        }
        EXPECT_EQ(got, UnicodeString(c.Expected));
    }
}

TEST(Variants, EntryWithoutOptionFieldsHasOneVariant)
{
    // A sectionfield that names checked, in either case, counts as no option field at all, so all
    // three texts must act alike.
    for (std::string_view field : {"", "sectionfield=checked\n", "sectionfield=CHECKED\n"}) {
        SCOPED_TRACE(std::string(field));
        std::string text = "[Main]\nobject TheEffect:AnEffect\n  object Solo:custom\n";
        text += field;
        text += "  end\n  object Fade:fade\n  end\nend\n";
        TRef<TIniFile> doc = CatalogueDoc(text);
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        TEffectProp* solo = cat->FindEffect(u"solo");
        EXPECT_TRUE(solo->GetOptionFields().empty());
        EXPECT_EQ(solo->GetVariantCount(), 1);
        EXPECT_EQ(TIniList::FindKey(solo->Obj, u"slide_1"), nullptr);
        // Asking for variant 0 adds the missing slide_1 key to the entry, with the entry's own
        // name as the id. Counting the variants did not, which the check above makes sure of.
        TIniItem* key = solo->GetVariantSlide(0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetName(), u"slide_1");
        EXPECT_EQ(TIniItem::GetValue(key), u"Solo");
        EXPECT_EQ(solo->GetVariantSlide(1), nullptr);
        EXPECT_EQ(cat->FindEffect(u"fade")->GetVariantCount(), 0) << "not custom";
    }
}

TEST(Variants, CheckStateOfCheckKeys)
{
    struct Case {
        std::string_view Keys;
        int32_t State;
        const char* Why;
    };
    // The state is 2 when every check key is all ones and 1 for a mixture. One key that is empty
    // or all zeros pulls the result down to 0, whatever the others hold. Only without check keys
    // does the plain checked flag decide, and just the value 1 counts.
    const Case cases[] = {
        {"key=a,b\n    a=111\n    b=11\n", 2, "all ones"},
        {"key=a\n    a=101\n", 1, "a mixture"},
        {"key=a,b\n    a=101\n    b=000\n", 0, "all zeros anywhere"},
        {"key=a,b\n    a=000\n    b=101\n", 0, "all zeros first"},
        {"key=a\n", 0, "empty value"},
        {"checked=1\n", 2, "no check keys, checked"},
        {"checked=0\n", 0, "no check keys, unchecked"},
        {"checked=yes\n", 0, "no check keys, not 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        std::string text = "[Main]\nobject TheEffect:AnEffect\n  object e:fade\n    ";
        text += c.Keys;
        text += "\n  end\nend\n";
        TRef<TIniFile> doc = CatalogueDoc(text);
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        EXPECT_EQ(cat->FindEffect(u"e")->GetCheckState(), c.State);
    }
}

TEST(Variants, SetCheckedRewritesCheckKeys)
{
    struct Case {
        const char16_t* Before;
        int32_t State;
        const char16_t* After;
    };
    // State 1 keeps only the first 1, so 0110 becomes 0100, and sets the first digit when there is
    // none, so 000 becomes 100. States 0 and 2 fill the existing length, and an empty value grows
    // to one digit, since it would otherwise still read as unchecked.
    const Case cases[] = {
        {u"0110", 1, u"0100"}, {u"000", 1, u"100"}, {u"0110", 0, u"0000"},
        {u"0110", 2, u"1111"}, {u"", 2, u"1"},      {u"1000", 1, u"1000"},
    };
    for (const Case& c : cases) {
        // The trace needs a narrow string; copying unit by unit works because the values are plain
        // digits.
        SCOPED_TRACE(std::string(c.Before, c.Before + std::char_traits<char16_t>::length(c.Before)));
        TRef<TIniFile> doc = CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n  object e:custom\n"
                                          "    key=checked\n  end\nend\n");
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        TEffectProp* e = cat->FindEffect(u"e");
        TIniList::WriteString(e->Obj, u"checked", c.Before);
        e->SetChecked(c.State);
        EXPECT_EQ(Key(e->Obj, u"checked"), UnicodeString(c.After));
    }
}

TEST_F(VariantFixture, CheckStateSurvivesACopyByVariantId)
{
    // This value has no effect on what is saved, as the check of v0 shows.
    TIniList::WriteString(Entry->Obj, u"checked", u"000001");
    TRef<TIniSection> scratch = TRef<TIniSection>::Adopt(new TIniSection());
    Entry->SaveCheckState(scratch.Get());
    // The pool is what the option keys enable: variants 0 and 5 have keys and are in it.
    EXPECT_EQ(Key(scratch.Get(), u"v0"), u"1");
    EXPECT_EQ(Key(scratch.Get(), u"v5"), u"1");
    // dir=101 and speed=11 enable variants 0, 1, 4 and 5. Of these only 0 and 5 have keys, and v2
    // has a key but is not enabled.
    EXPECT_EQ(Key(scratch.Get(), u"v2"), u"<missing>");
    TIniList::WriteString(Entry->Obj, u"checked", u"111111");
    Entry->LoadCheckState(scratch.Get());
    // Loading rebuilds the whole value from the saved ids, one digit for each of the six variants:
    // v0 sets the first and v5 the last. The ones written in between are overwritten.
    EXPECT_EQ(Key(Entry->Obj, u"checked"), u"100001");
}

TEST(Variants, CheckStateOfABuiltInSurvivesACopy)
{
    TRef<TIniFile> doc = CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n  object e:fade\n"
                                      "    key=a,b\n    a=10\n  end\nend\n");
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    TEffectProp* e = cat->FindEffect(u"e");
    TRef<TIniSection> scratch = TRef<TIniSection>::Adopt(new TIniSection());
    e->SaveCheckState(scratch.Get());
    // Both keys are overwritten, as a copy of another entry would do, so the load has something to
    // undo.
    TIniList::WriteString(e->Obj, u"a", u"11");
    TIniList::WriteString(e->Obj, u"b", u"11");
    e->LoadCheckState(scratch.Get());
    EXPECT_EQ(Key(e->Obj, u"a"), u"10");
    // The entry had no b before saving. Loading leaves the key in place with an empty value, where
    // Key would otherwise report <missing>.
    EXPECT_EQ(Key(e->Obj, u"b"), u"");
}

// A built-in without check keys (a project's default dissolve) keeps its plain flag across a
// copy of another entry's keys over it, checked or not.
TEST(Variants, PlainCheckOfABuiltInSurvivesACopy)
{
    for (const char16_t* state : {u"1", u"0"}) {
        SCOPED_TRACE(state[0] == u'1' ? "checked" : "unchecked");
        TRef<TIniFile> doc = CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n  object "
                                          "dissolve:dissolve\n  end\nend\n");
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        TEffectProp* e = cat->FindEffect(u"dissolve");
        TIniList::WriteString(e->Obj, u"checked", state);
        TRef<TIniSection> scratch = TRef<TIniSection>::Adopt(new TIniSection());
        e->SaveCheckState(scratch.Get());
        // The flag is flipped to the opposite of what was saved, so the test passes only if
        // loading really writes it back.
        TIniList::WriteString(e->Obj, u"checked", state[0] == u'1' ? u"0" : u"1");
        e->LoadCheckState(scratch.Get());
        EXPECT_EQ(Key(e->Obj, u"checked"), UnicodeString(state));
    }
}

TEST(Variants, OptionKeysMultiplyingPastTheCapGiveNoVariants)
{
    std::string text = "[Main]\nobject TheEffect:AnEffect\n  object big:custom\n    sectionfield=";
    // Twenty fields of three choices make 3^20 = 3486784401 variants, more than a 32-bit signed
    // count can hold. The count must become 0, not a wrapped number, and everything that walks the
    // variants then has nothing to do.
    for (int i = 0; i < 20; ++i)
        text += (i ? ",f" : "f") + std::to_string(i);
    text += "\n";
    for (int i = 0; i < 20; ++i)
        text += "    f" + std::to_string(i) + "=111\n";
    text += "  end\n  object empty:custom\n    sectionfield=a\n    a=\n  end\nend\n";
    TRef<TIniFile> doc = CatalogueDoc(text);
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    TEffectProp* big = cat->FindEffect(u"big");
    EXPECT_EQ(big->GetVariantCount(), 0);
    EXPECT_FALSE(big->IsVariantChecked(0));
    TRef<TIniSection> scratch = TRef<TIniSection>::Adopt(new TIniSection());
    big->SaveCheckState(scratch.Get());
    EXPECT_EQ(scratch->Count(), 0);
    // An empty option key offers no choice, so the product of the choices is 0.
    EXPECT_EQ(cat->FindEffect(u"empty")->GetVariantCount(), 0) << "an empty option key";
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Hostile catalogues: long lists and huge counts are read once, in time linear in their text.
TEST(Variants, LongListsAndHugeCountsStayCheap)
{
    constexpr int kNames = 20000;
    std::string fields, checkKeys, options;
    for (int i = 0; i < kNames; ++i) {
        const std::string n = std::to_string(i);
        fields += (i ? ",o" : "o") + n;
        checkKeys += (i ? ",k" : "k") + n;
        // Each field has a single choice, so the product would be just 1. The count of 0 below
        // therefore comes from the number of fields.
        options += "    o" + n + "=1\n";
    }
    std::string text = "[Main]\nobject TheEffect:AnEffect\n  object e:custom\n    sectionfield=" +
                       fields + "\n    key=" + checkKeys + "\n" + options +
                       "    userprops=2000000000\n    prop1=id:Soft\n    Soft=3\n  end\nend\n";
    TRef<TIniFile> doc = test::CatalogueDoc(text);
    TRef<TKOVEffectManager> cat = test::CatalogueOver(doc.Get());
    TEffectProp* e = cat->FindEffect(u"e");
    EXPECT_EQ(e->GetOptionFields().size(), size_t(kNames));
    // The lists themselves are still returned in full; only the counting of variants applies the
    // limit.
    EXPECT_EQ(e->GetCheckKeys().size(), size_t(kNames));
    EXPECT_EQ(e->GetVariantCount(), 0) << "more option fields than any entry may have";
    EXPECT_FALSE(e->IsVariantChecked(0));
    TRef<TIniSection> checks = TRef<TIniSection>::Adopt(new TIniSection());
    e->SaveCheckState(checks.Get());
    EXPECT_EQ(checks->NamedCount(), 0);
    // None of the named check keys has a value, which counts as unchecked.
    EXPECT_EQ(e->GetCheckState(), kEffectUnchecked);
    TRef<TIniSection> section = TRef<TIniSection>::Adopt(new TIniSection());
    // userprops claims two billion properties but only prop1 exists, so the work must follow the
    // keys really present, not the count. The container is made in the empty section on the way.
    e->WriteUserProps(section.Get());
    TIniObject* container = section->FindObjectOfType(u"Container", u"Root");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(test::Key(container, u"Soft"), u"3");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(Variants, SixtyFourFieldsAreStillRead)
{
    std::string fields, options;
    // The number of fields is exactly the limit, which must still be accepted. The first three
    // have two choices and the rest one, so the count is 2 * 2 * 2 = 8.
    for (int i = 0; i < kMaxOptionFields; ++i) {
        fields += (i ? ",f" : "f") + std::to_string(i);
        options += "    f" + std::to_string(i) + "=" + (i < 3 ? "11" : "1") + "\n";
    }
    TRef<TIniFile> doc = test::CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n  object e:custom\n"
                                            "    sectionfield=" + fields + "\n" + options +
                                            "  end\nend\n");
    TRef<TKOVEffectManager> cat = test::CatalogueOver(doc.Get());
    TEffectProp* e = cat->FindEffect(u"e");
    EXPECT_EQ(e->GetVariantCount(), 8);
    // Variant 7 is the last one, with the second choice of f0, f1 and f2, all of them enabled.
    EXPECT_TRUE(e->IsVariantChecked(7));
}

}  // namespace
}  // namespace kov
