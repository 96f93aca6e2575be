// qxWavWriter - PCM written as a RIFF WAV file.
#include "qxWavWriter.h"
#include "qxStream.h"
#include <algorithm>

namespace kov {

// Writes a WAV in one pass and fills in its lengths afterwards. WriteHeader puts 44 bytes with
// placeholder sizes where the stream stood at construction, Write appends samples and counts them
// in FDataSize, and Close cuts the stream at its position and patches both sizes. FHeaderPos
// anchors the patches, so the WAV need not start at byte 0 of the stream.
TWavWriter::TWavWriter(TStream* stream, bool owns) : FStream(stream), FOwns(owns)
{
    KOV_ASSERT_MSG(FStream, "WAV: no stream");
    FHeaderPos = FStream->GetPosition();
    if (FOwns)
        TRefObject::AddRef(FStream);
}

void TWavWriter::Dispose()
{
    try {
        Close();
    } catch (const std::exception&) {
        // Disposal cannot report: a caller that cares closes first.
    }
    if (FOwns)
        Free(FStream);
    FStream = nullptr;
    TRefObject::Dispose();
}

void TWavWriter::WriteHeader(int32_t sampleRate, int32_t bits, int32_t channels)
{
    TStream& s = *FStream;
    KOV_ASSERT_MSG(s.GetPosition() == FHeaderPos && !FHeader,
                   "WAV Header must be written to begining of the file");
    // Bits round up to whole bytes: 12-bit stereo gives 2 * ((12 + 7) / 8) = 4 bytes a frame.
    const int32_t blockAlign = channels * ((bits + 7) / 8);
    s.WriteAnsiString("RIFF");
    s.WriteCardinal(36);
    s.WriteAnsiString("WAVEfmt ");
    s.WriteCardinal(16);
    s.WriteWord(1);  // PCM
    s.WriteWord(uint16_t(channels));
    s.WriteCardinal(uint32_t(sampleRate));
    s.WriteCardinal(uint32_t(sampleRate) * uint32_t(blockAlign));
    s.WriteWord(uint16_t(blockAlign));
    s.WriteWord(uint16_t(bits));
    s.WriteAnsiString("data");
    s.WriteCardinal(0);
    FHeader = true;
}

void TWavWriter::Write(std::span<const uint8_t> data)
{
    const int64_t room = std::max<int64_t>(0, int64_t(kMaxWavDataSize) - FDataSize);
    const bool tooMuch = int64_t(data.size()) > room;
    if (tooMuch)
        data = data.first(size_t(room));
    for (size_t done = 0; done < data.size();) {
        // The count passed to the stream is a signed 32-bit number, so larger data goes in pieces
        // of at most 1 GiB.
        const int32_t piece = int32_t(std::min<size_t>(data.size() - done, 1 << 30));
        const int32_t n = FStream->Write(data.subspan(done), 0, piece);
        if (n != piece)
            throw EStreamWriteError("WAV: the stream took fewer bytes than written");
        done += size_t(n);
    }
    FDataSize += int64_t(data.size());
    if (tooMuch)
        throw EStreamWriteError("WAV: the data would pass the 4 GiB a WAV file's sizes can hold");
}

void TWavWriter::Close()
{
    if (FClosed || !FStream)
        return;
    // Set before the stream is touched, so a Close that raised is not tried again by Dispose.
    FClosed = true;
    // Whatever an earlier, longer file left after the data goes.
    FStream->SetSize(FStream->GetPosition());
    if (!FHeader)
        return;
    const uint32_t size = uint32_t(std::min<int64_t>(FDataSize, kMaxWavDataSize));
    const int64_t end = FStream->GetPosition();
    FStream->SetPosition(FHeaderPos + 4);
    // The 36 counts the header bytes after this field: with 1000 data bytes the two fields get
    // 1036 and 1000.
    FStream->WriteCardinal(36 + size);
    FStream->SetPosition(FHeaderPos + 40);
    FStream->WriteCardinal(size);
    FStream->SetPosition(end);
}

}  // namespace kov
