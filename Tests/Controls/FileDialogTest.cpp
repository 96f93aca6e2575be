// The open, save and folder dialogs: the dialog objects over a scripted runner (results, options
// passed, the owner form), and the frame dialog driven by keys and clicks without a window on a
// fixture folder (folders, typed names and paths, filters, selection, prompts, folder mode,
// hidden names, the picture preview, folders that cannot be read, names that are not UTF-8).
#include "FileDialogScope.h"
#include "ControlLibTestUtil.h"
#include "OsText.h"
#include "qxFormServices.h"
#include "qxFrameDialogs.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxImage.h"
#include "qxImagePanel.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxStrings.h"
#include "winDialogs.h"
#include "winFrameDialogs.h"
#include "winXPFileDialogs.h"
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <zlib.h>
#include <optional>

namespace kov {
namespace {

namespace fs = std::filesystem;
using test::TScriptedServices;

// Goes through the native byte string of the path, so the result can be compared with the texts
// the dialogs return.
UnicodeString PathOf(const fs::path& p)
{
    return FromOsText(p.string());
}

// Replaces the dialog runner for the scope.
using TRunnerScope = test::TFileDialogScope;

TEST(FrameDialogs, OpenSucceedingWithoutAFileGivesFalseAndAnEmptyName)
{
    // The runner reports success but adds no file. Execute has to treat that as no choice and also
    // clear the name proposed below, or a caller would go on with a file nobody picked.
    TRunnerScope r([](TSaveDialog&) { return true; });
    TRef<TFrameFormOpenDialog> d = NewOpenDialog(nullptr);
    d->FileName = u"/proposed.kov";
    EXPECT_FALSE(d->Execute());
    EXPECT_TRUE(d->FileName.empty());
    EXPECT_EQ(d->Files->GetCount(), 0);
}

TEST(FrameDialogs, ThreeFilesFillFilesAndTheFirstIsTheName)
{
    // Both are captured by reference, so they hold what the runner saw in the latest Execute.
    int32_t seenOptions = 0, seenIndex = 0;
    TRunnerScope r([&](TSaveDialog& d) {
        seenOptions = d.Options;
        seenIndex = d.FilterIndex;
        for (const char16_t* f : {u"/a/1.jpg", u"/a/2.jpg", u"/a/3.jpg"})
            d.Files->Add(f);
        // The filter index travels both ways: 3 is handed to the runner, and the 2 it leaves
        // behind is copied back into the dialog.
        d.FilterIndex = 2;
        return true;
    });
    TRef<TFrameFormOpenDialog> d = NewOpenDialog(nullptr);
    d->Options = 1;
    d->FilterIndex = 3;
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(d->Files->GetCount(), 3);
    EXPECT_EQ(d->FileName, u"/a/1.jpg");
    EXPECT_EQ(d->FilterIndex, 2);
    EXPECT_TRUE(seenOptions & ofAllowMultiSelect);
    EXPECT_EQ(seenIndex, 3);
    d->Options = 0;
    d->Execute();
    EXPECT_FALSE(seenOptions & ofAllowMultiSelect) << "one file unless bit 0 asks for several";
}

TEST(FrameDialogs, SavePassesTheOverwritePromptOnlyWhenAsked)
{
    for (int32_t options : {0, 1}) {
        // With all bits set at the start, the overwrite check for options 0 would fail if the
        // runner were never called.
        int32_t seen = -1;
        TRunnerScope r([&](TSaveDialog& d) {
            seen = d.Options;
            d.FileName = u"/out/x.kov";
            return true;
        });
        TRef<TFrameFormSaveDialog> d = NewSaveDialog(nullptr);
        d->Options = options;
        ASSERT_TRUE(d->Execute());
        EXPECT_EQ(d->FileName, u"/out/x.kov");
        EXPECT_EQ((seen & ofOverwritePrompt) != 0, options == 1);
    }
}

TEST(FrameDialogs, TheOwnerIsTheControlsFormElseTheMainWindow)
{
    test::TScriptedFormsScope scope;
    // The casts hold only while the scope above is alive, since it makes CreateFormServices return
    // scripted services.
    auto* main = static_cast<TScriptedServices*>(CreateFormServices(0, false));
    auto* other = static_cast<TScriptedServices*>(CreateFormServices(3, false));
    main->IsMainForm = true;
    other->IsMainForm = false;
    TFormServices* seen = nullptr;
    TRunnerScope r([&](TSaveDialog& d) {
        seen = d.Owner;
        // Returning false is enough here, as only the owner seen by the runner is checked.
        return false;
    });
    TRef<TFrameFormFolderDialog> byServices = NewFolderDialog(other);
    EXPECT_EQ(byServices->OwnerControl, other->RootControl);
    byServices->Execute();
    EXPECT_EQ(seen, other);
    // No services, a control on a form: that control's form.
    auto* c = CreateFramePanel(other->RootControl->CreateChildFrame(), u"");
    auto d = New<TFrameOpenDialog>(nullptr, c);
    d->Execute();
    EXPECT_EQ(seen, other);
    auto none = New<TFrameSaveDialog>(nullptr, nullptr);
    none->Execute();
    EXPECT_EQ(seen, main) << "neither: the main window";
    Free(other);
    Free(main);
}

// A w x h red RGB picture.
void WritePng(const fs::path& p, uint32_t w, uint32_t h)
{
    // PNG stores its numbers with the highest byte first, so 64 becomes 00 00 00 40.
    auto be = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    // A chunk is length, type, data and checksum. The length counts the data alone while the
    // checksum covers type and data, so the two are joined before crc32 runs.
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be(out, uint32_t(data.size()));
        const std::string td = std::string(type, 4) + data;
        out += td;
        be(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size()))));
    };
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
        // Each row starts with a filter byte, where 0 means unfiltered. A row 64 pixels wide thus
        // takes 1 + 64 * 3 = 193 bytes.
        raw += '\0';
        for (uint32_t x = 0; x < w; ++x)
            raw += std::string("\xff\x00\x00", 3);
    }
    // The buffer is made for the worst case. compress then sets zn to the real size, and the
    // resize cuts off the unused rest, which would otherwise end up in the IDAT chunk.
    std::string z(compressBound(uLong(raw.size())), '\0');
    uLongf zn = uLongf(z.size());
    compress(reinterpret_cast<Bytef*>(z.data()), &zn, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    z.resize(zn);
    std::string ihdr;
    be(ihdr, w);
    be(ihdr, h);
    // Eight bits per channel and colour type 2, plain RGB, then zeros for compression, filter and
    // interlace. The length is given because the text would otherwise end at its first zero byte.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    std::ofstream(p, std::ios::binary) << png;
}

// --- the frame dialog ------------------------------------------------------------------------

class FileDialog : public testing::Test {
protected:
    // The rows in the tests count on these entries: 0 is sub, 1 a.jpg, 2 b.JPG and 3 c.txt, with
    // .dot.txt hidden. Another visible file here would shift the row numbers and change the
    // expected listings.
    void SetUp() override
    {
        const fs::path d = Tmp.Path();
        fs::create_directory(d / "sub");
        Write(d / "sub/inner.txt");
        Write(d / "a.jpg");
        Write(d / "b.JPG");
        Write(d / "c.txt");
        Write(d / ".dot.txt");
        // The controls seam as installed, its boxes answered here.
        TControlsSeam seam = ControlsSeam().Get();
        // Stands in for the message boxes. Notices are only recorded and return 0. Questions take
        // the next queued answer, and with none queued the answer is 1, no, so a question a test
        // did not expect is not agreed to.
        seam.FileDialogMessage = [this](TFormServices*, const UnicodeString& text, bool question) {
            Messages.push_back(text);
            if (!question)
                return 0;
            Questions.push_back(text);
            const int32_t a = Answers.empty() ? 1 : Answers.front();
            if (!Answers.empty())
                Answers.pop_front();
            return a;
        };
        // Kept in an optional so that the replacement can end before the fixture does, which the
        // test of the question box's title needs.
        Boxes.emplace(ControlsSeam(), std::move(seam));
    }
    // The seam goes back first because its lambda uses this fixture. A test that opens a second
    // dialog has to free the first itself and set S to nullptr, or Open would lose it and this
    // would free only the last one.
    void TearDown() override
    {
        Boxes.reset();
        if (S)
            Free(S);
    }
    static void Write(const fs::path& p) { std::ofstream(p) << "text"; }
    UnicodeString Dir() const { return PathOf(Tmp.Path()); }
    UnicodeString In(const char* name) const { return PathOf(Tmp.Path() / name); }

    // Makes a new form each time and overwrites S and F without freeing what they held. The dialog
    // starts in the fixture folder, and only save dialogs get the default extension txt.
    void Open(int32_t kind, int32_t options, const UnicodeString& filter = u"",
              int32_t filterIndex = 1, bool preview = false)
    {
        S = static_cast<TScriptedServices*>(CreateFormServices(3, false));
        F = CreateDialogForm<TFileDialogForm>(S->RootControl);
        // The size is fixed so that the layout, and with it the mouse positions and the caption
        // width checked later, does not depend on a screen.
        S->Tree.Root->SetSize(640, 480);
        TFileDialogSetup setup;
        setup.Kind = kind;
        setup.Options = options;
        setup.Filter = filter;
        setup.FilterIndex = filterIndex;
        setup.InitialDir = Dir();
        setup.ShowPreview = preview;
        setup.DefaultExt = kind == fdkSave ? u"txt" : u"";
        F->Setup(setup);
        // Keys go in at the root, so the list needs the focus for the arrow, Enter and Back keys
        // sent by the tests.
        F->List->Rows->SetFocus();
    }
    void Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        S->Tree.Root->DispatchKey(k);
    }
    // Types text into the name editor and presses OK.
    void TypeAndOk(const UnicodeString& text)
    {
        F->NameEdit->SetText(text);
        F->NameEdit->SetFocus();
        Ok();
    }
    // Button 0 is OK. Clicking it directly leaves the focus where the test put it.
    void Ok() { F->ButtonsPanel()->GetButton(0)->Click(); }
    std::vector<UnicodeString> Names() const
    {
        std::vector<UnicodeString> n;
        for (const TFileEntry& e : F->List->Entries)
            n.push_back(e.Name);
        return n;
    }
    // A cancelled dialog is closed as well, so Result has to be looked at too.
    bool ClosedWithChoice() const { return S->Closed && S->Result; }
    // A press on row index of the list, with modifiers.
    void ClickRow(int32_t row, TShiftState shift, bool doubleClick = false)
    {
        // Starts 3 pixels below the row's top edge and adds the position of each parent up to the
        // root. With rows 20 high, row 2 would start from y = 43. No scroll offset is added, so
        // the row must be in view in an unscrolled list.
        TPoint p{5, row * F->List->Rows->RowHeight() + 3};
        for (TFrameControl* c = F->List->Rows; c && c != S->Tree.Root.Get(); c = c->Parent()) {
            const TPoint o = c->GetPosition();
            p.X += o.X;
            p.Y += o.Y;
        }
        // A double click is sent as one event without a release, so callers send a plain click
        // first, as a mouse would.
        S->Tree.Mouse(p, doubleClick ? fkDoubleClick : uint8_t(fkDown), fbLeft, shift);
        if (!doubleClick)
            S->Tree.Mouse(p, fkUp, fbLeft, shift);
    }

    test::TScriptedFormsScope Scope;
    test::TTempFolder Tmp;
    TScriptedServices* S = nullptr;
    TFileDialogForm* F = nullptr;
    std::optional<TSeamScope<TControlsSeam>> Boxes;
    // Messages collects the texts of both notices and questions, Questions those of the questions
    // alone.
    std::vector<UnicodeString> Messages, Questions;
    std::deque<int32_t> Answers;  // 0 yes, 1 no
};

TEST_F(FileDialog, EntersAFolderByKeyAndGoesUpToIt)
{
    Open(fdkOpen, ofFileMustExist);
    EXPECT_EQ(Names(), (std::vector<UnicodeString>{u"sub", u"a.jpg", u"b.JPG", u"c.txt"}))
        << "folders first, no dot files";
    // Home makes row 0 current, the folder sub, so Enter opens it and does not close the dialog.
    Key(vkHome);
    Key(vkReturn);
    EXPECT_EQ(F->Folder(), In("sub"));
    EXPECT_EQ(Names(), (std::vector<UnicodeString>{u"inner.txt"}));
    Key(vkBack);
    EXPECT_EQ(F->Folder(), Dir());
    EXPECT_EQ(F->List->Current, 0) << "the folder we came from is current";
    ClickRow(0, 0);
    ClickRow(0, 0, true);
    EXPECT_EQ(F->Folder(), In("sub")) << "a double click opens a folder";
    F->UpButton->Click();
    EXPECT_EQ(F->Folder(), Dir());
    EXPECT_FALSE(S->Closed);
}

TEST_F(FileDialog, DownDownEnterChoosesTheSecondFile)
{
    Open(fdkOpen, ofFileMustExist);
    // No row is current at first, so it takes three presses to reach row 2, the second file.
    Key(vkDown);  // sub
    Key(vkDown);  // a.jpg
    Key(vkDown);  // b.JPG
    EXPECT_EQ(F->NameEdit->GetText(), u"b.JPG");
    Key(vkReturn);
    ASSERT_TRUE(ClosedWithChoice());
    EXPECT_EQ(F->Chosen, (std::vector<UnicodeString>{In("b.JPG")}));
}

TEST_F(FileDialog, TypedNamesAndPathsResolveAgainstTheFolder)
{
    struct Case {
        const char16_t* Typed;
        const char* Chosen;  // nil: the dialog stays open with a message
        const char* Why;
    };
    const Case kCases[] = {
        {u"c.txt", "c.txt", "a bare name"},
        {u"sub/inner.txt", "sub/inner.txt", "a relative path"},
        {u"sub/../a.jpg", "a.jpg", "\"..\" is taken out"},
        {u"nope/x.txt", nullptr, "a missing folder"},
        {u"missing.txt", nullptr, "the file must exist"},
        {u"~bob/x", nullptr, "another user's home"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        Open(fdkOpen, ofFileMustExist);
        // Messages lives as long as the fixture, so the text of an earlier refused case would
        // spoil the count of one.
        Messages.clear();
        TypeAndOk(c.Typed);
        if (c.Chosen) {
            EXPECT_TRUE(ClosedWithChoice());
            EXPECT_EQ(F->Chosen, (std::vector<UnicodeString>{In(c.Chosen)}));
        } else {
            EXPECT_FALSE(S->Closed);
            EXPECT_EQ(Messages.size(), 1u);
        }
        // Open runs once per case and would overwrite S, so the form is freed here and the pointer
        // cleared for TearDown.
        Free(S);
        S = nullptr;
    }
    // In open mode a folder's name is never the choice itself: OK goes into it, empties the name
    // box and keeps the dialog open.
    Open(fdkOpen, 0);
    TypeAndOk(u"sub");
    EXPECT_FALSE(S->Closed);
    EXPECT_EQ(F->Folder(), In("sub")) << "a typed folder is opened";
    EXPECT_EQ(F->NameEdit->GetText(), u"");
}

TEST_F(FileDialog, FiltersMatchWithoutCaseAndTheIndexIsPreselected)
{
    // The index counts pairs from 1, so 2 stands for Text and leaves c.txt as the only file.
    // Folders are listed whatever the filter says.
    Open(fdkOpen, 0, u"Pictures|*.JPG|Text|*.txt", 2);
    EXPECT_EQ(F->FilterIndex(), 2);
    EXPECT_EQ(F->FilterButton->GetCaption()->GetText(), u"Text");
    EXPECT_EQ(Names(), (std::vector<UnicodeString>{u"sub", u"c.txt"}));
    F->SetFilterIndex(1);
    EXPECT_EQ(Names(), (std::vector<UnicodeString>{u"sub", u"a.jpg", u"b.JPG"}))
        << "\"*.JPG\" matches \"a.jpg\"";
    // A name with a star is used as a filter and not as a file. It replaces the Pictures pattern
    // chosen above, so c.txt appears and the two pictures go.
    TypeAndOk(u"*.TXT");
    EXPECT_EQ(Names(), (std::vector<UnicodeString>{u"sub", u"c.txt"})) << "a typed pattern";
    EXPECT_FALSE(S->Closed);
}

TEST_F(FileDialog, CtrlAndShiftSelectSeveralOnlyWhereAllowed)
{
    Open(fdkOpen, ofAllowMultiSelect);
    ClickRow(1, 0);          // a.jpg
    // The range runs from the row of the plain click to this one, so it takes in rows 1 to 3.
    ClickRow(3, ssShift);    // a.jpg .. c.txt
    EXPECT_EQ(F->List->SelectedRows(), (std::vector<int32_t>{1, 2, 3}));
    ClickRow(2, ssCtrl);     // b.JPG off
    EXPECT_EQ(F->List->SelectedRows(), (std::vector<int32_t>{1, 3}));
    // Several names are each put in quotes with a space between them, which is also the form in
    // which they can be typed.
    EXPECT_EQ(F->NameEdit->GetText(), u"\"a.jpg\" \"c.txt\"");
    Key(vkUp, ssShift);      // from c.txt (current after the Ctrl click: b.JPG) up
    Ok();
    ASSERT_TRUE(ClosedWithChoice());
    // Only the counts are compared: whatever Shift+Up left selected, each selected row must give
    // one chosen path.
    EXPECT_EQ(F->Chosen.size(), F->List->SelectedRows().size());
    Free(S);
    S = nullptr;

    Open(fdkOpen, 0);
    // Without the multi-select bit the modifiers are ignored and each click replaces the
    // selection, so only the last row clicked, 2, remains.
    ClickRow(1, 0);
    ClickRow(3, ssShift);
    ClickRow(2, ssCtrl);
    EXPECT_EQ(F->List->SelectedRows(), (std::vector<int32_t>{2})) << "one file: plain clicks";
    // Typing is no way around the limit: two quoted names are refused with one message and the
    // dialog stays open.
    TypeAndOk(u"\"a.jpg\" \"c.txt\"");
    EXPECT_FALSE(S->Closed);
    EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(FileDialog, SaveAddsTheDefaultExtensionAndAsksBeforeOverwriting)
{
    Open(fdkSave, ofOverwritePrompt);
    // The typed c first becomes c.txt through the default extension, and that file exists. The
    // question must be about the completed name, or the file would be overwritten unasked.
    Answers = {1};
    TypeAndOk(u"c");
    EXPECT_EQ(Questions.size(), 1u) << "c.txt exists";
    EXPECT_FALSE(S->Closed) << "answered no";
    // The earlier answer was used up by its question, so a new one is queued.
    Answers = {0};
    TypeAndOk(u"c");
    ASSERT_TRUE(ClosedWithChoice());
    EXPECT_EQ(F->Chosen[0], In("c.txt"));
    Free(S);
    S = nullptr;

    // The two questions asked above are still recorded and would break the check that none is
    // asked.
    Questions.clear();
    Open(fdkSave, 0);
    TypeAndOk(u"c.txt");
    EXPECT_TRUE(ClosedWithChoice());
    EXPECT_TRUE(Questions.empty()) << "no prompt unless asked";
    Free(S);
    S = nullptr;
    Open(fdkSave, ofOverwritePrompt);
    TypeAndOk(u"new");
    EXPECT_TRUE(ClosedWithChoice());
    EXPECT_EQ(F->Chosen[0], In("new.txt"));
    EXPECT_TRUE(Questions.empty()) << "a new file needs no question";
}

TEST_F(FileDialog, TheTypeBoxShowsItsWholeTextAndTheQuestionsTakeTheDialogsTitle)
{
    // Opens with the short type and switches to the long one below, so the width is measured with
    // the text most likely to be cut.
    Open(fdkSave, ofOverwritePrompt, u"Kovalite Projects (*.kov)|*.kov|Text|*.txt", 2);
    TFrameCaption* type = F->FilterButton->GetCaption();
    F->SetFilterIndex(1);
    EXPECT_LE(type->GetPreferredWidth(), type->Width())
        << ToOsText(type->GetText()) << " is cut at the dialog's size";
    // The program's own question box, over the dialog.
    Boxes.reset();
    std::vector<UnicodeString> captions;
    // The real box is a scripted form here, so this notes its title and closes it with false,
    // which answers no.
    TScriptedServices::Script = [&](TScriptedServices* box) {
        captions.push_back(box->Caption);
        box->Close(false);
    };
    F->SetFilterIndex(2);
    TypeAndOk(u"c");
    // Script is static and its lambda refers to the local captions, so it is cleared before the
    // test can return.
    TScriptedServices::Script = nullptr;
    ASSERT_EQ(captions.size(), 1u) << "c.txt exists: the overwrite question";
    EXPECT_EQ(captions[0], S->Caption);
    EXPECT_EQ(ToOsText(captions[0]), "Save As");
}

TEST_F(FileDialog, AProjectsLockFileIsNotListedOtherFilesAre)
{
    // A lock file is hidden only when its project is listed beside it, and case does not matter:
    // Show.kov hides Show.lock and show.LOCK. Other.lock stays because there is no Other.kov, and
    // Show.kov.lock stays although it ends the same way.
    for (const char* name : {"Show.kov", "Show.lock", "show.LOCK", "Other.lock", "Show.kov.lock"})
        Write(Tmp.Path() / name);
    Open(fdkSave, 0, u"Executable shows (*)|*");
    std::vector<UnicodeString> names = Names();
    for (const char16_t* gone : {u"Show.lock", u"show.LOCK"})
        EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << ToOsText(gone);
    for (const char16_t* kept : {u"Show.kov", u"Other.lock", u"Show.kov.lock", u"c.txt"})
        EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << ToOsText(kept);
    // Going up makes the folder just left the current row, so activating that row leads straight
    // back and builds the listing anew.
    F->Up();
    F->ActivateCurrent();  // back into the folder
    names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Show.lock"), 0) << "after navigating";
}

TEST_F(FileDialog, CreatePromptAndFileMustExist)
{
    Open(fdkOpen, ofCreatePrompt);
    // The file is missing, so the dialog asks whether to create it. No keeps the dialog open, and
    // yes closes it with the typed name as the choice.
    Answers = {1};
    TypeAndOk(u"new.txt");
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_FALSE(S->Closed);
    Answers = {0};
    TypeAndOk(u"new.txt");
    EXPECT_TRUE(ClosedWithChoice());
    Free(S);
    S = nullptr;
    Open(fdkOpen, ofFileMustExist);
    TypeAndOk(u"new.txt");
    EXPECT_FALSE(S->Closed);
    // Looks at the last message, since the two questions from the first half are in the same list.
    EXPECT_NE(Messages.back().find(u"File not found"), UnicodeString::npos);
}

TEST_F(FileDialog, FolderModeListsFoldersAndChoosesOne)
{
    // Files are left out altogether, so sub is the only row.
    Open(fdkFolder, 0);
    EXPECT_EQ(Names(), (std::vector<UnicodeString>{u"sub"}));
    EXPECT_FALSE(F->FilterButton->GetVisible());
    Ok();
    ASSERT_TRUE(ClosedWithChoice());
    EXPECT_EQ(F->Chosen[0], Dir()) << "nothing typed: the folder shown";
    Free(S);
    S = nullptr;
    Open(fdkFolder, 0);
    Key(vkDown);
    EXPECT_EQ(F->NameEdit->GetText(), u"sub");
    // OK is pressed with the focus in the name box. The same name would be opened in open mode; in
    // folder mode it is the choice and closes the dialog.
    F->NameEdit->SetFocus();
    Ok();
    ASSERT_TRUE(ClosedWithChoice());
    EXPECT_EQ(F->Chosen[0], In("sub"));
}

TEST_F(FileDialog, DotFilesOnlyWithTheirBit)
{
    Open(fdkOpen, ofForceShowHidden);
    // Among the files the dot sorts ahead of the letters, which puts the hidden file right after
    // the folder.
    EXPECT_EQ(Names(),
              (std::vector<UnicodeString>{u"sub", u".dot.txt", u"a.jpg", u"b.JPG", u"c.txt"}));
}

TEST_F(FileDialog, PreviewShowsAPicturesSizeAndClearsForText)
{
    // The picture is written before Open because the folder is listed there.
    const fs::path png = Tmp.Path() / "d.png";
    WritePng(png, 64, 48);
    Open(fdkOpen, 0, u"", 1, true);
    ASSERT_NE(F->Preview, nullptr);
    const auto names = Names();
    // Finds rows by name, so the test does not depend on where the new picture is sorted in. A
    // missing name would give the number of rows, one past the last.
    const auto at = [&](const char16_t* n) {
        return int32_t(std::find(names.begin(), names.end(), UnicodeString(n)) - names.begin());
    };
    F->List->FocusRow(at(u"d.png"), smPlain);
    EXPECT_EQ(F->PreviewLabel->GetText(), u"(64x48)");
    EXPECT_NE(F->Preview->Image(), nullptr);
    // Moving from the picture to a text must empty both label and image, or the old preview would
    // seem to belong to c.txt.
    F->List->FocusRow(at(u"c.txt"), smPlain);
    EXPECT_EQ(F->PreviewLabel->GetText(), u"");
    EXPECT_EQ(F->Preview->Image(), nullptr);
}

TEST_F(FileDialog, AFolderThatCannotBeReadLeavesTheDialogWhereItWas)
{
    Open(fdkOpen, 0);
    EXPECT_FALSE(F->Navigate(In("no-such-folder")));
    EXPECT_EQ(F->Folder(), Dir());
    EXPECT_EQ(Messages.size(), 1u);
    // A failed step may not leave the old folder's name above an empty list, so folder and rows
    // are both checked.
    EXPECT_EQ(Names().size(), 4u) << "the listing stays";
    EXPECT_FALSE(F->Navigate(In("c.txt"))) << "a file is no folder";
    EXPECT_EQ(Messages.size(), 2u);
    // Root may read a folder whatever its permission bits say, so as root this step would open it
    // and the check would fail.
    if (geteuid() != 0) {
        fs::create_directory(Tmp.Path() / "locked");
        fs::permissions(Tmp.Path() / "locked", fs::perms::none);
        EXPECT_FALSE(F->Navigate(In("locked")));
        EXPECT_EQ(F->Folder(), Dir());
    }
}

TEST_F(FileDialog, ANameThatIsNotUtf8CannotBeChosenNorBeTakenForAnother)
{
    // The byte FF is never valid in UTF-8 and is shown as U+FFFD. With the second file really
    // named that way, both rows carry the same text.
    Write(Tmp.Path() / "\xff.txt");
    Write(Tmp.Path() / "\xef\xbf\xbd.txt");  // U+FFFD itself: the same on screen
    Open(fdkOpen, 0);
    const auto names = Names();
    ASSERT_EQ(std::count(names.begin(), names.end(), UnicodeString(u"\uFFFD.txt")), 2);
    // Takes the first of the two equal rows, which the message below shows to be the invalid one.
    // A choice made from the shown text alone would have named the other file, which exists, and
    // opened the wrong one.
    const int32_t row = int32_t(std::find(names.begin(), names.end(), u"\uFFFD.txt") - names.begin());
    F->List->FocusRow(row, smPlain);
    Key(vkReturn);
    EXPECT_FALSE(S->Closed);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find(u"not valid text"), UnicodeString::npos);
}

}  // namespace
}  // namespace kov
