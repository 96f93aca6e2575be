// Keys and clicks to player commands, by the show's options.
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovInputMapping.h"
#include "qxStream.h"

namespace kov {
namespace {

// Loads ini text through a memory stream. The stream is set back to 0 after writing, as reading
// would otherwise start at its end.
TRef<TIniFile> Ini(const std::string& text)
{
    auto ini = New<TIniFile>();
    auto s = New<TMemoryStream>();
    s->WriteAnsiString(text);
    s->SetPosition(0);
    ini->LoadFromStream(s.Get());
    return ini;
}

// Turns a lookup into plain numbers: -1 stands for no binding, and the number becomes -99 so that
// a missing binding differs from a real 0. Kind 1 is a press, 0 a release.
int32_t KeyCommand(TInputMappingClass& map, uint8_t shift, int32_t key, uint8_t kind = 1,
                   int32_t* number = nullptr)
{
    TKeyMap* m = map.FindKey(shift, key, kind);
    if (number)
        *number = m ? m->Command.Number : -99;
    return m ? m->Command.Command : -1;
}

// Shift holds bits: 1 is Cmd, 2 Shift, 4 Alt and 8 Ctrl, so 8 | 2 is Ctrl+Shift.
struct KeyCase {
    int32_t Key;
    uint8_t Shift;
    int32_t Command;  // -1: no binding
    const char* Why;
};
constexpr KeyCase kDefaultKeys[] = {
    {27, 0, kpcExit, "Esc exits"},
    {32, 0, kpcPause, "Space pauses"},
    {19, 0, kpcPause, "Pause pauses"},
    {80, 8, kpcPause, "Ctrl+P pauses"},
    {80, 0, -1, "P alone is nothing"},
    {80, 8 | 2, -1, "Ctrl+Shift+P is nothing"},
    {179, 0, kpcPause, "media play/pause"},
    {178, 0, kpcStop, "media stop"},
    {37, 0, kpcPrevSlide, "Left"}, {33, 0, kpcPrevSlide, "Page Up"},
    {166, 0, kpcPrevSlide, "browser back"}, {177, 0, kpcPrevSlide, "media previous"},
    {38, 0, kpcPrevSlide, "Up"},
    {39, 0, kpcNextSlide, "Right"}, {34, 0, kpcNextSlide, "Page Down"},
    {167, 0, kpcNextSlide, "browser forward"}, {176, 0, kpcNextSlide, "media next"},
    {40, 0, kpcNextSlide, "Down"},
    {36, 0, kpcGotoSlide, "Home"}, {35, 0, kpcGotoSlide, "End"},
    {112, 0, kpcHelp, "F1 is help"},
    {32, 2, -1, "Shift+Space is nothing"},
    {39, 4, -1, "Alt+Right is nothing"},
    {37, 8, -1, "Ctrl+Left is nothing"},
    {39, 1, kpcNextSlide, "Cmd takes no part in the match"},
    {65, 0, -1, "an unbound letter"},
    {300, 0, -1, "codes above 255 have no binding"},
    {-5, 0, -1, "nor do negative ones"},
};

TEST(InputMapping, DefaultBindings)
{
    // The slide count is the loader's (given), not a second reading of "Times".
    auto map = New<TInputMappingClass>(Ini("[Times]\r\nopt_slidescount=2\r\n").Get(), 7);
    for (const KeyCase& c : kDefaultKeys) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(KeyCommand(*map, c.Shift, c.Key), c.Command);
    }
    // The ini says 2 slides and the constructor was given 7. End carries 7, so the constructor's
    // count is the one used.
    int32_t n = 0;
    KeyCommand(*map, 0, 35, 1, &n);
    EXPECT_EQ(n, 7);  // End goes to the last slide
    KeyCommand(*map, 0, 36, 1, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(KeyCommand(*map, 0, 39, 0), -1) << "a release never finds a binding";
}

TEST(InputMapping, EndWithoutASlideCountGoesToTheFirstSlide)
{
    auto map = New<TInputMappingClass>(Ini("[Main]\r\n").Get(), 0);
    // Starts at -1 so that the 0 checked below must come from the binding.
    int32_t n = -1;
    EXPECT_EQ(KeyCommand(*map, 0, 35, 1, &n), kpcGotoSlide);
    EXPECT_EQ(n, 0);
}

TEST(InputMapping, WithoutShowControlOnlyEscAndHelpRemain)
{
    auto map = New<TInputMappingClass>(Ini("[main]\r\nopt_synchpermitcontrol=0\r\n").Get(), 0);
    EXPECT_FALSE(map->ControlAllowed);
    // Goes through every code below 256, so a binding left in by mistake shows up with its key
    // number.
    for (int32_t key = 0; key < 256; ++key) {
        const int32_t c = KeyCommand(*map, 0, key);
        if (key == 27)
            EXPECT_EQ(c, kpcExit);
        else if (key == 112)
            EXPECT_EQ(c, kpcHelp);
        else
            EXPECT_EQ(c, -1) << key;
    }
    auto locked = New<TInputMappingClass>(
        Ini("[Main]\r\nopt_synchpermitcontrol=0\r\nopt_lockf1=1\r\n").Get(), 0);
    EXPECT_EQ(KeyCommand(*locked, 0, 112), -1);
}

TEST(InputMapping, AScreenSaverShowExitsOnAnyKeyAndAnyHeldButton)
{
    // The last argument turns on the screen saver behaviour, which overrides the normal bindings:
    // letter 65 and even code 999 exit.
    auto map = New<TInputMappingClass>(Ini("[Main]\r\n").Get(), 0, true);
    EXPECT_EQ(KeyCommand(*map, 0, 65, 1), kpcExit);
    EXPECT_EQ(KeyCommand(*map, 0, 65, 0), kpcExit) << "releases too";
    EXPECT_EQ(KeyCommand(*map, 0, 999, 0), kpcExit) << "any code";
    ObjectAction c;
    // Shift 16 stands for the held button and the last argument for a press, which gives no
    // command in an ordinary show.
    map->MouseCommand(c, 16, 10, 10, 1, 1);
    EXPECT_EQ(c.Command, kpcExit);
}

TEST(InputMapping, MouseMovesOfMoreThanFivePixelsExit)
{
    auto map = New<TInputMappingClass>(Ini("[Main]\r\nopt_exitonmove=1\r\n").Get(), 0);
    ObjectAction c;
    map->MouseCommand(c, 0, 100, 100, 0, 0);
    EXPECT_EQ(c.Command, kpcNone) << "the first record only records the position";
    // The distance is the sum of both axes, measured from the first record at 100,100: 3 + 2 = 5
    // is not enough, 3 + 3 = 6 is. Measured from the record before, the last move would be just 1
    // pixel.
    map->MouseCommand(c, 0, 103, 102, 0, 0);
    EXPECT_EQ(c.Command, kpcNone) << "5 pixels in sum";
    map->MouseCommand(c, 0, 103, 103, 0, 0);
    EXPECT_EQ(c.Command, kpcExit) << "6 pixels in sum";
}

TEST(InputMapping, ClicksTakeTheShowsMouseCommands)
{
    auto map = New<TInputMappingClass>(Ini("[Main]\r\nopt_leftmouse=Next slide\r\n"
                                           "opt_rightmouse=Prev. slide\r\n"
                                           "opt_dblclick=Go to first\r\n").Get(), 0);
    // The same record is reused for all calls, so the kpcNone results also show that MouseCommand
    // clears a command left from before. Buttons are 1 left, 4 right and 5 middle; kind 2 is a
    // click and 3 a double click.
    ObjectAction c;
    map->MouseCommand(c, 0, 1, 1, 1, 2);
    EXPECT_EQ(c.Command, kpcNextSlide);
    map->MouseCommand(c, 0, 1, 1, 4, 2);
    EXPECT_EQ(c.Command, kpcPrevSlide);
    map->MouseCommand(c, 0, 1, 1, 1, 3);
    EXPECT_EQ(c.Command, kpcGotoSlide);
    map->MouseCommand(c, 0, 1, 1, 1, 1);
    EXPECT_EQ(c.Command, kpcNone) << "a press is no click";
    map->MouseCommand(c, 0, 1, 1, 5, 2);
    EXPECT_EQ(c.Command, kpcNone) << "the middle button";
}

TEST(InputMapping, MouseCommandNamesMatchExactly)
{
    EXPECT_EQ(ParseMouseCommand(u"Exit").Command, kpcExit);
    EXPECT_EQ(ParseMouseCommand(u"Help").Command, kpcHelp);
    EXPECT_EQ(ParseMouseCommand(u"Pause").Command, kpcPause);
    // A name that is not known gives the same result as None, so a misspelt option leaves the
    // click without a command.
    EXPECT_EQ(ParseMouseCommand(u"next slide").Command, kpcNone) << "case counts";
    EXPECT_EQ(ParseMouseCommand(u"None").Command, kpcNone);
}

}  // namespace
}  // namespace kov
