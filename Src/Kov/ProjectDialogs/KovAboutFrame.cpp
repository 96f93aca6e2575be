// KovAboutFrame - the About box.
#include "KovAboutFrame.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "qxControlStyles.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameControlStyles.h"
#include "qxFrameMemo.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyFileUtils.h"
#include "winShellExecUtils.h"
#include <algorithm>
#include <cmath>
#include <exception>

namespace kov {

namespace {

// Heading lines, then the lines they introduce; the headings are shown translated.
constexpr const char16_t* kCreditsText =
    u"Developed by:\n"
    u"The KOV Vantor Studio team\n"
    u"\n"
    u"Special thanks:\n"
    u"Everyone who reported a fault, asked for a feature or tried a test version\n"
    u"\n"
    u"Translators:\n"
    u"The translators of the language files";

// The logo is drawn at about 71.5 % of its pixels.
constexpr double kLogoZoom = 0.71453;
// In unscaled units; PreferredClientSize passes it through ScaleX.
constexpr int32_t kMinClientWidth = 720;

UnicodeString AboutText(const char16_t* key)
{
    return GetLangText(u"About", key, u"");
}

}  // namespace

// Splits the version at its first dot: "10.5.2" gives Number "10" and Minor "5.2", and "10" leaves
// Minor empty. The two suffixes bring their own leading blank or are empty, so the text functions
// can append them without a test.
TAboutVersion AboutVersionOf(const TKovProgram& program)
{
    TAboutVersion v;
    v.Product = program.ProductName;
    v.Major = program.MajorVersion;
    v.TitleSuffix = program.BetaLabel.empty() ? UnicodeString() : u" " + program.BetaLabel;
    const size_t dot = program.Version.find(u'.');
    v.Number = dot == UnicodeString::npos ? program.Version : program.Version.substr(0, dot);
    v.Minor = dot == UnicodeString::npos ? UnicodeString() : program.Version.substr(dot + 1);
    v.ReleaseSuffix = program.Release.empty() ? UnicodeString() : u" r" + program.Release;
    v.Build = program.BuildText;
    return v;
}

UnicodeString AboutTitleText(const TAboutVersion& v)
{
    return v.Product + u" " + v.Major + v.TitleSuffix;
}

// A Minor of exactly "0" is dropped, so "10.0" shows as "10" while "10.0.1" stays whole. With
// Version "10.5", Release "2" and BuildText "b7" the line ends in "10.5 r2 b7".
UnicodeString AboutVersionText(const TAboutVersion& v)
{
    UnicodeString s = AboutText(u"Version") + u" " + v.Number;
    if (!v.Minor.empty() && v.Minor != u"0")
        s += u"." + v.Minor;
    s += v.ReleaseSuffix;
    if (!v.Build.empty())
        s += u" " + v.Build;
    return s;
}

std::vector<UnicodeString> AboutCreditLines()
{
    std::vector<UnicodeString> lines;
    const UnicodeString text = kCreditsText;
    size_t start = 0;
    // Runs one step past the end, because the last line has no line break to close it. Empty lines
    // are kept as spacing between the blocks.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n')
            continue;
        UnicodeString line = text.substr(start, i - start);
        // The headings are matched word for word against kCreditsText. One changed there must be
        // changed here as well, or it would show untranslated.
        if (line == u"Developed by:")
            line = AboutText(u"5");
        else if (line == u"Special thanks:")
            line = AboutText(u"6");
        else if (line == u"Translators:")
            line = AboutText(u"7");
        lines.push_back(line);
        start = i + 1;
    }
    return lines;
}

// Creates the controls from top to bottom, each placed by the bounds of the one before, so the
// order of the blocks is also the order of the layout. The version and logo file come in as
// arguments. It must run before PreferredClientSize, which reads the finished bounds.
void TKovAboutFrame::Build(const TAboutVersion& version, const UnicodeString& logoFile)
{
    TFramePanel* client = GetClientPanel();
    const int32_t logoX = ScaleX(30), logoY = ScaleY(40);
    Logo = new TFrameImage(client->CreateChildFrame());
    Free(Logo);  // the panel holds it
    // An empty rectangle at the logo's corner. If no picture loads it stays like this, and the
    // title moves left to the place the logo would have taken.
    Logo->SetBoundsRect({logoX, logoY, logoX, logoY});
    TRef<TImage> picture;
    if (!logoFile.empty() && FileExists(logoFile)) {
        try {
            picture = LoadImageFromFile(logoFile);
        } catch (const std::exception&) {
            picture.Reset();  // a broken logo: the box opens without it
        }
    }
    if (picture) {
        TControlStyles* styles = GetStyles();
        // Logo size and drawing zoom use the same factor, so the picture fills its frame exactly.
        // The horizontal scale serves both directions, which keeps the proportions.
        const double zoom = (styles ? styles->ScaleX : 1.0) * kLogoZoom;
        const int32_t w = int32_t(std::lround(picture->Params.Width * zoom));
        const int32_t h = int32_t(std::lround(picture->Params.Height * zoom));
        Logo->SetImage(picture.Get(), true, 2);
        Logo->SetBoundsRect({logoX, logoY, logoX + w, logoY + h});
        Logo->SetZoom(zoom, 0, 0);
    }
    // Read after the picture has set the final bounds, as the text column starts to the right of
    // them.
    const TRect logo = Logo->GetBoundsRect();

    Title = CreateFrameCaption(client->CreateChildFrame(), u"title");
    Title->SetText(AboutTitleText(version));
    TFontParams font;
    Title->GetFont(font);
    font.Size = 20;
    Title->SetFontFields(font, ffSize);
    Title->SetTextColor(0xFF0080C0);
    const int32_t left = logo.Right + ScaleX(35);
    // Sizes a caption from its current text and font, so it has to be called after both are set.
    const auto place = [](TFrameCaption* c, int32_t x, int32_t y) {
        c->SetBoundsRect({x, y, x + c->GetPreferredWidth(), y + c->GetHeightForWidth(0)});
    };
    place(Title, left, logo.Top - ScaleY(10));

    VersionLine = CreateFrameCaption(client->CreateChildFrame(), u"version");
    VersionLine->SetText(AboutVersionText(version));
    VersionLine->GetFont(font);
    // 1.2 times the caption's default size; GetFont has just replaced the title's size in the
    // shared variable.
    font.Size = float(font.Size * 1.2);
    VersionLine->SetFontFields(font, ffSize);
    place(VersionLine, left, Title->GetBoundsRect().Bottom + ScaleY(10));

    WebLink = CreateFrameCaption(client->CreateChildFrame(), u"weblink");
    WebLink->SetText(AboutText(u"WebAddress"));
    // The helper may be missing, in which case the caption just keeps its normal colour.
    if (THyperlinkHelper* link = HyperlinkHelperOf(WebLink))
        link->SetAlwaysColored(true);
    WebLink->GetEvents()->Add(fcClick, this);
    place(WebLink, left, VersionLine->GetBoundsRect().Bottom + ScaleY(20));

    // The team button and the credits are both placed from this edge and overlap. One of them is
    // visible at a time, and ShowCredits swaps them.
    const int32_t below = WebLink->GetBoundsRect().Bottom;
    TeamButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_team");
    TeamButton->GetCaption()->SetText(AboutText(u"BtnTeam"));
    TeamButton->SetBoundsRect({left, below + ScaleY(30), left + ScaleX(160),
                               below + ScaleY(30) + ScaleY(28)});
    TeamButton->GetEvents()->Add(fcClick, this);

    Credits = CreateMemo(client->CreateChildFrame(), u"credits");
    Credits->SetWordWrap(true);
    Credits->SetAlignment(1);
    Credits->ReadOnly = true;
    Credits->GetFont(font);
    // The reverse of the version line's factor, rounded to a whole size: 11 / 1.2 is 9.17 and
    // gives 9.
    font.Size = float(std::round(font.Size / 1.2));
    // Without styles or a colour store the memo keeps its default text colour.
    if (TControlStyles* styles = GetStyles(); styles && styles->Store)
        font.Colors.Color = Color32ToColor3(styles->Store->RampColor(0.8));
    Credits->SetFont(font);
    const std::vector<UnicodeString> lines = AboutCreditLines();
    for (size_t i = 0; i < lines.size(); ++i)
        Credits->InsertLine(int32_t(i), lines[i]);
    Credits->SetBoundsRect({left, below + ScaleY(20), left + ScaleX(350),
                            below + ScaleY(20) + ScaleY(92)});
    // Brings the first line into view after the lines have been inserted.
    Credits->CaretToStart();
    Credits->ScrollCaretIntoView();
    // Hidden, but its bounds already count in PreferredClientSize, so the window needs no resizing
    // when the credits appear.
    Credits->SetVisible(false);

    // Added as the panel's cancel button though it carries the OK text. Its click arrives in
    // HandleEvent, which recognises it by this pointer.
    OkButton = GetButtonsPanel()->AddCancelButton(u"", this,
                                                  GetLangText(u"Common", u"BtnOK", u""));
    AlignPanels();
    OkButton->SetFocus();
}

// Measures from the controls that Build placed. With no scaling, a title ending at 500 needs 540
// and so gets the minimum of 720, while one ending at 700 widens the box to 740. Before Build the
// missing controls count as 0.
TSize TKovAboutFrame::PreferredClientSize()
{
    const int32_t width =
        std::max(Title ? Title->GetBoundsRect().Right + ScaleX(40) : 0, ScaleX(kMinClientWidth));
    const int32_t height = (Credits ? Credits->GetBoundsRect().Bottom : 0) + ScaleY(20);
    return {width, height};
}

// A one-way switch: the button stays hidden for as long as the dialog is open.
void TKovAboutFrame::ShowCredits()
{
    if (TeamButton)
        TeamButton->SetVisible(false);
    if (Credits)
        Credits->SetVisible(true);
}

// The base class sees each event first. After that only clicks matter, told apart by comparing
// sender with the stored controls.
void TKovAboutFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcClick)
        return;
    if (sender == WebLink) {
        // The page to open is a language text of its own, separate from the address shown. When it
        // is empty the click does nothing.
        const UnicodeString page = AboutText(u"WebPage");
        if (page.empty())
            return;
        // A hook, when set, replaces the call to the system shell.
        if (OpenPageHook)
            OpenPageHook(page);
        else
            ShellOpenGuarded(nullptr, page, u"");
    } else if (sender == TeamButton) {
        ShowCredits();
    } else if (sender == OkButton) {
        // Set before closing, because ShowAboutDialog reads it as soon as ShowModal returns.
        Ok = true;
        if (TFormServices* services = FormServices ? FormServices : FormServicesOf(this))
            services->Close(true);
    }
}

// Builds, measures and shows the box, and returns true only when it was closed with the OK button.
bool ShowAboutDialog(TFormServices* owner)
{
    TKovProgram* program = GetKovProgram();
    TFormServices* services = CreateFormServices(3, false);
    // Set up right after the services are created, so an exception during building also clears
    // Current and frees them. Current is cleared first and so doesn't outlast the form.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TKovAboutFrame::Current = nullptr;
            Free(S);
        }
    } guard{services};
    services->IsMainForm = false;
    auto* dlg = CreateDialogForm<TKovAboutFrame>(services->RootControl);
    dlg->Build(AboutVersionOf(*program), IncludeTrailingBackslash(program->AllFolder) +
                                             u"Main/kov-logo.png");
    // The order matters: the dialog takes the client size its controls need, the window then takes
    // the dialog's resulting size, and centring follows because it depends on the final size.
    const TSize client = dlg->PreferredClientSize();
    dlg->SetClientSize(client.Width, client.Height);
    services->SetCaption(program->ProductTitle);
    services->SetClientSize(dlg->Width(), dlg->Height());
    // An owner that is hidden gives no useful place to centre on, so the screen is used.
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TKovAboutFrame::Current = dlg;
    services->ShowModal(owner);
    // The value is copied out before the guard's destructor frees the services.
    return dlg->Ok;
}

}  // namespace kov
