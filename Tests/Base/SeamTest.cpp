// A seam's slot: the struct's defaults until installed, a required read of an empty slot fails
// naming the seam, and a test's scope puts back what was installed.
#include "qxSeam.h"
#include <gtest/gtest.h>
#include <string>

namespace kov {
namespace {

// Both members carry defaults, so a designated initializer can set one and leave the other as
// declared.
struct TSampleSeam {
    int (*Answer)() = [] { return 1; };
    std::string Label = "default";
};

TEST(SeamSlot, DefaultsUntilInstalledAndARequiredReadNamesTheMissingSeam)
{
    TSeamSlot<TSampleSeam> slot("sample seam (TSampleSeam)");
    EXPECT_FALSE(slot.Installed());
    EXPECT_EQ(slot.Get().Answer(), 1) << "an optional member's default stands";
    // Caught by hand because the message is checked too: it has to name the seam with the text
    // given to the constructor. ADD_FAILURE covers the path on which nothing is thrown.
    try {
        slot.Required();
        ADD_FAILURE() << "a required read of an empty slot went through";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("sample seam (TSampleSeam) is not installed"),
                  std::string::npos)
            << e.what();
    }
    slot.Install({.Answer = [] { return 42; }});
    EXPECT_TRUE(slot.Installed());
    EXPECT_EQ(slot.Required().Answer(), 42);
    EXPECT_EQ(slot.Get().Label, "default") << "members the program leaves out keep the default";
    // Removing brings the defaults back: Answer gives 1 again, not the installed 42.
    slot.Remove();
    EXPECT_FALSE(slot.Installed());
    EXPECT_EQ(slot.Get().Answer(), 1);
}

TEST(SeamSlot, AScopePutsBackWhatWasInstalledOrNothing)
{
    TSeamSlot<TSampleSeam> slot("sample seam (TSampleSeam)");
    {
        TSeamScope<TSampleSeam> scope(slot, {.Label = "test"});
        EXPECT_TRUE(slot.Installed());
        EXPECT_EQ(slot.Get().Label, "test");
    }
    EXPECT_FALSE(slot.Installed()) << "nothing was installed before the scope";
    // The second half starts from a filled slot. The scope must then restore the "program" value,
    // where above it had to leave the slot empty.
    slot.Install({.Label = "program"});
    {
        TSeamScope<TSampleSeam> scope(slot, {.Label = "test"});
        EXPECT_EQ(slot.Get().Label, "test");
    }
    EXPECT_TRUE(slot.Installed());
    EXPECT_EQ(slot.Get().Label, "program");
}

}  // namespace
}  // namespace kov
