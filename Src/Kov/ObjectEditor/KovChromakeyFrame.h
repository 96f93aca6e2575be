// KovChromakeyFrame - the chroma-key dialog: the key colour (pipette or colour dialog) and
// tolerance with which a video object is keyed out, over a small player of the video at the
// editor's time.
//
// Every change is written to the object's block at once and reported, so the editor's view
// follows; Cancel writes back what the object had when the dialog opened. The key forms are
// KovChromakeyKeys'. Main thread only; the form owns the component, the component its viewer.
#pragma once
#include "KovChromakeyKeys.h"
#include "qxFormComponents.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TFrameCaption;
class TFrameMediaButton;
class TFrameMediaTracker;
class TFramePanel;
class TFramePipette;
class TFrameShowViewer;
class TIniList;
class TKovProject;
class TOptionsProp;
class TFrameOptionsList;

class TChromakeyComponent : public TFormComponent {
public:
    explicit TChromakeyComponent(TFrameControl* owner);
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Binds node (the video object's block) and shows its key; the video opens at show time
    // timeMs (through its clip in Tracks when it names one).
    void Load(TIniList* node, int32_t timeMs);
    // Removes "Chromakey", writes "Chromakey2" and "ChromaDelta".
    void Save();
    // A picked colour (0x..RRGGBB, alpha ignored): stored, the tolerance read from the edit,
    // saved and reported.
    void SetKeyColor(uint32_t rgb);
    void ToleranceChanged();
    // The viewer's play position (ms) and the tracker (0..1).
    void ViewerPosition(double ms);
    void TrackerMoved(double x);
    void TogglePlay();
    // The time caption's text for ms: minutes, seconds, milliseconds.
    static UnicodeString TimeText(double ms);

    bool WithViewer = true;  // tests without GL leave the viewer out
    TFrameShowViewer* Viewer = nullptr;
    TFramePanel* PreviewPanel = nullptr;
    TFrameOptionsList* Row = nullptr;
    TOptionsProp* ToleranceEdit = nullptr;
    TFrameMediaTracker* Tracker = nullptr;
    TFramePipette* Pipette = nullptr;
    TFramePanel* ColorSwatch = nullptr;
    TFrameCaption* Caption = nullptr;
    TFrameCaption* TimeCaption = nullptr;
    TFrameMediaButton* PlayButton = nullptr;
    TSize ContentSize;
    double Position = 0, Duration = 0;
    TIniList* Node = nullptr;    // borrowed from the project
    TIniList* Tracks = nullptr;  // borrowed from the project
    UnicodeString FileName;
    TChromaKeyValues Key;
    bool Paused = true;
    std::function<void(TChromakeyComponent* dialog)> OnChange;
    bool Updating = false;

private:
    void Layout();
    void ShowSwatch(uint32_t rgb);
    void Changed();
};

// Runs the dialog over owner on the video object's block at show time timeMs. Not Ok: the key
// the object had is written back and onChange called once more. anchor (may be nil): the
// form's bottom-right corner meets the anchor's.
bool ShowChromakeyDialog(TFormServices* owner, TIniList* node, TKovProject* project,
                         int32_t timeMs,
                         const std::function<void(TChromakeyComponent* dialog)>& onChange,
                         TFrameControl* anchor);
// The modal run is the library's back end (ObjectEditorBackEnd().ChromakeyDialog).

}  // namespace kov
