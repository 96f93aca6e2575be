// qxKovMusicLoader2 - opens and releases the music player's audio channels.
#include "qxKovMusicLoader2.h"
#include "SysLog.h"
#include "qxFileAccessorIntf.h"
#include "qxKovPathMacros.h"
#include "qxLog.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyMusic3.h"
#include <algorithm>
#include <chrono>
#include <thread>

namespace kov {

namespace {

const char16_t kLoadFromDisk[] = u"LoadFromDisk:";

void LogChannel(const char16_t* what, const UnicodeString& name, int64_t since)
{
    GetLog()->WriteLine(UnicodeString(what) + name + u" Time " +
                        IntToStr(int32_t(GetTickMs64() - since)));
}

}  // namespace

void TKovChannel::Dispose()
{
    if (AudioChannel) {
        const int64_t t0 = GetTickMs64();
        if (Playing && !Stopped)
            AudioChannel->Pause(10);
        // Released before the log line, so that the time logged includes pausing and letting go of
        // the channel.
        AudioChannel = nullptr;
        LogChannel(u"+++++++++++++++++++ Destroy Channel ", FileName, t0);
    }
    TRefObject::Dispose();
}

// Only queues the channel; StartAll makes it sound later in the player's step. Playing is set at
// once, so a second request in the same step does not queue it twice.
void TKovChannel::RequestStart()
{
    if (!Open || Playing)
        return;
    Playing = true;
    Queue->Add(this);
}

void TKovChannel::Halt()
{
    if (!Playing)
        return;
    Playing = false;
    if (Queue->Remove(this))
        return;  // asked to start in this step: the device never heard of it
    const int64_t t0 = GetTickMs64();
    if (AudioChannel)
        AudioChannel->Pause(10);  // keeps its position: a later play continues there
    // Stays set until StartAll plays the channel again; until then Dispose has no sound to pause.
    Stopped = true;
    GetLog()->WriteLine(u"+++++++++++++++++++ Channel " + FileName + u" Stop Time " +
                        IntToStr(int32_t(GetTickMs64() - t0)));
}

void TChannelContainer::Dispose()
{
    Channel = nullptr;
    TRefObject::Dispose();
}

void TChannelOperator::Add(TKovChannel* channel)
{
    FItems.push_back(TRef<TKovChannel>::Share(channel));
}

bool TChannelOperator::Remove(TKovChannel* channel)
{
    auto it = std::find_if(FItems.begin(), FItems.end(),
                           [&](const TRef<TKovChannel>& c) { return c.Get() == channel; });
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    return true;
}

void TChannelOperator::StartAll()
{
    for (const TRef<TKovChannel>& c : FItems) {
        // Opening failed: the channel still counts as Playing, and its item ends it at its end
        // time like a sounding one.
        if (!c->AudioChannel)
            continue;
        const int64_t t0 = GetTickMs64();
        c->AudioChannel->Play();
        c->Stopped = false;
        LogChannel(u"+++++++++++++++++++ Play Channel ", c->FileName, t0);
    }
    FItems.clear();
}

TMusicLoader::TMusicLoader(TFileAccessorIntf* accessor, TMusicPlayer* audioPlayer,
                           TThreadEventList* playerEvents)
    : TKovThread(u"MusicLoader")
{
    KOV_ASSERT_MSG(accessor != nullptr, "TMusicLoader without a file accessor");
    FAccessor = TRef<TFileAccessorIntf>::Share(accessor);
    FAudioPlayer = TRef<TMusicPlayer>::Share(audioPlayer);
    FPlayerEvents = TRef<TThreadEventList>::Share(playerEvents);
    // The opener is bound to this object, which is why Dispose takes it out again before anything
    // else.
    if (FAudioPlayer)
        FAudioPlayer->OpenStream = TOpenStreamMethod(this, &TMusicLoader::OpenNamedStream);
}

void TMusicLoader::Dispose()
{
    if (FAudioPlayer)
        FAudioPlayer->OpenStream = {};
    FAudioPlayer = nullptr;
    FPlayerEvents = nullptr;
    FAccessor = nullptr;
    TKovThread::Dispose();
}

void TMusicLoader::HandleEvent(TRefObject*, int32_t id, TRefObject* data, bool& handled)
{
    auto* container = dynamic_cast<TChannelContainer*>(data);
    // Messages without a channel are not this thread's business and leave handled as it came.
    if (!container || !container->Channel)
        return;
    handled = true;
    if (id == kMusicReleaseChannel)
        return;  // the message's container drops the last references
    if (id != kMusicOpenChannel)
        return;
    TKovChannel* ch = container->Channel.Get();
    // An ItemId of -1 means that the item gave the channel up while the request was waiting.
    // Nothing is opened then, but the report below still goes out and the player drops it.
    if (ch->ItemId.load(std::memory_order_acquire) >= 0 && FAudioPlayer) {
        ch->AudioChannel = FAudioPlayer->CreateChannel(ch->FileName, ch->FileOffset);
        if (!ch->AudioChannel)
            GetLog()->WriteLine(u"+++++++++++++++++++ Channel Create ERROR " + ch->FileName);
    }
    if (ch->AudioChannel) {
        // A sound shorter than planned ends with its file.
        const double length = ch->AudioChannel->GetDurationMs();
        // For a sound of 4000 ms entered at 1000 and started at 2000, 3000 ms are left: a planned
        // end of 6000 becomes 5000.
        ch->EndTime = std::min(ch->EndTime, ch->StartTime + (length - ch->FileOffset));
    }
    // Sent after a failure too: an item counts as ready only once its channels were reported.
    if (FPlayerEvents)
        FPlayerEvents->Post(kMusicChannelOpened, New<TChannelContainer>(ch).Detach());
}

void TMusicLoader::Step()
{
    Events->ProcessMessages();
    if (StepRestMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(StepRestMs));
}

TRef<TStream> TMusicLoader::OpenNamedStream(const UnicodeString& name)
{
    const size_t prefix = std::char_traits<char16_t>::length(kLoadFromDisk);
    if (name.compare(0, prefix, kLoadFromDisk) != 0)
        return FAccessor->OpenStream(name);
    const UnicodeString file = name.substr(prefix);
    // The name as written is tried before its expansion, so an existing file wins even when its
    // name looks like it holds macros. If neither exists, the folder is dropped and the accessor
    // is asked about the bare file name; failing that, the result is an empty reference.
    if (FileExists(file))
        return OpenFileStreamRead(file);
    const UnicodeString expanded = ExpandPathMacros(file);
    if (!expanded.empty() && FileExists(expanded))
        return OpenFileStreamRead(expanded);
    UnicodeString bare = ExtractFileName(file);
    if (!bare.empty() && FAccessor->ResolveFileName(bare) && FileExists(bare))
        return OpenFileStreamRead(bare);
    return {};
}

}  // namespace kov
