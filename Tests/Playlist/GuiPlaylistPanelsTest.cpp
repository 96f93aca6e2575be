// The playlist's rows, popup menu, editor panels and preview on a windowless tree: the menu's
// enabled entries, shared-link marks, which panel shows, the link box's memory, and the preview
// through a recording player.
#include "ControlLibTestUtil.h"
#include "ProjectTestSupport.h"
#include "qxCompositeClasses.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMediaPanel.h"
#include "qxFramePropList.h"
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameSpinHelper.h"
#include "qxIni.h"
#include "qxKovAudioList.h"
#include "qxKovTimeEdit.h"
#include "qxStdFrameEdit.h"
#include "qxKovMusicUtils.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include "qyMusic3.h"
#include <string>

namespace kov::test {
namespace {

class TFakeChannel : public TChannel {
public:
    TMusicPlayer* GetPlayer() override { return nullptr; }
    UnicodeString GetFileName() override { return Text; }
    float GetVolume() override { return Volume; }
    void SetVolume(float v) override { Volume = v; }
    double GetDurationMs() override { return 0; }
    double GetPositionMs() override { return Position; }
    bool SetPositionMs(double ms) override
    {
        Position = ms;
        return true;
    }
    bool Play() override
    {
        Playing = true;
        ++Plays;
        return true;
    }
    bool Pause(int32_t) override
    {
        Playing = false;
        return true;
    }
    bool IsPlaying() override { return Playing; }
    UnicodeString Text;
    float Volume = 1;
    double Position = 0;
    bool Playing = false;
    int32_t Plays = 0;
};

class TFakePlayer : public TMusicPlayer {
public:
    bool HasDevice() override { return true; }
    double GetTimeMs() override { return 0; }
    // The channel comes back stopped at startMs. Starts gets one entry per channel, so a preview
    // that starts again shows as a second entry with its own time.
    TRef<TChannel> CreateChannel(const UnicodeString& text, double startMs) override
    {
        auto c = New<TFakeChannel>();
        c->Text = text;
        c->Position = startMs;
        Last = c;
        Starts.push_back(startMs);
        return c;
    }
    TRef<TFakeChannel> Last;
    std::vector<double> Starts;
};

// Makes one slide for each number in slides and fills the project's music object from music, which
// holds complete "object ... end" blocks. The "[Main]" and "object Music:Music" lines and the last
// "end" are added here, so a missing "end" in the caller's text would shift the nesting.
TRef<TKovProject> Project(std::initializer_list<int32_t> slides, std::string_view music)
{
    TRef<TKovProject> p = ProjectWithSlides(slides);
    auto doc = New<TIniFile>();
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed parse is
    // recorded and the function goes on.
    EXPECT_TRUE(LoadIniText(doc.Get(), "[Main]\nobject Music:Music\n" + std::string(music) +
                                           "end\n"));
    TIniObject* source = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music");
    // The project gets clones because the parsed objects belong to doc, whose reference is dropped
    // when this function returns.
    for (TIniObject* o = source->GetFirstObject(); o; o = source->GetNextObject(o))
        p->GetMusicObject()->Add(o->Clone());
    return p;
}

// Track 1: a (slide 3), b (slide 3), c; track 2: d (slide 3).
constexpr std::string_view kLinked =
    "object T0:TMusicTrack\n"
    "object I0:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000A}\nFileName=a.mp3\n"
    "Duration=1000\nFadeIn=500\nVolume=80\nend\n"
    "object I1:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000B}\nFileName=b.mp3\n"
    "Duration=2000\nend\n"
    "object I2:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000C}\nFileName=c.mp3\n"
    "Duration=3000\nend\n"
    "end\n"
    "object T1:TMusicTrack\n"
    "object I0:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000D}\nFileName=d.mp3\n"
    "Duration=3000\nend\n"
    "end\n";

// With kLinked loaded the rows are 0 for the header of track 1, 1 to 3 for a, b and c, 4 for the
// header of track 2 and 5 for d. T has to be declared before F, whose initializer uses T.Root.
struct TPanels {
    TFixedTree T;
    TFrameAudioList* F = CreateAudioListFrame(T.Root.Get(), u"audiolist");
    TRef<TFakePlayer> Player = New<TFakePlayer>();
    TPanels()
    {
        F->SetBoundsRect({0, 0, 400, 300});
        // The hook captures this, so a TPanels must stay where it was built: a copy or a move
        // would leave the frame calling into the old object.
        F->PlayerHook = [this] { return TRef<TMusicPlayer>(Player); };
        // A fixed length whatever the name, so the files in the project texts need not exist. The
        // duration's reset value is worked out from it.
        F->FileLengthHook = [](const UnicodeString&) { return 60000; };
    }
    // Makes the given rows the whole selection and gives focus to one row, which need not be among
    // them. The old selection is cleared after the focus is set, so nothing the focus change
    // selected is left over. The panels are not refreshed here; a caller that reads one calls
    // RebuildRows(false) next.
    void Select(std::initializer_list<int32_t> rows, int32_t focus)
    {
        F->List->SetActiveControl(F->Row(focus));
        for (int32_t i = 0; i < F->RowCount(); ++i)
            F->Row(i)->SetSelected(false);
        for (int32_t i : rows)
            F->Row(i)->SetSelected(true);
    }
    // Builds the popup menu for one row and returns one flag per entry, true for enabled.
    // Separators are skipped, so the flags line up with the commands whatever the grouping.
    std::vector<bool> MenuEnabled(int32_t row)
    {
        TMenuDesc* m = F->BuildRowMenu(F->Row(row));
        std::vector<bool> out;
        for (const TMenuItemDesc& i : m->Items)
            if (!i.IsSeparator())
                out.push_back(!i.Disabled);
        // The built menu carries a reference that the caller has to give back. The flags are
        // copied out before that.
        TRefObject::Release(m);
        return out;
    }
};

// Links the first three rows' items of track 1 and track 2's item to slide 3, as a project
// saved by the playlist holds them.
void LinkToSlide3(TPanels& p, std::initializer_list<int32_t> rows)
{
    // Each row is selected alone, so ChangeValue reaches one item at a time. The value counts
    // slides from 1: "3" ends up as LinkIndex 2 in the model.
    for (int32_t r : rows) {
        p.Select({r}, r);
        p.F->ChangeValue(u"linkindex", u"3");
    }
}

// Items a and b (rows 1 and 2) share slide 3 within track 1 and are marked. Item d (row 5) links
// to the same slide from track 2 and stays unmarked, as do both headers and the unlinked c.
TEST(GuiPlaylistRows, SharedLinkMarksStayWithinOneTrack)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000, 4000, 4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    LinkToSlide3(p, {1, 2, 5});
    std::vector<bool> shared;
    for (int32_t i = 0; i < p.F->RowCount(); ++i)
        shared.push_back(p.F->Row(i)->SharedLink);
    EXPECT_EQ(shared, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(p.F->Row(5)->LinkNumber, 3) << "linked, but alone in its track";
}

// A long path is shortened inside the room its row leaves beside its time ("0:56"): drawn over
// it, the time hid the file name's end.
TEST(GuiPlaylistRows, ALongPathEndsBeforeTheRowsTime)
{
    TPanels p;
    TRef<TKovProject> proj = Project(
        {4000}, "object T0:TMusicTrack\nobject I0:TMusicItem\n"
                "GUID={00000000-0000-0000-0000-00000000000A}\nFileName=/home/someone/a folder of "
                "music with a long name/another folder inside it/Music.mp3\nDuration=56000\n"
                "end\nend\n");
    p.F->LoadFromProject(proj.Get());
    p.F->SetBoundsRect({0, 0, 640, 420});
    ASSERT_EQ(p.F->RowCount(), 2);
    TMusicListItem* item = p.F->Row(1);
    // 56000 ms is 56 s, shown as "0:56".
    ASSERT_EQ(UnicodeToUTF8(item->TimeText), "0:56");
    const TRect caption = item->GetCaption()->GetBoundsRect();
    // A caption squeezed to no width would pass the next check as well, so it must keep some room.
    EXPECT_GT(caption.Right, caption.Left);
    EXPECT_LE(caption.Right, item->Width() - 32) << "the path runs under the time";
}

TEST(GuiPlaylistRows, TheMenuEnablesWhatTheRowAllows)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    struct TCase {
        std::vector<int32_t> Selected;
        int32_t Focus, Row;
        std::vector<bool> Enabled;  // replace, clone, delete
        const char* Why;
    };
    // In the last case row 2 is selected and focused but the menu is built for row 1: what counts
    // is the state of the row the menu belongs to, not that something is selected.
    const TCase cases[] = {
        {{0}, 0, 0, {false, false, true}, "a selected header: only Delete"},
        {{1}, 1, 1, {true, true, true}, "one focused selected item: everything"},
        {{1, 2}, 1, 1, {false, false, true}, "two selected: no replace or clone"},
        {{2}, 2, 1, {false, false, false}, "an unselected row: nothing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // One frame serves all the cases, so the selection left by the one before is cleared
        // first. Selected is a vector, which Select's initializer_list parameter cannot take, so
        // its rows are marked one by one below.
        p.Select({}, c.Focus);
        for (int32_t i : c.Selected)
            p.F->Row(i)->SetSelected(true);
        EXPECT_EQ(p.MenuEnabled(c.Row), c.Enabled);
    }
}

// PanelIndex is 1 for a single selected item, 0 for a single selected header and -1 when two rows
// are selected. Going through all three on one frame also shows that the panel of the previous
// selection is hidden again.
TEST(GuiPlaylistPanels, OneSelectedRowShowsItsPanelTwoHideBoth)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->RebuildRows(false);
    EXPECT_EQ(p.F->PanelIndex, 1);
    ASSERT_NE(p.F->Panels[1], nullptr);
    EXPECT_TRUE(p.F->Panels[1]->GetVisible());
    UnicodeString v;
    p.F->PanelRow(u"fadein")->GetValue(v, u"");
    // The value is the raw text in milliseconds, FadeIn=500 in the project, and not the "0.5" that
    // the row's editor shows.
    EXPECT_EQ(v, u"500");
    p.F->PanelRow(u"file_len")->GetValue(v, u"");
    p.Select({0}, 0);
    p.F->RebuildRows(false);
    EXPECT_EQ(p.F->PanelIndex, 0);
    EXPECT_FALSE(p.F->Panels[1]->GetVisible());
    EXPECT_TRUE(p.F->Panels[0]->GetVisible());
    p.Select({1, 2}, 1);
    p.F->RebuildRows(false);
    EXPECT_EQ(p.F->PanelIndex, -1);
    EXPECT_FALSE(p.F->Panels[0]->GetVisible());
    EXPECT_FALSE(p.F->Panels[1]->GetVisible());
}

// The four buttons over the list never cover the selected item's panel (its play controls
// first), however narrow the page.
TEST(GuiPlaylistPanels, TheButtonsLeaveTheItemsPanelFree)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->RebuildRows(false);
    ASSERT_NE(p.F->Panels[1], nullptr);
    ASSERT_EQ(p.F->Buttons.size(), 4u);
    for (const int32_t width : {400, 520, 640, 1000}) {
        SCOPED_TRACE(width);
        p.F->SetBoundsRect({0, 0, width, 420});
        // The panel's bounds are read again after each resize, because the same frame is laid out
        // anew for every width.
        const TRect panel = p.F->Panels[1]->GetBoundsRect();
        for (TFrameButton* b : p.F->Buttons) {
            const TRect r = b->GetBoundsRect();
            // Two rectangles are apart if one ends before the other begins on either axis.
            // Touching edges count as apart: a button whose Right is 300 does not cover a panel
            // whose Left is 300.
            const bool apart = r.Right <= panel.Left || r.Bottom <= panel.Top ||
                               r.Left >= panel.Right || r.Top >= panel.Bottom;
            EXPECT_TRUE(apart) << UnicodeToUTF8(b->GetName()) << " over the item's panel";
        }
    }
}

TEST(GuiPlaylistPanels, TimeRowsShowTimesAndTakeTypedOnes)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->RebuildRows(false);
    ASSERT_EQ(p.F->PanelIndex, 1);
    // The cast gives null if a row has another kind of editor. The loop below asserts all five
    // rows before any of the pointers is used.
    auto edit = [&](const char16_t* row) {
        return dynamic_cast<TFrameTimeEdit*>(p.F->PanelRow(row)->GetEditor());
    };
    for (const char16_t* row : {u"offset", u"startoffs", u"duration", u"fadein", u"fadeout"})
        ASSERT_TRUE(edit(row)) << UnicodeToUTF8(row);
    // Minutes, seconds and milliseconds; the fades in seconds without trailing zeros.
    EXPECT_EQ(edit(u"duration")->GetText(), u"0:01.000");
    EXPECT_EQ(edit(u"fadein")->GetText(), u"0.5");
    // A time typed as the user types it reaches the item in milliseconds.
    TFrameTimeEdit* duration = edit(u"duration");
    // The text is set in the inner editor and the row is then told of the change by hand. The row
    // takes the typed time on to the item: 0:02.500 is 2 * 1000 + 500 = 2500 ms.
    duration->Editor->SetText(u"0:02.500");
    p.F->PanelRow(u"duration")->HandleEvent(duration, fcChange, nullptr);
    EXPECT_EQ(p.F->FocusedValue(u"duration"), u"2500");
    // A value that is no number empties the edit and disables it.
    p.F->PanelRow(u"offset")->SetValue(u"abc");
    EXPECT_EQ(edit(u"offset")->GetText(), u"");
    EXPECT_FALSE(edit(u"offset")->IsEnabled());
}

// A row's caption puts its reset value back: 0 for the times, the file's length after the
// start offset for the duration, 100 for the volume, whose edit spins within 0..200.
TEST(GuiPlaylistPanels, CaptionLinksResetTheTimesAndTheVolume)
{
    TPanels p;  // every file lasts 60 s
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    // Item a has no start offset, offset or fade-out in kLinked, so they get values here;
    // otherwise a reset to 0 would change nothing and prove nothing. The rebuild that follows
    // brings the panel up to date with them.
    p.F->ChangeValue(u"startoffs", u"15000");
    p.F->ChangeValue(u"offset", u"700");
    p.F->ChangeValue(u"fadeout", u"900");
    p.F->RebuildRows(false);
    ASSERT_EQ(p.F->PanelIndex, 1);
    // The order matters. The duration is reset while the start offset is still 15000, which gives
    // 60000 - 15000 = 45000. With startoffs earlier in the table the same click would have the
    // whole 60000 to give.
    const struct {
        const char16_t* Row;
        const char16_t* Before;
        const char16_t* After;
    } cases[] = {
        {u"duration", u"1000", u"45000"},  // 60 s less the 15 s start offset
        {u"fadein", u"500", u"0"},
        {u"fadeout", u"900", u"0"},
        {u"offset", u"700", u"0"},
        {u"volume", u"80", u"100"},
        {u"startoffs", u"15000", u"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Row));
        TFramePropItem* row = p.F->PanelRow(c.Row);
        ASSERT_TRUE(row && row->CaptionControl);
        EXPECT_EQ(p.F->FocusedValue(c.Row), c.Before);
        // The click is handed to the row as an event sent by its caption control, which is the way
        // a reset is asked for.
        row->HandleEvent(row->CaptionControl, fcClick, nullptr);
        EXPECT_EQ(p.F->FocusedValue(c.Row), c.After);
    }
    auto* volume = dynamic_cast<TFrameEdit*>(p.F->PanelRow(u"volume")->GetEditor());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->ButtonKind, ebSpin);
    TSpinHelper* spin = SpinHelperOf(volume, ebSpin);
    EXPECT_TRUE(spin->RangeOn);
    EXPECT_EQ(spin->Min, 0);
    EXPECT_EQ(spin->Max, 200);
}

// The focused volume field shows a slider from 0 to 100 under it while its spin buttons stay; a
// key steps the volume once, however many helpers listen.
TEST(GuiPlaylistPanels, TheVolumeFieldDropsASliderAndStepsOncePerKey)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->RebuildRows(false);
    auto* volume = dynamic_cast<TFrameEdit*>(p.F->PanelRow(u"volume")->GetEditor());
    ASSERT_TRUE(volume);
    TFloatEditHelper* helper = FloatEditHelperOf(volume, false, nullptr);
    ASSERT_TRUE(helper) << "no slider on the volume field";
    EXPECT_EQ(helper->Slider, nullptr) << "shown only while the field has the focus";
    // Focus is what brings the slider into being: the pointer was null just before.
    volume->Editor->SetFocus();
    ASSERT_TRUE(helper->Slider);
    EXPECT_EQ(volume->ButtonKind, ebSpin);
    // The slider's position is a fraction of 0..100, so the volume 80 stands at 0.8.
    EXPECT_NEAR(helper->Slider->Position, 0.8, 1e-4) << "80 of 0..100";
    // Moving the slider writes the volume through to the item: 0.25 of 100 is 25.
    helper->Slider->SetPosition(0.25);
    EXPECT_EQ(p.F->FocusedValue(u"volume"), u"25");
    // One key press goes from 25 to 26 and takes the slider along to 0.26. Were the key handled by
    // both the spin helper and the slider's helper, the volume would be 27.
    EXPECT_TRUE(p.T.Key(vkUp));
    EXPECT_EQ(p.F->FocusedValue(u"volume"), u"26");
    EXPECT_NEAR(helper->Slider->Position, 0.26, 1e-4);
}

// Row 3 is item c, found as Items[2] of track 0 because row 0 is the header. Unchecking sets its
// LinkIndex to -1 and keeps the slide in LinkMemory as the text "3", counted from 1; checking
// again turns that text back into index 2.
TEST(GuiPlaylistPanels, TheLinkBoxRemembersTheSlideWhileUnchecked)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000, 4000, 4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    LinkToSlide3(p, {3});
    p.Select({3}, 3);
    p.F->RebuildRows(false);
    TFramePropItem* link = p.F->PanelRow(u"linkindex");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->GetChecked());
    p.F->SetLinkChecked(false);
    EXPECT_EQ(p.F->Model()->GetTrack(0)->Items[2].LinkIndex, -1) << "unchecked: unlinked";
    EXPECT_EQ(p.F->LinkMemory, u"3");
    link = p.F->PanelRow(u"linkindex");
    p.F->SetLinkChecked(true);
    EXPECT_EQ(p.F->Model()->GetTrack(0)->Items[2].LinkIndex, 2) << "back to the slide kept";
    UnicodeString v;
    p.F->PanelRow(u"linkindex")->GetValue(v, u"");
    EXPECT_EQ(v, u"3");
}

// Item a is selected and its panel is built, yet a project made from an empty slide list offers
// nothing to link to, so the link row's main control is disabled.
TEST(GuiPlaylistPanels, WithoutSlidesTheLinkBoxIsDisabled)
{
    TPanels p;
    TRef<TKovProject> withMusic = Project({}, kLinked);
    p.F->LoadFromProject(withMusic.Get());
    p.Select({1}, 1);
    p.F->RebuildRows(false);
    EXPECT_FALSE(p.F->PanelRow(u"linkindex")->MainControl->IsEnabled());
}

TEST(GuiPlaylistPanels, UncheckingExportDisablesTheBitRateButKeepsItsText)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    // Both settings are in the project before it is loaded, and the rows take their check mark and
    // text from there.
    proj->WriteBool(u"::opt_exportaudiotracks:0", true);
    proj->WriteInt(u"::opt_exportaudiotracksbitrate:256", 192);
    p.F->LoadFromProject(proj.Get());
    TFramePropItem* bitrate = p.F->PanelRow(u"bitrate");
    EXPECT_TRUE(bitrate->IsEnabled());
    // Changing one row reaches its neighbour: the bit rate row, fetched before the change, goes
    // from enabled to disabled while its value stays 192. The project is checked after
    // SaveToProject, which writes the unchecked state back.
    p.F->PanelRow(u"export")->SetChecked(false);
    EXPECT_FALSE(bitrate->IsEnabled());
    UnicodeString v;
    bitrate->GetValue(v, u"");
    EXPECT_EQ(v, u"192");
    p.F->SaveToProject(proj.Get());
    EXPECT_FALSE(proj->ReadBool(u"::opt_exportaudiotracks:0"));
}

TEST(GuiPlaylistPreview, TheMixFadesInOrStartsAtFullLevel)
{
    TTrackFile f;
    f.FileName = u"/x/a.mp3";
    f.StartTime = 200;
    f.Duration = 3000;
    f.FadeIn = 500;
    f.FadeOut = 1000;
    auto params = New<TCompositeParams>();
    // The mix text is parsed back into composite items, so the test checks what the text means and
    // does not depend on how it is written.
    ASSERT_TRUE(params->LoadFromText(PreviewMixText(f)));
    ASSERT_EQ(params->Count(), 1);
    TCompositeItem* item = params->Get(0);
    // The item's StartTime, the offset into the file, becomes the BeginTime of the mix.
    EXPECT_EQ(item->BeginTime, 200);
    EXPECT_EQ(item->Duration, 3000);
    // Flattens the first volume line into pairs of time and level. Times count from the start of
    // the item, and 1000 is full level.
    auto points = [](TCompositeItem* i) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (const auto& pt : i->Volumes->Get(0)->Points)
            v.emplace_back(pt->Time, pt->Value);
        return v;
    };
    // The fade-in climbs from 0 to 1000 over the first 500 ms. The fade-out begins at 3000 - 1000
    // = 2000 ms and reaches 0 at the item's end.
    EXPECT_EQ(points(item), (std::vector<std::pair<int32_t, int32_t>>{
                                {0, 0}, {500, 1000}, {2000, 1000}, {3000, 0}}));
    f.FadeIn = 0;
    f.FadeOut = 0;
    // Loading again replaces the earlier content, so the item is fetched anew below instead of
    // using the old pointer. Without fades the level is 1000 at both ends, with no ramp from 0.
    ASSERT_TRUE(params->LoadFromText(PreviewMixText(f)));
    EXPECT_EQ(points(params->Get(0)),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 1000}, {3000, 1000}}));
}

TEST(GuiPlaylistPreview, ASliderDragPausesAndTheReleasePlaysOn)
{
    TPanels p;
    TRef<TKovProject> proj = Project({4000}, kLinked);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->RebuildRows(false);
    // Two players are in play here: p.F->Player is the panel's control with the play button and
    // slider, while p.Player is the recording player that hands out channels.
    ASSERT_NE(p.F->Player, nullptr);
    p.F->PlayPreview();
    ASSERT_TRUE(p.Player->Last);
    // Kept apart because Last moves on to another channel once the preview starts again.
    TRef<TFakeChannel> first = p.Player->Last;
    EXPECT_TRUE(first->Playing);
    // The channel's volume is a factor, so the item's 80 becomes 0.8.
    EXPECT_FLOAT_EQ(first->Volume, 0.8f) << "the item's volume";
    EXPECT_EQ(p.F->Player->PlayButton->ImageIndex, msPause);
    // Playback is imitated by moving the channel by hand. PollPreview then carries its position
    // over to the control.
    first->Position = 400;
    p.F->PollPreview();
    EXPECT_EQ(p.F->Player->Position, 400);
    // The slider held at the middle: paused there.
    p.F->Player->SetBoundsRect({0, 0, 240, 24});
    p.F->Player->Layout();
    ASSERT_GT(p.F->Player->Tracker->Width(), 20);
    // Tracking stands for the held mouse button, and the false passed to ChangePosition marks a
    // move that is not yet the last one. The channel pauses, and PlayPending remembers that the
    // preview has to go on after the release.
    p.F->Player->Tracker->Tracking = true;
    p.F->Player->Tracker->ChangePosition(0.5, false);
    EXPECT_FALSE(first->Playing);
    EXPECT_TRUE(p.F->PlayPending);
    EXPECT_EQ(p.F->Player->PlayButton->ImageIndex, msPlay);
    p.F->Player->Tracker->Tracking = false;
    p.F->Player->Tracker->ChangePosition(0.5, true);
    EXPECT_FALSE(p.F->PlayPending);
    // The release opens a second channel at the new place instead of resuming the first: 0.5 of
    // the 1000 ms item is 500.
    ASSERT_EQ(p.Player->Starts.size(), 2u);
    EXPECT_EQ(p.Player->Starts[1], 500) << "from the slider's place";
    EXPECT_TRUE(p.Player->Last->Playing);
    // A value change other than the volume stops it.
    p.F->ChangeValue(u"fadeout", u"100");
    EXPECT_FALSE(p.F->Previewing());
    EXPECT_FALSE(p.Player->Last->Playing);
}

}  // namespace
}  // namespace kov::test
