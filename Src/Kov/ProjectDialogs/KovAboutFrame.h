// KovAboutFrame - the About box: the product logo, title and version, the link to the
// product's page and the credits, which a button swaps in where it stands.
//
// Keeps nothing after it closes. Main thread only; the dialog belongs to its form, which
// ShowAboutDialog frees.
#pragma once
#include "qxFrameDialogForm.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TFrameImage;
class TFrameMemo;
class TKovProgram;

// The parts of the program's version the box shows.
struct TAboutVersion {
    UnicodeString Product;        // "KOV Vantor Studio"
    UnicodeString Major;          // "12"
    UnicodeString TitleSuffix;    // after the major number in the title (" beta 2")
    UnicodeString Number;         // the version number before its minor part ("12")
    UnicodeString Minor;          // "0" and empty are not shown
    UnicodeString ReleaseSuffix;  // right after the number and its minor part
    UnicodeString Build;          // "Build 1"; empty: none
};

// The version parts of the program object.
TAboutVersion AboutVersionOf(const TKovProgram& program);
// Product, a blank, the major number and the title suffix.
UnicodeString AboutTitleText(const TAboutVersion& v);
// "About:Version", a blank and the number; "." and the minor number unless it is empty or
// "0"; the release suffix; a blank and the build text when there is one.
UnicodeString AboutVersionText(const TAboutVersion& v);
// The credits text's lines with its three headings in the user's language.
std::vector<UnicodeString> AboutCreditLines();

class TKovAboutFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // logoFile: the logo picture (no picture when it cannot be loaded).
    void Build(const TAboutVersion& version, const UnicodeString& logoFile);
    // The client size the box takes: wide enough for the title and at least 720, tall enough
    // for the credits (their place is kept while they are hidden).
    TSize PreferredClientSize();
    void ShowCredits();

    TFrameImage* Logo = nullptr;  // children: the tree owns them
    TFrameCaption *Title = nullptr, *VersionLine = nullptr, *WebLink = nullptr;
    TFrameButton* TeamButton = nullptr;
    TFrameMemo* Credits = nullptr;
    TFrameButton* OkButton = nullptr;
    bool Ok = false;
    static inline TKovAboutFrame* Current = nullptr;  // while it runs (tests)
    // Opens the product's page (tests set it); unset: the desktop's opener.
    static inline std::function<void(const UnicodeString& address)> OpenPageHook;
};

// The About box over owner (may be null); true when it was closed by its OK button.
bool ShowAboutDialog(TFormServices* owner);

}  // namespace kov
