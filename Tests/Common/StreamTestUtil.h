// Helpers of the tests that feed bytes through streams: memory streams over bytes, their content
// back as bytes, and zlib itself as the independent judge of packed data.
#pragma once
#include "SysObj.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdint>
#include <vector>

namespace kov::test {

// The bytes as a memory stream positioned at its start.
inline TRef<TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

inline std::vector<uint8_t> ContentOf(TMemoryStream& s)
{
    return std::vector<uint8_t>(s.Content().begin(), s.Content().end());
}

// zlib's deflate of data in one call; windowBits as deflateInit2 takes them (-15: raw deflate,
// 15: zlib wrapper, 31: gzip wrapper).
inline std::vector<uint8_t> ZlibDeflate(const std::vector<uint8_t>& data, int windowBits,
                                        int level = 6)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace kov::test
