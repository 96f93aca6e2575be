// KovTextFontFrame - the comment-font page of the project options: font, style, alignment,
// colour, line spacing, size, offset and place of the text comments a show draws over its
// slides, their drop shadow (through the shadow dialog), and a preview of two sample lines.
//
// Values are keys of the project's "Main" section and stay only with OK: Cancel puts back the
// whole section as it was when the page opened, also what the shadow dialog wrote meanwhile.
// Main thread only; the form owns the page, the caller the project.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;
class TFormServices;
class TFrameImage;
class TFrameOptionsList;
class TIniFile;
class TKovProject;
class TOptionsProp;

class TKovTextFontFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // allSlides: the state the "apply to all slides" toggle starts in.
    void Build(TKovProject* project, bool allSlides);
    // Keeps a copy of "Main", sets the style buttons and every row, draws the preview.
    void Load();
    // Every row, then "Comment_FontStyle" from the style buttons.
    void Save();
    // Puts "Main" back as Load found it.
    void Restore();
    void DrawPreview();
    // "Bold,Italic,Underline" words of the pressed style buttons.
    UnicodeString StyleText();
    bool AllSlides();

    TKovProject* Project = nullptr;  // borrowed
    TFrameOptionsList* Options = nullptr;  // children: not owned
    TOptionsProp *FontRow = nullptr, *BoldRow = nullptr, *ItalicRow = nullptr;
    TOptionsProp *UnderlineRow = nullptr, *AlignRow = nullptr, *ColorRow = nullptr;
    TOptionsProp *SpacingRow = nullptr, *SizeRow = nullptr, *ShadowRow = nullptr;
    TOptionsProp *AllSlidesRow = nullptr;
    TFrameButton *ShadowButton = nullptr, *OkButton = nullptr, *CancelButton = nullptr;
    TFramePanel* PreviewBox = nullptr;
    TFrameImage* PreviewImage = nullptr;
    TRef<TDirectBitmap> Preview;
    TRef<TIniFile> SavedMain;  // the section "Main" as loaded

private:
    void PlacePreview();
    int32_t FBusy = 0;
};

// The page over owner, modal. allSlides is the "apply the font to all slides" toggle: OK hands
// back its state, Cancel leaves it. True for OK.
bool ShowCommentFontOptions(TKovProject* project, TFormServices* owner, bool& allSlides);

}  // namespace kov
