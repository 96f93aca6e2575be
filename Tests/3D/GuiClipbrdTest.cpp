// The program's clipboard over SDL2 (offscreen driver): text shared with other programs and
// their changes found.
#include "KovTest.h"
#include "SDLClipbrd.h"
#include "qxIni.h"
#include "qxIniClipboard.h"
#include "qxTimer2.h"

namespace kov {
namespace {

class TClipChanges : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Changes; }
    int Changes = 0;
};

// The light timers' clock ticks only when told: these tests run no application loop.
class TStillTimer : public TCustomTimer {
public:
    TStillTimer() : TCustomTimer(1000) {}
    static TCustomTimer* Create() { return new TStillTimer; }
};

TEST(GuiClipbrd, TextReachesOtherProgramsAndTheirChangesAreFound)
{
    ASSERT_NE(dynamic_cast<TSDLClipbrd*>(Clipbrd()), nullptr)
        << "installed by the platform layer's start-up";
    const TRef<TClipbrd> saved = TRef<TClipbrd>::Share(Clipbrd());
    const TCreateTimerFunc savedTimer = CreateTimerFunc;
    CreateTimerFunc = &TStillTimer::Create;  // in case the shared multi-timer is made now
    test::TLeakCheck leaks;
    // A fresh one, so that its check timer goes with it at the end.
    SetClipbrd(New<TSDLClipbrd>());
    TClipbrd* clip = Clipbrd();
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
    SetClipbrd(saved);
    CreateTimerFunc = savedTimer;
}

}  // namespace
}  // namespace kov
