// A 200 MB download from a local web server into memory: the request component against the
// curl program writing to /dev/null, the same server serving both.
#include "LocalHttpServer.h"
#include "qxHTTPGet.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times four ways of dealing with 200 MB: a download into a new memory stream, one into a stream
// kept between passes, a bare allocation of that size, and the curl program discarding what it
// gets. The three downloads share one fixture, which writes the file and starts the server on
// first use. Each benchmark runs five iterations on wall-clock time, because curl works in a child
// process that this process's own CPU time would miss.
constexpr int64_t kSize = int64_t(200) << 20;

struct TFixture {
    std::filesystem::path Folder;
    std::unique_ptr<kov::test::TLocalHttpServer> Server;
    TFixture()
    {
        // The process id keeps two runs at the same time from sharing, and then deleting, one
        // folder.
        Folder = std::filesystem::temp_directory_path() /
                 ("kov_http_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(Folder);
        std::ofstream out(Folder / "big.bin", std::ios::binary);
        std::vector<char> block(1 << 20, 'b');
        // 200 blocks of 1 MiB. The division must come out even, or the file would be shorter than
        // kSize and the size checks would fail.
        for (int64_t i = 0; i < kSize / int64_t(block.size()); ++i)
            out.write(block.data(), std::streamsize(block.size()));
        // Closing flushes the last buffered bytes, so the file is whole before the server starts.
        out.close();
        Server = std::make_unique<kov::test::TLocalHttpServer>(Folder.string());
    }
    ~TFixture()
    {
        // The server goes first, while the folder it serves still exists.
        Server.reset();
        std::filesystem::remove_all(Folder);
    }
};

TFixture& Fixture()
{
    // Built at the first call, which each download benchmark makes ahead of its loop, so the setup
    // is not timed.
    static TFixture f;
    return f;
}

void BM_HTTPGetIntoMemory(benchmark::State& state)
{
    TFixture& f = Fixture();
    auto get = kov::New<kov::THTTPGet>();
    get->BinaryData = false;
    get->ConnectionType = kov::ctDirect;
    get->Timeout = 0;
    get->URL = f.Server->Url("/big.bin");
    for (auto _ : state) {
        auto sink = kov::New<kov::TMemoryStream>();
        if (!get->GetInto(sink.Get()) || sink->GetSize() != kSize) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_HTTPGetIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same into one stream kept between downloads: its memory is mapped already, so this is
// the transfer alone.
void BM_HTTPGetIntoReusedMemory(benchmark::State& state)
{
    TFixture& f = Fixture();
    auto get = kov::New<kov::THTTPGet>();
    get->BinaryData = false;
    get->ConnectionType = kov::ctDirect;
    get->Timeout = 0;
    get->URL = f.Server->Url("/big.bin");
    auto sink = kov::New<kov::TMemoryStream>();
    sink->SetSize(kSize);
    for (auto _ : state) {
        // Back to the start for each pass: a download appended to the previous one would give 400
        // MB and fail the size check.
        sink->SetPosition(0);
        if (!get->GetInto(sink.Get()) || sink->GetSize() != kSize) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_HTTPGetIntoReusedMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor of a download into fresh memory: 200 MB allocated and written once.
void BM_Fresh200MBWritten(benchmark::State& state)
{
    for (auto _ : state) {
        auto m = kov::New<kov::TMemoryStream>();
        m->SetSize(kSize);
        benchmark::DoNotOptimize(m->Data());
    }
}
BENCHMARK(BM_Fresh200MBWritten)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlProgramToDevNull(benchmark::State& state)
{
    TFixture& f = Fixture();
    // The quotes around the asterisk stop the shell from expanding it to file names. With it curl
    // bypasses any proxy.
    const std::string command = "curl -s --noproxy '*' -o /dev/null '" + f.Server->Url("/big.bin") + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_CurlProgramToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
