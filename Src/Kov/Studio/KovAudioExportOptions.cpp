// KovAudioExportOptions - the soundtrack export's options dialog.
#include "KovAudioExportOptions.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameOptionsList.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include <vector>

namespace kov {

namespace {

// Builds and runs a modal dialog with one row for the format and one for the bit rate. The
// captions of the two drop-down buttons are the dialog's only record of the choices: Build fills
// them, ChooseFormat rewrites the format and switches the bit-rate row, and the results are read
// back from them after the dialog closes. These two texts therefore serve both as list items and
// as the values compared.
constexpr char16_t kAudioFormatMp3[] = u"MP3";
constexpr char16_t kAudioFormatWav[] = u"WAV";

// A drop-down row: a button as wide as its column whose caption shows the choice.
TOptionsProp* CreateAudioComboProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    // Registering the button as editor is what lets Build fetch it again through GetEditor and
    // cast it to TFrameButton.
    p->SetEditor(b, nullptr);
    return p;
}

// Cuts at each bar: "64|96" finds the bar at 2, stores "64", goes on from 3 and stores the rest,
// "96". Empty text yields one empty part, and a trailing bar adds an empty last one.
std::vector<UnicodeString> SplitBars(const UnicodeString& text)
{
    std::vector<UnicodeString> parts;
    size_t from = 0;
    for (;;) {
        const size_t bar = text.find(u'|', from);
        parts.push_back(text.substr(from, bar == UnicodeString::npos ? bar : bar - from));
        if (bar == UnicodeString::npos)
            return parts;
        from = bar + 1;
    }
}

void SetButtonText(TFrameButton* b, const UnicodeString& text)
{
    // A missing button or caption is passed over silently; ButtonText returns empty text in the
    // same case.
    if (TFrameCaption* c = b ? b->GetCaption() : nullptr)
        c->SetText(text);
}

UnicodeString ButtonText(TFrameButton* b)
{
    TFrameCaption* c = b ? b->GetCaption() : nullptr;
    return c ? c->GetText() : UnicodeString();
}

}  // namespace

void TFrameAudioExport::Build(uint8_t format, const UnicodeString& bitRateText,
                              const UnicodeString& bitRateItems,
                              const UnicodeString& bitRateCaption, const UnicodeString& okCaption,
                              const UnicodeString& cancelCaption)
{
    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    auto* component = static_cast<TFormComponent*>(Options);
    component->MarginLeft = component->MarginRight = ScaleX(15);
    component->MarginTop = component->MarginBottom = ScaleY(15);
    Options->SetFillOwner(true);
    TOptionsLineFormat* columns = Options->GetFormat(0);
    columns->Clear();
    columns->AddColumn(0);
    columns->AddColumn(ScaleX(100));

    TOptionsLine* formatLine = Options->AddLine(0);
    formatLine->AddProp(&CreateCaptionProp, GetTranslation(u"SoundRecForm", u"10", u"Format"));
    FormatButton = static_cast<TFrameButton*>(formatLine->AddProp(&CreateAudioComboProp)->GetEditor());
    FormatButton->SetName(u"AudioFormat");
    FormatCombo = AttachButtonCombo(nullptr, FormatButton, true);
    FormatCombo->Items = {kAudioFormatMp3, kAudioFormatWav};
    // Writing the choice ourselves lets the bit-rate line follow every change, by mouse or key.
    FormatCombo->OnSelect = [this](TComboHelper*, TFrameControl*, const UnicodeString& text,
                                   bool) { ChooseFormat(text == kAudioFormatWav); };

    BitRateLine = Options->AddLine(0);
    BitRateLine->AddProp(&CreateCaptionProp, bitRateCaption);
    BitRateButton =
        static_cast<TFrameButton*>(BitRateLine->AddProp(&CreateAudioComboProp)->GetEditor());
    BitRateButton->SetName(u"AudioBitRate");
    BitRateCombo = AttachButtonCombo(nullptr, BitRateButton, true);
    BitRateCombo->Items = SplitBars(bitRateItems);
    // The text is shown as given, without checking that it is among the items.
    SetButtonText(BitRateButton, bitRateText);
    Options->AddLine(0)->AddProp(&CreateSpacerProp);

    OkButton = AddOkButton(okCaption);
    CancelButton = AddCancelButton(cancelCaption);
    // Comes after both rows exist, since it sets the format caption for the first time and enables
    // or disables the bit-rate row. Any format other than 1 shows as MP3.
    ChooseFormat(format == 1);

    const int32_t width = ScaleX(300);
    // A provisional size gives the list its width, so that Realign can report the height it needs.
    // The second call sets the real height: at 100% scaling, content of 80 with margins of 15 and
    // 15 gives 110.
    SetClientSize(width, ScaleY(30));
    const int32_t content = Options->Realign(0);
    SetClientSize(width, content + component->MarginTop + component->MarginBottom);
    AlignPanels();
}

// WAV disables the bit-rate row but leaves its text, so switching back to MP3 finds the earlier
// choice and BitRateText still returns it.
void TFrameAudioExport::ChooseFormat(bool wav)
{
    SetButtonText(FormatButton, wav ? kAudioFormatWav : kAudioFormatMp3);
    if (BitRateLine)
        BitRateLine->SetEnabled(!wav);
}

bool TFrameAudioExport::WavChosen() const
{
    return ButtonText(FormatButton) == kAudioFormatWav;
}

UnicodeString TFrameAudioExport::BitRateText() const
{
    return ButtonText(BitRateButton);
}

// Both references serve as input and output, and a cancelled dialog leaves them unchanged.
bool ShowAudioExportDialog(TFormServices* owner, uint8_t& format, UnicodeString& bitRateText,
                           const UnicodeString& bitRateItems, const UnicodeString& bitRateCaption,
                           const UnicodeString& dialogCaption, const UnicodeString& okCaption,
                           const UnicodeString& cancelCaption)
{
    KOV_ASSERT_MSG(!bitRateItems.empty(), "the audio export dialog needs its bit rates");
    TFormServices* services = CreateFormServices(3, false);
    // The scope lasts to the end of the function, so the captions are read before it closes.
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TFrameAudioExport>(services->RootControl);
    dialog->Build(format, bitRateText, bitRateItems, bitRateCaption, okCaption, cancelCaption);
    services->SetCaption(dialogCaption);
    // The window takes its size from the built dialog, and this must precede the centering below.
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    dialog->OkButton->SetFocus();
    if (!services->ShowModal(owner))
        return false;
    // Uses the same coding as Build: 1 for WAV, 0 for MP3.
    format = dialog->WavChosen() ? 1 : 0;
    bitRateText = dialog->BitRateText();
    return true;
}

}  // namespace kov
