// Publishing tests: a program whose folders lie in a fresh temporary folder, a fake player,
// projects written as text, and readers of what a build wrote.
#pragma once
#include "BuildExecutable.h"
#include "KovProject.h"
#include "KovTest.h"
#include "ProgramTypes.h"
#include "PublishCommand.h"
#include "qxIni.h"
#include "qxKovUnpack.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <filesystem>
#include <fstream>
#include <string>

namespace kov::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, std::string_view bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every file below folder, relative names; empty for a missing folder.
inline std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory())
            names.push_back(fs::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The program's folders in a temporary folder, a small fake player, and a project folder.
class PublishFixture : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
            const char* old = std::getenv(v);
            FSaved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (Dir.Path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Dir.Path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (Dir.Path() / "cache").c_str(), 1);
        fs::create_directories(Dir.Path() / "tmp");
        setenv("TMPDIR", (Dir.Path() / "tmp").c_str(), 1);
        FreeKovProgram();
        Player = Dir.Path() / "bin" / "KovViewerX";
        WriteFile(Player, "\x7f" "ELF fake player bytes\n");
        GetKovProgram()->PlayerExe = Player.u16string();
        GetKovProgram()->PlayerForExecutables = Player.u16string();
        GetKovProgram()->PlayerApp = (Dir.Path() / "bin" / "KovViewerX.app").u16string();
        Project = Dir.Path() / "project";
        fs::create_directories(Project);
        Out = Dir.Path() / "out";
        fs::create_directories(Out);
    }
    void TearDown() override
    {
        FreeKovProgram();
        for (auto& [name, value] : FSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // A project of the given slide sections (after "[Times]"'s own), loaded as the command
    // loads it.
    TRef<TKovProject> LoadProject(const std::string& mainLines, const std::string& slides,
                                  int slideCount)
    {
        std::string times = "[Times]\r\nopt_slidescount=" + std::to_string(slideCount) + "\r\n";
        for (int i = 1; i <= slideCount; ++i)
            times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(2000 * i) + "\r\n";
        const std::string text = "[Main]\r\nminorversion=34\r\nglobalversion=1\r\n"
                                 "opt_scr_width=64\r\nopt_scr_height=36\r\n" +
                                 mainLines + slides + times;
        const fs::path file = Project / "Show.kov";
        WriteFile(file, text);
        UnicodeString error;
        TRef<TKovProject> p = LoadProjectForPublishing(file.u16string(), error);
        EXPECT_TRUE(p) << UnicodeToUTF8(error);
        return p;
    }

    // A slide whose root container holds one picture object per name.
    static std::string PictureSlide(int n, std::initializer_list<std::string> names)
    {
        std::string s = "[Slide" + std::to_string(n) + "]\r\nbstyle=1\r\nbcolor=255\r\n"
                        "object Container:Root\r\n";
        int i = 0;
        for (const std::string& name : names)
            s += "  object I" + std::to_string(++i) + ":Image\r\n    ImageName=" + name +
                 "\r\n  end\r\n";
        return s + "end\r\n";
    }

    // Builds project synchronously; the error text (empty on success).
    std::string Publish(TKovProject* project, uint8_t kind, const fs::path& target,
                        const TPublishHooks& hooks = {})
    {
        auto builder = New<TThreadCreateExecutable>();
        builder->Synchronous = true;
        builder->Hooks = hooks;
        builder->CreateExecutable(kind, project, target.u16string());
        return UnicodeToUTF8(builder->LastError());
    }

    TTempFolder Dir;
    fs::path Player, Project, Out;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// A packed show's entry as bytes; empty with found false when missing.
inline std::string EntryBytes(TKovUnpack& unpack, const UnicodeString& name, bool* found = nullptr)
{
    TRef<TStream> s = unpack.OpenEntry(name);
    if (found)
        *found = bool(s);
    if (!s)
        return {};
    std::string bytes(size_t(s->GetSize()), '\0');
    s->SetPosition(0);
    if (!bytes.empty())
        s->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), 0,
                int32_t(bytes.size()));
    return bytes;
}

// The show document of a packed show.
inline TRef<TIniFile> ShowDocument(TKovUnpack& unpack)
{
    TRef<TStream> s = unpack.OpenEntry(u"Project.kov");
    if (!s)
        return {};
    auto ini = New<TIniFile>();
    s->SetPosition(0);
    if (!ini->LoadFromStream(s.Get()))
        return {};
    return ini;
}

}  // namespace kov::test
