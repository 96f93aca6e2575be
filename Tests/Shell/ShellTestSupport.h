// Helpers of the shell tests: a program folder and user folders of the test's own.
#pragma once
#include "KovTest.h"
#include "ProgramTypes.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kov::test {

// A program folder (bin/, holding "Settings.ini" and the language files given) and HOME and
// the XDG folders under one temporary folder; the program object is made again from them.
class TStudioEnv {
public:
    // The folders and variables must be in place before FreeKovProgram at the end, because the
    // program object made next reads them. With withSettings false, bin exists but holds no
    // Settings.ini.
    explicit TStudioEnv(bool withSettings = true)
    {
        namespace fs = std::filesystem;
        Root = FFolder.Path();
        fs::create_directories(Root / "bin");
        fs::create_directories(Root / "home/Documents");
        Set("HOME", (Root / "home").string());
        Set("XDG_CONFIG_HOME", (Root / "config").string());
        Set("XDG_DATA_HOME", (Root / "data").string());
        Set("XDG_CACHE_HOME", (Root / "cache").string());
        fs::create_directories(Root / "tmp");
        Set("TMPDIR", (Root / "tmp").string());
        if (withSettings)
            Write("bin/Settings.ini", "[Params]\nConfigCommon=%LOCALAPPDATA%/KovVantorStudio\n"
                                      "Config=%APPDATA%/KovVantorStudio\n");
        FSavedExe = ExeName;
        ExeName = UTF8ToUnicode((Root / "bin/KovVantorStudio").string());
        FreeKovProgram();
    }
    ~TStudioEnv()
    {
        // Dropped before ExeName and the environment go back, so that no program object built on
        // the temporary folders outlives them.
        FreeKovProgram();
        ExeName = FSavedExe;
        // Restored newest first, so a name set twice would end with the value it had before the
        // first Set. A name that was unset before is removed rather than left empty.
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void Write(const std::string& relative, const std::string& bytes)
    {
        const auto path = Root / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // when Write returns. Binary mode keeps line ends exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that can't be opened gives an empty string, the same as an empty file.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(Root / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string U(const std::string& relative) const { return (Root / relative).string(); }

    std::filesystem::path Root;

private:
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, since the pointer from getenv may not
        // survive it.
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    TTempFolder FFolder;
    UnicodeString FSavedExe;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

}  // namespace kov::test
