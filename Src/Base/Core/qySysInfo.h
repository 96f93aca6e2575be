// qySysInfo - what the system knows of the machine it runs on.
//
// The version globals describe the host in the terms callers test (a version kind from
// 0 to 13); on this platform the host counts as the newest kind. Filled once at start-up,
// read from any thread afterwards.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>

namespace kov {

extern int32_t PlatformId;
extern int32_t MajorVersion;
extern int32_t MinorVersion;
extern int32_t BuildNumber;
extern std::string CSDVersion;
extern int32_t WindowsVersionKind;

struct TLocaleInfoRec {
    int32_t LCID = 1033;
    int32_t PrimaryLanguage = 9;
    int32_t SubLanguage = 1;
    bool DBCSEnabled = false;
    bool MiddleEastEnabled = false;
    std::bitset<256> LeadBytes;
};

// The kind of a version from its major and minor numbers and service-pack text.
int32_t ComputeWindowsVersionKind(int32_t major, int32_t minor, const std::string& csd);
int32_t GetWindowsVersionKind();
void GetLocaleInfoRec(TLocaleInfoRec& rec);

void InitSysInfoModule();

}  // namespace kov
