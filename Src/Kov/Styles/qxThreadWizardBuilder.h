// qxThreadWizardBuilder - style builds off the main thread, newest request only.
//
// The style and theme panels hand prepared builders to this worker so a preview of a style
// built with the user's pictures never blocks the window. At most one request waits: a newer
// one replaces it and stops the build in progress after its current slide, whose document is
// then dropped. A finished document comes back on the main thread through OnBuilt, tagged
// with the identifier RequestBuild gave for it (GetCurrentId during the call); a build that
// fails without being stopped comes back the same way with no document. Requests and
// OnBuilt are main-thread business; builds run on the worker. A builder handed over must use
// styles nobody else touches while it builds (CopyStyleForBuild).
#pragma once
#include "qxAppPostman.h"
#include <functional>

namespace kov {

class TIniFile;
class TKovTemplate;
class TWizardBuilder;

class TThreadWizardBuilder : public TAppPostMonitor {
public:
    void Dispose() override;

    // Queues a prepared builder (the worker takes the caller's reference) in place of the one
    // waiting, which is freed; the request's identifier (a GUID text, also stored as the
    // builder's Identifier). Queuing the builder that already waits keeps it and gives empty
    // text; so does a request while the worker stops (the builder is freed). Main thread.
    UnicodeString RequestBuild(TWizardBuilder* builder);
    // The identifier of the document being handed to OnBuilt; empty outside the call.
    UnicodeString GetCurrentId();
    // Called on the main thread with each finished document, which the callee then owns
    // (without its "builder_GUID" key). Unset: results are freed.
    void SetOnBuilt(std::function<void(TThreadWizardBuilder* sender, TIniFile* document)> onBuilt);

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    // All under the monitor.
    TWizardBuilder* Pending = nullptr;  // owned
    TWizardBuilder* Current = nullptr;  // the worker's
    TIniFile* Result = nullptr;         // owned until handed over
    UnicodeString FailedId;             // the newest build that failed, until reported
    std::function<void(TThreadWizardBuilder*, TIniFile*)> OnBuilt;
    UnicodeString CurrentId;
};

// A copy of style that a build on another thread may use while the original stays with its
// panel: the style description and its source project are copied, nothing is shared. Styles
// of another form are shared as they are. Main thread.
TRef<TKovTemplate> CopyStyleForBuild(TKovTemplate* style);

}  // namespace kov
