// KovFileInfoFrame - the file information dialog: a read-only list of what is known about one
// media file (FileInfoRows), each value in a read-only edit so it can be selected and copied.
#pragma once
#include "FileInfoRows.h"
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFormServices;
class TFrameOptionsList;

class TKovFileInfo : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    // Close (or Escape, which clicks it) ends the run.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Build(const std::vector<TFileInfoRow>& rows);

    TFrameOptionsList* List = nullptr;    // the client panel holds it
    TFrameButton* CloseButton = nullptr;  // named "btn_close"
    static inline TKovFileInfo* Current = nullptr;  // while it runs (tests)
};

// Shows the file's information (kind: fikPicture, fikVideo, fikAudio) modally over owner (or
// centred on the screen). Path macros of file are expanded; a missing file or one whose
// properties cannot be read opens nothing. True when the dialog was shown.
bool ShowFileInfo(const UnicodeString& file, int32_t kind, TFormServices* owner);

}  // namespace kov
