// Media fixtures made at test time with the Debian tools, once per test program.
#pragma once
#include "KovTest.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace kov::test {

// The folder all generated fixtures of this program go to.
inline TTempFolder& MediaFixtureFolder()
{
    static TTempFolder* folder = new TTempFolder;  // lives until exit: tests share it
    return *folder;
}

// Runs a shell command quietly; true on success.
inline bool RunTool(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// A generated file by name; made by cmd (with "{out}" standing for its path) on first use.
inline std::u16string MediaFixture(const std::string& name, const std::string& cmd)
{
    const std::filesystem::path p = MediaFixtureFolder().Path() / name;
    if (!std::filesystem::exists(p)) {
        std::string c = cmd;
        for (size_t at; (at = c.find("{out}")) != std::string::npos;)
            c.replace(at, 5, "'" + p.string() + "'");
        EXPECT_TRUE(RunTool(c)) << c;
    }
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
