// winXPFileDialogs - the program's own open, save and folder dialogs, drawn with frame controls:
// a folder row (Up, the user's places, the folder shown), the folder's entries (folders first,
// then the files the chosen filter matches), a name editor, the filter drop-down, an optional
// picture preview, and OK and Cancel.
//
// The entries are plain records painted a page at a time through the list theme; icons and text
// images are made only for the rows in view. Enter or a double click opens a folder or chooses;
// Ctrl and Shift select several files where the options allow. Questions and notices go through
// the controls seam's FileDialogMessage (a message box; tests script it). Main thread only; the form's controls
// belong to its tree.
#pragma once
#include "qxFileDialogUtils.h"
#include "qxFrameControls.h"
#include "qxFrameDialogForm.h"
#include "qxFrameScrollBox.h"
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TFileDialogForm;
class TImage;
class TImagePanel;
class TListTheme;
class TSaveDialog;

// The rows of the listing, as tall as all of them; paints only those in view.
class TFileRows : public TFrameControl {
public:
    TFileRows(TDrawFrame* frame, TFileDialogForm* dialog);
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void KeyEvent(TKeyboardData& key) override;
    void FocusChanged(bool focused) override;
    bool GetTabStop() override { return true; }

    int32_t RowHeight();
    TFileDialogForm* Dialog;  // not owned: the dialog holds the rows

private:
    TImage* IconFor(const TFileEntry& e);
    std::map<UnicodeString, TRef<TImage>> FIcons;  // by icon location
    int32_t FRowHeight = 0;
};

// The scrolled view of the listing.
class TFileListBox : public TFrameScrollBox {
public:
    explicit TFileListBox(TDrawFrame* frame);
    void Start(TFileDialogForm* dialog);

    // Takes the listing; nothing is current or selected, the view at its top.
    void SetEntries(std::vector<TFileEntry>&& entries);
    int32_t Count() const { return int32_t(Entries.size()); }
    // Moves the current row (clamped) and selects as the mode says (plain, range, toggle);
    // keeps it in view.
    void FocusRow(int32_t index, int32_t mode);
    void SelectAll();
    // The selected rows in order.
    std::vector<int32_t> SelectedRows() const;
    void ScrollRowIntoView(int32_t index);
    void Relayout();
    void Resize() override;
    void MouseEvent(TMouseEx& mouse) override;

    std::vector<TFileEntry> Entries;
    std::vector<uint8_t> Selected;  // per row
    int32_t Current = -1, Anchor = -1;
    bool MultiSelect = false;
    TFileRows* Rows = nullptr;  // a child of the content
    TRef<TListTheme> Theme;

private:
    TFileDialogForm* FDialog = nullptr;
};

// What a dialog run asks for.
struct TFileDialogSetup {
    int32_t Kind = 0;  // fdkOpen, fdkSave, fdkFolder
    int32_t Options = 0;
    UnicodeString Title, Filter, InitialDir, FileName, DefaultExt;
    int32_t FilterIndex = 1;
    bool ShowPreview = false;
};

class TFileDialogForm : public TFrameDialogForm {
public:
    TFileDialogForm(TFrameControl* owner, bool fillOwner);
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Takes the request and opens its first folder: InitialDir, else FileName's folder, else
    // the documents folder (else the home folder, else "/").
    void Setup(const TFileDialogSetup& setup);
    // Lists folder; false (a notice shown, the dialog left where it was) when it cannot be read.
    bool Navigate(const UnicodeString& folder);
    // The folder above (nothing at the root).
    void Up();
    // Filter pairs are 1-based; out of range is clamped.
    void SetFilterIndex(int32_t index);
    // Opens the current row's folder, or chooses like OK (Enter and double clicks).
    void ActivateCurrent();
    // OK: chooses what the name editor holds (or opens the current folder row); true when the
    // dialog closed with a choice.
    bool Accept();
    // After the current row or the selection changed.
    void SelectionChanged();

    const UnicodeString& Folder() const { return FFolder; }
    int32_t FilterIndex() const { return FFilterIndex; }

    TFileDialogSetup Params;
    std::vector<TFilterPair> Filters;
    std::vector<UnicodeString> Chosen;  // the result paths
    UnicodeString CustomPattern;         // typed "*.x": replaces the filter's patterns
    std::vector<std::pair<UnicodeString, UnicodeString>> Places;  // (name, path)

    TFrameButton* UpButton = nullptr;  // children: not owned
    TFrameButton* PlacesButton = nullptr;
    TFrameCaption* PathCaption = nullptr;
    TFileListBox* List = nullptr;
    TFrameCaption* NameLabel = nullptr;
    TFrameEdit* NameEdit = nullptr;
    TFrameCaption* FilterLabel = nullptr;
    TFrameButton* FilterButton = nullptr;
    TFramePanel* PreviewPanel = nullptr;
    TFrameCaption* PreviewLabel = nullptr;
    TImagePanel* Preview = nullptr;

private:
    void Notice(const UnicodeString& text);
    bool Ask(const UnicodeString& text);
    // A question (Yes = 0, No = 1) or a notice (answer 0) through the controls seam's
    // FileDialogMessage, else the library's box.
    int32_t Message(const UnicodeString& text, bool question);
    bool AcceptFolder(const UnicodeString& text);
    bool AcceptNames(const UnicodeString& text);
    bool CheckChoice(const UnicodeString& path, bool& ok);
    bool IsUnreadableName(const UnicodeString& name) const;
    void UpdatePreview();
    void LayoutControls();
    TListOptions ListOptions() const;
    UnicodeString FFolder;
    int32_t FFilterIndex = 1;
    UnicodeString FPreviewed;
};

// Runs the frame dialog for the request over dialog.Owner (the file dialog both programs
// install as the controls seam's FileDialogRunner).
bool RunFrameFileDialog(TSaveDialog& dialog);

}  // namespace kov
