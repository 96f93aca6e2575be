// The show's password prompt, answered through the input-box hook.
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovDialogUtils.h"
#include "qxPlayerDialogs.h"
#include "qxStream.h"
#include <optional>

namespace kov {
namespace {

// Gives show documents to CheckShowAccess and checks whether the show may play. A document is
// loaded from text or gets its keys written directly. The user's part is played by
// PlayerBackEnd().InputQuery, a hook that receives the prompt's texts and either fills in an entry
// and returns true, or returns false for cancel. The hook outlives a test, so the cases that set
// it also clear it.
struct PasswordCase {
    const char* MainLines;
    std::optional<std::u16string> Typed;  // nullopt: cancelled
    bool Plays;
    const char* Why;
};

// An empty opt_pass and a missing one are different things: "opt_pass=" accepts an empty entry,
// while without the key the empty entry is refused and kDefaultShowPassword is accepted.
const PasswordCase kPasswords[] = {
    {"", std::u16string(u"anything"), true, "no password asked"},
    {"opt_usepass=1\r\nopt_pass=secret", std::u16string(u"secret"), true, "the right one"},
    {"opt_usepass=1\r\nopt_pass=secret", std::u16string(u"Secret"), false, "case counts"},
    {"opt_usepass=1\r\nopt_pass=secret", std::nullopt, false, "cancelled"},
    {"opt_usepass=1\r\nopt_pass=", std::u16string(u""), true, "an empty password, confirmed"},
    {"opt_usepass=1\r\nopt_pass=", std::nullopt, false, "cancel refuses even then"},
    {"opt_usepass=1", std::u16string(u""), false, "no stored password: not an empty one"},
    {"opt_usepass=1", std::u16string(kDefaultShowPassword), true, "only the built-in text"},
};

TEST(ShowPassword, OnlyTheExactPasswordOpensTheShow)
{
    for (const PasswordCase& c : kPasswords) {
        SCOPED_TRACE(c.Why);
        auto ini = New<TIniFile>();
        auto s = New<TMemoryStream>();
        s->WriteAnsiString(std::string("[Main]\r\n") + c.MainLines + "\r\n");
        // Back to the start, so that the load begins at [Main] and not behind what was just
        // written.
        s->SetPosition(0);
        ini->LoadFromStream(s.Get());
        int asked = 0;
        TInputQueryRequest seen;
        // The hook holds references to locals of this pass, so it has to be cleared before they
        // end.
        PlayerBackEnd().InputQuery = [&](TQxForm*, const TInputQueryRequest& r, UnicodeString& text) {
            ++asked;
            seen = r;
            // The prompt opens with an empty entry, whatever password the show stores.
            EXPECT_TRUE(text.empty());
            if (!c.Typed)
                return false;
            text = *c.Typed;
            return true;
        };
        EXPECT_EQ(CheckShowAccess(nullptr, ini.Get()), c.Plays);
        PlayerBackEnd().InputQuery = nullptr;
        // Without a prompt the request was never filled in, so the checks of its texts would fail.
        if (std::string(c.MainLines).empty()) {
            EXPECT_EQ(asked, 0);
            continue;
        }
        // A wrong password is refused after one prompt, not asked for again.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(seen.Password);
        EXPECT_EQ(seen.Caption, u"Password required");
        EXPECT_EQ(seen.Label, u"Enter password:");
        EXPECT_EQ(seen.OkText, u"OK");
        EXPECT_EQ(seen.CancelText, u"Cancel");
    }
}

TEST(ShowPassword, ATrailingBlankMustBeTyped)
{
    auto ini = New<TIniFile>();
    ini->WriteString(u"Main", u"opt_usepass", u"1");
    ini->WriteString(u"Main", u"opt_pass", u"pass ");
    // If the document dropped the blank, the two entries below would test something else, so this
    // stops the test first.
    ASSERT_EQ(ini->ReadString(u"Main", u"opt_pass", u""), u"pass ");
    for (const auto& [typed, plays] : {std::pair{u"pass", false}, std::pair{u"pass ", true}}) {
        // The hook keeps its own copy of the entry, under another name, because typed is a
        // structured binding.
        PlayerBackEnd().InputQuery = [entry = typed](TQxForm*, const TInputQueryRequest&, UnicodeString& text) {
            text = entry;
            return true;
        };
        EXPECT_EQ(CheckShowAccess(nullptr, ini.Get()), plays);
    }
    PlayerBackEnd().InputQuery = nullptr;
}

TEST(ShowPassword, ThePromptSpeaksTheShowsLanguage)
{
    auto ini = New<TIniFile>();
    // No password is stored here; the hook cancels, so none is ever compared.
    ini->WriteString(u"Main", u"opt_usepass", u"1");
    ini->WriteString(u"Main", u"opt_lng_password_label", u"Passwort:");
    ini->WriteString(u"Main", u"opt_lng_password_caption", u"Geschützt");
    ini->WriteString(u"Main", u"opt_lng_button_ok", u"Ja");
    ini->WriteString(u"Main", u"opt_lng_button_cancel", u"Nein");
    TInputQueryRequest seen;
    PlayerBackEnd().InputQuery = [&](TQxForm*, const TInputQueryRequest& r, UnicodeString&) {
        seen = r;
        return false;
    };
    EXPECT_FALSE(CheckShowAccess(nullptr, ini.Get()));
    PlayerBackEnd().InputQuery = nullptr;
    EXPECT_EQ(seen.Label, u"Passwort:");
    EXPECT_EQ(seen.Caption, u"Geschützt");
    EXPECT_EQ(seen.OkText, u"Ja");
    EXPECT_EQ(seen.CancelText, u"Nein");
    // A missing document is refused even though no hook is set any more.
    EXPECT_FALSE(CheckShowAccess(nullptr, nullptr)) << "no document, no show";
}

TEST(ShowPassword, DefaultPasswordIsFiftySevenOfOneCharacter)
{
    const std::u16string p = kDefaultShowPassword;
    EXPECT_EQ(p.size(), 57u);
    // Searches for a character that differs from the first one; npos means that there is none.
    EXPECT_EQ(p.find_first_not_of(p[0]), std::u16string::npos);
}

}  // namespace
}  // namespace kov
