// Starts the modules as the authoring program does and opens the slide styles dialog over a user
// style store of 500 styles in 20 categories (copies of the shipped framed-picture style) and a
// user themes document of 200 themes in 10 categories, COUNT times one after the other. For each
// it prints two figures in microseconds from the call that makes the dialog: to the end of its
// first present, and to the end of the first present with the category tabs and the first
// category's styles listed; then it closes the dialog with Close. The styles dialog benchmark
// runs it on the X server it runs under.
//   kov_styles_dialog_once COUNT [cpu]
// cpu: the CPU surface, not the GL drawer. With KOV_ONCE_SCREENSHOT set to a PNG file, the
// screen under the first dialog is saved there (ImageMagick's import) before it closes.
#include "OncePaintWatch.h"
#include "OncePictures.h"
#include "OnceStart.h"
#include "StylesDialogNames.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "ObjectsStartup.h"
#include "ProjectStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "StylePageCategoryList.h"
#include "StylePageStyleList.h"
#include "StylesDialog.h"
#include "TransitionsStartup.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;
namespace fs = std::filesystem;

TKOVStyleDlg* GSdDialog = nullptr;

// Whether the dialog shows its category tabs and the first category's styles.
bool SdListsFilled()
{
    TFrameStyleHelper* page = GSdDialog ? GSdDialog->StylePanel.Get() : nullptr;
    return page && page->StylePanel && page->StylePanel->ListBox &&
           page->StylePanel->ListBox->List->GetCount() > 0;
}

const fs::path GSdFolder = "/tmp/kov_styles_dialog_once_" + std::to_string(getpid());

std::string SdGuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "{5A1D%04X-0000-4000-8000-0000000000AA}", n);
    return text;
}

// The user store: each style a copy of the shipped framed picture under its own GUID and name.
// Its index file's path.
std::string SdWriteStore()
{
    const fs::path shipped = fs::path(KOV_DATA_FOLDER) / "StylesAndTransitions" / "Slide Styles" /
                             "{5A1D0001-0000-4000-8000-000000000001}";
    std::ifstream xmlIn(shipped / "style.xml", std::ios::binary);
    const std::string xml{std::istreambuf_iterator<char>(xmlIn), {}};
    const std::string shippedGuid = "{5A1D0001-0000-4000-8000-000000000001}";
    const fs::path store = GSdFolder / "Slide Styles";
    std::string index;
    char name[64];
    for (int n = 0; n < kDialogStyles; ++n) {
        const std::string guid = SdGuid(n);
        const fs::path dir = store / guid;
        fs::create_directories(dir);
        std::string own = xml;
        for (size_t at = own.find(shippedGuid); at != std::string::npos;
             at = own.find(shippedGuid, at + guid.size()))
            own.replace(at, shippedGuid.size(), guid);
        std::ofstream(dir / "style.xml", std::ios::binary) << own;
        fs::copy_file(shipped / "source.kov", dir / "source.kov");
        DialogStyleName(n, name, sizeof name);
        index += "[" + guid + "]\r\nfilename=" + (dir / "style.xml").string() + "\r\nname=" +
                 name + "\r\nGUID=" + guid + "\r\nsubtype=Category " +
                 std::to_string(n % kStyleCategories) +
                 "\r\nauthor=A\r\naspect=16:9\r\nminorversion=34\r\ncount=1\r\nfixed=0\r\n";
    }
    const fs::path file = store / "styles.ini";
    std::ofstream(file, std::ios::binary) << index;
    return file.string();
}

// The user themes document: theme n in category n % 10, of style n and style n + 1.
std::string SdWriteThemes()
{
    auto doc = New<TIniFile>();
    TIniSection* themes = doc->ForceSection(u"Themes");
    TIniList::WriteString(themes, u"minorversion", u"34");
    char name[64];
    for (int n = 0; n < kDialogThemes; ++n) {
        const UnicodeString group = UTF8ToUnicode("Themes " + std::to_string(n % kThemeCategories));
        TIniObject* g = themes->FindObject(group);
        if (!g)
            g = TIniObject::Create(themes, group, u"grouptheme");
        DialogThemeName(n, name, sizeof name);
        auto* t = TIniObject::Create(g, UTF8ToUnicode(name), u"theme");
        TIniList::WriteString(t, u"Count", u"2");
        TIniList::WriteString(t, u"Item1", UTF8ToUnicode(SdGuid(n % kDialogStyles)));
        TIniList::WriteString(t, u"Item2", UTF8ToUnicode(SdGuid((n + 1) % kDialogStyles)));
    }
    const fs::path file = GSdFolder / "Themes.ini";
    doc->SaveToFile(UTF8ToUnicode(file.string()));
    return file.string();
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    once::InstallProgramImagingSeam();
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(TransitionsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(SceneModuleSteps());
    StartModules(ControlLibModuleSteps());
    StartModules(ShowModuleSteps());
    CreateApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 2 && std::string(argv[2]) == "cpu")
        DrawFormsWith3D = false;
    LoadLanguageFiles(UTF8ToUnicode(KOV_DATA_FOLDER), u"English");
    fs::remove_all(GSdFolder);
    TKOVStyleDlg::UseStyleStores({}, UTF8ToUnicode(SdWriteStore()));
    TKOVStyleDlg::UseThemeFiles({}, UTF8ToUnicode(SdWriteThemes()));
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    int status = 0;
    once::PaintWatch.IsFilled = SdListsFilled;
    once::PaintWatch.Close = [] { GSdDialog->Finish(sdrClosed); };
    for (int i = 0; i < count; ++i) {
        auto settings = New<TIniSection>();
        TStylesDialogSetup setup;
        setup.Settings = settings.Get();
        once::ArmPaintWatch();
        GSdDialog = CreateStylesDialog(project.Get(), setup, {});
        TFormServices* services = FormServicesOf(GSdDialog);
        services->ShowModal(nullptr);
        once::PaintWatch.Armed = false;
        GSdDialog = nullptr;
        Free(services);
        if (!once::PaintWatch.Filled) {
            status = 1;
            break;
        }
        std::printf("%lld %lld\n", once::PaintWatch.Micros(once::PaintWatch.FirstAt),
                    once::PaintWatch.Micros(once::PaintWatch.FilledAt));
        std::fflush(stdout);
        // What the closed dialog left queued; bounded, as the program's clock posts for ever.
        for (int turn = 0; turn < 200 && Application->ProcessMessages(0, 0) > 0; ++turn) {
        }
    }
    TKOVStyleDlg::UseStyleStores({}, {});
    TKOVStyleDlg::UseThemeFiles({}, {});
    std::error_code error;
    fs::remove_all(GSdFolder, error);
    std::fflush(nullptr);
    _exit(status);
}
