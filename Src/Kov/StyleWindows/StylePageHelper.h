// StylePageHelper - the Styles page of the styles dialog: where the user picks a style for the
// selected slides, previews it with the chosen pictures and sets its options.
//
// TFrameStyleHelper fills a host control the dialog gives it and owns no window: it is an event
// handler subscribed to the host and its children, and reports through the callbacks below.
// The dialog reads Container, PropertyPanel (its "CtrlID_CheckBoxOrder" check box), ViewerQueue
// and the two stores directly, and sets TailTime. The controls belong to the host; the stores,
// the option values and the pictures to this object. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxStyleUtilsEx.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameControl;
class TFramePanel;
class TFrameStylePropertyPanel;
class TIniFile;
class TIniSection;
class TKOVStyleStorage;
class TKovTemplate;
class TViewerQueue;

class TFrameStyleHelper : public TEventHandler {
public:
    // Builds the page inside host and opens the built-in and the user's style stores (the
    // program's folders; the built-in store opens empty when both are one folder). buttonsFolder
    // and versionText go to every store opened.
    TFrameStyleHelper(TFrameControl* host, const UnicodeString& buttonsFolder,
                      const UnicodeString& versionText);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Lays the host out again (the container over the whole host).
    void Relayout();

    // Source pictures the chosen style is previewed and applied with.
    void ClearPictures();
    int32_t GetPictureCount() const { return int32_t(Pictures.size()); }
    // An all-empty record outside 0 .. count - 1.
    TPictureInfo GetPicture(int32_t index) const;

    TFrameControl* Host = nullptr;
    TFrameControl* Container = nullptr;         // child of Host: everything but the strip
    TFramePanel* Background = nullptr;          // child of Container
    TFrameStylePropertyPanel* PropertyPanel = nullptr;
    TViewerQueue* ViewerQueue = nullptr;        // child of Container
    TRef<TKOVStyleStorage> BuiltInStore;
    TRef<TKOVStyleStorage> UserStore;            // writable
    UnicodeString ButtonsFolder, VersionText;
    // The transition time after the slides being replaced; handed to every build.
    int32_t TailTime = 0;

    // Called with true when a preview document is available for the selected style.
    std::function<void(TFrameStyleHelper* sender, bool ready)> OnPreviewState;
    std::function<void()> OnStyleDoubleClick;

protected:
    std::vector<TPictureInfo> Pictures;
    TRef<TIniFile> StyleOptions;  // one section per style, named by its GUID
    bool Ready = false;
    bool Destroying = false;
};

}  // namespace kov
