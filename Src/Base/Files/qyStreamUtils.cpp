// qyStreamUtils - pass-through stream filters with CRC-32, and in-place removal of byte ranges.
#include "qyStreamUtils.h"
#include <zlib.h>
#include <algorithm>
#include <array>
#include <vector>

namespace kov {

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

// Reads exactly count bytes at pos, or raises EStreamReadError.
void StreamUtilReadAt(TStream& s, int64_t pos, uint8_t* dest, int32_t count)
{
    s.SetPosition(pos);
    if (s.Read(std::span<uint8_t>(dest, size_t(count)), count) != count)
        throw EStreamReadError();
}

// Writes exactly count bytes at pos, or raises EStreamWriteError.
void StreamUtilWriteAt(TStream& s, int64_t pos, const uint8_t* src, int32_t count)
{
    s.SetPosition(pos);
    if (s.Write(std::span<const uint8_t>(src, size_t(count)), count) != count)
        throw EStreamWriteError();
}

}  // namespace

// ---- TFilterStream, TCrc32Stream ----

int32_t TFilterStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    return Source->Read(buffer, offset, count);
}

int32_t TFilterStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    return Source->Write(buffer, offset, count);
}

const uint32_t* TCrc32Stream::Table()
{
    return kCrc32Table.data();
}

uint32_t TCrc32Stream::UpdateRegister(uint32_t reg, std::span<const uint8_t> data)
{
    // zlib's crc32 is the same CRC, computed several bytes a step; its running value is the
    // inverted register.
    uLong crc = ~reg;
    while (!data.empty()) {
        const size_t n = std::min<size_t>(data.size(), 0x40000000);
        crc = crc32(crc, data.data(), uInt(n));
        data = data.subspan(n);
    }
    return ~uint32_t(crc);
}

int32_t TCrc32Stream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    const int32_t got = Source->Read(buffer, offset, count);
    if (got > 0)
        FCrc = UpdateRegister(FCrc, buffer.subspan(size_t(std::max(offset, 0)), size_t(got)));
    return got;
}

int32_t TCrc32Stream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    FCrc = UpdateRegister(FCrc, buffer.subspan(size_t(offset), size_t(count)));
    return Source->Write(buffer, offset, count);
}

// ---- TStreamUtil ----
//
// The removal runs in three steps. First the removed bytes are copied, range by range, into
// the journal (nothing of the stream changes yet). Then every run of kept bytes after the first
// range moves down to its final place, front to back, one buffer at a time: a destination lies
// always below its source, so a move overwrites only bytes that were removed (and are in the
// journal) or kept bytes that already moved. Last the stream is cut to its new size. The state
// records how far the moves went, so that RollBack can move the kept runs back up (back to
// front), put back a buffer that was being written when an error struck, and restore the
// removed bytes from the journal.

struct TStreamUtil::TState {
    struct TRemoved {
        int64_t Offset, Length, JournalPos;
    };
    struct TKept {
        int64_t Src, Dst, Length;
    };
    enum class TPhase { Idle, Journaling, Moving, Done };

    TPhase Phase = TPhase::Idle;
    int64_t OldSize = 0;
    int64_t NewSize = 0;
    std::vector<TRemoved> Removed;
    std::vector<TKept> Kept;
    size_t MoveIndex = 0;     // the kept run being moved
    int64_t MoveDone = 0;     // its bytes moved so far
    bool InFlight = false;    // Buffer holds a chunk being written: Src at InFlightPos
    int64_t InFlightPos = 0;
    int32_t InFlightLength = 0;
    std::unique_ptr<uint8_t[]> Buffer;
};

TStreamUtil::TStreamUtil(TStream& stream, TStream* rollbackStream)
    : FStream(&stream), FRollbackStream(rollbackStream)
{
}

void TStreamUtil::Dispose()
{
    FState.reset();
    TRefObject::Dispose();
}

void TStreamUtil::Report(const TProgressFunc& handler, int64_t done, int64_t work)
{
    // Progress counts in removed bytes whatever the work is made of.
    FProcessed = work > 0 ? int64_t(double(done) / double(work) * double(FTotal)) : FTotal;
    if (!handler)
        return;
    bool abort = false;
    handler(FProcessed, FTotal, abort);
    if (abort)
        throw EStreamUtilAbort();
}

void TStreamUtil::RemoveBlocks(std::span<const TStreamBlock> blocks)
{
    FState = std::make_unique<TState>();
    TState& st = *FState;
    FProcessed = FTotal = 0;

    std::vector<TStreamBlock> ranges;
    for (const TStreamBlock& b : blocks) {
        KOV_ASSERT(b.Offset >= 0 && b.Length >= 0);
        if (b.Length > 0)
            ranges.push_back(b);
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const TStreamBlock& a, const TStreamBlock& b) { return a.Offset < b.Offset; });
    st.OldSize = FStream->GetSize();
    for (const TStreamBlock& r : ranges) {
        KOV_ASSERT_MSG(r.Offset + r.Length <= st.OldSize, "size of blocks is large than stream");
        if (!st.Removed.empty() &&
            r.Offset <= st.Removed.back().Offset + st.Removed.back().Length) {
            auto& last = st.Removed.back();
            last.Length = std::max(last.Offset + last.Length, r.Offset + r.Length) - last.Offset;
        } else {
            st.Removed.push_back({r.Offset, r.Length, 0});
        }
    }
    if (st.Removed.empty())
        return;
    for (const auto& r : st.Removed)
        FTotal += r.Length;
    st.NewSize = st.OldSize - FTotal;

    int64_t shift = 0;
    for (size_t i = 0; i < st.Removed.size(); ++i) {
        shift += st.Removed[i].Length;
        const int64_t from = st.Removed[i].Offset + st.Removed[i].Length;
        const int64_t to = i + 1 < st.Removed.size() ? st.Removed[i + 1].Offset : st.OldSize;
        if (to > from)
            st.Kept.push_back({from, from - shift, to - from});
    }
    int64_t moveBytes = 0;
    for (const auto& k : st.Kept)
        moveBytes += k.Length;
    const int64_t work = FTotal + moveBytes;
    int64_t done = 0;

    KOV_ASSERT_MSG(FRollbackStream, "Rollback stream is not created");
    st.Buffer.reset(new uint8_t[kBufferSize]);
    uint8_t* buf = st.Buffer.get();
    Report(OnProgress, 0, work);

    st.Phase = TState::TPhase::Journaling;
    int64_t journalPos = FRollbackStream->GetPosition();
    for (auto& r : st.Removed) {
        r.JournalPos = journalPos;
        for (int64_t off = 0; off < r.Length;) {
            const int32_t n = int32_t(std::min<int64_t>(r.Length - off, kBufferSize));
            StreamUtilReadAt(*FStream, r.Offset + off, buf, n);
            StreamUtilWriteAt(*FRollbackStream, journalPos, buf, n);
            journalPos += n;
            off += n;
            done += n;
            Report(OnProgress, done, work);
        }
    }

    st.Phase = TState::TPhase::Moving;
    for (st.MoveIndex = 0; st.MoveIndex < st.Kept.size(); ++st.MoveIndex) {
        const auto& k = st.Kept[st.MoveIndex];
        for (st.MoveDone = 0; st.MoveDone < k.Length;) {
            const int32_t n = int32_t(std::min<int64_t>(k.Length - st.MoveDone, kBufferSize));
            StreamUtilReadAt(*FStream, k.Src + st.MoveDone, buf, n);
            st.InFlight = true;
            st.InFlightPos = k.Src + st.MoveDone;
            st.InFlightLength = n;
            StreamUtilWriteAt(*FStream, k.Dst + st.MoveDone, buf, n);
            st.InFlight = false;
            st.MoveDone += n;
            done += n;
            Report(OnProgress, done, work);
        }
    }
    FStream->SetSize(st.NewSize);
    st.Phase = TState::TPhase::Done;
    st.Buffer.reset();
}

void TStreamUtil::RollBack()
{
    if (!FRollbackStream)
        throw TCommonException("Rollback stream is not created");
    if (!FState || FState->Phase == TState::TPhase::Idle ||
        FState->Phase == TState::TPhase::Journaling) {
        FState.reset();  // the stream itself was not touched yet
        return;
    }
    TState& st = *FState;
    if (!st.Buffer)
        st.Buffer.reset(new uint8_t[kBufferSize]);
    uint8_t* buf = st.Buffer.get();
    const bool allMoved = st.Phase == TState::TPhase::Done;
    const size_t runs = allMoved ? st.Kept.size() : std::min(st.MoveIndex + 1, st.Kept.size());
    int64_t work = FTotal;
    for (size_t i = 0; i < runs; ++i)
        work += (allMoved || i < st.MoveIndex) ? st.Kept[i].Length : st.MoveDone;
    int64_t done = 0;
    Report(OnRollbackProgress, 0, work);

    if (FStream->GetSize() < st.OldSize)
        FStream->SetSize(st.OldSize);
    // A chunk whose write failed may have overwritten part of its own source: put it back
    // first (the buffer still holds it) before anything else reads that place.
    if (st.InFlight) {
        StreamUtilWriteAt(*FStream, st.InFlightPos, buf + 0, st.InFlightLength);
        st.InFlight = false;
    }
    // Each moved run goes back up, the last first; within a run the top chunk first, so no
    // chunk overwrites bytes that still have to move.
    for (size_t i = runs; i-- > 0;) {
        const auto& k = st.Kept[i];
        const int64_t moved = (allMoved || i < st.MoveIndex) ? k.Length : st.MoveDone;
        for (int64_t end = moved; end > 0;) {
            const int32_t n = int32_t(std::min<int64_t>(end, kBufferSize));
            end -= n;
            StreamUtilReadAt(*FStream, k.Dst + end, buf, n);
            StreamUtilWriteAt(*FStream, k.Src + end, buf, n);
            done += n;
            Report(OnRollbackProgress, done, work);
        }
    }
    for (const auto& r : st.Removed) {
        for (int64_t off = 0; off < r.Length;) {
            const int32_t n = int32_t(std::min<int64_t>(r.Length - off, kBufferSize));
            StreamUtilReadAt(*FRollbackStream, r.JournalPos + off, buf, n);
            StreamUtilWriteAt(*FStream, r.Offset + off, buf, n);
            off += n;
            done += n;
            Report(OnRollbackProgress, done, work);
        }
    }
    FState.reset();
}

}  // namespace kov
