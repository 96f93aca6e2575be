// qySysInfo - what the system knows of the machine it runs on.
#include "qySysInfo.h"
#include <sys/utsname.h>

namespace kov {

int32_t PlatformId = 0;
int32_t MajorVersion = 0;
int32_t MinorVersion = 0;
int32_t BuildNumber = 0;
std::string CSDVersion;
int32_t WindowsVersionKind = 0;

int32_t ComputeWindowsVersionKind(int32_t major, int32_t minor, const std::string& csd)
{
    if (major < 3)
        return 0;
    if (major == 3)
        return 6;
    if (major == 4) {
        if (minor < 10)
            return 1;
        if (minor < 90)
            return csd == "A" ? 4 : 3;
        return 5;
    }
    if (major == 5)
        return minor == 0 ? 7 : (minor == 1 ? 8 : 9);
    if (major == 6)
        return minor == 0 ? 10 : (minor == 1 ? 11 : (minor == 2 ? 12 : 13));
    return 13;
}

int32_t GetWindowsVersionKind()
{
    return WindowsVersionKind;
}

void GetLocaleInfoRec(TLocaleInfoRec& rec)
{
    // UTF-8 has no lead bytes and the text code handles right-to-left scripts itself.
    rec = TLocaleInfoRec();
    rec.MiddleEastEnabled = true;
}

void InitSysInfoModule()
{
    // Code that asks for the version wants the capabilities of a current system: this host
    // reports the version of the newest kind (10.0, NT platform). The build number is the
    // kernel's release number, for the log.
    PlatformId = 2;
    MajorVersion = 10;
    MinorVersion = 0;
    utsname u{};
    if (uname(&u) == 0) {
        BuildNumber = 0;
        for (const char* p = u.release; *p >= '0' && *p <= '9'; ++p)
            BuildNumber = BuildNumber * 10 + (*p - '0');
        CSDVersion = std::string(u.sysname) + " " + u.release;
        if (CSDVersion.size() > 127)
            CSDVersion.resize(127);
    }
    WindowsVersionKind = ComputeWindowsVersionKind(MajorVersion, MinorVersion, CSDVersion);
}

}  // namespace kov
