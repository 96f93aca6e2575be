// kovFileViewScreen - the full-screen file view: the browser's folder as a second thumbnail list
// over a whole monitor, with a bottom bar (the project's slide count, a file-name switch, the
// thumbnail size slider, an add-slide button and a close button).
//
// This is the view's content: its owner puts it on a form covering the monitor and runs the
// form; picking a file or the add-slide button asks the owner for slides (OnAddSlide); the
// close button and F3 (unless the owner's shortcuts take it) ask to close (OnClose). Main
// thread. The parent owns the view; the pool is borrowed for its life.
#pragma once
#include "qxFrameControls.h"
#include "qxThreadImageLoader3.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFileListModel;
class TFrameButton;
class TFrameCaption;
class TFrameCheckBox;
class TFrameFileListHelper_;
class TFrameFileTreeHelper;
class TFrameMediaTracker;

// The slider and the zoom follow each other: zoom = 30 + 420 x position.
double FileViewZoomOfSlider(double position);
double FileViewSliderOfZoom(double zoom);

class TFileScreenView : public TFrameControl {
public:
    TFileScreenView(TDrawFrame* frame, qxThreadImageLoader3::TImageTaskPool* pool);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

    // Follows the parent's size from now on (the form's root).
    void FillParent();
    // The panel's list: mask, order, file names, folder, and its items with their pictures (no
    // listing is waited for).
    void CopyFrom(TFrameFileTreeHelper* panel);
    // The bar's texts through OnTranslate (the defaults without it).
    void UpdateCaptions();
    void SetSlideCount(int32_t count);
    // The list asked to open its focused item: a file asks for slides, a folder is entered.
    void FileOpened();

    TRef<TFileListModel> Model;
    TFrameFileListHelper_* FileList = nullptr;  // children
    TFrameControl* Bar = nullptr;
    TFrameCaption* CountLabel = nullptr;
    TFrameButton* AddSlideButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    TFrameCheckBox* ShowNamesCheck = nullptr;
    TFrameMediaTracker* ScaleSlider = nullptr;

    std::function<void(TFileScreenView*)> OnAddSlide;
    std::function<void(TFileScreenView*)> OnClose;
    // The owner's actions: true when one took the key.
    std::function<bool(TKeyboardData& key)> Shortcuts;
    std::function<UnicodeString(const UnicodeString& key, const UnicodeString& def)> OnTranslate;

private:
    UnicodeString Text(const UnicodeString& key, const UnicodeString& def) const;
    void Layout();
    void SliderChanged();
    void ZoomChanged();
    int32_t FSetting = 0;
    UnicodeString FCountText;
};

}  // namespace kov
