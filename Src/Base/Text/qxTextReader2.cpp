// qxTextReader2 - the characters of a byte stream as UTF-16, whatever its encoding.
#include "qxTextReader2.h"
#include "qxStream.h"
#include <vector>

namespace kov {

namespace {

// Delivers UTF-16 units by letting an attached converter pull bytes back out of the reader:
// ReadChars calls the converter, which calls ReadBytes, which reads the stream. The position is
// kept in the reader, the converter and the stream, and SetState moves all three together. Open
// attaches no converter, so Detect and SetConverter have to follow it before ReadChars delivers
// text.
constexpr int32_t kReaderDetectBytes = 512;   // detection looks at no more than this
constexpr int32_t kReaderSeekChunk = 65536;   // units read per step while seeking

}  // namespace

void TCustomReader::Close()
{
    // Reset also empties ReadProc, which holds this reader's address; another holder of the handle
    // could otherwise still call into the reader after it is gone.
    if (Converter)
        Converter->Reset();
    Converter = nullptr;
    CharPos = BytePos = 0;
    Pending = 0;
}

bool TCustomReader::SetConverter(TRef<TCustomConverter> converter, const TReaderState& state)
{
    if (Converter)
        Converter->Reset();
    Converter = std::move(converter);
    if (!Converter)
        return false;
    Converter->ReadProc = [this](std::span<uint8_t> buffer, int32_t offset, int32_t count) {
        return ReadBytes(buffer, offset, count);
    };
    SetState(state);
    return true;
}

bool TCustomReader::ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max)
{
    if (!Converter)
        return true;
    bool ok = Converter->ReadChars(dest, count, max);
    if (!ok) {
        // Back to the first byte the converter did not take, and on with another encoding.
        const TConverterClass& failed = Converter->GetClass();
        // The converter reads ahead into its buffer, so the stream may stand well past the bad
        // byte. This puts it back there, where Detect takes its sample.
        SetState(Converter->GetState());
        TRef<TCustomConverter> next = Detect(&failed);
        if (!SetConverter(std::move(next), GetState()))
            return true;  // nothing reads on: the text ends at the bad byte
        ok = Converter->ReadChars(dest, count, max);
    }
    const TReaderState s = Converter->GetState();
    CharPos = s.CharPos;
    BytePos = s.BytePos;
    Pending = s.Pending;
    return ok;
}

void TCustomReader::Dispose()
{
    Close();
    TRefObject::Dispose();
}

void TStreamReader::Open(TStream* stream)
{
    Close();
    Stream = stream;
}

void TStreamReader::SetState(const TReaderState& state)
{
    CharPos = state.CharPos;
    BytePos = state.BytePos;
    Pending = state.Pending;
    if (Converter)
        Converter->SetState(state);
    if (Stream)
        Stream->SetPosition(state.BytePos);
}

void TStreamReader::Close()
{
    TCustomReader::Close();
    Stream = nullptr;
}

bool TStreamReader::Seek(int64_t charPos)
{
    if (!Converter)
        return false;
    const TReaderState saved = GetState();
    TRef<TCustomConverter> savedConverter = Converter;
    std::vector<char16_t> work(static_cast<size_t>(kReaderSeekChunk));
    // Reset detaches the converter, so its read procedure is kept here and put back before the
    // loop reads.
    auto readProc = Converter->ReadProc;
    Converter->Reset();
    // Units already delivered cannot be taken back one by one: earlier targets read again
    // from the start.
    if (charPos < CharPos + Pending)
        SetState(TReaderState{});
    else
        SetState(saved);
    Converter->ReadProc = readProc;
    while (CharPos + Pending < charPos) {
        // From unit 0 to 150000 the steps are 65536, 65536 and 18928; the last is cut so that the
        // position cannot pass the target.
        int64_t want = charPos - (CharPos + Pending);
        if (want > kReaderSeekChunk)
            want = kReaderSeekChunk;
        int32_t n = 0;
        if (!ReadChars(work, n, int32_t(want)) || n == 0)
            break;
    }
    if (CharPos + Pending == charPos)
        return true;
    // ReadChars may have changed converters on the way, which detached the saved one; SetConverter
    // attaches it again, while SetState alone would leave the other in place.
    if (Converter.Get() != savedConverter.Get())
        SetConverter(savedConverter, saved);
    else
        SetState(saved);
    return false;
}

int32_t TStreamReader::ReadBytes(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    if (!Stream)
        return 0;
    const int32_t n = Stream->Read(buffer, offset, count);
    if (OnProgress)
        OnProgress(Stream, Stream->GetPosition(), Stream->GetSize());
    return n;
}

TRef<TCustomConverter> TStreamReader::Detect(const TConverterClass* skip)
{
    if (!Stream)
        return {};
    uint8_t sample[kReaderDetectBytes];
    const int64_t pos = Stream->GetPosition();
    const int32_t n = Stream->Read(std::span<uint8_t>(sample), 0, kReaderDetectBytes);
    // The converter attached next has to read the sampled bytes itself, so the position goes back.
    Stream->SetPosition(pos);
    return DetectConverter(std::span<const uint8_t>(sample, size_t(n > 0 ? n : 0)), 0,
                           n > 0 ? n : 0, skip);
}

}  // namespace kov
