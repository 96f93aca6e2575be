// Helpers of the main window tests: the program's folders of the test's own with the English
// texts, and the main window made as the editor makes it.
#pragma once
#include "GuiTestUtil.h"
#include "KovLangTexts.h"
#include "ShellTestSupport.h"
#include "StudioStartup.h"
#include "UnitMain.h"
#include "qxDrawFormServices.h"
#include <memory>

namespace kov::test {

// A program folder with "English.ini", the program object over it, and the main window.
class MainWindowTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        Env = std::make_unique<TStudioEnv>();
        Env->Write("bin/English.ini", ReadText(KOV_ENGLISH_INI));
        GetKovProgram();  // loads the options and the English texts
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        CloseWindow();
        Pump();
        DrawFormsWith3D = true;
        CurrentThemeIndex = 0;
        FreeLanguageFiles();
        Env.reset();
        GuiAppTest::TearDown();
    }
    // Makes the main window; its notes go to Notes (they outlive the window).
    TMainFrame* Open()
    {
        Form = CreateStudioMainWindow();
        Frame = CurrentMainFrame();
        if (Frame) {
            Notes = Frame->Log;  // the start-up's notes
            Frame->OnNote = [this](const std::string& e) { Notes.push_back(e); };
        }
        Services = Frame ? static_cast<TDrawFormServices*>(Frame->FormServices) : nullptr;
        return Frame;
    }
    // Closes as the user does (the close query runs); true when the window went.
    bool CloseWindow()
    {
        if (!Services || !Services->ServiceForm)
            return true;
        Services->ServiceForm->Close();
        // A closed main form is freed by a message of its own.
        for (int i = 0; i < 20 && CurrentMainFrame(); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            Pump();
        }
        if (CurrentMainFrame())
            return false;
        Services = nullptr;
        Frame = nullptr;
        return true;
    }
    // The index of entry in Notes, -1 when absent.
    int32_t NoteAt(const std::string& entry) const
    {
        for (size_t i = 0; i < Notes.size(); ++i)
            if (Notes[i] == entry)
                return int32_t(i);
        return -1;
    }
    static std::string ReadText(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::unique_ptr<TStudioEnv> Env;
    TQxForm* Form = nullptr;
    TMainFrame* Frame = nullptr;
    TDrawFormServices* Services = nullptr;
    std::vector<std::string> Notes;
};

}  // namespace kov::test
