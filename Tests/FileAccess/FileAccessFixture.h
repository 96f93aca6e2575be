// Shared helpers of the file-access tests: a scratch folder per test, files written and read
// with the standard library (independent of the code under test), and the three-root chain of a
// project (resources read-only, user store primary, shared store read-only).
#pragma once
#include "qxVirtFileResSys.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kovtest {

namespace fs = std::filesystem;

inline kov::UnicodeString U(const std::string& s)
{
    kov::UnicodeString r;
    for (unsigned char c : s)
        r += char16_t(c);  // the tests' names are ASCII
    return r;
}

inline std::string S(const kov::UnicodeString& s)
{
    return kov::UnicodeToUTF8(s);
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string ReadAll(kov::TStream& stream)
{
    std::string s(size_t(std::max<int64_t>(stream.GetSize(), 0)), '\0');
    stream.SetPosition(0);
    const size_t got = stream.ReadUpTo(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(s.data()), s.size()));
    s.resize(got);
    return s;
}

inline void WriteAll(kov::TStream& stream, const std::string& text)
{
    stream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                          text.size()),
                 0, int32_t(text.size()));
}

// A scratch folder removed after the test; the process-wide resource chain is emptied too.
class ScratchTest : public testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/kovfa-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        Dir = templ;
    }
    void TearDown() override
    {
        kov::FreeResourceRoots();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    fs::path Dir;
};

// Project resources (read-only), the user's store (primary), the shared store (read-only).
class ThreeRootsTest : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        Project = Dir / "project";
        User = Dir / "user";
        Store = Dir / "store";
        fs::create_directories(Project);
        fs::create_directories(User);
        fs::create_directories(Store);
        kov::SetResourceRoots(U(Project.string() + "|" + User.string() + "|" + Store.string()),
                              1);
    }
    fs::path Project, User, Store;
};

}  // namespace kovtest
