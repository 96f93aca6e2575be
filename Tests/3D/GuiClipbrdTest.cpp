// The program's clipboard over SDL2 (offscreen driver): text shared with other programs and
// their changes found.
#include "ClipbrdTestScope.h"
#include "KovTest.h"
#include "SDLClipbrd.h"
#include "qxIni.h"
#include "qxIniClipboard.h"

namespace kov {
namespace {

class TClipChanges : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Changes; }
    int Changes = 0;
};

TEST(GuiClipbrd, TextReachesOtherProgramsAndTheirChangesAreFound)
{
    test::TLeakCheck leaks;
    // A fresh one, so that its check timer goes with it at the end.
    auto clip = New<TSDLClipbrd>();
    test::TClipbrdScope scope(clip);
    ASSERT_NE(dynamic_cast<TSDLClipbrd*>(scope.Saved()), nullptr)
        << "installed by the platform layer's start-up";
    auto changes = New<TClipChanges>();
    clip->Add(kClipboardChanged, changes.Get());
    // A second object reaches the text only through SDL, as another program would.
    auto other = New<TSDLClipbrd>();

    const UnicodeString text = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
    clip->SetText(text);
    EXPECT_EQ(other->GetText(), text);
    clip->CheckChanged();
    EXPECT_FALSE(clip->CheckChanged()) << "nothing new";

    other->SetText(u"copied elsewhere");
    EXPECT_TRUE(clip->CheckChanged());
    EXPECT_EQ(clip->GetText(), u"copied elsewhere");
    EXPECT_EQ(changes->Changes, 2);

    auto doc = New<TIniFile>();
    doc->WriteString(u"Slide", u"Name", u"x");
    CopyIniToClipboard(doc.Get(), u"KovSlides");
    EXPECT_EQ(other->GetText().substr(0, 18), u"KovSlides\r\n[Slide]");
    auto pasted = New<TIniFile>();
    ASSERT_TRUE(PasteIniFromClipboard(pasted.Get(), u"KovSlides"));
    EXPECT_EQ(pasted->ReadString(u"Slide", u"Name", {}), u"x");
    clip->RemoveHandler(changes.Get());
}

}  // namespace
}  // namespace kov
