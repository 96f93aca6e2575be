// qxThreadWizardBuilder - style builds off the main thread, newest request only.
#include "qxThreadWizardBuilder.h"
#include "qxWizardBuilder.h"
#include "qxXMLTemplates.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <exception>

namespace kov {

namespace {
// Execute writes this key into a finished document and HandleMessage takes it out again, so the
// request's identifier crosses threads inside the document itself.
const char16_t* const kBuilderGuidKey = u"builder_GUID";
}  // namespace

void TThreadWizardBuilder::Dispose()
{
    // The worker holds a reference while it runs: by now it has returned.
    FreeAndNil(Pending);
    FreeAndNil(Result);
    OnBuilt = nullptr;
    TAppPostMonitor::Dispose();
}

UnicodeString TThreadWizardBuilder::RequestBuild(TWizardBuilder* builder)
{
    if (!builder)
        return {};
    UnicodeString id;
    Enter();
    // Freeing the waiting builder first would destroy the very object being queued when both are
    // the same.
    if (builder != Pending) {
        FreeAndNil(Pending);
        if (Terminated()) {
            Free(builder);
        } else {
            TGUID g;
            CreateGUID(g);
            id = GUIDToString(g);
            // Set before the builder becomes Pending, because the worker may take it as soon as
            // the monitor is left.
            builder->Identifier = id;
            Pending = builder;
        }
    }
    Leave();  // wakes the worker
    return id;
}

UnicodeString TThreadWizardBuilder::GetCurrentId()
{
    Enter();
    UnicodeString id = CurrentId;
    Leave();
    return id;
}

void TThreadWizardBuilder::SetOnBuilt(
    std::function<void(TThreadWizardBuilder* sender, TIniFile* document)> onBuilt)
{
    Enter();
    OnBuilt = std::move(onBuilt);
    Leave();
}

void TThreadWizardBuilder::Execute()
{
    while (!Terminated()) {
        Enter();
        while (!Terminated() && !Pending)
            Wait();
        // Emptying Pending passes ownership to the worker. While the build runs, a Pending that is
        // not nil therefore means a newer request.
        Current = std::exchange(Pending, nullptr);
        TWizardBuilder* builder = Current;
        Leave();
        if (!builder)
            continue;
        auto doc = New<TIniFile>();
        // Runs on the worker from inside Build. The monitor is held for the test alone, so
        // RequestBuild does not wait for a whole build.
        builder->OnProgress = [this](TWizardBuilder*, bool& stop) {
            Enter();
            stop = Pending != nullptr || Terminated();
            Leave();
        };
        const UnicodeString id = builder->Identifier;
        bool done = false;
        try {
            done = builder->Build(doc.Get()) && !Terminated();
        } catch (const std::exception&) {
            done = false;  // a style that cannot be built shows nothing
        }
        Enter();
        // A build no newer request stopped and that still failed is reported too: its style
        // cannot be built, and the page says so.
        const bool failed = !done && !Pending && !Terminated();
        Leave();
        if (done || failed) {
            if (done)
                TIniList::WriteString(doc.Get(), kBuilderGuidKey, id);
            Enter();
            // A result not yet collected gives way to the newer one. Its message still arrives and
            // finds the newer outcome, or nothing, in which case HandleMessage returns early.
            FreeAndNil(Result);
            if (done)
                Result = doc.Detach();
            FailedId = done ? UnicodeString() : id;
            Leave();
            // Without a message nothing would collect this outcome, so it is dropped here.
            if (!Box()->Post(0, nullptr)) {
                Enter();
                FreeAndNil(Result);
                FailedId.clear();
                Leave();
            }
        }
        Enter();
        Current = nullptr;
        Leave();
        Free(builder);
    }
    // A request queued after the loop's last pass is still owned here and has to be freed.
    Enter();
    FreeAndNil(Pending);
    Leave();
}

void TThreadWizardBuilder::HandleMessage(int32_t, TRefObject*&)
{
    Enter();
    TIniFile* doc = std::exchange(Result, nullptr);
    if (doc) {
        TIniItem* key = TIniList::FindKey(doc, kBuilderGuidKey);
        CurrentId = TIniItem::GetValue(key);
        if (key)
            Free(doc->Extract(key->Index()));
    }
    const UnicodeString failed = doc ? UnicodeString() : std::exchange(FailedId, {});
    if (!doc && !failed.empty())
        CurrentId = failed;
    // Copied under the monitor but called after leaving it, so the callback can queue another
    // build or read GetCurrentId, both of which enter the monitor.
    auto onBuilt = OnBuilt;
    Leave();
    if (!doc && failed.empty())
        return;
    if (onBuilt)
        onBuilt(this, doc);
    else if (doc)
        Free(doc);
    Enter();
    CurrentId.clear();
    Leave();
}

TRef<TKovTemplate> CopyStyleForBuild(TKovTemplate* style)
{
    if (auto* xml = dynamic_cast<TXMLKOVTemplate*>(style))
        return xml->CopyForBuild();
    return TRef<TKovTemplate>::Share(style);
}

}  // namespace kov
