// qxKovUnpack - the reader of the packed show: entries found through the index at its end.
//
// A packed show is its entries back to back from its first byte, a raw-deflated INI index
// naming each entry, and a trailer that leads from the end of the file to that index. The
// file may start with a program (a published show is the player with its show appended), so
// the reader always starts from the end. Everything read here is untrusted: positions and
// sizes are checked against the file, entries must lie before the index, and inflating stops
// at a bound of the entry's use and of its packed size. A reader is read-only once open, so several threads may look up
// entries; each thread that streams entries takes its own handle (OpenFileStream).
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <cstdint>
#include <string>

namespace kov {

class TIniFile;
class TIniSection;
class TStream;
class TFileStream;

KOV_EXCEPTION(EKovPackError, TCommonException)

// The scrambling key of method 2: 32 upper-case hexadecimal digits, used as character codes.
inline constexpr const char* kKovPackKey = "5A3C96E1B70F4D28C3E19A6B05F87D42";
// Entry coding methods.
inline constexpr int32_t kPackMethodStore = 0;
inline constexpr int32_t kPackMethodDeflate = 1;
inline constexpr int32_t kPackMethodScramble = 2;
// Inflating stops with EKovPackError at the least of three bounds: a few hundred bytes of
// deflate data may claim gigabytes. The bound of the entry's use: pictures and media up to
// kMaxPackInflatedBytes, the index and the show's texts up to kMaxPackTextBytes; and the bound
// of its packed size, as the zip reader's: beyond the first kPackRatioAllowance bytes, no more
// than kPackMaxRatio bytes for each packed byte.
inline constexpr int64_t kMaxPackInflatedBytes = 256 * 1024 * 1024;
inline constexpr int64_t kMaxPackTextBytes = 64 * 1024 * 1024;
inline constexpr int64_t kPackMaxRatio = 100;
inline constexpr int64_t kPackRatioAllowance = int64_t(1) << 20;
// The trailer's marker.
inline constexpr uint8_t kPackMarker[4] = {'.', 'd', 'n', 'e'};
// The reader's texts for a refused container (shown to the user as they are).
inline constexpr const char16_t* kPackDamaged = u"Slide-show File Damaged";
inline constexpr const char16_t* kPackModified = u"Slide-show File Modified";

// The section name of an entry name: "[" -> "<", "]" -> ">", a character below 32 -> "#"
// and two upper-case hexadecimal digits.
UnicodeString EscapePackName(const UnicodeString& name);

// The loaded index. Its constructor loads the document from the rest of a stream.
class TUnpackStruc : public TRefObject {
public:
    // Raises EKovPackError when the text is no INI document.
    explicit TUnpackStruc(TStream& stream);
    ~TUnpackStruc() override;  // out of line: the index class is complete only there
    void Dispose() override;

    // The section of an entry name (escaped first); nil when missing or for an empty name.
    // Borrowed while this object lives.
    TIniSection* FindSection(const UnicodeString& name) const;
    TIniFile* Index() const { return FIndex.Get(); }

private:
    TRef<TIniFile> FIndex;
};

// Where an entry lies, as FindEntry reports it.
struct TPackEntry {
    int64_t Pos = 0;
    int64_t Size = 0;
    int32_t Method = 0;
};

class TKovUnpack : public TRefObject {
public:
    // Opens the file (reading shared) and looks for a container in it. A file that cannot be
    // opened raises EFileOpenError; a file that holds no acceptable container leaves the
    // reader closed with Error telling why (empty when there is no container at all).
    explicit TKovUnpack(const UnicodeString& fileName);
    // The same over a stream the reader keeps a reference to (a container inside another, a
    // container in memory). OpenFileStream gives nil for such a reader.
    explicit TKovUnpack(TStream& stream);
    ~TKovUnpack() override;  // out of line: the stream classes are complete only there
    void Dispose() override;

    bool IsOpen() const { return FStream != nullptr; }
    void Close();  // frees the index and the stream

    const UnicodeString& Error() const { return FError; }
    const UnicodeString& Version() const { return FVersion; }
    const std::string& Key() const { return FKey; }
    const UnicodeString& FileName() const { return FFileName; }
    int64_t EndPos() const { return FEndPos; }
    int64_t Shift() const { return FShift; }
    int64_t IndexPos() const { return FIndexPos; }  // where the index starts in the file
    TUnpackStruc* Struc() const { return FStruc.Get(); }

    // False when the reader is closed, no section matches, "_ps" or "_sz" is missing or not a
    // number, or the entry does not lie wholly between the container's start and its index.
    bool FindEntry(const UnicodeString& name, TPackEntry& entry) const;
    // A new read-only handle on the file (reading shared); the caller owns it. Nil when the
    // reader is closed, reads a stream, or the file cannot be opened.
    TRef<TFileStream> OpenFileStream() const;
    // FindEntry and OpenPackEntry on a new handle; nil when not found.
    TRef<TStream> OpenEntry(const UnicodeString& name) const;

private:
    bool Open();
    bool Damaged();

    TRef<TStream> FStream;
    int64_t FEndPos = 0;
    int64_t FShift = 0;
    int64_t FStart = 0;
    int64_t FIndexPos = 0;
    TRef<TUnpackStruc> FStruc;
    UnicodeString FFileName;
    UnicodeString FVersion;
    UnicodeString FError;
    std::string FKey;
};

// What an entry of this name may inflate to by its use: kMaxPackTextBytes for the show's
// texts (".kov", ".ini", ".txt"), kMaxPackInflatedBytes for everything else.
int64_t PackEntryInflateLimit(const UnicodeString& name);

// The stream that reads one entry of stream: a window over [pos, pos + size) for methods 0
// and unknown ones, the window unscrambled with key for method 2 (both read in place), and
// for method 1 a memory stream with the entry inflated. With ownsStream the result holds a
// reference to stream. Nil when stream is nil. Raises EKovPackError when the window leaves
// the stream, the deflate data are damaged or cut short, or they inflate to more than
// maxInflated bytes or than the compression-ratio limit allows for size packed bytes. The
// caller owns the result.
TRef<TStream> OpenPackEntry(TStream* stream, int64_t pos, int64_t size, int32_t method,
                            bool ownsStream, const std::string& key,
                            int64_t maxInflated = kMaxPackInflatedBytes);

// Whether fileName holds a container the reader accepts, and its "kovversion". Raises
// EFileOpenError when the file cannot be opened.
bool ReadPackVersion(const UnicodeString& fileName, UnicodeString& version);

}  // namespace kov
