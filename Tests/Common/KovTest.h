// Shared helpers of the test programs.
#pragma once
#include "SysObj.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kov::test {

// Fails the test when it leaves objects alive that it did not find alive.
class TLeakCheck {
public:
    TLeakCheck() : FBefore(LiveObjectCount()) {}
    ~TLeakCheck() { EXPECT_EQ(LiveObjectCount(), FBefore) << BuildLeakReport(); }

private:
    size_t FBefore;
};

// A fresh folder under the system's temporary folder, removed with all its content at the end.
class TTempFolder {
public:
    TTempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kovtest-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary folder");
        FPath = tmpl;
    }
    ~TTempFolder()
    {
        std::error_code ec;
        // Read-only folders inside would stop the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    // The path of name inside the folder, as UTF-16 (name uses "/").
    std::u16string operator/(const std::string& name) const
    {
        return (FPath / name).u16string();
    }

private:
    std::filesystem::path FPath;
};

// Expects `stmt` to raise an exception of type E whose message starts with `prefix`.
#define KOV_EXPECT_THROW_MSG(stmt, E, prefix)                                          \
    do {                                                                               \
        try {                                                                          \
            stmt;                                                                      \
            ADD_FAILURE() << "no exception from " #stmt;                               \
        } catch (const E& e_) {                                                        \
            EXPECT_EQ(std::string(e_.what()).rfind(prefix, 0), 0u) << e_.what();       \
        }                                                                              \
    } while (0)

}  // namespace kov::test
