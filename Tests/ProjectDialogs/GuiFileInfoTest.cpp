// The file information dialog on scripted form services: its rows as read-only edits under
// their captions, Close ending the run, and nothing opened for a file that is not there.
#include "ControlLibTestUtil.h"
#include "KovFileInfoFrame.h"
#include "ProjectTestSupport.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kov {
namespace {

// Makes a small picture with ImageMagick and opens the file information dialog on it, with a
// script that inspects the rows and clicks Close while the dialog runs. The counter runs tells
// whether a dialog opened at all, which is how the calls that must fail are checked. Without the
// convert tool the test is skipped.
TEST(GuiFileInfo, ShowsTheRowsReadOnlyAndOpensNothingForAMissingFile)
{
    if (std::system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TProgramEnv env;
    test::TScriptedFormsScope forms;
    const std::string file = (env.Folder().Path() / "picture.jpg").string();
    ASSERT_EQ(std::system(("convert -size 30x20 xc:red '" + file + "'").c_str()), 0);
    int32_t runs = 0;
    bool closed = false;
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        ++runs;
        // Current points to the dialog while it runs, which is how the script reaches it.
        TKovFileInfo* d = TKovFileInfo::Current;
        ASSERT_NE(d, nullptr);
        // Rows are found by their numeric names; a row that is missing leaves its pointer null and
        // ends the script at the asserts below.
        TOptionsProp* size = nullptr;
        TOptionsProp* name = nullptr;
        d->List->ForEachProp(
            [&](TOptionsProp* p, bool&) {
                if (p->GetName() == u"15")
                    size = p;
                if (p->GetName() == u"2")
                    name = p;
            },
            false);
        ASSERT_NE(size, nullptr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(size->GetText(), u"30 x 20");
        EXPECT_EQ(name->GetText(), u"picture.jpg");
        auto* edit = dynamic_cast<TFrameEdit*>(name->Editor);
        ASSERT_TRUE(edit && edit->Editor);
        EXPECT_TRUE(edit->Editor->ReadOnly) << "to select and copy, not to change";
        EXPECT_EQ(d->CloseButton->GetName(), u"btn_close");
        d->CloseButton->Click();
        closed = s->Closed;
    };
    EXPECT_TRUE(ShowFileInfo(UTF8ToUnicode(file), fikPicture, nullptr));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closed) << "Close ends the run";
    EXPECT_FALSE(ShowFileInfo(UTF8ToUnicode(file + ".gone"), fikPicture, nullptr));
    // A folder exists but is not a file, so it is refused like the missing path.
    EXPECT_FALSE(ShowFileInfo(UTF8ToUnicode(env.Folder().Path().string()), fikPicture, nullptr));
    EXPECT_EQ(runs, 1) << "nothing opened";
    // The script holds references to locals of this test and is static, so it must not outlast
    // them.
    test::TScriptedServices::Script = nullptr;
}

}  // namespace
}  // namespace kov
