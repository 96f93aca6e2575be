// qxKovPack - the writer of the packed show.
//
// Entries are appended to the container file in the order they are added, each stored as it
// is, raw-deflated or scrambled; finishing writes the index (an INI document naming every
// entry, raw-deflated) and the trailer that the reader (qxKovUnpack) finds from the end of
// the file. The file may already start with a program: the player is added as the first
// entry, so a published show is both a runnable program and a container. One thread.
#pragma once
#include "SysObj.h"
#include "qxKovUnpack.h"
#include <cstdint>
#include <functional>
#include <string>

namespace kov {

class TFileStream;
class TIniFile;
class TIniSection;
class TStream;

class TKovPack : public TRefObject {
public:
    // Called before every block of a copy and once at its end; setting cancel stops the copy
    // (the entry then gets no section).
    using TProgress = std::function<void(TKovPack& sender, int64_t copied, int64_t total,
                                         bool& cancel)>;
    static constexpr int32_t kCopyBlock = 262144;  // as big as a file copy of the system reads

    // Creates the container file, truncating an existing one; others may read it meanwhile.
    // Raises EFileOpenError when it cannot be created.
    TKovPack(const UnicodeString& fileName, const UnicodeString& version);
    ~TKovPack() override;  // out of line: the file and index classes are complete only there
    // Finishes the container when Finish was not called; a failure there is not reported.
    void Dispose() override;

    // Appends the whole of stream (from its start; its position is restored) as the entry
    // name coded by method, and returns its index section (borrowed while this object lives),
    // or nil when the copy came out short (source ended early, short write, cancelled): the
    // bytes written stay in the file under no name. An entry named like an earlier one
    // (after escaping, ignoring case) replaces it in the index. Raises the stream's and the
    // file's errors.
    TIniSection* AddStream(TStream& stream, const UnicodeString& name, int32_t method);
    // AddStream on the file, opened for reading (reading shared). EFileOpenError when it
    // cannot be opened.
    TIniSection* AddFile(const UnicodeString& fileName, const UnicodeString& name,
                         int32_t method);
    // Writes the index and the trailer and closes the file; later calls do nothing. Raises
    // the file's errors.
    void Finish();

    bool AllowModify = false;
    int64_t BytesCopied = 0;  // source bytes copied by all entries so far
    TProgress OnProgress;
    const UnicodeString& FileName() const { return FFileName; }
    const std::string& Key() const { return FKey; }
    TIniFile* Index() const { return FIndex.Get(); }

private:
    int64_t CopyData(TStream& dest, TStream& source, int64_t count);
    // Appends stream as coded by method; false when the copy came out short.
    bool AppendCoded(TStream& stream, int32_t method, int64_t& start, int64_t& size);

    TRef<TFileStream> FStream;
    TRef<TIniFile> FIndex;
    UnicodeString FVersion;
    UnicodeString FFileName;
    std::string FKey;
};

}  // namespace kov
