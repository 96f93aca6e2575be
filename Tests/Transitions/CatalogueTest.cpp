// The transition catalogue: entries by index and name, virtual entries, values and times.
#include "CatalogueTestSupport.h"
#include "qxCaseFolding.h"
#include <iterator>

namespace kov {
namespace {

using test::CatalogueDoc;
using test::CatalogueOver;
using test::Key;

// Each test builds a small document from text, puts a catalogue over it and checks both what the
// catalogue reports and what it writes back. Entries are objects inside the root object TheEffect
// of [Main]; a slide points at one by the ref key of its own TheEffect object, and virtual entries
// exist without being stored. Some reads also write, for a missing root, slide object or slide
// time, so several tests inspect the document after a plain getter. The document is declared
// before the catalogue so that it is destroyed after it.
constexpr std::string_view kStore =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=1500\n"
    "  object Fade:fade\n"
    "    caption=Cross fade\n"
    "    stdidx=4\n"
    "    checked=1\n"
    "  end\n"
    "  object Wipe:wipe\n"
    "    caption=Wipe\n"
    "    checked=0\n"
    "  end\n"
    "end\n";

TEST(Catalogue, EntriesByIndexAndName)
{
    // Names doubles as the order check: the loop below joins the names it meets, so a row fails
    // when an entry moves as well as when one is missing.
    struct Case {
        std::string_view Doc;
        bool Virtual;
        int32_t Count;
        const char16_t* Names;  // "," joined GetEffect(0..Count-1) names
        const char* Why;
    };
    // Count is the stored entries plus the virtual ones that no stored entry replaces. The last
    // row stores QUICK and a, so only default and defowntime are added: 2 + 2 = 4. Names come back
    // in lower case even when stored as Default or QUICK.
    const Case cases[] = {
        {"", true, 3, u"default,defowntime,quick", "an empty document lists the virtual entries"},
        {"", false, 0, u"", "virtual entries off"},
        {kStore, true, 5, u"fade,wipe,default,defowntime,quick", "stored entries first"},
        {"[Main]\nobject TheEffect:AnEffect\n  object Default:fade\n  end\nend\n", true, 3,
         u"default,defowntime,quick", "a stored Default hides the virtual one"},
        {"[Main]\nobject TheEffect:AnEffect\n  object QUICK:x\n  end\n  object a:b\n  end\nend\n",
         true, 4, u"quick,a,default,defowntime", "a stored quick, in capitals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> doc = CatalogueDoc(c.Doc);
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        cat->VirtualEntries = c.Virtual;
        ASSERT_EQ(cat->GetCount(), c.Count);
        UnicodeString names;
        for (int32_t i = 0; i < c.Count; ++i) {
            // Asserted rather than expected, because the next line dereferences the entry.
            ASSERT_NE(cat->GetEffect(i), nullptr);
            names += (i ? u"," : u"") + cat->GetEffect(i)->GetName();
        }
        EXPECT_EQ(names, UnicodeString(c.Names));
        // Out-of-range indexes give null at both ends: Count is the first index past the list, and
        // -1 must not wrap round to an entry.
        EXPECT_EQ(cat->GetEffect(c.Count), nullptr);
        EXPECT_EQ(cat->GetEffect(-1), nullptr);
    }
}

// With no stored entries the three virtual ones take indexes 0 to 2: default, defowntime, quick.
// The getters work on a document that has no [Main] at all.
TEST(Catalogue, EmptyDocumentGainsTheRootWithDefaultTime)
{
    TRef<TIniFile> doc = CatalogueDoc("");
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    EXPECT_EQ(cat->GetCount(), 3);
    EXPECT_EQ(cat->GetDefaultTime(), 2000);
    // The 2000 must also be found in the document, so the default is really written into a new
    // root and not just returned as a fallback.
    EXPECT_EQ(Key(cat->GetRootObject(), u"time"), u"2000");
    EXPECT_EQ(cat->GetEffect(0)->GetKind(), u"default");
    EXPECT_EQ(cat->GetEffect(0)->GetValue(u"caption"), u"default");
    EXPECT_EQ(cat->GetEffect(0)->GetValue(u"group"), u"GroupFromProjectOptions");
    EXPECT_EQ(cat->GetEffect(2)->GetValue(u"group"), u"GroupBasic");
    EXPECT_TRUE(cat->GetEffect(1)->IsLocal());
    EXPECT_TRUE(cat->IsVirtualIndex(0));
}

TEST(Catalogue, FindEffectIgnoresCaseAndHonoursVirtualEntries)
{
    // The stored entry is named Default but has the kind fade, while the virtual one has the kind
    // default. The kind therefore shows which of the two a lookup found.
    TRef<TIniFile> doc = CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n  object Default:fade\n"
                                      "  end\nend\n");
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    TEffectProp* stored = cat->FindEffect(u"default");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetKind(), u"fade");
    EXPECT_FALSE(cat->IsVirtualIndex(0));
    TEffectProp* quick = cat->FindEffect(u"QUICK");
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->GetKind(), u"quick");
    // Switched off after quick has already been found once, so an entry made earlier must not keep
    // a virtual name reachable.
    cat->VirtualEntries = false;
    EXPECT_EQ(cat->FindEffect(u"QUICK"), nullptr);
    EXPECT_EQ(cat->FindEffect(u"nothing"), nullptr);
}

// The stored entries share one time, the root's. Setting it through fade changes what wipe and
// defowntime report too, and quick has none.
TEST(Catalogue, StoredEntryTimeLivesInTheRoot)
{
    TRef<TIniFile> doc = CatalogueDoc(kStore);
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    TEffectProp* fade = cat->FindEffect(u"FADE");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetValue(u"time"), u"1500");
    EXPECT_EQ(fade->GetTime(), 1500);
    EXPECT_TRUE(fade->SetValue(u"time", u"900"));
    EXPECT_EQ(cat->GetDefaultTime(), 900);
    // The write must not leave a time key on the entry itself; 900 belongs in the root object
    // only.
    EXPECT_EQ(TIniList::FindKey(fade->Obj, u"time"), nullptr);
    EXPECT_EQ(cat->FindEffect(u"wipe")->GetTime(), 900);
    EXPECT_EQ(cat->FindEffect(u"defowntime")->GetValue(u"time"), u"900");
    // An empty text, not the root's 900: quick does not take part in the shared time.
    EXPECT_EQ(cat->FindEffect(u"quick")->GetValue(u"time"), u"");
}

TEST(Catalogue, StdIndexOfEntriesAndReferences)
{
    TRef<TIniFile> doc = CatalogueDoc(kStore);
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    EXPECT_EQ(cat->FindEffect(u"fade")->GetStdIndex(), 4);
    // The wipe entry has no stdidx key, and -1 stands for that, since 0 is a real index (the one
    // default reports).
    EXPECT_EQ(cat->FindEffect(u"wipe")->GetStdIndex(), -1);
    // The store has no [Times], and a slide index at or past the slide count gives no slide entry,
    // so the count has to be in place before GetSlideEffect is called.
    doc->WriteInteger(u"Times", u"opt_slidescount", 4);
    const char16_t* refs[] = {u"default", u"defowntime", u"quick", u"Fade"};
    const int32_t expected[] = {0, 1, 3, 4};
    // Sections count from 1 and slide indexes from 0, so i = 3 fills Slide4 and reads slide 3. The
    // virtual names bring their own indexes; "Fade" gets its 4 from the stored entry's stdidx,
    // found regardless of case.
    for (int i = 0; i < 4; ++i) {
        TIniObject* obj = TIniObject::Create(doc->ForceSection(u"Slide" + IntToStr(i + 1)),
                                             u"TheEffect", u"AnEffect");
        TIniList::WriteString(obj, u"ref", refs[i]);
        EXPECT_EQ(cat->GetSlideEffect(0, i)->GetStdIndex(), expected[i]);
    }
}

// A project of three slides over the store's two entries.
struct SlideFixture : testing::Test {
    // Fade starts unchecked, which leaves default with nothing to pick from. The slides cover
    // three states: a reference to default, a reference to Fade with its own time of 700, and a
    // section with no transition object.
    TRef<TIniFile> Doc = CatalogueDoc(
        "[Main]\n"
        "object TheEffect:AnEffect\n"
        "  time=1500\n"
        "  object Fade:fade\n"
        "    caption=Cross fade\n"
        "    checked=0\n"
        "  end\n"
        "end\n"
        "[Times]\n"
        "opt_slidescount=3\n"
        "[Slide1]\n"
        "object TheEffect:AnEffect\n"
        "  ref=default\n"
        "end\n"
        "[Slide2]\n"
        "object TheEffect:AnEffect\n"
        "  ref=Fade\n"
        "  time=700\n"
        "end\n"
        "[Slide3]\n");
    // Declared after Doc because members are initialised in order and destroyed in reverse: the
    // catalogue needs the document when it is made and must go first.
    TRef<TKOVEffectManager> Cat = CatalogueOver(Doc.Get());
};

// A slide that refers to default lasts 0 while no entry is checked and the root's time once one
// is. Index -1 addresses no slide but the catalogue itself.
TEST_F(SlideFixture, DefaultSlideTimeFollowsTheCheckedPool)
{
    EXPECT_EQ(Cat->GetSlideEffectTime(0, 0), 0) << "nothing checked";
    Cat->FindEffect(u"fade")->SetChecked(kEffectChecked);
    EXPECT_EQ(Cat->GetSlideEffectTime(0, 0), 1500);
    EXPECT_EQ(Cat->GetSlideEffectTime(0, 1), 700) << "a built-in keeps its own time";
    EXPECT_EQ(Cat->GetSlideEffectTime(0, -1), 1500) << "the catalogue's default time";
}

// Setting a time on a default slide can change its reference. From the root's 1500, a set to 800
// turns it into defowntime with a time of its own, and a set back to 1500 restores default.
TEST_F(SlideFixture, SlideMovesBetweenDefaultAndDefOwnTime)
{
    // Checked first, since a default slide would otherwise report 0 whatever the root holds.
    Cat->FindEffect(u"fade")->SetChecked(kEffectChecked);
    TEffectProp* slide = Cat->GetSlideEffect(0, 0);
    Cat->SetSlideEffectTime(0, 0, 1500);
    EXPECT_EQ(Key(slide->Obj, u"ref"), u"default") << "the default time changes nothing";
    Cat->SetSlideEffectTime(0, 0, 800);
    EXPECT_EQ(Key(slide->Obj, u"ref"), u"defowntime");
    EXPECT_EQ(Key(slide->Obj, u"stdidx"), u"1");
    EXPECT_EQ(Cat->GetSlideEffectTime(0, 0), 800);
    Cat->SetSlideEffectTime(0, 0, 1500);
    EXPECT_EQ(Key(slide->Obj, u"ref"), u"default");
    // The slide's own time has to go together with the defowntime reference, or an old 800 would
    // stay behind in the document.
    EXPECT_EQ(TIniList::FindKey(slide->Obj, u"time"), nullptr);
    // A slide on a stored entry such as Fade simply keeps the new time as its own, while index -1
    // writes to the root and so moves the default.
    Cat->SetSlideEffectTime(0, 1, 333);
    EXPECT_EQ(Cat->GetSlideEffectTime(0, 1), 333);
    Cat->SetSlideEffectTime(0, -1, 1200);
    EXPECT_EQ(Cat->GetDefaultTime(), 1200);
}

TEST_F(SlideFixture, DefOwnTimeWithoutOwnTimeTakesTheDefault)
{
    Cat->FindEffect(u"fade")->SetChecked(kEffectChecked);
    TEffectProp* slide = Cat->GetSlideEffect(0, 0);
    // The reference is written straight into the object because SetSlideEffectTime would store a
    // time along with it, and the case needs defowntime with no time key.
    TIniList::WriteString(slide->Obj, u"ref", u"defowntime");
    EXPECT_EQ(slide->GetTime(), 1500);
    // Reading the time has stored it: the slide now holds its own 1500 in place of an absent key.
    EXPECT_EQ(Key(slide->Obj, u"time"), u"1500");
}

TEST_F(SlideFixture, SlideWithoutTransitionGainsADefaultReference)
{
    TEffectProp* slide = Cat->GetSlideEffect(0, 2);
    ASSERT_NE(slide, nullptr);
    // Looked up through the document rather than the returned entry, to prove that GetSlideEffect
    // added the object to the slide's section.
    TIniObject* obj = TIniFile::FindSection(Doc.Get(), u"Slide3")->FindObject(u"TheEffect");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(TIniItem::GetValue(obj), u"AnEffect");
    EXPECT_EQ(Key(obj, u"ref"), u"default");
    EXPECT_TRUE(slide->IsReference());
    // The count is 3, so the valid indexes are 0 to 2 and 3 is the first that gives null.
    EXPECT_EQ(Cat->GetSlideEffect(0, 3), nullptr) << "past the slide count";
    EXPECT_EQ(Cat->GetSlideEffect(1, 0), nullptr) << "no second track";
}

// Slide 1 has only ref and time, so its caption and checked state must come from the stored Fade.
// Slide 0 has only ref: its caption comes from the virtual entry and its time from the root.
TEST_F(SlideFixture, ReferenceReadsFromItsEntryAndTheRoot)
{
    TEffectProp* slide = Cat->GetSlideEffect(0, 1);
    EXPECT_EQ(slide->GetName(), u"fade");
    EXPECT_EQ(slide->GetKind(), u"fade");
    EXPECT_EQ(slide->GetValue(u"caption"), u"Cross fade");
    EXPECT_EQ(slide->GetValue(u"checked"), u"0") << "falls back to the stored entry";
    TEffectProp* def = Cat->GetSlideEffect(0, 0);
    EXPECT_EQ(def->GetValue(u"caption"), u"default");
    EXPECT_EQ(def->GetValue(u"time"), u"1500") << "from the root";
    EXPECT_EQ(def->GetKind(), u"default");
}

// A slide's time and kind read without making its entry (alone or every slide's together)
// agree with its entry's, and the cases that need the entry (or write into the document) still
// make it.
TEST(Catalogue, SlideTimeAndKindWithoutTheEntryMatchTheEntry)
{
    struct Slide {
        const char* Lines;  // the slide section's text
        bool NeedsEntry;    // the general reading is taken (with "Fade" checked)
    };
    // Row order matters: the check on entries made names row 5, the DefOwnTime slide without a
    // time, by its index, so add rows at the end. References with letters outside ASCII take the
    // general reading; the Kelvin sign is there because it folds to a plain k. The last row has
    // two objects of the same name in one section.
    const Slide slides[] = {
        {"object TheEffect:AnEffect\n  ref=default\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=Fade\n  time=700\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=DEFAULT\n  time=10\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=Quick\n  time=900\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=defowntime\n  time=444\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=DefOwnTime\nend\n", true},  // writes its time
        {"", true},                                                     // gains the object
        {"object TheEffect:AnEffect\n  ref=fade\n  time=soon\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=MyCustom\n  time=1200\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=CUSTOM\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=CustomRef\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=\xC3\xBCnique\nend\n", true},
        {"object TheEffect:Custom\n  time=50\nend\n", true},  // no reference
        {"object TheEffect:AnEffect\n  time=300\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=QUIC\xE2\x84\xAA\n  time=80\nend\n", true},  // Kelvin
        {"object TheEffect:AnEffect\n  ref=aVeryLongEntryName\n  time=55\nend\n", false},
        {"object TheEffect:AnEffect\n  ref=wipe\n  time=1\nend\n"
         "object TheEffect:AnEffect\n  ref=MyCustom\n  time=2\nend\n", false},
    };
    const int32_t n = int32_t(std::size(slides));
    // The two low bits give the four combinations. Variant 3, for example, has Fade checked and no
    // custom entries. A reference to CUSTOM is then resolved to an entry of kind fade instead of
    // having no entry.
    for (const int variant : {0, 1, 2, 3}) {
        const bool checked = variant & 1;
        // Without custom entries the root has an entry named "custom" of another kind.
        const bool customEntries = !(variant & 2);
        SCOPED_TRACE(checked ? "an entry checked" : "nothing checked");
        SCOPED_TRACE(customEntries ? "custom entries" : "no custom entry");
        std::string text = std::string("[Main]\nobject TheEffect:AnEffect\n  time=1500\n") +
                           "  object Fade:fade\n    checked=" + (checked ? "1" : "0") +
                           "\n  end\n" +
                           (customEntries ? "  object MyCustom:custom\n  end\n"
                                            "  object \xC3\x9Cnique:custom\n  end\n"
                                          : "  object custom:fade\n  end\n") +
                           "  object CustomRef:AnEffect\n    ref=MyCustom\n  end\n"
                           "end\n[Times]\nopt_slidescount=" + std::to_string(n) + "\n";
        for (int32_t i = 0; i < n; ++i)
            text += "[Slide" + std::to_string(i + 1) + "]\n" + slides[i].Lines;
        // Three equal documents, one for each way of reading. Reads can write, so sharing one
        // would let the first reader prepare the data for the others and hide a difference.
        TRef<TIniFile> quickDoc = CatalogueDoc(text), entryDoc = CatalogueDoc(text);
        TRef<TIniFile> batchDoc = CatalogueDoc(text);
        TRef<TKOVEffectManager> quick = CatalogueOver(quickDoc.Get());
        TRef<TKOVEffectManager> entries = CatalogueOver(entryDoc.Get());
        TRef<TKOVEffectManager> batch = CatalogueOver(batchDoc.Get());
        // One slide more than exists is requested; the result must still have the full n + 1
        // elements, the last one 0.
        const std::vector<int32_t> times = batch->GetSlideEffectTimes(0, n + 1);
        const std::vector<uint8_t> customs = batch->GetCustomSlideEffects(0, n + 1);
        ASSERT_EQ(times.size(), size_t(n + 1));
        ASSERT_EQ(customs.size(), size_t(n + 1));
        // Runs to n inclusive, where GetSlideEffect gives null and the quick readings must answer
        // 0 and false.
        for (int32_t i = 0; i <= n; ++i) {
            SCOPED_TRACE(i + 1);
            // Both quick readings come before the check of SlideProps, so an entry made by either
            // of them is noticed.
            const int32_t time = quick->GetSlideEffectTime(0, i);
            const bool custom = quick->IsCustomSlideEffect(0, i);
            TEffectProp* p = entries->GetSlideEffect(0, i);
            EXPECT_EQ(time, p ? p->GetTime() : 0);
            EXPECT_EQ(custom, p && SameText(p->GetKind(), u"custom"));
            EXPECT_EQ(times[size_t(i)], time);
            EXPECT_EQ(customs[size_t(i)] != 0, custom);
            // The outer and inner lists are tested for size first, since they may not reach this
            // slide when no entry has been made for it.
            const bool made = !quick->SlideProps.empty() &&
                              size_t(i) < quick->SlideProps[0].size() &&
                              quick->SlideProps[0][size_t(i)] != nullptr;
            // Without a check the default's own time is never read: no entry either.
            const bool needs = i < n && slides[i].NeedsEntry && (checked || i != 5);
            EXPECT_EQ(made, needs);
        }
        EXPECT_EQ(quick->GetSlideEffectTime(1, 0), 0) << "no second track";
        EXPECT_FALSE(quick->IsCustomSlideEffect(1, 0));
        // The inner parentheses keep the comma of {0, 0} from splitting the macro's arguments.
        EXPECT_TRUE(quick->GetSlideEffectTimes(1, 2) == (std::vector<int32_t>{0, 0}));
        // Equal results are not enough: all three ways must leave the same text, including the
        // object added to the empty section and the time stored for row 5 when Fade is checked.
        TByteString a, b, c;
        ASSERT_TRUE(quickDoc->SaveToEscapedText(a));
        ASSERT_TRUE(entryDoc->SaveToEscapedText(b));
        ASSERT_TRUE(batchDoc->SaveToEscapedText(c));
        EXPECT_EQ(a.ToUnicode(), b.ToUnicode()) << "the same writes into the document";
        EXPECT_EQ(c.ToUnicode(), b.ToUnicode());
    }
}

// A reference is followed one step only. The slide points at hop, which is itself a reference, so
// it has no target, and loop pointing at itself cannot lead to endless lookups.
TEST(Catalogue, ReferenceToAReferenceCountsAsMissing)
{
    TRef<TIniFile> doc = CatalogueDoc(
        "[Main]\nobject TheEffect:AnEffect\n"
        "  object loop:AnEffect\n    ref=loop\n    caption=x\n  end\n"
        "  object hop:AnEffect\n    ref=loop\n  end\n"
        "end\n[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n  ref=hop\nend\n");
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    TEffectProp* slide = cat->GetSlideEffect(0, 0);
    EXPECT_EQ(slide->Target(), nullptr);
    // Without a target the kind falls back to the name in ref, while the caption stays empty
    // although loop has one stored.
    EXPECT_EQ(slide->GetKind(), u"hop");
    EXPECT_EQ(slide->GetValue(u"caption"), u"");
    EXPECT_EQ(slide->GetVariantCount(), 0);
    EXPECT_EQ(slide->GetEffectObject(0, true), nullptr);
    EXPECT_EQ(cat->FindEffect(u"loop")->GetValue(u"caption"), u"") << "caption of a reference";
    EXPECT_EQ(cat->FindEffect(u"loop")->Target(), nullptr) << "a stored reference to itself";
    EXPECT_EQ(cat->FindEffect(u"loop")->GetTime(), 0);
}

TEST(Catalogue, AddAndDeleteEntries)
{
    TRef<TIniFile> doc = CatalogueDoc(kStore);
    TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
    TEffectProp* added = cat->AddCustomEffect();
    ASSERT_NE(added, nullptr);
    // Kept as a copy of its own, to recognise the entry by name after the deletion below has
    // shifted the indexes.
    const UnicodeString name = added->Obj->GetName();
    EXPECT_EQ(name.size(), 38u);
    EXPECT_EQ(name, test::Key(added->Obj, u"slide_1"));
    EXPECT_EQ(added->GetKind(), u"custom");
    EXPECT_EQ(added->GetValue(u"caption"), u"TransitionEffectName");
    EXPECT_EQ(added->GetValue(u"group"), u"GroupCustom");
    EXPECT_EQ(added->GetCheckKeys(), std::vector<UnicodeString>{u"checked"});
    // A new entry goes behind the stored ones and ahead of the virtual ones: fade 0, wipe 1, the
    // new one 2.
    EXPECT_EQ(cat->IndexOfEffect(added), 2);
    EXPECT_EQ(cat->GetEffect(2), added);

    EXPECT_FALSE(cat->DeleteEffect(cat->FindEffect(u"quick"))) << "virtual";
    // Removing wipe at index 1 moves the added entry from 2 to 1.
    EXPECT_TRUE(cat->DeleteEffect(cat->FindEffect(u"wipe")));
    EXPECT_EQ(cat->IndexOfName(u"wipe"), -1);
    EXPECT_EQ(cat->GetEffect(1)->Obj->GetName(), name) << "later entries move down";
    // Read-only refuses each kind of change without throwing: adding gives null, while deleting
    // and setting a value give false.
    cat->ReadOnly = true;
    EXPECT_EQ(cat->AddCustomEffect(), nullptr);
    EXPECT_FALSE(cat->DeleteEffect(cat->FindEffect(u"fade")));
    EXPECT_FALSE(cat->FindEffect(u"fade")->SetValue(u"caption", u"x"));
}

TEST(Catalogue, IdsAreDistinctAndFolderJoinsBaseAndName)
{
    TRef<TIniFile> doc = CatalogueDoc("");
    TRef<TKOVEffectManager> a = CatalogueOver(doc.Get());
    TRef<TKOVEffectManager> b = CatalogueOver(doc.Get());
    // Both catalogues stand over the same document, so the Id belongs to the catalogue and not to
    // its data.
    EXPECT_NE(a->Id, b->Id);
    EXPECT_EQ(a->Id.substr(0, 1), u"{");
    EXPECT_EQ(a->GetEffectFolder(u"abc"), u"abc/");
    a->SetBasePath(u"/store");
    // The base path was set without a trailing slash, so the separator is added when joining; with
    // no base path the folder stays relative.
    EXPECT_EQ(a->GetEffectFolder(u"abc"), u"/store/abc/");
}

TEST(Catalogue, CreatingWithoutDataFailsTheAssertion)
{
    KOV_EXPECT_THROW_MSG(New<TKOVEffectManager>(nullptr), EAssertionFailed,
                         "There is no IniFile for EffectRuller");
}

TEST(Catalogue, NoObjectsLeakAfterUse)
{
    // Declared outside the inner block, so that the catalogue and document are already released
    // when this object is destroyed.
    test::TLeakCheck leaks;
    {
        TRef<TIniFile> doc = CatalogueDoc(kStore);
        TRef<TKOVEffectManager> cat = CatalogueOver(doc.Get());
        for (int32_t i = 0; i < cat->GetCount(); ++i)
            cat->GetEffect(i)->GetTime();
        cat->AddCustomEffect();
        // Entries are made again after the cache is dropped, so both the discarded and the new
        // ones fall under the leak check.
        cat->ClearCache();
        cat->GetEffect(0);
    }
}

}  // namespace
}  // namespace kov
