// ConvertAudioTracksToAnyCodec2 - the soundtrack as one mixed source, exported as WAV or MP3.
#include "ConvertAudioTracksToAnyCodec2.h"
#include "KovAudioParser2.h"
#include "qxAVEncodeHelpers.h"
#include "qxAudioSource.h"
#include "qxCompositeClasses.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxWavWriter.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include <cmath>
#include <memory>
#include <unistd.h>

namespace kov {

namespace {

// In bytes. At 4 bytes for a 16-bit stereo frame this is 25600 frames, so a full block never
// splits a frame.
constexpr int32_t kWavCopyBlock = 102400;
constexpr int32_t kSoundtrackRate = 44100;

// Removes the partial file when the export does not complete.
class TPartialFile {
public:
    explicit TPartialFile(UnicodeString name) : FName(std::move(name)) {}
    // A destructor must not let an exception out, least of all while another one unwinds, so a
    // failed removal is only logged. An empty name means there is nothing to remove.
    ~TPartialFile()
    {
        if (FName.empty())
            return;
        try {
            DeleteFileForced(FName);
        } catch (const std::exception&) {
            GetLog()->WriteLine(u"Soundtrack: cannot remove the partial file " + FName);
        }
    }
    // Clearing the name is what disarms the destructor.
    void Keep() { FName.clear(); }

private:
    UnicodeString FName;
};

}  // namespace

TKovAudioSource::TKovAudioSource(double durationMs, int32_t sampleRate)
    : TCompositeAudioSource(durationMs, 0, sampleRate)
{
    // The base class opens its items through this hook, so it is set before an item can be added.
    OpenItemFile = TOpenItemFileMethod(this, &TKovAudioSource::OpenItem);
}

TRef<TAudioSource> TKovAudioSource::OpenItem(const UnicodeString& name, double startMs)
{
    // A nested description gets this same method as its opener, so descriptions inside it take the
    // same path, and it is mixed at this source's rate.
    if (IsCompositeText(name))
        return OpenCompositeSource(name, startMs, Format.SampleRate,
                                   TOpenItemFileMethod(this, &TKovAudioSource::OpenItem));
    // Music a project names relative to its own folder (or by a path that moved with it) is
    // found where the file accessor finds the project's other media; a file that gives no sound
    // is named as the project names it, as the player names it.
    TRef<TStream> stream = ReadFile(ResolveSoundFile(name));
    if (!stream)
        return {};
    return OpenAudioStreamToPlay(stream, name, startMs);
}

int32_t TKovAudioSource::Read(std::span<uint8_t> buffer)
{
    const int32_t n = TCompositeAudioSource::Read(buffer);
    if (OnProgress) {
        bool cancel = false;
        // Reports Position plus what this read gave: at Position 1000 with 400 bytes read, 1400. A
        // negative n counts as 0, so a failed read does not move the progress back.
        OnProgress(this, Position + std::max(n, 0), Length, cancel);
        if (cancel) {
            // Kept beside the -1 so that ExportSoundtrack can refuse the file even when the writer
            // took the end of input for success.
            Cancelled = true;
            return -1;
        }
    }
    return n;
}

TRef<TKovAudioSource> BuildSoundtrackSource(TShowModel* show, int32_t sampleRate,
                                            TRefObject* effectManager)
{
    KOV_ASSERT_MSG(show != nullptr, "BuildSoundtrackSource without a show");
    auto parser = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
    // The order matters: Parse works on the show set here, and the count, the tracks and
    // ShowLength are read only after it.
    parser->SetShow(show, effectManager);
    parser->Parse();
    if (parser->GetCount() == 0)
        return {};
    auto source = TRef<TKovAudioSource>::Adopt(new TKovAudioSource(parser->ShowLength, sampleRate));
    for (const TKovAudioTrack& t : parser->Tracks)
        source->AddItem(t.FileName, t.Start, 0, t.Length);
    return source;
}

bool WriteWavFile(TStream& stream, const TRef<TAudioSource>& source, int32_t sampleRate,
                  bool writeHeader)
{
    if (!source)
        return false;
    if (sampleRate == 0)
        sampleRate = source->Format.SampleRate;
    TAudioFormat target = DefaultAudioFormat();
    target.SampleRate = sampleRate;
    TRef<TAudioSource> s = ConvertAudioFormat(source, target);
    if (!s)
        return false;
    auto writer = TRef<TWavWriter>::Adopt(new TWavWriter(&stream, false));
    // The 16 bits and 2 channels written here must agree with the target format the source was
    // converted to above.
    if (writeHeader)
        writer->WriteHeader(sampleRate, 16, 2);
    // Stays false when the source is empty, as the loop then never runs.
    bool ok = false;
    const auto buffer = std::make_unique<uint8_t[]>(kWavCopyBlock);
    while (s->Position < s->Length) {
        // A request never passes the end, so a count other than want is a failure and not the end
        // of the sound. A source of 250000 bytes is read as 102400, 102400 and 45200.
        const int32_t want = int32_t(std::min<int64_t>(s->Length - s->Position, kWavCopyBlock));
        const int32_t got = s->ReadAdvance(std::span<uint8_t>(buffer.get(), size_t(want)));
        if (got != want) {
            ok = false;
            break;
        }
        writer->Write(std::span<const uint8_t>(buffer.get(), size_t(got)));
        ok = true;
    }
    writer->Close();
    return ok;
}

int32_t ExportSoundtrack(TShowModel* show, const UnicodeString& fileName, int32_t format,
                         int32_t bitRate, TSoundtrackProgress progress)
{
    TRef<TKovAudioSource> source = BuildSoundtrackSource(show, kSoundtrackRate, nullptr);
    if (!source)
        return 0;
    source->OnProgress = progress;
    // Written beside the target and moved over it only when complete: the old file survives
    // every failure.
    const UnicodeString temp = fileName + u"." + IntToStr(int32_t(getpid())) + u".part";
    // Declared outside the try block, while out lives inside it: the stream's reference is dropped
    // before the file is moved or removed.
    TPartialFile partial(temp);
    bool ok = false;
    try {
        TRef<TStream> out = WriteFile(temp, true);
        if (!out)
            return 0;
        if (format == kSoundtrackWav)
            ok = WriteWavFile(*out, source, source->Format.SampleRate, true);
        else
            ok = EncodeAudioToStream(source, out.Get(), bitRate, u"libmp3lame");
        // Flushed inside the try block, so a write error that shows up late still counts as a
        // failure before the old file is replaced.
        if (auto* file = dynamic_cast<TFileStream*>(out.Get()); file && ok)
            file->Flush();
    } catch (const std::exception& e) {
        GetLog()->WriteLine(u"Soundtrack export failed: " + UTF8ToUnicode(e.what()));
        ok = false;
    }
    if (!ok || source->Cancelled)
        return 0;
    if (!FileAPI->MoveFileEx(temp, fileName, MOVEFILE_REPLACE_EXISTING))
        return 0;
    // Only after the move is there no partial file left to remove; each return above leaves the
    // removal armed.
    partial.Keep();
    // Rounded to the nearest: 1234.6 ms gives 1235.
    return int32_t(std::lround(source->DurationMs));
}

}  // namespace kov
