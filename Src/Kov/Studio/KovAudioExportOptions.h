// KovAudioExportOptions - the soundtrack export's options dialog: the file format (MP3 or WAV)
// and the MP3 bit rate, each a drop-down in a two-column options list, over OK and Cancel.
//
// The bit-rate line is enabled only while MP3 is chosen. The dialog runs modally over its owner
// and edits the caller's values only when confirmed with OK. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>

namespace kov {

class TComboHelper;
class TFrameButton;
class TFrameOptionsList;
class TOptionsLine;

class TFrameAudioExport : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;

    // Fills the dialog and sizes it: format 1 starts on WAV, any other value on MP3;
    // bitRateItems are "|"-separated.
    void Build(uint8_t format, const UnicodeString& bitRateText,
               const UnicodeString& bitRateItems, const UnicodeString& bitRateCaption,
               const UnicodeString& okCaption, const UnicodeString& cancelCaption);
    // Chooses the format as the drop-down does (the bit-rate line follows).
    void ChooseFormat(bool wav);
    bool WavChosen() const;
    UnicodeString BitRateText() const;

    TFrameOptionsList* Options = nullptr;  // children: not owned
    TFrameButton* FormatButton = nullptr;
    TComboHelper* FormatCombo = nullptr;  // one of FormatButton's tags
    TFrameButton* BitRateButton = nullptr;
    TComboHelper* BitRateCombo = nullptr;
    TOptionsLine* BitRateLine = nullptr;
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
};

// Runs the dialog over owner (may be nil) with caption dialogCaption. OK: format becomes 1 for
// WAV and 0 for MP3, bitRateText the chosen rate; true. Cancel or closing: false, both as they
// were. bitRateItems must not be empty (assertion).
bool ShowAudioExportDialog(TFormServices* owner, uint8_t& format, UnicodeString& bitRateText,
                           const UnicodeString& bitRateItems, const UnicodeString& bitRateCaption,
                           const UnicodeString& dialogCaption, const UnicodeString& okCaption,
                           const UnicodeString& cancelCaption);

}  // namespace kov
