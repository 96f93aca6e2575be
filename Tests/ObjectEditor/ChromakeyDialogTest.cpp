// The chroma-key dialog without a display (no viewer): the key a pick or a typed tolerance
// stores at once, the older key converted and dropped on the first change, the clip's video
// position, and Cancel putting back the opened key with one more report.
#include "ObjectEditorBackEnd.h"
#include "KovChromakeyFrame.h"

#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "ProjectTestSupport.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <optional>
#include <string>

namespace kov::test {
namespace {

// Each world holds one video object V in section S and a started dialog that has loaded nothing
// yet. A test calls Load itself, edits through the dialog's controls and then reads the result
// back from the ini node with Key. OnChange captures this, so a world has to stay at the address
// where it was built.
struct TChromakeyWorld {
    TFixedTree Ui;
    TRef<TIniFile> Doc;
    TChromakeyComponent* Dialog = nullptr;
    int32_t Reports = 0;

    // Both arguments are raw ini lines. Non-empty keys need their own closing newline, because
    // "end" is appended straight after them and would otherwise join the last value.
    explicit TChromakeyWorld(const std::string& keys, const std::string& tracks = {})
    {
        Doc = IniDocFromText("[S]\nobject V:Video\n" + keys + "end\n[Tracks]\n" + tracks);
        Ui.Root->SetSize(440, 340);
        Dialog = new TChromakeyComponent(Ui.Root.Get());
        Free(Dialog);  // the tree holds it
        Dialog->WithViewer = false;
        Dialog->Start(true, false);
        Dialog->Tracks = TIniFile::FindSection(Doc.Get(), u"Tracks");
        Dialog->OnChange = [this](TChromakeyComponent*) { ++Reports; };
    }
    TIniObject* Node() { return TIniFile::FindSection(Doc.Get(), u"S")->FindObject(u"V"); }
    // The marker text keeps an absent key apart from a key stored with an empty value.
    std::string Key(const char16_t* key)
    {
        TIniItem* item = TIniList::FindKey(Node(), key);
        return item ? UnicodeToUTF8(TIniItem::GetValue(item)) : "<missing>";
    }
};

TEST(ChromakeyDialog, APickIsStoredAtOnceAndReopensUnchanged)
{
    TChromakeyWorld w("Chromakey=0.5,0.5,0.5\nChromaDelta=0.1\n");
    w.Dialog->Load(w.Node(), 0);
    // The tolerance is stored as a fraction and edited in percent: 0.1 shows as 10.
    EXPECT_EQ(w.Dialog->ToleranceEdit->GetText(), u"10");
    w.Dialog->SetKeyColor(0xFF0000);
    EXPECT_EQ(w.Reports, 1);
    EXPECT_EQ(w.Key(u"Chromakey"), "<missing>") << "the older key goes with the first change";
    // A picked byte is divided by 256, not 255, so full red becomes 255 / 256 = 0.99609375.
    EXPECT_EQ(w.Key(u"Chromakey2"), "0.99609375,0,0");
    EXPECT_EQ(w.Key(u"ChromaDelta"), "0.1");
    // The second world starts from the stored text alone, so the colour has to survive the trip
    // through the document and can't come from the first dialog's memory.
    TChromakeyWorld again("Chromakey2=" + w.Key(u"Chromakey2") + "\n");
    again.Dialog->Load(again.Node(), 0);
    EXPECT_EQ(again.Dialog->ColorSwatch->GetColor(), 0xFFFF0000u) << "red reopens as 255";
}

TEST(ChromakeyDialog, ATypedToleranceIsStoredAndNoNumberGivesFivePercent)
{
    // The text is a percentage, so 12.5 is stored as 0.125. "0" is a valid number and has to stay
    // 0; only text that doesn't read as a number falls back to 0.05.
    struct {
        const char16_t* Text;
        const char* Stored;
    } const cases[] = {{u"12.5", "0.125"}, {u"abc", "0.05"}, {u"", "0.05"}, {u"0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        TChromakeyWorld w("Chromakey2=0,0.5,0\n");
        w.Dialog->Load(w.Node(), 0);
        w.Dialog->ToleranceEdit->SetText(c.Text);
        EXPECT_EQ(w.Key(u"ChromaDelta"), c.Stored);
        EXPECT_EQ(w.Reports, 1);
    }
}

TEST(ChromakeyDialog, OpensAtTheClipsVideoPosition)
{
    // The position is (time - StartKOVTime) * FPSMultiplier + StartVideoTime, here (3000 - 1000) *
    // 2 + 500 = 4500. In the second case the object's own StartKOVTime=0 must give way to the
    // clip's values. In the third the start times are absent and count as 0, so 3000 stays 3000.
    struct {
        std::string Keys, Tracks;
        double Position;
        const char* Why;
    } const cases[] = {
        {"FPSMultiplier=2\nStartKOVTime=1000\nStartVideoTime=500\n", "", 4500, "the object"},
        {"ClipGUID={C}\nStartKOVTime=0\n",
         "object VideoClip:C\nClipGUID={c}\nFPSMultiplier=2\nStartKOVTime=1000\n"
         "StartVideoTime=500\nend\n",
         4500, "its clip, named in other case"},
        {"FPSMultiplier=x\n", "", 3000, "no number: speed 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TChromakeyWorld w(c.Keys, c.Tracks);
        w.Dialog->Load(w.Node(), 3000);
        EXPECT_DOUBLE_EQ(w.Dialog->Position, c.Position);
        EXPECT_EQ(w.Reports, 0) << "loading changes nothing";
    }
}

TEST(ChromakeyDialog, CancelPutsTheOpenedKeyBackAndReportsOnce)
{
    test::TProgramEnv env;
    TScriptedFormsScope forms;  // dialog forms without a window
    auto project = New<TKovProject>();
    ASSERT_TRUE(LoadIniText(project->Document(),
                            "[Slide1]\nobject V:Video\nChromakey=0.5,0.5,0.5\nChromaDelta=0.2\n"
                            "end\n"));
    TIniObject* node = project->Document()->FindSection(project->Document(), u"Slide1")
                           ->FindObject(u"V");
    // Taken once, before either round, as the state that Cancel has to bring back.
    const TChromaKeyValues opened = ReadChromaKey(node);
    // Cancel runs first because both rounds share one node. After an Ok round the node would hold
    // the green key, and a later Cancel would put that back instead of the values in opened.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        int32_t reports = 0;
        TObjectEditorBackEnd backEnd1Table;
        // This takes the place of the user: two edits, then the return value closes the dialog
        // with Ok or Cancel.
        backEnd1Table.ChromakeyDialog = [ok](TChromakeyComponent* d) {
            d->SetKeyColor(0x00FF00);
            d->ToleranceEdit->SetText(u"30");
            return ok;
        };
        // The optional lets the replaced back end be ended by reset before the results are checked
        // and before the next round installs its own.
        std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd1(
            std::in_place, ObjectEditorBackEnd(), std::move(backEnd1Table));
        EXPECT_EQ(ShowChromakeyDialog(nullptr, node, project.Get(), 0,
                                      [&reports](TChromakeyComponent*) { ++reports; }, nullptr),
                  ok);
        backEnd1.reset();
        // The colour and the tolerance report once each, which makes 2. Cancel adds one report for
        // putting the key back, which makes 3.
        EXPECT_EQ(reports, ok ? 2 : 3);
        const TChromaKeyValues now = ReadChromaKey(node);
        if (ok) {
            EXPECT_FLOAT_EQ(now.Color[1], 255.0f / 256.0f);
            EXPECT_FLOAT_EQ(now.Tolerance, 0.3f);
        } else {
            // Cancel restores the values, not the original text: the older key stays dropped, and
            // the node still reads the same through ReadChromaKey.
            EXPECT_EQ(now, opened);
            EXPECT_EQ(TIniList::FindKey(node, u"Chromakey"), nullptr);
        }
    }
}

TEST(ChromakeyDialog, TheTimeCaptionShowsMinutesSecondsAndMilliseconds)
{
    // 61234 ms is 1 minute, 1 second and 234 ms. A negative time shows as zero, and 3599999 is the
    // last millisecond before a full hour.
    struct {
        double Ms;
        const char16_t* Text;
    } const cases[] = {{0, u"00:00.000"}, {61234, u"01:01.234"}, {-5, u"00:00.000"},
                       {3599999, u"59:59.999"}};
    for (const auto& c : cases)
        EXPECT_EQ(TChromakeyComponent::TimeText(c.Ms), c.Text) << c.Ms;
}

}  // namespace
}  // namespace kov::test
