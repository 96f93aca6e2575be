// Helpers of the player tests: files, packed shows, a stand-in desktop.
#pragma once
#include "FakeDesktop.h"
#include "KovTest.h"
#include "qxKovPack.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyScreen.h"
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kov::test {

inline void WriteTextFile(const std::u16string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

inline std::string ReadTextFile(const std::u16string& path)
{
    std::ifstream in{std::filesystem::path(path), std::ios::binary};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A packed show at path: the entries (name, bytes) in order, "Project.kov" among them.
// allowModify: the container may be moved behind other bytes (appended to a player).
inline void WritePackedShowFile(const std::u16string& path,
                            const std::vector<std::pair<std::u16string, std::string>>& entries,
                            int32_t method = kPackMethodDeflate, bool allowModify = false)
{
    auto pack = New<TKovPack>(path, u"34");
    pack->AllowModify = allowModify;  // the container may then be appended to a program
    for (const auto& [name, bytes] : entries) {
        auto stream = New<TMemoryStream>();
        stream->WriteAnsiString(bytes);
        stream->SetPosition(0);
        pack->AddStream(*stream, name, method);
    }
    pack->Finish();
}

// The show document of a test: [Main] with the format version and the given lines.
inline std::string ShowIni(int32_t version, const std::string& mainLines,
                           const std::string& moreSections = {})
{
    return "[Main]\r\nminorversion=" + std::to_string(version) + "\r\n" + mainLines +
           "\r\n" + moreSections;
}

}  // namespace kov::test
