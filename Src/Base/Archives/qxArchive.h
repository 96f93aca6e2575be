// qxArchive - the format-independent model of an archive: an item tree, callbacks, progress.
//
// An archive is a tree of items (files and folders) addressed by backslash paths, each with
// sizes, times, attributes, a compression choice and a small state (selected, deleted, new data
// pending). TArchive is the abstract root whose operations a format implements (TZipArchive);
// TArchiveCallBack is how an archive asks its user for data, hands data over, reports errors and
// publishes progress. Items belong to their folder and live as long as the tree holds them;
// pointers handed out are borrowed. One thread at a time per archive.
#pragma once
#include "SysObj.h"
#include "qxDateUtils.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TStream;
class TArchive;

KOV_EXCEPTION(EArchiveError, TCommonException)
KOV_EXCEPTION(EArchiveAbort, EArchiveError)
KOV_EXCEPTION(EArchiveBroken, EArchiveError)

// Bits of TArchItem::State.
enum : uint8_t {
    asSelected = 2,  // selected for extraction
    asDeleted = 4,   // removed at the next update
    asNewData = 8,   // data to be written at the next update
};

// Bits of TArchItem attributes; the others carry file attributes as the format maps them.
enum : uint16_t {
    aaFolder = 0x0001,
    aaReadOnly = 0x0002,
    aaHidden = 0x0004,
    aaSystem = 0x0008,
    aaArchive = 0x0010,
    aaEncrypted = 0x0020,
    aaExecutable = 0x0040,  // a program: may be run (the execute bits of a Unix mode)
    aaAdded = 0x0200,  // added since the last update
};

// The state kinds of ClearState (the bit is 1 shl kind).
enum class TArchStateKind { Selected = 1, Deleted = 2, NewData = 3 };

// How FindItem treats the last component of a path.
enum class TFindItemMode {
    Add,     // always a new item, even when one of that name exists
    Folder,  // the existing folder of that name, or a new one
};

// Archive paths deeper than this are refused: a hostile name of thousands of components would
// otherwise build a tree as deep.
constexpr int kMaxArchivePathDepth = 256;

class TArchItem : public TRefObject {
public:
    // Appends itself to parent's items when a parent is given.
    TArchItem(const UnicodeString& name, const UnicodeString& fullPath, TArchItem* parent);
    void Dispose() override;

    UnicodeString FullPath;  // folder\sub\file.txt
    UnicodeString Name;      // the last component
    UnicodeString Comment;
    int64_t Size = 0;        // unpacked
    int64_t PackedSize = 0;
    TSystemTime LastWrite, LastAccess, Creation;
    uint8_t State = 0;
    int64_t NewDataSize = 0;  // bytes to write at the next update
    int8_t Compression = -1;  // -1: the archive's level; 0..5 as the format maps them

    uint16_t Attributes() const { return FAttributes; }
    bool IsFolder() const { return FAttributes & aaFolder; }
    TArchItem* GetParent() const { return FParent; }
    TArchive* GetArchive() const { return FArchive; }

    virtual void AddChildItem(TArchItem* item);    // the folder keeps a reference
    virtual void AddChildFolder(TArchItem* item);  // the folder list only points at it
    // Frees the direct children marked deleted.
    virtual void PurgeDeleted();
    // Frees every item marked deleted below this folder.
    virtual void PurgeDeletedTree();
    virtual int32_t GetCount() const { return int32_t(FItems.size()); }
    virtual TArchItem* GetItem(int32_t index) const;  // null outside 0..count - 1
    // The folder bit turns the item into a folder (once: it joins its parent's folders).
    virtual void SetAttributes(uint16_t attributes);
    // Marks the item for writing size bytes at the next update (not deleted any more).
    virtual void SetNewData(int64_t size);
    virtual void Select();  // with everything below it
    virtual void Delete();  // with everything below it; pending new data are dropped
    // Clears one state bit; selected and deleted also on everything below.
    virtual void ClearState(TArchStateKind kind);

    int32_t GetFolderCount() const { return int32_t(FFolders.size()); }
    TArchItem* GetFolder(int32_t index) const;
    // The first child (any item / folder only) of that name under the archive's comparison.
    TArchItem* FindChildItem(const UnicodeString& name) const;
    TArchItem* FindChildFolder(const UnicodeString& name) const;

protected:
    friend class TArchive;
    ~TArchItem() override;
    struct TFolderIndex;
    bool SameName(const UnicodeString& a, const UnicodeString& b) const;
    void IndexFolder(TArchItem* folder);
    void RebuildFolderIndex();

    TArchItem* FParent;
    TArchive* FArchive;  // the root, for the name comparison
    uint16_t FAttributes = 0;
    bool FHasLists = false;
    std::vector<TRef<TArchItem>> FItems;
    std::vector<TArchItem*> FFolders;
    std::unique_ptr<TFolderIndex> FFolderIndex;  // made when a folder gets many sub-folders
};

// Progress of one kind of work, 0..Total.
enum class TArchiveStage : uint8_t {
    None = 0,
    Extracting = 1,
    Removing = 2,
    Writing = 3,
    ReadingDirectory = 4,
};

class TArchiveProgress : public TRefObject {
public:
    int64_t Position = 0;
    int64_t Total = 0;
    TArchiveStage Stage = TArchiveStage::None;
    std::function<void(TArchiveProgress&)> OnChange;

    virtual void SetTotal(int64_t total);        // position back to 0
    virtual void SetPosition(int64_t position);
    virtual void Finish();                       // position to Total when below
};

// What an archive asks of its user. Events with an item store it in Item first.
class TArchiveCallBack : public TRefObject {
public:
    TArchiveCallBack();

    bool Aborted = false;  // the archive raises EArchiveAbort at its next progress point
    TArchItem* Item = nullptr;
    TRef<TArchiveProgress> ItemProgress;
    TRef<TArchiveProgress> TotalProgress;

    virtual void SetAborted(bool value) { Aborted = value; }
    // Extraction: the data of item failed their check (CRC).
    virtual void DataError(TArchItem* item, const UnicodeString& message) = 0;
    // Extraction: item's local header is damaged; the entry is skipped.
    virtual void HeaderError(TArchItem* item, const UnicodeString& message) = 0;
    // Update: write the item's new data into stream (borrowed for the call).
    virtual void GetData(TArchItem* item, TStream& stream) = 0;
    // Extraction: read the item's data (at most its Size bytes) from stream.
    virtual void PutData(TArchItem* item, TStream& stream) = 0;
    // Extraction: the data PutData read passed their checks (size and CRC). Nothing by default.
    virtual void DataChecked(TArchItem* item);
};

// Each event calls its handler when set (the item is in sender.Item); without one the errors
// set Aborted and the data events do nothing.
class TDefaultCallBack : public TArchiveCallBack {
public:
    using TMessageHandler = std::function<void(TDefaultCallBack& sender, const UnicodeString&)>;
    using TDataHandler = std::function<void(TDefaultCallBack& sender, TStream& stream)>;

    TMessageHandler OnDataError;
    TMessageHandler OnHeaderError;
    TDataHandler OnPutData;
    TDataHandler OnGetData;
    std::function<void(TDefaultCallBack& sender)> OnDataChecked;

    void DataError(TArchItem* item, const UnicodeString& message) override;
    void HeaderError(TArchItem* item, const UnicodeString& message) override;
    void GetData(TArchItem* item, TStream& stream) override;
    void PutData(TArchItem* item, TStream& stream) override;
    void DataChecked(TArchItem* item) override;
};

// The root folder of an archive; the format implements the operations.
class TArchive : public TArchItem {
public:
    TArchive();
    void Dispose() override;

    bool IgnoreCase = true;                 // names compared without regard to case
    TArchiveCallBack* CallBack = nullptr;   // borrowed; must outlive the operations

    void SetAttributes(uint16_t) override {}  // the root stays what it is

    virtual TStream* GetStream() const = 0;
    virtual void SetStream(TStream* stream) = 0;
    virtual UnicodeString GetFileName() const = 0;
    virtual void SetFileName(const UnicodeString& name) = 0;
    // A new item for path (folders on the way made), marked added and with new data of size.
    virtual TArchItem* AddItem(const UnicodeString& path, int64_t size);
    // The base bodies raise EArchiveError "CallBack must be assigned to perform the operation"
    // without a callback and do nothing else.
    virtual void Open();
    virtual void Extract();
    virtual void Update(int8_t level);
    // Back to an empty archive.
    virtual void Clear();

    // The item with that backslash path, folders on the way found or made. Raises
    // EArchiveError for a path deeper than kMaxArchivePathDepth.
    TArchItem* FindItem(const UnicodeString& path, TFindItemMode mode);

protected:
    void CheckCallBack() const;

private:
    friend class TArchItem;
    TArchItem* FLastFolder = nullptr;  // the folder of the last lookup: a cache
    UnicodeString FLastFolderPath;
};

}  // namespace kov
