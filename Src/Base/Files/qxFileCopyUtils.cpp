// qxFileCopyUtils - copies single files and whole folder trees with progress and cancelling.
#include "qxFileCopyUtils.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include <algorithm>
#include <vector>

namespace kov {

// Refusals, cancelling and short reads or writes come back as cf codes; an exception during the
// copy removes the target and is passed on. TotalBytes is added to and not reset here, so it runs
// on over several calls; CopyFolder resets it.
int32_t TFileCopier::CopyFile(const UnicodeString& source, const UnicodeString& target)
{
    uint16_t attributes = 0;
    if (!GetFileAttr(source, attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return cfNoSource;
    TFileParams params;
    // Taken before the file is read, since reading may move its access time.
    GetFileParams(source, params);
    auto in = New<TFileStream>(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // Fixes the amount to copy: data appended later is left out, and a source that shrinks
    // meanwhile ends in cfReadFailed.
    const int64_t size = in->GetSize();

    uint16_t targetAttributes = 0;
    if (GetFileAttr(target, targetAttributes)) {
        if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return cfTargetRefused;
        // Without Overwrite the handler decides: no handler means refused, a handler that says no
        // means cancelled. Counting runs ask as well.
        if (!Overwrite) {
            if (!OnOverwrite)
                return cfTargetRefused;
            if (!OnOverwrite(*this, source, target))
                return cfCancelled;
        }
        // The read-only mark has to go before the target can be opened for writing. A counting run
        // leaves it alone.
        if (!CountOnly && (targetAttributes & FILE_ATTRIBUTE_READONLY) && !SetFileAttr(target, 0))
            return cfTargetRefused;
    }
    if (CountOnly) {
        TotalBytes += size;
        return cfCopied;
    }

    // CREATE_ALWAYS empties an existing target, so from here on its old content is lost even if
    // the copy fails.
    auto out = New<TFileStream>(target, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    int32_t result = cfCopied;
    try {
        // Gives the target its full length up front, so its size does not tell whether the copy
        // was finished.
        out->SetSize(size);
        const int32_t wanted = std::clamp(BufferSize, kMinBufferSize, kMaxBufferSize);
        // The buffer is kept between files and replaced when the clamped size changes.
        if (FBufferLength != wanted) {
            FBuffer.reset(new uint8_t[size_t(wanted)]);
            FBufferLength = wanted;
        }
        const std::span<uint8_t> buf(FBuffer.get(), size_t(FBufferLength));
        bool cancel = false;
        int64_t done = 0;
        while (done < size) {
            // Reports before each chunk, starting at 0, and once more after the loop: three chunks
            // make four calls, an empty file makes one.
            if (OnProgress)
                OnProgress(*this, source, target, done, size, cancel);
            if (cancel)
                break;
            const int32_t got =
                in->Read(buf, int32_t(std::min<int64_t>(FBufferLength, size - done)));
            if (got <= 0) {
                result = cfReadFailed;
                break;
            }
            const int32_t written = out->Write(buf, got);
            // Bytes of a partial write are counted before the failure is noticed, and TotalBytes
            // keeps them.
            if (written > 0) {
                TotalBytes += written;
                done += written;
            }
            if (written != got) {
                result = cfWriteFailed;
                break;
            }
        }
        // This last call can still cancel; the finished target is then deleted like a partial one.
        if (result == cfCopied && !cancel && OnProgress)
            OnProgress(*this, source, target, size, size, cancel);  // the end of the file
        if (result == cfCopied && cancel)
            result = cfCancelled;
        // Closed inside the try, so an exception from closing also leads to the target's removal.
        out->Close();
    } catch (...) {
        // The stream is let go before the file is deleted. A failing delete is swallowed so that
        // the first exception reaches the caller.
        out.Reset();
        try {
            DeleteFileForced(target);
        } catch (const EFileError&) {
        }
        throw;
    }
    out.Reset();
    in.Reset();
    if (result != cfCopied) {
        try {
            DeleteFileForced(target);  // no partial target stays behind
        } catch (const EFileError&) {
        }
        return result;
    }
    // Set after the output stream is released, since later writing would move the modified time
    // again.
    if (KeepTimes)
        SetFileTimes(target, params.Created, params.Accessed, params.Modified);
    if (KeepAttributes)
        SetFileAttr(target, attributes);
    return cfCopied;
}

// Both paths must end with a separator, because names are appended directly. Subfolders come
// first, then files; a failure marks the result false and the work goes on with the next entry.
bool TFileCopier::CopyFolderContents(const UnicodeString& source, const UnicodeString& target)
{
    // The listing is completed before copying starts, so entries created meanwhile do not join
    // this level.
    std::vector<TFileParams> entries;
    try {
        EnumFolder(source, u"*", [&](int32_t, const TFileParams& p, bool&) {
            entries.push_back(p);
            return true;
        });
    } catch (const EFileError&) {
        return false;
    }
    if (!CountOnly && !ForceDirectories(target))
        return false;
    bool ok = true;
    for (const TFileParams& e : entries) {
        // Refusing a folder in OnFilter leaves out its whole subtree without making the result
        // false.
        if (!e.IsFolder || (OnFilter && !OnFilter(*this, source, e)))
            continue;
        // A linked folder is not followed: a link to a folder above would never end.
        if (e.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            ok = false;
            continue;
        }
        const UnicodeString from = IncludeTrailingBackslash(source + e.Name);
        const UnicodeString to = IncludeTrailingBackslash(target + e.Name);
        if (!CopyFolderContents(from, to)) {
            ok = false;
            continue;
        }
        // Done after the contents are copied, as creating entries inside a folder changes its
        // modified time. A subfolder that failed is not given them.
        if (!CountOnly) {
            if (KeepAttributes)
                SetFileAttr(target + e.Name, e.Attributes);
            if (KeepTimes)
                SetFileTimes(target + e.Name, e.Created, e.Accessed, e.Modified);
        }
    }
    for (const TFileParams& e : entries) {
        if (e.IsFolder || (OnFilter && !OnFilter(*this, source, e)))
            continue;
        // A counting run also returns cfCopied, so FileCount and TotalBytes then tell what a real
        // run would handle.
        if (CopyFile(source + e.Name, target + e.Name) == cfCopied)
            ++FileCount;
        else
            ok = false;
    }
    return ok;
}

bool TFileCopier::CopyFolder(const UnicodeString& source, const UnicodeString& target)
{
    FileCount = 0;
    TotalBytes = 0;
    const UnicodeString to = IncludeTrailingBackslash(target);
    if (!CountOnly && !ForceDirectories(to))
        return false;
    return CopyFolderContents(IncludeTrailingBackslash(source), to);
}

// This copier has no handlers, so without overwrite an existing target gives cfTargetRefused and
// stays as it is.
int32_t CopySingleFile(const UnicodeString& source, const UnicodeString& target,
                       bool keepAttributes, bool keepTimes, bool overwrite)
{
    auto copier = New<TFileCopier>();
    copier->KeepAttributes = keepAttributes;
    copier->KeepTimes = keepTimes;
    copier->Overwrite = overwrite;
    return copier->CopyFile(source, target);
}

// Without overwrite, files that already exist are kept and make the result false, while the others
// are still copied.
bool CopyFolderTree(const UnicodeString& source, const UnicodeString& target, bool keepAttributes,
                    bool keepTimes, bool overwrite)
{
    auto copier = New<TFileCopier>();
    copier->KeepAttributes = keepAttributes;
    copier->KeepTimes = keepTimes;
    copier->Overwrite = overwrite;
    return copier->CopyFolder(source, target);
}

// On failure the three results are left untouched.
bool GetFileTimes(const UnicodeString& path, TSystemTime& created, TSystemTime& accessed,
                  TSystemTime& modified)
{
    TFileParams params;
    if (!GetFileParams(path, params))
        return false;
    created = params.Created;
    accessed = params.Accessed;
    modified = params.Modified;
    return true;
}

}  // namespace kov
