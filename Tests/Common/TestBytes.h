// Small helpers many tests share: byte strings and byte vectors from text and back, and whole
// files written and read as they are on disk. One copy for every test program, so test files can
// be compiled together in one batch.
#pragma once
#include "qxByteString.h"
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kov::test {

// The characters of s as a byte string.
inline TByteString B(std::string_view s)
{
    TByteString b;
    b.SetBuffer(s.data(), int32_t(s.size()));
    return b;
}

// The bytes of a byte string as characters.
inline std::string S(const TByteString& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

// The bytes built so far as characters.
inline std::string S(const TByteStringBuilder& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.GetCount()));
}

// The characters of s as bytes.
inline std::vector<uint8_t> BytesOf(std::string_view s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Writes text as the whole content of a file (no newline translation).
inline void PutFile(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// The whole content of a file (empty when it cannot be read).
inline std::string FileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes as the whole content of a file.
inline void WriteTestFile(const std::u16string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The whole content of a file as bytes in a string (empty when it cannot be read).
inline std::string ReadBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Writes bytes as the whole content of a file, making its folders first.
inline void WriteBytes(const std::filesystem::path& p, std::string_view bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace kov::test
