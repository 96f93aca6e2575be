// qyLog - the player's logs: to the debug output, to a stream, to the log file beside the
// program, and the start and stop banners of a run.
//
// The player's log stays the base library's TDumpLog unless a switch asks for one of these.
// TExclLog and its subclasses write each line under their own lock, so any thread may log;
// TStdLog's output is one call per line. A log owns the stream it writes to.
#pragma once
#include "qxLog.h"
#include "qyFileStream.h"

namespace kov {

class TCriticalSection;
class TStream;

// The base seam's DebugOutput for the programs: the line goes to the current log (nowhere
// with the default log), as a debugger channel nobody listens to would take it. A log that
// itself writes to the debug output ("-log") gets standard error.
void DebugOutputToLog(const UnicodeString& text);

// Lines to the debug output (DebugOutput: the standard error unless the base seam says other).
class TStdLog : public TLog {
public:
    void Output(const UnicodeString& line) override;
};

// Lines written one at a time under the log's own lock.
class TExclLog : public TLog {
public:
    TExclLog();
    void Dispose() override;
    void WriteLine(const UnicodeString& text) override;

private:
    TRef<TCriticalSection> FLock;
};

// Lines as UTF-8 with CR LF; a stream that is still empty gets the byte-order mark first.
class TStreamLog : public TExclLog {
public:
    // The log holds a reference to stream; ownsStream: it also frees it when released.
    TStreamLog(TStream* stream, bool ownsStream);
    void Dispose() override;
    void Output(const UnicodeString& line) override;
    virtual void ReleaseStream();

    TRef<TStream> Stream;
    bool OwnsStream = false;
};

// The log file: fileName, or, when empty, the program's file with the extension ".log". When
// the file cannot be opened and written the lines go to memory and are lost at exit.
class TFileLog : public TStreamLog {
public:
    TFileLog(const UnicodeString& fileName, bool append);
};

// The program's file with its extension replaced by ".log".
UnicodeString DefaultLogFileName();
// The file opened for reading and writing, shared for reading: created anew (emptied) or, with
// append, opened or created and positioned at its end; then a one-byte write test that leaves
// the file as it was. Nil on any failure.
TRef<TFileStream> OpenLogStream(const UnicodeString& fileName, bool append);

// The banners of a run, without the log's thread and time prefixes.
void WriteStartBanner(TLog* log);
void WriteStopBanner(TLog* log);

}  // namespace kov
