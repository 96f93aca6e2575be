// Fuzz target: clipboard text pasted as slides into a small project whose edits are undone, as
// the main window's Paste, Ctrl+Z and Ctrl+Y do: a paste that is taken is one undo state, undo
// gives back the document as it was before, redo the pasted one, and a refused paste leaves no
// state. Any text may be on the clipboard ("@S" stands for the folder it names). A crash,
// hang, sanitizer report or a document that does not come back is a finding.
#include "../Tests/Common/SavedDocText.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovSlidesClipboard.h"
#include "SlidesPasteFuzzSupport.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kov::fuzz::gPasteRoot;

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    p->SetFileName(UTF8ToUnicode(gPasteRoot + "/project/P.kov"));
    if (TAbstractKovUndo* old = p->SetUndo(new TKovUndo(p.Get())))
        Free(old);
    for (int i = 0; i < 3; ++i)
        p->Slides->AddNew(false)->SetDuration(1000 + 500 * i);
    p->Slides->GetItem(1)->SetSelected(true);
    p->Undo->MarkOptionsChanged();
    p->Undo->SaveState();
    // What the window's insert handler does: one state for the pasted slides.
    int32_t inserts = 0;
    p->Slides->OnInsert = [&](TSlides* slides, int32_t, bool commit) {
        ++inserts;
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            if (slides->GetItem(i)->IsSelected())
                p->Undo->MarkSlideChanged(i);
        if (commit)
            p->Undo->SaveState();
    };
    const std::string before = test::SavedDocText(p->Document());
    const int32_t state = p->Undo->GetCurrentState();
    Clipbrd()->SetText(fuzz::PasteClipboardText(data, size));
    const int32_t count = p->Slides->GetCount();
    // As the window's Paste: the soundtrack, the clips and the transitions go with the state.
    p->Undo->MarkOptionsChanged();
    p->Undo->MarkSectionChanged(u"Tracks");
    if (!PasteSlides(p.Get())) {
        if (inserts != 0 || p->Undo->GetCurrentState() != state ||
            p->Slides->GetCount() != count)
            fuzz::FuzzFail("a refused paste left a change");
        return;
    }
    if (inserts != 1 || p->Undo->GetCurrentState() != state + 1)
        fuzz::FuzzFail("a paste is not exactly one undo state");
    const int32_t pastedCount = p->Slides->GetCount();
    if (!p->Undo->Undo())
        fuzz::FuzzFail("the paste cannot be undone");
    if (p->Slides->GetCount() != count || test::SavedDocText(p->Document()) != before) {
        if (std::getenv("KOV_FUZZ_DUMP"))
            std::fprintf(stderr, "--- before\n%s\n--- after undo\n%s\n", before.c_str(),
                         test::SavedDocText(p->Document()).c_str());
        fuzz::FuzzFail("undo does not give back the document before the paste");
    }
    if (!p->Undo->Redo())
        fuzz::FuzzFail("the paste cannot be redone");
    if (p->Slides->GetCount() != pastedCount)
        fuzz::FuzzFail("redo does not give back the pasted slides");
    // A pasted slide without a transition block gets the default one when redo binds it
    // again, which says the same: from here on the states must give back exactly what they
    // gave.
    const std::string redone = test::SavedDocText(p->Document());
    for (int round = 0; round < 2; ++round) {
        if (!p->Undo->Undo() || test::SavedDocText(p->Document()) != before) {
            if (std::getenv("KOV_FUZZ_DUMP"))
                std::fprintf(stderr, "--- want\n%s\n--- got\n%s\n", before.c_str(),
                             test::SavedDocText(p->Document()).c_str());
            fuzz::FuzzFail("undo does not give back the document before the paste");
        }
        if (!p->Undo->Redo() || test::SavedDocText(p->Document()) != redone) {
            if (std::getenv("KOV_FUZZ_DUMP"))
                std::fprintf(stderr, "--- want\n%s\n--- got\n%s\n", redone.c_str(),
                             test::SavedDocText(p->Document()).c_str());
            fuzz::FuzzFail("redo does not give back the pasted document");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartPasteFuzzing({"/source/pics/a.png", "/source/b.jpg"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kov::fuzz::RunPasteInput(Exercise, data, size);
}
