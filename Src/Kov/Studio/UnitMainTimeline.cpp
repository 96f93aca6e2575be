// UnitMainTimeline - the time-point commands of the timeline layout (fit to the soundtrack,
// spread, shift, add and remove time points), a slide's own sound (add, record, remove, its
// drop-down and its project options entry), the context menu of a sound clip, and the names of
// recorded voice comments. The arithmetic is the slide list's; this unit decides when each
// command runs and what it commits.
#include "UnitMain.h"
#include "KovDocShowKeys.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovShowModel.h"
#include "ProgramTypes.h"
#include "qxActions.h"
#include "qxFormServices.h"
#include "qxFrameMessageBox.h"
#include "qxIconUtils.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKovMusicUtils.h"
#include "qxKovTimeline.h"
#include "qxKovWaveTracks.h"
#include "qxMenuServices.h"
#include "qxKovTimeText.h"
#include "qxSlidePanel.h"
#include "qxToolBarStore.h"
#include "UnitMainToolbars.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"
#include "MusicDuration.h"
#include <cmath>

namespace kov {

namespace {

// When the slide sound drop-down last opened (a click on its item while it closes must not
// open it again).
int64_t GLastSoundMenuTick = -1000000;
// ShowSlideSoundMenu compares this with the time since the tick it noted last. The tick's start
// value lies so far back that the first click passes even at a tick count of 0: 0 + 1000000 is
// well above 300.
constexpr int64_t kSoundMenuQuietMs = 300;

}  // namespace

// The soundtrack's length: the mixed soundtrack of the project as it would be saved (unless a
// test gives it).
static int32_t ShownSoundtrackLength(TMainFrame* frame)
{
    // A supplied length function wins, even when there is no project.
    if (frame->SoundtrackLength)
        return frame->SoundtrackLength();
    TKovProject* project = frame->GetProject();
    if (!project)
        return 0;
    // The project is written to a temporary ini, a show model is made from it, and the mix is
    // built from that model. Nothing is cached here, so each call does all of this again.
    auto doc = New<TIniFile>();
    WriteProjectIni(doc.Get(), u"", u"Save", 5, project);
    TRef<TKovAudioSource> mix =
        BuildSoundtrackSource(ShowModelOf(doc.Get()).Get(), 44100, nullptr);
    // Rounded to whole milliseconds, so 12345.6 becomes 12346. No mix counts as length 0.
    return mix ? int32_t(std::lround(mix->DurationMs)) : 0;
}

// Saves one undo state, and does nothing without a project or an undo store. The time-point
// commands call it only after the slide list has reported a change, so a command without effect
// adds no empty undo step.
static void Commit(TKovProject* project)
{
    if (project && project->Undo)
        project->Undo->SaveState();
}

void TMainFrame::FitSlidesToSoundtrack()
{
    if (!FProject)
        return;
    const int32_t length = ShownSoundtrackLength(this);
    if (length <= 0) {
        const UnicodeString text = GetLangText(u"MainForm", u"MsgNoSoundTrack",
                                               u"The project has no soundtrack.");
        Note("NoSoundTrack");
        // A Dialogs.Box function takes the place of the real message box. With neither it nor form
        // services, only the note is left.
        if (Dialogs.Box) {
            Dialogs.Box("NoSoundTrack", text);
        } else if (FormServices) {
            TIconRef icon;
            GetMessageIcon(icon, sikWarning);
            ShowMessageBox(FormServices, text,
                           GetLangText(u"MainForm", u"MsgNoSoundTrackTitle", u"No soundtrack"),
                           {GetLangText(u"Common", u"BtnOK", u"OK")}, icon, 0, 0);
        }
        return;
    }
    if (FProject->Slides->EqualizeDurations(true, length)) {
        Commit(FProject.Get());
        MarkModified();
    }
}

// The last slide ends with the soundtrack; one undo state when it changed, none when it cannot
// (no slides, no soundtrack, or a soundtrack ending before the last slide starts).
void FitLastSlideToSoundtrackCommand(TMainFrame* frame)
{
    TKovProject* project = frame->GetProject();
    if (!project)
        return;
    if (project->SetShowEnd(ShownSoundtrackLength(frame))) {
        Commit(project);
        frame->MarkModified();
    }
}

void TMainFrame::ArrangeSelectedSlides()
{
    // The time-point commands from here on act only in view mode 1; in any other mode they return
    // without a message.
    if (!FProject || State.ViewMode != 1)
        return;
    if (FProject->Slides->EqualizeDurations(false, 0))
        Commit(FProject.Get());
}

void TMainFrame::CutAllTimePoints()
{
    if (!FProject || State.ViewMode != 1)
        return;
    // Despite the name, the work is a shift of the slides after the first, with the soundtrack
    // length passed along.
    if (FProject->ShiftSlidesAfterFirst(ShownSoundtrackLength(this)))
        Commit(FProject.Get());
}

void TMainFrame::ShiftTimePoints()
{
    if (!FProject || State.ViewMode != 1)
        return;
    if (!Hooks.AskTimeShift) {
        NotAvailable("SynchActions");
        return;
    }
    // An amount of 0 ends the command before the slide list is touched, so no undo state is saved.
    const int32_t amount = Hooks.AskTimeShift();
    if (amount == 0)
        return;
    TSlides* slides = FProject->Slides;
    if (!slides->ShiftSelected(amount))
        return;
    // With a single slide selected, that slide also becomes the current one. Its index is read
    // first because clearing the selection would lose it.
    if (slides->GetSelectedCount() == 1) {
        const int32_t only = slides->GetFirstSelected();
        slides->SetCurrentIndex(only, false);
        slides->SetAllSelected(false);
        slides->GetItem(only)->SetSelected(true);
    }
    Commit(FProject.Get());
}

void TMainFrame::AddTimePointAtCursor()
{
    if (!FProject || State.ViewMode != 1 || PreviewPlaying)
        return;
    if (!Hooks.PreviewPaused || !Hooks.PreviewPaused())
        return;  // no embedded preview, or it plays
    TSlides* slides = FProject->Slides;
    // A negative result means that no time point was inserted, so nothing is committed or marked.
    if (slides->InsertTimeMark(slides->GetCurrentTime()) < 0)
        return;
    Commit(FProject.Get());
    MarkModified();
    Note("SlideInfo");
}

void TMainFrame::CutSelectedTimePoints()
{
    // Unlike the other time-point commands, this one also needs the slide panel to have the focus.
    if (!FProject || State.ViewMode != 1 || !State.SlidePanelFocused)
        return;
    if (FProject->Slides->RemoveSelectedTimes())
        Commit(FProject.Get());
}

// ---- a slide's own sound ----

void TMainFrame::SetSlideSound(int32_t kind)
{
    // Kind 1 chooses a file and kind 3 records one. Any other kind removes the sound: the chosen
    // name stays empty and the length is 0.
    if (!FProject || FProject->Slides->GetSelectedCount() != 1)
        return;
    TSlides* slides = FProject->Slides;
    const int32_t current = slides->GetCurrentIndex();
    if (current < 0 || current >= slides->GetCount())
        return;
    UnicodeString file, id;
    int32_t length = 0;
    const bool hasSound = slides->GetSlideSound(current, file, length, id);
    UnicodeString chosen;
    if (kind == 1 || kind == 3) {
        if (kind == 3) {
            if (!RecordVoiceComment(chosen))
                return;
        } else {
            if (!Hooks.ChooseSoundFile) {
                NotAvailable("ChooseSoundFile");
                return;
            }
            // The slide's present sound file is offered as the starting choice, or an empty name
            // when it has none.
            chosen = Hooks.ChooseSoundFile(hasSound ? file : UnicodeString());
        }
        if (chosen.empty())
            return;
        LastSoundFile = chosen;
        length = Hooks.SoundLength ? Hooks.SoundLength(chosen) : GetMusicDurationMs(chosen);
    } else {
        length = 0;
    }
    slides->SetSlideSound(current, chosen, length, true);
    // The slide is marked as changed before Commit saves the undo state.
    if (FProject->Undo)
        FProject->Undo->MarkSlideChanged(current);
    Commit(FProject.Get());
    MarkModified();
    // The sound is read back from the slide list rather than taken from the chosen name, so the
    // time text and the State flag show what was really stored. Without a sound the length shown
    // is 0.
    UnicodeString now, nowId;
    int32_t nowLength = 0;
    if (!slides->GetSlideSound(current, now, nowLength, nowId))
        nowLength = 0;
    SoundTimeText = FormatTimeMs(nowLength, 3, 3, true, true);
    State.CurrentSlideHasSound = !now.empty();
}

void TMainFrame::CustomizeSlideSound()
{
    if (!FProject || FProject->Slides->GetSelectedCount() != 1)
        return;
    TSlides* slides = FProject->Slides;
    const int32_t current = slides->GetCurrentIndex();
    UnicodeString file, entry;
    int32_t length = 0;
    if (current < 0 || current >= slides->GetCount() ||
        !slides->GetSlideSound(current, file, length, entry))
        return;
    // The entry id filled in by GetSlideSound tells the options window which music item to show.
    ShowProjectOptionsForMusicItem(entry);
}

void TMainFrame::ShowSlideSoundMenu()
{
    if (!FProject || FProject->Slides->GetSelectedCount() != 1)
        return;
    const int64_t now = GetTickMs64();
    // With the last tick at 10000, a click at 10120 is ignored, while one at 10300 opens the menu
    // again.
    if (now - GLastSoundMenuTick < kSoundMenuQuietMs)
        return;
    int32_t left = 0, bottom = 0;
    // The menu opens at the lower left corner of the button, in screen coordinates. If the button
    // is not found, no menu is shown.
    if (Hooks.ToolbarItemAt) {
        if (!Hooks.ToolbarItemAt(u"addsound", left, bottom))
            return;
    } else {
        TFrameControl* item =
            ToolEvents && ToolEvents->Store ? ToolEvents->Store->FindItem(u"addsound") : nullptr;
        if (!item)
            return;
        const TPoint corner = item->ClientToScreen(0, item->Height());
        left = corner.X;
        bottom = corner.Y;
    }
    TSlides* slides = FProject->Slides;
    UnicodeString file, id;
    int32_t length = 0;
    const int32_t current = slides->GetCurrentIndex();
    const bool hasSound = current >= 0 && current < slides->GetCount() &&
                          slides->GetSlideSound(current, file, length, id);
    TActionsList* list = hasSound ? AudioToolbarPopup : AudioAddList;
    if (!list)
        return;
    // The caption is set before the menu is built, so that the menu shows the current sound time.
    if (hasSound && RootActions)
        if (TAction* time = RootActions->FindById(2003))
            time->SetLiteralCaption(SoundTimeText);
    Note(hasSound ? "SoundMenu:WithSound" : "SoundMenu:NoSound");
    if (TMenuDesc* menu = BuildPopupMenu(list)) {
        // Without form services nothing shows the menu, so it has to be freed here. Otherwise it
        // goes to PopupMenu and is not touched again.
        if (FormServices)
            PopupMenu(FormServices, menu, left, bottom, true);
        else
            Free(menu);
    }
    // The clock is read again instead of using now, so that time spent inside PopupMenu does not
    // count towards the quiet period.
    GLastSoundMenuTick = GetTickMs64();
}

// Null when any link from the slide panel to the tracks is missing or the index is out of range,
// so callers need only one check. The list still belongs to the timeline.
TTrackFileList* TMainFrame::TimelineTrack(int32_t track) const
{
    TKovTimeline* tl = SlidePanel ? SlidePanel->Timeline : nullptr;
    if (!tl || !tl->WaveTracks || !tl->WaveTracks->Tracks || track < 0 ||
        track >= tl->WaveTracks->Tracks->GetCount())
        return nullptr;
    return tl->WaveTracks->Tracks->GetTrack(track);
}

// The result points into the row's own items, so it must not be kept across a change to that row.
const TTrackFile* TMainFrame::TimelineClip(int32_t track, int32_t item) const
{
    TTrackFileList* row = TimelineTrack(track);
    return row && item >= 0 && item < row->Count() ? &row->Items[size_t(item)] : nullptr;
}

void TMainFrame::ShowSoundClipMenu(int32_t x, int32_t y, bool hasClip, int32_t track,
                                   int32_t clip)
{
    if (!AudioTrackPopup)
        return;
    bool hasLink = false;
    for (const TActionsList::TItem& item : AudioTrackPopup->Items)
        hasLink = hasLink || (item.Action && item.Action->Id == 507);
    // The clip fields in State are refreshed only when the menu contains action 507.
    if (hasLink) {
        State.HasCurrentClip = hasClip;
        if (hasClip) {
            const int32_t linked = Hooks.ClipLinkedSlide ? Hooks.ClipLinkedSlide(track, clip) : -1;
            const int32_t current = FProject ? FProject->Slides->GetCurrentIndex() : 0;
            State.CurrentClipLinked = linked >= 0;
            // Slide numbers in State count from one: linked slide 4 is stored as 5. An unlinked
            // clip gets the current slide's number instead.
            State.CurrentClipLinkedSlide = (linked >= 0 ? linked : current) + 1;
        } else {
            State.CurrentClipLinked = false;
        }
    }
    // File and track are stored before the menu is built, so that its commands can find the clip
    // they are meant for.
    SoundClipFile = Hooks.ClipFile ? Hooks.ClipFile(track, clip) : UnicodeString();
    SoundClipTrack = track;
    Note("SoundClipMenu");
    if (TMenuDesc* menu = BuildPopupMenu(AudioTrackPopup)) {
        if (FormServices)
            PopupMenu(FormServices, menu, x, y, true);
        else
            Free(menu);
    }
}

// ---- voice comments ----

UnicodeString TMainFrame::NextVoiceCommentFile(TOptionsStore* options)
{
    // The folder stored in the options is tried first, then the project's own folder, and the
    // media folder comes last. The first two are used only if they exist.
    UnicodeString folder = options ? ReadDoc(options, DocKey::VoiceFolder) : u"";
    if (folder.empty() || !DirectoryExists(folder)) {
        folder = FProject ? ExtractFilePath(FProject->FileName, false) : UnicodeString();
        if (folder.empty() || !DirectoryExists(folder))
            folder = GetMediaFolder(2, false);
    }
    const UnicodeString base = IncludeTrailingBackslash(folder) + u"Comment";
    const UnicodeString ext = Hooks.RecordingExtension ? Hooks.RecordingExtension() : u".wav";
    if (!FileExists(base + ext))
        return base + ext;
    // The first name is "Comment" without a number, then "Comment2", "Comment3" and so on. The
    // first free name is taken, so the number of a deleted file is used again. The file itself is
    // not created here.
    for (int32_t n = 2;; ++n) {
        const UnicodeString name = base + UTF8ToUnicode(std::to_string(n)) + ext;
        if (!FileExists(name))
            return name;
    }
}

// On entry to the recorder, out holds the suggested file name. On any failure it is cleared, so a
// false result never leaves a name behind.
bool TMainFrame::RecordVoiceComment(UnicodeString& out)
{
    out = NextVoiceCommentFile(FProject.Get());
    if (!Hooks.RecordSound) {
        NotAvailable("SoundRecorder");
        out.clear();
        return false;
    }
    if (!Hooks.RecordSound(out)) {
        out.clear();
        return false;
    }
    // The folder is taken from out after the recording, and NextVoiceCommentFile tries it first
    // the next time.
    if (FProject)
        WriteDoc(FProject.Get(), DocKey::VoiceFolder, ExtractFilePath(out, false));
    return true;
}

}  // namespace kov
