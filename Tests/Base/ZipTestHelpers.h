// Helpers of the zip tests: scratch folders, archives built and read through the system, and
// the Debian tools (Info-ZIP zip and unzip, Python's zipfile) as independent judges.
#pragma once
#include "KovTest.h"
#include "OsText.h"
#include "qxArchive.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyZipArchiver.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kov::ziptest {

using Bytes = std::vector<uint8_t>;

inline Bytes TextBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Text-like bytes that pack well, then noise that does not.
inline Bytes SampleBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = i < n / 2 ? uint8_t("lorem ipsum dolor sit amet "[(i + rng() % 2) % 27])
                         : uint8_t(rng());
    return b;
}

// A folder of its own below the test temp folder, removed at the end.
class TScratch {
public:
    TScratch()
    {
        std::string t = testing::TempDir() + "kovzipXXXXXX";
        FPath = mkdtemp(t.data());
    }
    ~TScratch() { std::system(("rm -rf '" + FPath + "'").c_str()); }
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

inline void WriteFileBytes(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                std::streamsize(data.size()));
}

inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool HaveTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; the exit code, with its output in out.
inline int RunTool(const std::string& command, std::string* out = nullptr)
{
    // A UTF-8 locale, so that the tools keep non-ASCII names as they are.
    FILE* p = popen(("export LC_ALL=C.UTF-8; " + command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#define KOV_NEED_TOOL(name)                                                  \
    do {                                                                     \
        if (!::kov::ziptest::HaveTool(name))                                 \
            GTEST_SKIP() << name << " is not installed (scripts/setup adds it)"; \
    } while (0)

// One entry to write: its path with "\" separators, its bytes and its compression choice.
struct TEntry {
    std::u16string Path;
    Bytes Data;
    int8_t Compression = -1;
};

// The entries as a map from full path to data, as extraction reports them.
inline std::map<std::u16string, Bytes> AsMap(const std::vector<TEntry>& entries)
{
    std::map<std::u16string, Bytes> m;
    for (const TEntry& e : entries)
        m[e.Path] = e.Data;
    return m;
}

// A callback that serves data from and collects data into maps by full path.
class TMapCallBack : public TDefaultCallBack {
public:
    std::map<std::u16string, Bytes> Source;
    std::map<std::u16string, Bytes> Extracted;
    std::vector<std::u16string> Errors;
    int64_t MaxBytes = INT64_MAX;  // what PutData takes of one entry at most

    TMapCallBack()
    {
        OnGetData = [this](TDefaultCallBack& cb, TStream& s) {
            const Bytes& d = Source.at(cb.Item->FullPath);
            if (!d.empty()) {
                ASSERT_EQ(s.Write(d, int32_t(d.size())), int32_t(d.size()));
            }
        };
        OnPutData = [this](TDefaultCallBack& cb, TStream& s) {
            // At most Size bytes, in pieces: a lying size must not make the test allocate it.
            Bytes d;
            uint8_t buf[65536];
            const int64_t size = std::min(cb.Item->Size, MaxBytes);
            while (int64_t(d.size()) < size) {
                const int32_t want =
                    int32_t(std::min<int64_t>(sizeof buf, size - int64_t(d.size())));
                const int32_t n = s.Read(buf, want);
                if (n <= 0)
                    break;
                d.insert(d.end(), buf, buf + n);
            }
            Extracted[cb.Item->FullPath] = d;
        };
        OnDataError = [this](TDefaultCallBack& cb, const UnicodeString& m) {
            Errors.push_back(cb.Item->FullPath + u": " + m);
        };
        OnHeaderError = OnDataError;
    }
};

// Writes the entries into stream as a new archive (or adds them to the open one).
inline void AddEntries(TStream& stream, const std::vector<TEntry>& entries, int8_t level,
                       bool encrypt = false, const UnicodeString& password = {})
{
    auto cb = New<TMapCallBack>();
    auto zip = New<TZipArchive>();
    zip->SetStream(&stream);
    zip->CallBack = cb.Get();
    zip->Open();
    zip->Encrypt = encrypt;
    zip->SetPassword(password);
    for (const TEntry& e : entries) {
        TArchItem* item = zip->AddItem(e.Path, int64_t(e.Data.size()));
        item->Compression = e.Compression;
        item->LastWrite = TSystemTime{2020, 5, 0, 17, 13, 45, 30, 0};
        cb->Source[e.Path] = e.Data;
    }
    zip->Update(level);
}

// Every file of the archive in stream, by full path ("\" separators).
inline std::map<std::u16string, Bytes> ExtractAll(TStream& stream,
                                                  const UnicodeString& password = {},
                                                  std::vector<std::u16string>* errors = nullptr,
                                                  int64_t maxBytes = INT64_MAX)
{
    auto cb = New<TMapCallBack>();
    cb->MaxBytes = maxBytes;
    auto zip = New<TZipArchive>();
    zip->SetStream(&stream);
    zip->CallBack = cb.Get();
    zip->SetPassword(password);
    zip->Open();
    zip->Select();
    zip->Extract();
    if (errors)
        *errors = cb->Errors;
    return cb->Extracted;
}

inline TRef<TFileStream> OpenFile(const std::string& path, bool create)
{
    return New<TFileStream>(FromOsText(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            create ? CREATE_ALWAYS : OPEN_EXISTING);
}

// The regular files below a folder, by their path relative to it with backslashes as archives
// name them.
inline std::map<std::u16string, Bytes> FilesBelow(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::u16string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        std::u16string rel = FromOsText(fs::relative(e.path(), folder).string());
        std::replace(rel.begin(), rel.end(), u'/', u'\\');
        files[rel] = ReadFileBytes(e.path().string());
    }
    return files;
}

}  // namespace kov::ziptest
