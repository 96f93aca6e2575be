// qyZipArchiver - zip files held in a stream: read the directory, extract, update in place.
//
// TZipArchive reads a zip file's directory into the item tree of qxArchive, hands the data of
// selected entries to the user through the callback, and updates the file in place: the data of
// deleted and replaced entries and the old directory are cut out, new data are appended through
// the pack methods found by name, and a new directory is written. An update that fails or is
// aborted leaves the stream byte for byte as before and raises. The stream and the callback are
// borrowed and must outlive every operation. One thread at a time.
#pragma once
#include "qxArchive.h"
#include "qxPackMethod.h"
#include "qxUnpackMethod.h"
#include <cstdint>
#include <utility>
#include <vector>

namespace kov {

class TCrc32Stream;
class TZipItem;
class TZipPasswordStream;
class TZipStructure;
struct TZipEntryWindow;

class TZipArchive : public TArchive {
public:
    TZipArchive();
    void Dispose() override;

    // Updates encrypt the entries they write (traditional PKWARE encryption).
    bool Encrypt = false;
    // The password of encrypted entries, read and written (empty by default).
    void SetPassword(const UnicodeString& password) { FPassword = password; }
    // The directory as the stream holds it now.
    TZipStructure& Structure() const { return *FStructure; }

    TStream* GetStream() const override { return FStream; }
    void SetStream(TStream* stream) override { FStream = stream; }
    UnicodeString GetFileName() const override { return FFileName; }
    // Zip files are read through streams only: an assertion failure.
    void SetFileName(const UnicodeString& name) override;
    TArchItem* AddItem(const UnicodeString& path, int64_t size) override;
    // Reads the directory of a non-empty stream (an empty one is a new archive). Damage makes
    // the entries come from the local headers instead.
    void Open() override;
    // Calls PutData for every selected file. Raises EArchiveAbort "User aborted" when the
    // callback asks to stop (also when an error event asked it on the last entry), EArchiveError
    // "unsupported method" for methods without an unpack method, EArchiveBroken for data that
    // cannot be unpacked, and EArchiveBroken before any data are handed over when the bytes of
    // two selected files overlap in the stream. PutData's stream ends at the entry's declared
    // size; an entry whose data go on past it gets DataError "The data are longer than the
    // entry's size".
    void Extract() override;
    // Writes the items with new data (GetData), drops deleted and replaced ones, writes a new
    // directory. level: the pack level -1..5. On any failure or abort the stream gets back its
    // former bytes, the items their states, and the exception is raised again.
    void Update(int8_t level) override;
    void Clear() override;

    // Progress handlers of the update's steps and the method streams.
    virtual void RemoveProgress(int64_t position, bool& abort);
    virtual void RollbackProgress(int64_t position, bool& abort);
    virtual void PackProgress(TPackStream& stream);
    virtual void UnpackProgress(TUnpackStream& stream);
    // The structure's OnCreateItem: the archive item for an entry.
    virtual TArchItem* CreateItemForEntry(const UnicodeString& name, bool isFolder);

private:
    void PrepareStructure(TZipStructure& structure);
    void ExtractEntry(TZipItem& entry, const TZipEntryWindow& window, TCrc32Stream& crc,
                      TZipPasswordStream& password);
    void WriteNewData(TZipStructure& target, int8_t level);
    TPackStreamClass PackMethod(uint16_t word) const;
    TUnpackStreamClass UnpackMethod(uint16_t word) const;

    TRef<TZipStructure> FStructure;
    TStream* FStream = nullptr;
    UnicodeString FFileName;
    UnicodeString FPassword;
    int64_t FProcessed = 0;
    std::vector<std::pair<uint16_t, TPackStreamClass>> FPackMethods;
    std::vector<std::pair<uint16_t, TUnpackStreamClass>> FUnpackMethods;
};

}  // namespace kov
