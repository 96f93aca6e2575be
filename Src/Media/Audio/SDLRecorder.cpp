// SDLRecorder - capture through SDL.
#include "SDLRecorder.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <SDL.h>
#include <algorithm>
#include <chrono>

namespace kov {

namespace {

// Moves captured sound from SDL's audio thread to a worker that hands it on to the file. Callback
// copies bytes into a ring under FRingLock, and Execute takes them out in pieces with Take and
// passes them to Captured. RecBegin prepares the ring, opens the device and starts it last; RecEnd
// closes the device, then drains what the ring still holds. The recording state is guarded
// separately by Enter and Leave, which the worker gives up while it waits for sound.
TRef<TARecorder> MakeSDLRecorder(const UnicodeString& fileName, int32_t rate, int32_t channels,
                                 int32_t bits)
{
    return New<TSDLRecorder>(fileName, rate, channels, bits);
}

TRef<TRecordDeviceList> MakeSDLDeviceList()
{
    return New<TSDLDeviceList>();
}

UnicodeString SDLError()
{
    return UTF8ToUnicode(SDL_GetError());
}

}  // namespace

TRef<TARecorder> CreateRecorder(const UnicodeString& fileName, int32_t rate, int32_t channels,
                                int32_t bits)
{
    return MakeSDLRecorder(fileName, rate, channels, bits);
}

TRef<TRecordDeviceList> CreateRecordDeviceList()
{
    return MakeSDLDeviceList();
}

// Devices

TSDLDeviceList::TSDLDeviceList()
{
    // Names and Ids grow in step. The id -1 makes RecBegin pass SDL a null name, which selects the
    // default device, and this entry stays even when SDL's audio cannot start.
    Names.push_back(u"Primary Sound Capture Driver");
    Ids.push_back(-1);
    FSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!FSubsystem)
        return;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) {
            Names.push_back(UTF8ToUnicode(name));
            // Devices without a name are skipped, so a position in the list can differ from SDL's
            // index; the index is therefore kept beside the name.
            Ids.push_back(i);
        }
}

void TSDLDeviceList::Dispose()
{
    // SDL counts the starts of a subsystem, so this gives back only the one start the constructor
    // obtained.
    if (FSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSubsystem = false;
    TRecordDeviceList::Dispose();
}

// The recorder

TSDLRecorder::TSDLRecorder(const UnicodeString& fileName, int32_t rate, int32_t channels,
                           int32_t bits)
    : TARecorder(fileName, rate, channels, bits)
{
    Start(TThreadMethod(this, &TSDLRecorder::Execute));
}

void TSDLRecorder::Dispose()
{
    // The device closes first so no more bytes arrive. Terminate comes before the notify, because
    // the worker's wait checks Terminated when it wakes, and the thread must be gone before the
    // base is disposed.
    RecEnd();
    Terminate();
    FRingSignal.notify_all();
    WaitFor();
    if (FSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSubsystem = false;
    TARecorder::Dispose();
}

void TSDLRecorder::Callback(void* self, uint8_t* stream, int len)
{
    auto* r = static_cast<TSDLRecorder*>(self);
    {
        std::lock_guard<std::mutex> g(r->FRingLock);
        const size_t size = r->FRing.size();
        for (int i = 0; i < len; ++i) {
            if (r->FFill == size) {
                ++r->FOverrun;  // the worker fell behind: the newest bytes are lost
                continue;
            }
            // The write position wraps: in a ring of 40960 bytes with head 40000 and fill 1000,
            // the next byte goes to 41000 % 40960 = 40.
            r->FRing[(r->FHead + r->FFill) % size] = stream[i];
            ++r->FFill;
        }
    }
    r->FRingSignal.notify_one();
}

std::vector<uint8_t> TSDLRecorder::Take(size_t want, int32_t ms, bool flush)
{
    std::unique_lock<std::mutex> g(FRingLock);
    if (!flush)
        FRingSignal.wait_for(g, std::chrono::milliseconds(ms),
                             [&] { return FFill >= want || Terminated(); });
    std::vector<uint8_t> out;
    // On a timeout a partial piece stays in the ring for the next call; only a flush takes less
    // than was asked.
    if (!flush && FFill < want)
        return out;
    const size_t n = std::min(want, FFill);
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = FRing[(FHead + i) % FRing.size()];
    FHead = (FHead + n) % FRing.size();
    FFill -= n;
    return out;
}

bool TSDLRecorder::RecBegin(int32_t device)
{
    Enter();
    // Leaves the lock on each return path below.
    struct TLeave {
        TSDLRecorder* R;
        ~TLeave() { R->Leave(); }
    } leave{this};
    if (FRecording)
        return false;
    if (!FSubsystem)
        FSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!FSubsystem) {
        GetLog()->WriteLine(u"DirectSoundCaptureCreate Fail " + SDLError());
        return false;
    }
    const char* name = device >= 0 ? SDL_GetAudioDeviceName(device, 1) : nullptr;
    if (device >= 0 && !name) {
        GetLog()->WriteLine(u"DirectSoundCaptureCreate Fail " + SDLError());
        return false;
    }
    GetLog()->WriteLine(u"Format= " + IntToStr(Rate) + u" " + IntToStr(Bits) + u" " +
                        IntToStr(Channels));
    const int32_t frameBytes = Channels * Bits / 8;
    {
        std::lock_guard<std::mutex> g(FRingLock);
        // The ring holds one second, 176400 bytes for 44100 Hz with 4-byte frames, but at least
        // 40960 bytes, five pieces, for low rates.
        FRing.assign(size_t(std::max(40960, Rate * frameBytes)), 0);
        FHead = FFill = 0;
        FOverrun = 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = Rate;
    want.format = Bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = Uint8(Channels);
    want.samples = 1024;
    want.callback = &TSDLRecorder::Callback;
    want.userdata = this;
    // The final 0 allows no format changes, so SDL converts to the wanted format and have needs no
    // check.
    FDevice = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (!FDevice) {
        GetLog()->WriteLine(u"Capture Buffer Res= " + SDLError());
        return false;
    }
    FPaused = false;
    // SDL opens devices paused, so no sound arrives until the base has begun its recording.
    if (!TARecorder::RecBegin(device)) {
        StopDevice();
        return false;
    }
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

void TSDLRecorder::StopDevice()
{
    if (FDevice)
        SDL_CloseAudioDevice(FDevice);  // the callback has returned for good after this
    FDevice = 0;
}

void TSDLRecorder::RecEnd()
{
    Enter();
    struct TLeave {
        TSDLRecorder* R;
        ~TLeave() { R->Leave(); }
    } leave{this};
    if (!FRecording)
        return;
    // With the device closed the ring cannot refill, so the loop ends: 20000 bytes left come out
    // as 8192, 8192 and 3616, then an empty piece stops it.
    StopDevice();
    for (std::vector<uint8_t> rest; !(rest = Take(kPieceBytes, 0, true)).empty();)
        Captured(rest);
    FPaused = false;
    TARecorder::RecEnd();
    if (FOverrun)
        GetLog()->WriteLine(u"Capture overrun: " + IntToStr(int32_t(FOverrun)) + u" bytes lost");
}

void TSDLRecorder::Execute()
{
    Enter();
    while (!Terminated()) {
        if (!FRecording) {
            Wait();
            continue;
        }
        // Remembered under the lock, so that after the wait a device closed or replaced meanwhile
        // can be told from this one.
        const uint32_t device = FDevice;
        Leave();
        const std::vector<uint8_t> piece = Take(kPieceBytes, 500, false);
        Enter();
        // The status is asked only of a device still open (RecEnd closes it under the lock):
        // asking SDL of a closed one sets an error in this thread's storage, which SDL never
        // frees for threads it did not start.
        if (!piece.empty())
            Captured(piece);
        else if (FRecording && FDevice == device &&
                 SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
            GetLog()->WriteLine(u"Capture device lost: " + SDLError());
            RecEnd();
        }
    }
    Leave();
}

}  // namespace kov
