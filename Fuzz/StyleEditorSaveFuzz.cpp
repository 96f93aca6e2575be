// The create-style dialog's description editor saving fuzzed memo text (read as UTF-8) with a
// small project into a scratch user store. Whatever the text names ("guid", "filename",
// section links, names with separators), nothing may raise, and nothing may be written outside
// the store: every path below the scratch root lies in "Slide Styles", and a saved style's
// folder is named by a GUID.
#include "BaseBackEnd.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "FuzzTextDevice.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "ProjectStartup.h"
#include "StyleWizardStores.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include "qxFrameMemo.h"
#include "qxTextElement.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxTimer2.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kov;

namespace {

namespace fs = std::filesystem;

// Made once by LLVMFuzzerInitialize and shared by every input. While it is null, the set-up has
// not run, which is what the test function checks.
TRef<TFuzzDevice> GStyleSaveDevice;
fs::path GStyleSaveRoot;

const char* kStyleSaveProject =
    "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Root:Root\n"
    "  object A:Image\n    ImageIndex=1\n    ImageName=/nowhere/a.png\n  end\nend\n"
    "[Slide2]\nKFSD=1\n[Times]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=2000\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // These must be set before StartFuzzing runs the start-up steps. The two SDL drivers let the
    // run do without a display or sound device, and the last argument 1 overrides a value already
    // in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps(),
                        FileAccessModuleSteps(), TransitionsModuleSteps(),
                        ProjectModuleSteps()});
    BaseBackEnd().CreateTimer = &TFuzzTimer::Create;
    GStyleSaveDevice = New<TFuzzDevice>();
    GStyleSaveRoot = fuzz::FuzzScratch("kov-style-save-fuzz");
    SetResourceRoots(UTF8ToUnicode(GStyleSaveRoot.string()), 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs on the first input only. It does the set-up itself if the driver
    // has not called LLVMFuzzerInitialize, and the null test keeps the modules from being started
    // twice.
    static bool started = [] {
        if (!GStyleSaveDevice)
            LLVMFuzzerInitialize(nullptr, nullptr);
        return true;
    }();
    (void)started;
    if (size > 1 << 16)
        return 0;
    std::error_code ec;
    // Emptying the root first means that whatever the walk at the end finds was written by this
    // input. A failed removal only sets ec, while create_directories below has no error code and
    // raises.
    fs::remove_all(GStyleSaveRoot, ec);
    const fs::path store = GStyleSaveRoot / "Slide Styles";
    fs::create_directories(store);
    UnicodeString text;
    if (!fuzz::FuzzText({reinterpret_cast<const char*>(data), size}, text))
        return 0;
    UnicodeString guid;
    BeginFrameUpdate();
    {
        TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(GStyleSaveDevice.Get());
        auto root = New<TFrameControl>(rootFrame.Get());
        root->SetSize(300, 200);
        auto* host = new TFrameControl(root->CreateChildFrame());
        Free(host);  // the root holds it
        host->SetSize(300, 200);
        auto editor = New<TStyleEditorHelper>(host);
        // Only the second folder exists at this point. If saving created "builtin", the walk below
        // would report it as written outside the store.
        auto stores = New<TStyleStorageHelper>(UTF8ToUnicode((GStyleSaveRoot / "builtin").string()),
                                               UTF8ToUnicode(store.string()), u"", u"12.0");
        editor->SetStorages(stores.Get());
        editor->SetDefaults(u"", u"User Styles", u"Fuzz");
        auto doc = New<TIniFile>();
        TByteString project;
        project.SetUnicode(UTF8ToUnicode(kStyleSaveProject));
        doc->LoadFromEscapedText(project);
        editor->Project = ShowModelOf(doc.Get());
        editor->Memo->ReplaceSelection(text);
        editor->SaveStyle(guid);
        // An empty guid is accepted, since hostile text need not lead to a saved style.
        if (!guid.empty() && !IsStyleGUIDText(guid))
            fuzz::FuzzFail("a saved style without a GUID");
        // The editor goes first, as it was built on host and given stores; FreeChildren then takes
        // host away. All of this, and the root's own release at the closing brace, happens before
        // EndFrameUpdate.
        editor.Reset();
        stores.Reset();
        root->FreeChildren();
    }
    EndFrameUpdate();
    // An error in opening or advancing the walk goes to ec and leaves the end iterator, so the
    // loop stops instead of raising.
    for (auto it = fs::recursive_directory_iterator(GStyleSaveRoot, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), GStyleSaveRoot).string();
        if (rel.rfind("Slide Styles", 0) != 0)
            fuzz::FuzzFail("written outside the user store");
        if (rel == "Slide Styles")
            continue;
        // Only the first name below the store is judged, so a file deep in a style's folder is
        // checked by that folder: "{guid}/a.png" gives "{guid}". The index "styles.ini" is the one
        // other name allowed.
        const fs::path inStore = fs::relative(it->path(), store);
        const std::string first = inStore.begin()->string();
        if (first != "styles.ini" && !IsStyleGUIDText(UTF8ToUnicode(first)))
            fuzz::FuzzFail("a style folder not named by a GUID");
    }
    return 0;
}
