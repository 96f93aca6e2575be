// Fuzz target: clipboard text pasted as slides into a small project whose edits are undone, as
// the main window's Paste, Ctrl+Z and Ctrl+Y do: a paste that is taken is one undo state, undo
// gives back the document as it was before, redo the pasted one, and a refused paste leaves no
// state. Any text may be on the clipboard ("@S" stands for the folder it names). A crash,
// hang, sanitizer report or a document that does not come back is a finding.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovSlidesClipboard.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxTimer2.h"
#include "qxUTF8.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string gRoot;  // the private folder of the run

// The bytes as text: UTF-8 when they are, else one character per byte.
kov::UnicodeString FuzzText(const uint8_t* data, size_t size)
{
    kov::UnicodeString text;
    if (kov::TryUTF8ToUnicode(std::span<const uint8_t>(data, size), 0, int32_t(size), text))
        return text;
    text.clear();
    for (size_t i = 0; i < size; ++i)
        text += char16_t(data[i]);
    return text;
}

// The clipboard's change timer never ticks here: no application loop runs.
class TFuzzUndoTimer : public kov::TCustomTimer {
public:
    TFuzzUndoTimer() : TCustomTimer(1000) {}
    static kov::TCustomTimer* Create() { return new TFuzzUndoTimer; }
};

// The document as a file would hold it: keys starting with "$" belong to the views, and blanks
// at the end of a line do not survive reading a file (nor a state of the undo store) back.
std::string SavedText(kov::TIniFile* doc)
{
    auto s = kov::New<kov::TMemoryStream>();
    doc->SaveToStream(s.Get(), false);
    const std::string text(reinterpret_cast<const char*>(s->Content().data()),
                           s->Content().size());
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const size_t indent = text.find_first_not_of(' ', start);
        if (indent >= end || text[indent] != '$') {
            size_t last = end;
            while (last > start && (text[last - 1] == '\n' || text[last - 1] == '\r'))
                --last;
            while (last > start && text[last - 1] == ' ')
                --last;
            out.append(text, start, last - start);
            out += '\n';
        }
        start = end;
    }
    return out;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    p->SetFileName(UTF8ToUnicode(gRoot + "/project/P.kov"));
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
    const std::string before = SavedText(p->Document());
    const int32_t state = p->Undo->GetCurrentState();
    const UnicodeString text =
        UTF8ToUnicode(";Kovalite-Slides-Clipboard-V9\r\n[Main]\r\nPathToProjectStore=" + gRoot +
                      "/source\r\n") +
        FuzzText(data, size);
    const UnicodeString source = UTF8ToUnicode(gRoot + "/source");
    UnicodeString withSource;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] == u'S') {
            withSource += source;
            ++i;
        } else {
            withSource += text[i];
        }
    }
    Clipbrd()->SetText(withSource);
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
    if (p->Slides->GetCount() != count || SavedText(p->Document()) != before) {
        if (std::getenv("KOV_FUZZ_DUMP"))
            std::fprintf(stderr, "--- before\n%s\n--- after undo\n%s\n", before.c_str(),
                         SavedText(p->Document()).c_str());
        fuzz::FuzzFail("undo does not give back the document before the paste");
    }
    if (!p->Undo->Redo())
        fuzz::FuzzFail("the paste cannot be redone");
    if (p->Slides->GetCount() != pastedCount)
        fuzz::FuzzFail("redo does not give back the pasted slides");
    // A pasted slide without a transition block gets the default one when redo binds it
    // again, which says the same: from here on the states must give back exactly what they
    // gave.
    const std::string redone = SavedText(p->Document());
    for (int round = 0; round < 2; ++round) {
        if (!p->Undo->Undo() || SavedText(p->Document()) != before) {
            if (std::getenv("KOV_FUZZ_DUMP"))
                std::fprintf(stderr, "--- want\n%s\n--- got\n%s\n", before.c_str(),
                             SavedText(p->Document()).c_str());
            fuzz::FuzzFail("undo does not give back the document before the paste");
        }
        if (!p->Undo->Redo() || SavedText(p->Document()) != redone) {
            if (std::getenv("KOV_FUZZ_DUMP"))
                std::fprintf(stderr, "--- want\n%s\n--- got\n%s\n", redone.c_str(),
                             SavedText(p->Document()).c_str());
            fuzz::FuzzFail("redo does not give back the pasted document");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char tmpl[] = "/tmp/kovfuzz-XXXXXX";
    if (const char* dir = mkdtemp(tmpl)) {
        gRoot = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
        setenv("HOME", dir, 1);
    }
    std::filesystem::create_directories(gRoot + "/source/pics");
    std::filesystem::create_directories(gRoot + "/project");
    for (const char* f : {"/source/pics/a.png", "/source/b.jpg"})
        if (FILE* out = std::fopen((gRoot + f).c_str(), "wb")) {
            std::fputs("x", out);
            std::fclose(out);
        }
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    kov::CreateTimerFunc = &TFuzzUndoTimer::Create;
    kov::SetClipbrd(kov::New<kov::TProcessClipbrd>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        Exercise(data, size);
    } catch (const kov::EAssertionFailed&) {
        throw;  // a broken rule of ours is a finding
    } catch (const kov::TCommonException&) {
        // Damaged input may be refused with an error of ours; never with anything else.
    }
    return 0;
}
