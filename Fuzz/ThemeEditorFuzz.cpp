// Fuzz target: the bytes are a themes document ("Themes.ini"); every theme of its "Themes"
// section (the first few) is loaded into the theme editor under its fuzzed group and name, its
// rows are driven by commands from the input's first bytes (select, add, delete, move, typed
// repeat ranges), and the theme is saved into an object and written into a themes section of a
// temporary store, with the style copies that writing makes. Nothing may crash, trip an
// assertion or be undefined; a saved theme numbers exactly its rows, and nothing appears in the
// store folder outside "Themes" and "Slide Styles". Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "ProjectStartup.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "ThemeEditor.h"
#include "ThemeEditorDialog.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kov;

namespace {

TDrawFormServices* GThemeForm = nullptr;
std::filesystem::path GThemeRoot;

// A store whose one style has a folder under "Slide Styles", so writing themes copies it.
void MakeThemeStore()
{
    GThemeRoot = fuzz::FuzzScratch("kov-theme-editor-fuzz");
    const std::filesystem::path styles = GThemeRoot / "Slide Styles";
    std::filesystem::create_directories(styles / "{00000000-0000-0000-0000-000000000001}");
    const std::string guid = "{00000000-0000-0000-0000-000000000001}";
    FILE* f = std::fopen((styles / guid / "style.xml").c_str(), "wb");
    if (f) {
        const std::string xml = "<template name=\"One\" subtype=\"Cat\" guid=\"" + guid +
                                "\" minorversion=\"34\"><body><slide repeat=\"True\">"
                                "<sectionlink section=\"Slide1\"/></slide></body></template>";
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }
    f = std::fopen((styles / "styles.ini").c_str(), "wb");
    if (f) {
        const std::string index = "[" + guid + "]\nfilename=" +
                                  (styles / guid / "style.xml").string() + "\nname=One\nGUID=" +
                                  guid + "\nsubtype=Cat\nminorversion=34\ncount=1\n";
        std::fwrite(index.data(), 1, index.size(), f);
        std::fclose(f);
    }
    SetResourceRoots(UTF8ToUnicode(GThemeRoot.string()), 0);
}

void CheckNothingOutside()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GThemeRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "Themes" && name != "Slide Styles")
            fuzz::FuzzFail("something was written outside the themes and styles folders");
    }
}

void Drive(TThemeEditor* editor, const uint8_t* ops, size_t count)
{
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint8_t a = ops[i + 1];
        const int32_t rows = editor->Options->LineCount();
        switch (ops[i] % 7) {
        case 0: editor->SelectRow(editor->FirstStyleRow + a % std::max(1, rows)); break;
        case 1: editor->AddCommand(); break;
        case 2: editor->DeleteCommand(); break;
        case 3: editor->MoveUpCommand(); break;
        case 4: editor->MoveDownCommand(); break;
        case 5:
            if (auto* item = editor->GetRowItem(editor->GetSelectedRow())) {
                const std::string typed = std::to_string(a % 12) + "-" + std::to_string(a / 12);
                item->ParseRepeat(UTF8ToUnicode(typed));
            }
            break;
        case 6: editor->RunChangeTimer(); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps(),
                        FileAccessModuleSteps(), TransitionsModuleSteps(), ProjectModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GThemeForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GThemeForm->SetBoundsRect({0, 0, 800, 600});
    MakeThemeStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return 0;
    const size_t opCount = std::min<size_t>(data[0], 32);
    if (opCount + 1 >= size)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data + 1 + opCount, size - 1 - opCount).Get()))
        return 0;
    TIniSection* themes = TIniFile::FindSection(doc.Get(), u"Themes");
    if (!themes)
        return 0;
    auto store = New<TKOVStyleStorage>(UTF8ToUnicode((GThemeRoot / "Slide Styles" /
                                                      "styles.ini").string()));
    auto* host = HandToParent(new TFramePanel(GThemeForm->RootControl->CreateChildFrame()), u"");
    host->SetBoundsRect({0, 0, 800, 600});
    TThemeEditor* editor = CreateThemeEditor(host);
    editor->OnPreview = [](TIniObject*, const UnicodeString&, const UnicodeString&) {};
    editor->SetStyleStores({store.Get()});
    auto written = New<TIniFile>();
    int32_t themesSeen = 0;
    for (TIniObject* g = themes->GetFirstObject(); g && themesSeen < 6;
         g = themes->GetNextObject(g))
        for (TIniObject* t = g->GetFirstObject(); t && themesSeen < 6; t = g->GetNextObject(t)) {
            ++themesSeen;
            const UnicodeString group = g->GetName(), name = t->GetName();
            editor->SetGroupName(&group);
            editor->SetThemeName(&name);
            editor->SetTheme(t, group, name);
            Drive(editor, data + 1, opCount);
            auto saved = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"x", u"y"));
            const bool ok = editor->SaveTheme(saved.Get());
            if (ok != (editor->StyleRowCount() > 0))
                fuzz::FuzzFail("a theme saves exactly when it has rows");
            if (ok && TIniList::ReadString(saved.Get(), u"Count", {}) !=
                          UTF8ToUnicode(std::to_string(editor->StyleRowCount())))
                fuzz::FuzzFail("the saved count is not the number of rows");
            WriteEditedTheme(*editor, written->ForceSection(u"Themes"));
            CheckNothingOutside();
        }
    BeginFrameUpdate();
    Free(host);
    EndFrameUpdate();
    std::error_code ec;
    std::filesystem::remove_all(GThemeRoot / "Themes", ec);
    return 0;
}
