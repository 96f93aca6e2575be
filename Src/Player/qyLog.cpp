// qyLog - the player's logs: to the debug output, to a stream, to the log file beside the
// program, and the start and stop banners of a run.
#include "qyLog.h"
#include "SysLog.h"
#include "qxDateUtils.h"
#include "qxLocal.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qyThreads2.h"
#include "qyTypes.h"
#include <cstdio>
#include <string>

namespace kov {

// Carries the player's lines to the debug output, a stream or a file. DebugOutputToLog hands a
// line to the current log, and a log may send it back through DebugOutput, which the per-thread
// flag catches. TExclLog puts a lock around the base WriteLine, TStreamLog encodes the line and
// writes it, and TFileLog chooses the stream. The banners use the same WriteLine with the prefixes
// turned off for a while.
void DebugOutputToLog(const UnicodeString& text)
{
    // The log's own output step may call the debug output again (the player's "-log").
    thread_local bool inside = false;
    // Second entry on the same thread: passing the line to the log again would recurse without
    // end, so it goes to standard error.
    if (inside) {
        const std::string line = UnicodeToUTF8(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    TLog* log = GetLog();
    if (!log)
        return;
    inside = true;
    try {
        log->WriteLine(text);
    } catch (...) {
        // Without this reset the thread's later lines would all bypass the log.
        inside = false;
        throw;
    }
    inside = false;
}

void TStdLog::Output(const UnicodeString& line)
{
    DebugOutput(line);
}

TExclLog::TExclLog() : FLock(New<TCriticalSection>())
{
}

// The lock is gone afterwards, so no line may be written once Dispose has run.
void TExclLog::Dispose()
{
    FLock.Reset();
    TLog::Dispose();
}

// The lock covers the whole base call, and is left before an exception travels on.
void TExclLog::WriteLine(const UnicodeString& text)
{
    FLock->Enter();
    try {
        TLog::WriteLine(text);
    } catch (...) {
        FLock->Leave();
        throw;
    }
    FLock->Leave();
}

TStreamLog::TStreamLog(TStream* stream, bool ownsStream)
    : Stream(TRef<TStream>::Share(stream)), OwnsStream(ownsStream)
{
}

void TStreamLog::Dispose()
{
    // Released while the lock still exists; the base Dispose frees that next.
    ReleaseStream();
    TExclLog::Dispose();
}

void TStreamLog::ReleaseStream()
{
    // The log's reference goes either way; an owned stream has no other holder to keep it.
    Stream.Reset();
}

void TStreamLog::Output(const UnicodeString& line)
{
    // After ReleaseStream lines are dropped silently.
    if (!Stream)
        return;
    std::string bytes;
    // The size is asked for every line, so the mark also appears when an existing but empty file
    // is appended to. For "ab" the first write has 3 + 2 + 2 = 7 bytes, the next one 4.
    if (Stream->GetSize() == 0)
        bytes = "\xEF\xBB\xBF";
    bytes += UnicodeToUTF8(line);
    bytes += "\r\n";
    Stream->WriteAnsiString(bytes);
}

UnicodeString DefaultLogFileName()
{
    return ChangeFileExt(ExeName, u".log");
}

TRef<TFileStream> OpenLogStream(const UnicodeString& fileName, bool append)
{
    try {
        auto stream = New<TFileStream>(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                       append ? OPEN_ALWAYS : CREATE_ALWAYS);
        if (append)
            stream->SetPosition(stream->GetSize());
        const int64_t pos = stream->GetPosition();
        // Tries a real write, then cuts the file back at the old position. A file of 120 bytes
        // opened for appending grows to 121 and returns to 120; a new one is empty again, which
        // TStreamLog::Output needs for its byte-order mark.
        stream->WriteByte(' ');
        stream->SetPosition(pos);
        stream->SetSize(pos);
        return stream;
    } catch (const std::exception&) {
        return {};
    }
}

// The base starts without a stream; the body puts in the file or, failing that, a memory stream,
// so Output has somewhere to write.
TFileLog::TFileLog(const UnicodeString& fileName, bool append)
    : TStreamLog(nullptr, true)
{
    TRef<TStream> stream = OpenLogStream(fileName.empty() ? DefaultLogFileName() : fileName,
                                         append);
    if (!stream)
        stream = New<TMemoryStream>();
    Stream = stream;
}

namespace {

UnicodeString DateTimeText(const TSystemTime& t)
{
    return FormatDateLocal(t, false) + u" " + FormatTimeRec(TimeRecOf(t), 1 | 2 | 4);
}

// Runs write with the log's prefixes switched off.
template <class F>
void WithoutPrefixes(TLog* log, F write)
{
    // The old values are put back rather than set to true, so a log that had a prefix off keeps it
    // off.
    const bool threadId = log->ShowThreadId, time = log->ShowTime;
    log->ShowThreadId = log->ShowTime = false;
    write();
    log->ShowThreadId = threadId;
    log->ShowTime = time;
}

}  // namespace

void WriteStartBanner(TLog* log)
{
    WithoutPrefixes(log, [log] {
        log->WriteLine(u"");
        log->WriteLine(UnicodeString(64, u'='));
        log->WriteLine(u"Program : " + ExeName);
        log->WriteLine(u"started : " + DateTimeText(LogStartTime));
        log->WriteLine(UnicodeString(64, u'='));
    });
}

void WriteStopBanner(TLog* log)
{
    WithoutPrefixes(log, [log] {
        TSystemTime now;
        GetLocalTimeRec(now);
        // Unsigned 32-bit arithmetic survives a wrap of the tick: start 4294967290 and now 10 give
        // 16 ms. The figure starts again at 0 after 2^32 ms, about 49.7 days.
        const uint32_t work = uint32_t(GetTickMs64()) - LogStartTick;
        log->WriteLine(u"");
        log->WriteLine(UnicodeString(64, u'-'));
        log->WriteLine(u"Program stoped : " + DateTimeText(now) + u" (work time : " +
                       UTF8ToUnicode(std::to_string(work)) + u" ms)");
        log->WriteLine(UnicodeString(64, u'-'));
    });
}

}  // namespace kov
