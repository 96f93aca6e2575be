// KovAudioServer - the soundtrack streamed into a shared channel.
#include "KovAudioServer.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "ExportProject.h"
#include "KovShowModel.h"
#include "qxSharedChannel.h"
#include "SysLog.h"
#include "qxAudioSource.h"
#include "qxIni.h"
#include "qxLog.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace kov {

TAudioServer::TAudioServer() = default;
TAudioServer::~TAudioServer() = default;

// The thread is stopped and joined before anything is released, because Execute uses Source and
// Channel without a lock.
void TAudioServer::Dispose()
{
    Terminate();
    WaitFor();
    Source.Reset();
    Channel.Reset();
    Show.Reset();
    TActiveMonitor::Dispose();
}

bool TAudioServer::Run()
{
    return Start(TThreadMethod(this, &TAudioServer::Execute));
}

// Sends a 32-bit byte count, then that many bytes in blocks of at most kAudServerBlock.
// Termination, a closed channel or a short write ends it early.
void TAudioServer::Execute()
{
    if (!Channel)
        return;
    // Counts from the source's current position; without a source the count is 0 and the loop
    // below never runs.
    const int64_t total = Source ? std::max<int64_t>(Source->Length - Source->Position, 0) : 0;
    // The casts keep the bit pattern: 3000000000 bytes go out as -1294967296, which reads back
    // correctly as an unsigned value.
    if (!Channel->WriteInt32(int32_t(uint32_t(uint64_t(total)))))
        return;
    std::vector<uint8_t> buffer(kAudServerBlock);
    int64_t sent = 0;
    bool sourceEnded = !Source;
    while (!Terminated() && sent < total && !Channel->IsClosed()) {
        const int32_t want = int32_t(std::min<int64_t>(total - sent, kAudServerBlock));
        int32_t n = 0;
        if (!sourceEnded) {
            n = Source->ReadAdvance(std::span<uint8_t>(buffer.data(), size_t(want)));
            if (n <= 0)
                sourceEnded = true;
        }
        // Terminate may arrive during the read. The block is then dropped, so sent stays below
        // total and the run counts as incomplete.
        if (Terminated())
            break;
        // Once the source has ended it is not read again, and silence fills the rest up to the
        // announced count.
        if (sourceEnded) {
            // What the source never delivered is silence, never the previous block again.
            std::memset(buffer.data(), 0, size_t(want));
            n = want;
        }
        const int32_t w = Channel->Write(buffer, 0, n);
        sent += w;
        if (w < n)
            break;
    }
    // Silence counts as sent, so a source that ended early still gives a complete run. The result
    // is stored before the channel closes.
    FComplete.store(sent == total, std::memory_order_release);
    Channel->Close();
}

TRef<TAudioServer> CreateAudServer(const UnicodeString& argument)
{
    // Only the first bar splits, so the project path may itself contain bars. Without one the
    // whole argument is the channel and the project is empty, which OpenExportProject refuses.
    const size_t bar = argument.find(u'|');
    const UnicodeString description = argument.substr(0, bar);
    const UnicodeString project =
        bar == UnicodeString::npos ? UnicodeString() : argument.substr(bar + 1);
    TLog* log = GetLog();
    if (log)
        log->WriteLine(u"CreateAudServer " + description + u"|" + project);
    auto server = New<TAudioServer>();
    server->Channel = CreateSharedChannel(description);
    if (!server->Channel) {
        if (log)
            log->WriteLine(u"CreateAudServer: no channel \"" + description + u"\"");
        return {};
    }
    try {
        server->Show = OpenExportProject(project);
    } catch (const TCommonException& e) {
        if (log)
            log->WriteLine(u"CreateAudServer: " + e.Message());
        return {};
    }
    // A show without a source still gets a server, which announces 0 bytes; a source that cannot
    // be converted is a failure.
    server->Source = BuildSoundtrackSource(server->Show.Get(), kAudServerRate, nullptr);
    if (server->Source) {
        TAudioFormat target = DefaultAudioFormat();
        target.SampleRate = kAudServerRate;
        server->Source = ConvertAudioFormat(server->Source, target);
        if (!server->Source) {
            if (log)
                log->WriteLine(u"CreateAudServer: the soundtrack cannot be converted");
            return {};
        }
    }
    return server;
}

int32_t RunAudServerMode(const UnicodeString& argument)
{
    TRef<TAudioServer> server = CreateAudServer(argument);
    if (!server)
        return 1;
    if (!server->Run())
        return 1;
    server->WaitFor();
    // Read after the thread has ended and before the reference is dropped; an incomplete stream
    // exits with 1.
    const bool complete = server->Complete();
    server.Reset();
    return complete ? 0 : 1;
}

}  // namespace kov
