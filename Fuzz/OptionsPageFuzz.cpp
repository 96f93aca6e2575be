// A page of option rows (check boxes, radio rows over one key, text rows) loaded from fuzzed INI
// text, saved and reloaded. Nothing may raise; no value written may hold a line break or another
// control character; the saved text must load again and the page, loaded from it, must read as
// unmodified. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxStream.h"
#include <cstdlib>

using namespace kov;

namespace {

// Built once in LLVMFuzzerInitialize and shared by every input, so its rows outlive a run and each
// run loads its own document into them before it reads them.
TFrameOptionsList* GPage = nullptr;

TOptionsProp* CreateText(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameCaption* c = CreateFrameCaption(p->CreateChildFrame(), u"");
    // One accessor serves both directions: with w set it first puts nt into the control, and in
    // either case t receives what the control then holds, not simply what was passed in.
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        if (w)
            static_cast<TFrameCaption*>(e)->SetText(nt);
        t = static_cast<TFrameCaption*>(e)->GetText();
    };
    p->SetEditor(c, nullptr);
    return p;
}

TOptionsProp* CreateCheck(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameCheckBox* cb = FrameCheckBoxFactory(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* c = static_cast<TFrameCheckBox*>(e);
        // Only the exact text "1" checks the box. A fuzzed value such as "2" or "yes" unchecks it
        // and reads back as "0", so the row yields nothing but "0" or "1".
        if (w)
            c->SetChecked(nt == u"1");
        t = c->GetChecked() ? u"1" : u"0";
    };
    p->SetEditor(cb, cb->GetCaption());
    return p;
}

TOptionsProp* CreateRadio(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameRadioButton* r = FrameRadioButtonFactory(p->CreateChildFrame(), u"");
    // The accessor speaks only of checked or not. Which value of the shared key a button stands
    // for is in its row name, such as "style=2", so one factory serves all three radio rows.
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* rb = static_cast<TFrameRadioButton*>(e);
        if (w)
            rb->SetChecked(nt == u"1");
        t = rb->GetChecked() ? u"1" : u"0";
    };
    p->SetEditor(r, r->GetCaption());
    return p;
}

TRef<TIniFile> Load(std::span<const uint8_t> bytes)
{
    auto doc = New<TIniFile>();
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, 0, int32_t(bytes.size()));
    // Writing leaves the position after the last byte; without the rewind the load would start at
    // the end and find no text.
    s->SetPosition(0);
    doc->LoadFromStream(s.Get());
    return doc;
}

std::vector<uint8_t> Save(TIniFile* doc)
{
    auto s = New<TMemoryStream>();
    doc->SaveToStream(s.Get(), false);
    std::vector<uint8_t> r(size_t(s->GetSize()));
    // The buffer is sized from the finished stream, which then has to be read from its start
    // rather than from where saving stopped.
    s->SetPosition(0);
    if (!r.empty())
        s->Read(std::span(r), 0, int32_t(r.size()));
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The environment is set before the module steps and CreateApplication, because SDL and
    // Fontconfig consult these variables when they initialise.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    auto* form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    form->SetBoundsRect({0, 0, 400, 300});
    GPage = CreateOptionsList(form->RootControl);
    // Must stay the first line of the page: each run appends its line breaks to the row at
    // GetLine(0), and the check after saving reads key "name" of section "P".
    GPage->AddLine()->AddProp(&CreateText)->SetName(u":P:name:");
    GPage->AddLine()->AddProp(&CreateText)->SetName(u":P:count:7");
    GPage->AddLine()->AddProp(&CreateCheck)->SetName(u":P:on:1");
    // Three rows share the key "style", with 0, 1 and 2 after the equals sign telling them apart.
    GPage->AddLine()->AddProp(&CreateRadio)->SetName(u":P:style=0:1");
    GPage->AddLine()->AddProp(&CreateRadio)->SetName(u":P:style=1");
    GPage->AddLine()->AddProp(&CreateRadio)->SetName(u":P:style=2");
    TOptionsProp* items = GPage->AddLine()->AddProp(&CreateText)->SetName(u":Q:level:");
    items->SetItems(u"Low,Medium,High");
    // Nothing stands between the first two colons, so the page also carries a row with an empty
    // section part through every load and save.
    GPage->AddLine()->AddProp(&CreateText)->SetName(u"::bad");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs above 65536 bytes are skipped, which also keeps the size well inside the int32_t that
    // Load casts it to.
    if (size > 1 << 16)
        return 0;
    auto doc = Load(std::span(data, size));
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*GPage);
    // A row text with line breaks, as a paste into an edit gives.
    GPage->GetLine(0)->GetProp(0)->SetText(GPage->GetLine(0)->GetProp(0)->GetText() + u"\r\nx\ry\n\x01");
    // Saves into the document the rows were loaded from, so the loop below sees the page's values
    // in place of the fuzzed ones.
    store->SaveOptions(*GPage);
    // The keys the page writes whatever it loaded (radio rows left unchecked write nothing).
    for (const char16_t* key : {u"name", u"count", u"on"})
        for (char16_t c : doc->ReadString(u"P", key, u""))
            if (c < 32)
                fuzz::FuzzFail("a stored value holds a control character");
    // Going through bytes puts the writer and the parser under test too, not just the values held
    // in memory.
    auto again = Load(Save(doc.Get()));
    store->Ini = again.Get();
    // The rows still hold the text from before the save, raw line breaks included, so they are
    // loaded from the new document before IsModified compares the two.
    store->LoadOptions(*GPage);
    if (store->IsModified(*GPage))
        fuzz::FuzzFail("the page loaded from its saved text reads as modified");
    return 0;
}
