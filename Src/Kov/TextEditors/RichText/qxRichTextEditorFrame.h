// qxRichTextEditorFrame - the modal "Rich Text Editor" dialog: the rich text view with its
// editing engine above a tool row (sample text, font, size, bold, italic, underline, text and
// background colour) and a bottom row with a status text and Ok and Cancel; a grip at the
// text's right edge sets the width the text wraps at. The text loads from and saves to the
// store's JSON form. Main thread only.
#pragma once
#include "SDLX11Keymap.h"
#include "qxCommFrameControls.h"
#include "qxFormComponents.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kov {

class TColorDlgHelper;
class TFrameButton;
class TFrameCheckBox;
class TFrameContentPanel;
class TFrameEdit;
class TFrameRichText;
class TFrameRichTextEditor;
class TFrameScrollBox;
class TFrameSpeedButton;
class TIniFile;
class TIniList;
class TJSONItem;
class TJSONObject;
class TTextStyle;
struct TKeyboardData;

namespace qxRichTextEditorFrame {

// The width grip: a one-pixel bar easy to catch three pixels either side.
class TResizePanel : public TFramePanel {
public:
    explicit TResizePanel(TDrawFrame* frame);
    int32_t DragX = 0, DragY = 0;
    bool Dragging = false;
    std::function<void(TPoint position)> OnMove;

    void MouseEvent(TMouseEx& mouse) override;
    int32_t HitTest(int32_t x, int32_t y) override;
};

}  // namespace qxRichTextEditorFrame

// The font size as the size box shows it: at most one decimal, then " pt".
UnicodeString FormatFontSize(float size);
// The number at the start of a size text (spaces skipped, "," read as "."), rounded to the
// nearest tenth; false when there is none.
bool ParseFontSizeText(const UnicodeString& text, float& size);

class TRichTextEditorFrame : public TFormComponent {
public:
    TRichTextEditorFrame(TFrameControl* owner, bool fillOwner);
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

    TFrameContentPanel* RootPanel = nullptr;  // children: not owned
    TFrameContentPanel* ToolRow = nullptr;
    TFrameContentPanel* MiddlePanel = nullptr;
    TFramePanel* StatusPanel = nullptr;
    TFrameContentPanel* BottomRow = nullptr;
    TFrameSpeedButton* SampleButton = nullptr;
    TFrameEdit* FontNameEdit = nullptr;
    TFrameEdit* FontSizeEdit = nullptr;
    TFrameSpeedButton* BoldButton = nullptr;
    TFrameSpeedButton* ItalicButton = nullptr;
    TFrameSpeedButton* UnderlineButton = nullptr;
    TFrameSpeedButton* TextColorButton = nullptr;
    TFrameCheckBox* BackColorCheck = nullptr;
    TFrameSpeedButton* BackColorButton = nullptr;
    TColorDlgHelper* TextSwatch = nullptr;  // children of their buttons
    TColorDlgHelper* BackSwatch = nullptr;
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TFrameScrollBox* ScrollBox = nullptr;
    TFrameRichText* View = nullptr;
    qxRichTextEditorFrame::TResizePanel* WidthGrip = nullptr;
    TRef<TFrameRichTextEditor> Editor;
    float FontSize = 24;
    int32_t ApplyMode = -1;
    bool CloseAllowed = false;
    UnicodeString LangSection = u"RichText";
    // The swatches' colours (A8R8G8B8).
    TColor32 TextColor = 0xFFFFFFFF;
    TColor32 BackColor = 0;            // what the back swatch shows
    TColor32 RememberedBack = 0xFF000000;
    // Asks whether to apply the changes (0 yes, 1 no, 2 cancel); a message box unless set.
    std::function<int32_t(bool withCheck, bool& remember)> OnAsk;

    void SetTextWidth(int32_t width, int32_t height);
    bool LoadJSON(const TJSONItem* tree, bool useStoredWidth);
    TRef<TJSONObject> GetJSON();
    UnicodeString GetPlacement();
    void SetPlacement(const UnicodeString& text);
    void ApplyFontSizeText();
    void StepFontSize(bool grow);
    void SetTextColorValue(TColor32 c);
    void BackColorChanged();
    void UpdateToolControls(const TTextStyle* style);
    int32_t AskApplyChanges();
    bool CloseQuery();
    void CloseWith(bool ok);
    void InsertSampleText();
    void SaveDebugJSON();
    void Relayout();
    void SetStatus(const UnicodeString& text);
    UnicodeString Status() const;
    // Moves the scroll box's content by (dx, dy) pixels within its range.
    void ScrollBy(int32_t dx, int32_t dy);
    void ScrollCaretIntoView();

private:
    void EditorChanged(bool textChanged);
    void GripMoved(TPoint p);
    void ShowSwatches();
    bool FUpdatingTools = false;
    UnicodeString FStatus;
    // Says in the status line when a letter typed through a borrowed key was not typed.
    std::unique_ptr<TRefusedKeyNotice> RefusedKeyNotice;
};

// A dialog in a form of its own (form kind 4) with the close request asking as the dialog
// does; the caller reaches the form through FormServices and frees it.
TRichTextEditorFrame* CreateRichTextEditor(TFrameControl* owner);

// The built-in two-paragraph text an empty rich-text object opens with.
extern const char* const kRichTextSampleJson;

// The object editor's command for rich-text objects, given as sections of objects: opens the
// dialog in its own form placed from settings ("RichTextEditor", "Form"), sized from the first
// object's "Size" and filled from its "RichText" (the sample when empty); runs it (modally
// unless run is given) and after Ok writes "RichText" and "Size" into every object. True
// after Ok.
bool OpenRichTextEditor(TIniFile* objects, const std::vector<UnicodeString>& sections,
                        TIniFile* settings,
                        const std::function<bool(TRichTextEditorFrame*)>& run = {});
// The same over the objects' own blocks (the property panel's selection), the first leading.
bool OpenRichTextEditor(std::span<TIniList* const> objects, TIniFile* settings,
                        const std::function<bool(TRichTextEditorFrame*)>& run = {});

}  // namespace kov
