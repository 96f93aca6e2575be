// KovPreviewHelper - the embedded preview control and its holder.
#include "KovPreviewHelper.h"
#include "KovPreviewSources.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxApplication.h"
#include "qxFrameControls.h"
#include "qxTextElement.h"

namespace kov {

// ---- TFrameKovPreview ----

TFrameKovPreview::TFrameKovPreview(TFrameControl* parent) : TFramePanel(parent->CreateChildFrame())
{
    SetColor(0xFF000000);
}

void TFrameKovPreview::Dispose()
{
    if (FCreator) {
        FCreator->OnReady = nullptr;
        FCreator->Terminate();
        FCreator->WaitFor();
        FCreator = nullptr;
    }
    FProject = nullptr;
    FViewer = nullptr;
    TFramePanel::Dispose();
}

void TFrameKovPreview::Resize()
{
    TFramePanel::Resize();
    if (FViewer)
        FViewer->SetBoundsRect({0, 0, Width(), Height()});
}

void TFrameKovPreview::OpenInViewer(TIniFile* ini)
{
    if (!ini)
        return;
    if (!FViewer) {
        TRef<TFrameShowViewer> viewer = CreateShowViewer(this);
        FViewer = viewer.Get();  // the tree holds it
        FViewer->SetBoundsRect({0, 0, Width(), Height()});
    }
    FViewer->OpenShow(DefaultFileAccessor(), ini, FPosition);
    FViewer->SetPaused(FPaused);
}

void TFrameKovPreview::ShowProject(TKovProject* project)
{
    if (FCreator)
        FCreator->Cancel();
    FFile.clear();
    FPosition = 0;
    FProject = project ? New<TProjectPreview>(project) : TRef<TProjectPreview>();
    if (FProject && Width() > 0 && Height() > 0)
        if (TRef<TIniFile> ini = FProject->CreateShowIni())
            OpenInViewer(ini.Get());
}

bool TFrameKovPreview::ShowFile(const UnicodeString& file)
{
    if (!FCreator) {
        FCreator = TAsyncPreviewCreator::Create();
        FCreator->OnReady = [this](const UnicodeString& name, TMediaPreviewInfo& info) {
            FProject = nullptr;
            FFile = name;
            FPosition = 0;
            OpenInViewer(info.Document.Get());
        };
    }
    if (!FCreator->Request(file)) {
        FCreator->Cancel();
        FFile.clear();
        return false;
    }
    return true;
}

TProjectPreview* TFrameKovPreview::ProjectSource() const
{
    return FProject.Get();
}

bool TFrameKovPreview::HasSource() const
{
    return FProject || !FFile.empty();
}

int32_t TFrameKovPreview::Position() const
{
    return FProject ? FProject->Position : FPosition;
}

void TFrameKovPreview::SetPaused(bool paused)
{
    FPaused = paused;
    if (FViewer)
        FViewer->SetPaused(paused);
}

void TFrameKovPreview::GoToStart()
{
    FPosition = 0;
    if (FViewer)
        FViewer->SetPosition(0);
}

void TFrameKovPreview::RequestFullPreview()
{
    if (OnFullPreviewRequest)
        OnFullPreviewRequest(this);
}

// ---- TKovPreview ----

TKovPreview::TKovPreview(TFrameControl* host) : Host(host)
{
    host->GetEvents()->Add(fcResize, this);
    Preview = new TFrameKovPreview(host);
    Free(Preview);  // the host's tree holds it
    Preview->OnFullPreviewRequest = [this](TFrameKovPreview*) { RequestFullPreview(); };
    Layout();
}

void TKovPreview::Dispose()
{
    if (Application && PostId >= 0)
        Application->RemoveHandler(PostId, TEventMethod(this, &TKovPreview::DeliverFullPreview));
    PostId = -1;
    if (Host)
        Host->GetEvents()->RemoveHandler(this);
    Host = nullptr;
    TEventHandler::Dispose();
}

void TKovPreview::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code == fcResize && sender == Host)
        Layout();
}

void TKovPreview::Layout()
{
    if (!Preview || !Host || Host->Width() <= 0 || Host->Height() <= 0)
        return;
    Preview->SetBoundsRect(
        {Margins[0], Margins[1], Host->Width() - Margins[2], Host->Height() - Margins[3]});
    ++Layouts;
}

void TKovPreview::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (Margins[0] == left && Margins[1] == top && Margins[2] == right && Margins[3] == bottom)
        return;
    Margins[0] = left;
    Margins[1] = top;
    Margins[2] = right;
    Margins[3] = bottom;
    if (Preview && (Preview->Width() != 0 || Preview->Height() != 0))
        Layout();
}

void TKovPreview::ClosePreview()
{
    if (!Preview)
        return;
    TFrameKovPreview* preview = Preview;
    Preview = nullptr;
    Free(preview);
}

void TKovPreview::RequestFullPreview()
{
    if (!Application)
        return;
    if (PostId < 0) {
        PostId = Application->NewEventId();
        Application->AddHandler(PostId, TEventMethod(this, &TKovPreview::DeliverFullPreview));
    }
    Application->Post(PostId, nullptr);
}

void TKovPreview::DeliverFullPreview(TRefObject*, int32_t eventId, TRefObject*)
{
    if (eventId != PostId || !OnShowFullPreview || !Preview || !Preview->HasSource())
        return;
    TIniFile* document = nullptr;
    if (TProjectPreview* project = Preview->ProjectSource()) {
        TRef<TIniFile> ini = project->CreateShowIni();
        if (!ini)
            return;
        document = ini.Detach();
    }
    OnShowFullPreview(this, document, Preview->Position());
}

}  // namespace kov
