// UnitMissingFiles - the missing files window: the files a project names that are not on the
// disk, grouped by kind. In replace mode the user points each one at a replacement (a pick in
// another folder also finds the others of the same name there) and Ok gives the replacement
// table, an INI document whose section "Files" maps old paths to new ones. In report mode the
// window only lists them. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TFrameEdit;
class TFrameOptionsList;
class TIniFile;
class TOptionsProp;

class TKovMissingFilesFrame : public TFrameDialogForm {
public:
    struct TRow {
        UnicodeString OldPath, NewPath;
        uint8_t Kind = 0;  // 0 image, 1 video, 2 transition, 3 audio
        bool Found = false;
        TOptionsProp* NameProp = nullptr;
        TFrameControl* Name = nullptr;  // radio button (replace mode) or caption
        TFrameEdit* Folder = nullptr;
        TFrameControl* FoundMark = nullptr;
    };

    using TFrameDialogForm::TFrameDialogForm;
    void Build(const std::vector<UnicodeString>& missing, bool allowReplace);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // The first row whose radio button is checked; -1 when none.
    int32_t SelectedRow();
    // Asks for a replacement of row index and applies it (with the same-folder search).
    void FindReplacement(int32_t index);
    // Sets row index to file and fills the other rows whose names exist in its folder.
    void ApplyReplacement(int32_t index, const UnicodeString& file);
    UnicodeString CaptionText() const;
    // The "Files" table of the rows with a replacement (both slash forms of each old path).
    TRef<TIniFile> ReplacementTable() const;
    UnicodeString DescriptionText() const;

    bool AllowReplace = false;
    std::vector<TRow> Rows;
    bool HasImages = false, HasVideo = false, HasTransitions = false, HasAudio = false;
    TFrameOptionsList* OptionsList = nullptr;
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TFrameButton* FindButton = nullptr;
    TFrameCaption* Description = nullptr;
    bool Confirmed = false;
    // The file picker and the "another name" question; tests put their own. AskFile returns
    // an empty text when cancelled; AskAnotherName answers 0 continue, 1 cancel.
    std::function<UnicodeString(const UnicodeString& oldPath, const UnicodeString& filter)> AskFile;
    std::function<int32_t(const UnicodeString& text)> AskAnotherName;

private:
    void UpdateCaption();
    void PostedFind(void*, int32_t, TRefObject*);
    int32_t FSelectedRow = -1;
};

// The open dialog's filter for a missing file's kind.
UnicodeString MissingFileFilter(const UnicodeString& oldPath);

// Runs the window over owner: the replacement table (replace mode, closed with Ok) or nil.
// Nil at once for an empty list.
TRef<TIniFile> ShowMissingFiles(TFormServices* owner, const std::vector<UnicodeString>& missing,
                                bool allowReplace);
// Made and laid out on services' root, not shown (tests and ShowMissingFiles).
TKovMissingFilesFrame* CreateMissingFilesFrame(TFormServices* services,
                                               const std::vector<UnicodeString>& missing,
                                               bool allowReplace);

}  // namespace kov
