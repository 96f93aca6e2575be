// Fuzz target: the inflating streams on any bytes. The "Inflate" unpack method and the one-shot
// inflater must agree on raw deflate data; the zlib-format stream reads the same bytes. Output
// beyond 16 MiB is not taken (a small input may unpack a thousand times larger).
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxStream.h"
#include "qyInflate.h"
#include "qyZLib.h"
#include "qyZlibUnpack.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kFuzzOutputCap = 16 << 20;

// A memory stream that takes no more than the cap; the inflater then reports "buffer error".
class TCappedSink : public kov::TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    bool Full = false;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        if (int64_t(GetSize()) + count > kFuzzOutputCap) {
            Full = true;
            return 0;
        }
        return TMemoryStream::Write(buffer, offset, count);
    }
};

// Reads to the end or the cap; false when the stream raised.
bool FuzzReadAll(kov::TStream& s, std::vector<uint8_t>& out, bool& capped)
{
    std::vector<uint8_t> buf(65536);
    capped = false;
    try {
        for (;;) {
            const int32_t got = s.Read(buf, int32_t(buf.size()));
            if (got <= 0)
                return true;
            if (out.size() + size_t(got) > size_t(kFuzzOutputCap)) {
                capped = true;
                return true;
            }
            out.insert(out.end(), buf.begin(), buf.begin() + got);
        }
    } catch (const kov::EZLibError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto source = kov::fuzz::FuzzStream(data, size);
    std::vector<uint8_t> streamed;
    bool capped = false;
    auto method = qyInflate::TInflateStream::Create(*source, -1);
    const bool streamedOk = FuzzReadAll(*method, streamed, capped);

    auto again = kov::fuzz::FuzzStream(data, size);
    auto sink = New<TCappedSink>();
    bool inflatedOk = true;
    try {
        New<TInflator>()->Inflate(*again, *sink);
    } catch (const EZLibError&) {
        inflatedOk = false;
    }
    if (!capped && !sink->Full && streamedOk && inflatedOk) {
        const auto content = sink->Content();
        if (streamed.size() != content.size() ||
            !std::equal(streamed.begin(), streamed.end(), content.begin())) {
            std::fprintf(stderr, "the unpack method and the inflater disagree\n");
            std::abort();
        }
    }

    auto zsource = kov::fuzz::FuzzStream(data, size);
    auto zlibStream = New<TZDecompressionStream>(*zsource);
    std::vector<uint8_t> zout;
    FuzzReadAll(*zlibStream, zout, capped);
    return 0;
}
