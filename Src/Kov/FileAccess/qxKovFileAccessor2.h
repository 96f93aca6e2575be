// qxKovFileAccessor2 - the one door from a file name to a stream or a shared decoded picture.
//
// A TFileAccessor sits on a TFileSource, which decides where bytes come from (the disk here;
// a packed show elsewhere). Image providers registered on a source answer generated names
// ("Shadow: ", "Button: ", "Text: "...) before any file is opened. Decoded pictures are shared
// through a process-wide table keyed by the name (ignoring case) and the source: every object
// that shows one picture from one source holds the same store, decoded once; when the last
// image of a name and source is released the store goes, and the next request decodes again.
// A missing or undecodable picture gives a placeholder.
//
// Threads: GetImage, OpenStream and ResolveFileName may run on any thread. The table lock and
// the per-picture decoding lock are never held together; two threads asking one name decode
// once, different names decode in parallel. Streams and images returned belong to the caller.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qyFileStream.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kov {

class TBitmap;
class TFileSource;

// Answers a generated name with a picture, or empty when the name is not its kind.
using TImageProvider = std::function<TRef<TImage>(TFileSource* source, const UnicodeString& name)>;

// One registered provider; releasing the last reference unregisters it.
class TCallbackHandle : public TRefObject {
public:
    void Dispose() override;
    TFileSource* Owner = nullptr;  // null once the source is gone
    TImageProvider Provider;
};

// The origin of file bytes.
class TFileSource : public TRefObject {
public:
    TFileSource();  // takes the next source id
    void Dispose() override;

    // A new stream over the named file, or empty. projectFolder: where relative names live
    // (sources that are no folder tree ignore it). Called inside the source's lock.
    virtual TRef<TStream> OpenStream(const UnicodeString& name,
                                     const UnicodeString& projectFolder) = 0;

    // Appends a provider; the handle unregisters it when released. Asked in this order.
    TRef<TCallbackHandle> AddImageProvider(TImageProvider provider);
    // The first provider's picture for the name, or empty.
    TRef<TImage> AskProviders(const UnicodeString& name);

    int32_t SourceId() const { return FSourceId; }
    // The turn a picture decoded from this source needs, asked once per decode with its size
    // as stored (swapped here for quarter turns). params.FileName is the name asked; filePath
    // the file on disk the bytes came from, empty when they came from elsewhere (a packed
    // entry). LoadCallback answers when set, given the file itself when there is one;
    // otherwise a file on disk turns by its own orientation as any image file does
    // (the imaging back end's LoadRotation), and other bytes do not turn.
    virtual TPostLoadProc GetLoadRotation(TImageParams& params, const UnicodeString& filePath);
    // The source's own rotation answers (see GetLoadRotation); empty: none.
    TLoadCallback LoadCallback;
    std::recursive_mutex Lock;  // every OpenStream of the source runs inside it

private:
    friend class TCallbackHandle;
    int32_t FSourceId = 0;
    std::mutex FProvidersLock;
    std::vector<TCallbackHandle*> FProviders;  // not owned
};

// Files on disk: expands path macros; a relative name lives below the project folder, never in
// the current folder; a name with a "|" qualifier opens the file before the "|".
class TRealFileSource : public TFileSource {
public:
    TRef<TStream> OpenStream(const UnicodeString& name,
                             const UnicodeString& projectFolder) override;
};

// A read-only file stream whose failing reads read as the end of the data.
class TFileStreamEx : public TFileStream {
public:
    using TFileStream::TFileStream;
    using TStream::Read;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

    // Set for a handle known to be a regular file: a read that gives less than asked has met
    // the end (a regular file reads short nowhere else), so no second read asks after it.
    bool RegularFile = false;
};

class TFileAccessor : public TFileAccessorIntf {
public:
    // source must be given (assertion); the accessor holds a reference.
    explicit TFileAccessor(TFileSource* source);
    void Dispose() override;

    // A new accessor over the same source with the same project folder; it shares pictures.
    TRef<TFileAccessor> Clone();
    TRef<TFileAccessorIntf> CloneAccessor() override;
    TRef<TStream> OpenStream(const UnicodeString& name) override;
    TRef<TImage> GetImage(const UnicodeString& name) override;
    // First hit wins: an absolute name that exists; its macro expansion; below the project
    // folder, the name as a relative path, then the trailing parts of the path, longest first.
    // An empty name and folders never resolve.
    bool ResolveFileName(UnicodeString& name) override;
    // A plain read-only stream on ResolveFileName's file, bypassing source and providers; empty
    // when it cannot be opened.
    TRef<TFileStream> OpenLocalFile(const UnicodeString& name);

    // GetImage on an accessor that may be null: null is an assertion failure
    // ("TFileAccessor not Assigned for fn: "...).
    static TRef<TImage> GetImageOf(TFileAccessor* accessor, const UnicodeString& name);

    TFileSource* Source() const { return FSource.Get(); }
    UnicodeString ProjectFolder() const;
    void SetProjectFolder(const UnicodeString& folder);

private:
    TRef<TFileSource> FSource;
    mutable std::mutex FFolderLock;
    UnicodeString FProjectFolder;
};

// A disk accessor with a new source; the default accessor's project folder is copied.
TRef<TFileAccessor> CreateDiskFileAccessor();
// The editor's accessor (made at start-up; null before and after).
TFileAccessor* DefaultFileAccessor();

// The placeholder picture: "Image not found", "Image load error:", "Video not found" or
// "Video load error:" above the picture's file name, light grey on dark grey.
TRef<TImage> MakeMissingFileImage(const UnicodeString& name, bool loadFailed, bool isVideo);
// The stand-in for level 0 of a picture whose codec fails on its data (the imaging seam's
// DamagedLevel, which the programs install): the placeholder's "Image load error:" plate at the store's
// size, the text centred when it fits. Names the file once (ReportDamagedImage).
TRef<TBitmap> MakeDamagedPictureLevel(TBitmapStore* store, const UnicodeString& what);
// Renders the placeholder's lines in the given colours at a scale: the background without
// text.
TRef<TBitmap> DrawMissingFileBackground(const std::vector<UnicodeString>& lines,
                                        TColor32 textColor, TColor32 backColor, double scale);
// The file access library's back-end table. Not a seam: no program installs it; the library's
// own start-up puts its pieces in, tests put their own in and take them out again.
struct TFileAccessBackEnd {
    // Renders the placeholder's lines in the given colours at a scale. Default: the background
    // alone; the module's start-up puts the vector-text body in (DrawMissingFileText).
    TRef<TBitmap> (*MissingFileText)(const std::vector<UnicodeString>& lines, TColor32 textColor,
                                     TColor32 backColor, double scale) =
        &DrawMissingFileBackground;
};
TFileAccessBackEnd& FileAccessBackEnd();

// Decoded pictures alive now (handles of the table).
int32_t LiveImageHandleCount();

void InitFileAccessorModule();
void FinishFileAccessorModule();

}  // namespace kov
