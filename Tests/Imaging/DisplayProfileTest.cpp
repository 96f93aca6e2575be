// The display's colour profile: the X root window's "_ICC_PROFILE" property where a colour
// manager set one, else sRGB, handed to path callers as files in the user's cache folder.
// The XvfbDisplayProfile cases need an X server of their own and run only where the test
// command set KOV_XVFB_TEST (the CTest case Xvfb.DisplayProfile, on an Xvfb server of its own).
#include "KovTest.h"
#include "qxColorProfile.h"
#include "qxICCUtils.h"
#include "winColorDirectory.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kov {
namespace {

// Sets (or with a null value removes) an environment variable for its lifetime.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

std::vector<uint8_t> DisplayTestFileBytes(const UnicodeString& path)
{
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

UnicodeString SystemProfilePath(uint32_t colourSpace)
{
    UnicodeString path = u"stale";
    GetSystemColorProfilePath(path, colourSpace);
    return path;
}

TEST(DisplayProfile, WithoutADisplayTheDisplayIsSRGB)
{
    test::TTempFolder cache;
    TScopedEnv display("DISPLAY", nullptr);
    TScopedEnv xdg("XDG_CACHE_HOME", cache.Path().c_str());
    EXPECT_TRUE(GetDisplayIccProfileData().empty());
    const UnicodeString srgb = cache / "KovVantor/icc/sRGB.icc";
    EXPECT_EQ(SystemProfilePath(0), srgb);
    EXPECT_EQ(DisplayTestFileBytes(srgb), SRGBProfile->Data);
    UnicodeString path;
    GetDisplayProfilePath(path);
    EXPECT_EQ(path, srgb);
    EXPECT_EQ(LoadIccProfileFile(path).Get(), SRGBProfile) << "read back as the built-in one";
    // The standard colour spaces the system knows are sRGB too; others have no file.
    EXPECT_EQ(SystemProfilePath(LCS_sRGB), srgb);
    EXPECT_EQ(SystemProfilePath(LCS_WINDOWS_COLOR_SPACE), srgb);
    EXPECT_EQ(SystemProfilePath(12345), u"");
    // A file cut short by an earlier crash is written again.
    std::filesystem::resize_file(std::filesystem::path(srgb), 100);
    EXPECT_EQ(SystemProfilePath(0), srgb);
    EXPECT_EQ(DisplayTestFileBytes(srgb), SRGBProfile->Data);
}

TEST(DisplayProfile, NoCacheFolderMeansNoPath)
{
    test::TTempFolder cache;
    const std::string file = (cache.Path() / "a-file").string();
    std::ofstream(file) << "x";
    TScopedEnv display("DISPLAY", nullptr);
    TScopedEnv xdg("XDG_CACHE_HOME", file.c_str());  // a file where the folder would go
    EXPECT_EQ(SystemProfilePath(0), u"");
    TScopedEnv relative("XDG_CACHE_HOME", "relative/cache");
    TScopedEnv home("HOME", nullptr);
    EXPECT_EQ(SystemProfilePath(0), u"");
}

// The root window of the X server the test runs under, for setting its properties.
class TRootWindow {
public:
    TRootWindow() : FDisplay(XOpenDisplay(nullptr)) {}
    ~TRootWindow()
    {
        if (FDisplay)
            XCloseDisplay(FDisplay);
    }
    TRootWindow(const TRootWindow&) = delete;
    TRootWindow& operator=(const TRootWindow&) = delete;
    bool Open() const { return FDisplay != nullptr; }
    void Set(const char* name, int format, const std::vector<uint8_t>& bytes)
    {
        XChangeProperty(FDisplay, DefaultRootWindow(FDisplay), XInternAtom(FDisplay, name, False),
                        XA_CARDINAL, format, PropModeReplace, bytes.data(),
                        int(bytes.size()) / (format / 8));
        XSync(FDisplay, False);
    }
    void Remove(const char* name)
    {
        XDeleteProperty(FDisplay, DefaultRootWindow(FDisplay),
                        XInternAtom(FDisplay, name, False));
        XSync(FDisplay, False);
    }

private:
    Display* FDisplay;
};

TEST(XvfbDisplayProfile, TheRootWindowsProfileIsTheDisplays)
{
    KOV_SKIP_WITHOUT_XVFB();
    test::TTempFolder cache;
    TScopedEnv xdg("XDG_CACHE_HOME", cache.Path().c_str());
    TRootWindow root;
    ASSERT_TRUE(root.Open());
    const UnicodeString srgb = cache / "KovVantor/icc/sRGB.icc";
    root.Remove("_ICC_PROFILE");
    EXPECT_TRUE(GetDisplayIccProfileData().empty());
    EXPECT_EQ(SystemProfilePath(0), srgb) << "a display without a profile is sRGB";

    const std::vector<uint8_t>& adobe = AdobeRGBProfile->Data;
    root.Set("_ICC_PROFILE", 8, adobe);
    EXPECT_EQ(GetDisplayIccProfileData(), adobe);
    UnicodeString path;
    GetDisplayProfilePath(path);
    ASSERT_NE(path, u"");
    EXPECT_NE(path, srgb);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(srgb).parent_path());
    EXPECT_EQ(DisplayTestFileBytes(path), adobe);
    TRef<TColorProfile> p = LoadIccProfileFile(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Data, adobe);
    EXPECT_EQ(SystemProfilePath(LCS_sRGB), srgb) << "sRGB asked for by name stays sRGB";

    // Another profile set later gets a file of its own.
    const std::vector<uint8_t>& bt2020 = BT2020Profile->Data;
    root.Set("_ICC_PROFILE", 8, bt2020);
    const UnicodeString second = SystemProfilePath(0);
    EXPECT_NE(second, path);
    EXPECT_EQ(DisplayTestFileBytes(second), bt2020);

    // A property not of bytes is no profile.
    root.Set("_ICC_PROFILE", 32, adobe);
    EXPECT_TRUE(GetDisplayIccProfileData().empty());
    EXPECT_EQ(SystemProfilePath(0), srgb);
    root.Remove("_ICC_PROFILE");
    EXPECT_EQ(SystemProfilePath(0), srgb);
}

}  // namespace
}  // namespace kov
