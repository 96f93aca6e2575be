// Media fixtures made at test time with the Debian tools.
//
// Every test is a process of its own under CTest, so a fixture made per process would be made
// once per test. Fixtures therefore go to a cache folder shared by all test programs of the
// build tree (KOV_MEDIA_FIXTURE_CACHE, set by the build), one sub-folder per fixture named by
// a hash of its name and generating command: a changed command makes a new fixture, and a
// fixture is made once per tree. Processes that race for the same fixture each make it in a
// private folder and move it into place with one rename; the loser drops its copy.
#pragma once
#include "KovTest.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kov::test {

// A private temporary folder of this process (removed at exit), for outputs that are no shared
// fixtures.
inline TTempFolder& MediaFixtureFolder()
{
    static TTempFolder* folder = new TTempFolder;  // lives until exit: tests share it
    return *folder;
}

// The folder shared fixtures are kept in: the build's cache, else this process's own folder.
inline std::filesystem::path MediaFixtureCache()
{
#ifdef KOV_MEDIA_FIXTURE_CACHE
    static const std::filesystem::path cache = [] {
        std::error_code ec;
        std::filesystem::create_directories(KOV_MEDIA_FIXTURE_CACHE, ec);
        return ec ? MediaFixtureFolder().Path() : std::filesystem::path(KOV_MEDIA_FIXTURE_CACHE);
    }();
    return cache;
#else
    return MediaFixtureFolder().Path();
#endif
}

// Runs a shell command quietly; true on success.
inline bool RunTool(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// The cache key of a fixture: FNV-1a (64 bits) of its name and command, in hexadecimal.
inline std::string MediaFixtureKey(const std::string& name, const std::string& cmd)
{
    uint64_t h = 14695981039346656037ull;
    for (const std::string* s : {&name, &cmd}) {
        for (const char c : *s)
            h = (h ^ uint8_t(c)) * 1099511628211ull;
        h = (h ^ 0xFFu) * 1099511628211ull;  // separates name from command
    }
    return fmt::format("{:016x}", h);
}

// Replaces every "{out}" of cmd by the quoted path.
inline std::string MediaFixtureCommand(std::string cmd, const std::filesystem::path& out)
{
    for (size_t at; (at = cmd.find("{out}")) != std::string::npos;)
        cmd.replace(at, 5, "'" + out.string() + "'");
    return cmd;
}

// A generated file by name; made by cmd (with "{out}" standing for its path) on first use in
// this build tree. The file's own name is name, so its extension is kept.
inline std::u16string MediaFixture(const std::string& name, const std::string& cmd)
{
    const std::filesystem::path cache = MediaFixtureCache();
    const std::filesystem::path dir = cache / MediaFixtureKey(name, cmd);
    const std::filesystem::path p = dir / name;
    if (std::filesystem::exists(p))
        return p.u16string();
    std::error_code ec;
    const std::filesystem::path work = cache / fmt::format("{}.{}.tmp", dir.filename().string(),
                                                           ::getpid());
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work, ec);
    const std::string c = MediaFixtureCommand(cmd, work / name);
    const bool made = RunTool(c) && std::filesystem::exists(work / name);
    EXPECT_TRUE(made) << c;
    // A folder rename is atomic; when another process was first the target exists and ours
    // is dropped.
    if (made)
        std::filesystem::rename(work, dir, ec);
    std::filesystem::remove_all(work, ec);
    return p.u16string();
}

// 10 frames of 64 x 48 MPEG-4 video at 10 fps with a one-second AAC track, titled "Kov clip", track 3.
inline std::u16string SmallClip()
{
    return MediaFixture("clip.mp4",
                        "ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 "
                        "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 "
                        "-map 1:a -map 0:v -c:v mpeg4 -c:a aac -metadata title='Kov clip' "
                        "-metadata track=3 {out}");
}

}  // namespace kov::test
