// KovDocMediaKeys - the keys of a show's pictures, clips and slides, declared once.
#include "KovDocMediaKeys.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include <charconv>

namespace kov {

namespace {

// A key's stored bytes as the table reads a whole number, without making the key's item (a
// walk over every object of a project reads many small blocks once).
bool ParseStoredInt(TIniList* obj, const UnicodeString& name, int32_t& value)
{
    TByteString text;
    if (!obj || !TIniList::FindKeyValue(obj, name, text))
        return false;
    const char* first = reinterpret_cast<const char*>(text.Data());
    const char* last = first + text.Length();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && end == last;
}

}  // namespace

const UnicodeString& ImageNameKey()
{
    static const UnicodeString name = DocKey::ImageName.Name;
    return name;
}

const UnicodeString& ImageIndexKey()
{
    static const UnicodeString name = DocKey::ImageIndex.Name;
    return name;
}

const UnicodeString& ClipGuidKey()
{
    static const UnicodeString name = DocKey::ClipGuid.Name;
    return name;
}

UnicodeString ReadClipGuid(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, ClipGuidKey(), text)
               ? text.ToUnicode()
               : UnicodeString(DocKey::ClipGuid.Default);
}

void WriteClipGuid(TIniList* obj, const UnicodeString& guid)
{
    WriteDocText(obj, DocKey::ClipGuid, guid);
}

const UnicodeString& FileNameKey()
{
    static const UnicodeString name = DocKey::FileName.Name;
    return name;
}

UnicodeString ReadFileName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, FileNameKey(), text)
               ? text.ToUnicode()
               : UnicodeString(DocKey::FileName.Default);
}

bool HasFileName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, FileNameKey(), text);
}

void WriteFileName(TIniList* obj, const UnicodeString& file)
{
    WriteDocText(obj, DocKey::FileName, file);
}

bool IsFailedRecording(const UnicodeString& file)
{
    return SameText(file, DocKey::kFailedRecording);
}

UnicodeString ReadSoundCommentFile(TIniList* comment)
{
    UnicodeString file = ReadFileName(comment);
    if (IsFailedRecording(file))
        file.clear();
    return file;
}

int32_t ReadImageIndex(TIniList* obj)
{
    int32_t v = 0;
    return ParseStoredInt(obj, ImageIndexKey(), v) ? v : DocKey::ImageIndex.Default;
}

bool IsNumberedPicture(TIniList* obj) { return ReadImageIndex(obj) != DocKey::kNoImageIndex; }

void WriteImageIndex(TIniList* obj, int32_t index)
{
    WriteDocInt(obj, DocKey::ImageIndex, index);
}

UnicodeString ReadImageName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, ImageNameKey(), text)
               ? text.ToUnicode()
               : UnicodeString(DocKey::ImageName.Default);
}

bool HasImageName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, ImageNameKey(), text);
}

void WriteImageName(TIniList* obj, const UnicodeString& file)
{
    WriteDocText(obj, DocKey::ImageName, file);
}

double AspectRatioOf(const UnicodeString& entry)
{
    const size_t dash = entry.find(u'-');
    int32_t w = 0, h = 0;
    if (dash == UnicodeString::npos || !ParseDocInt(entry.substr(0, dash), w) ||
        !ParseDocInt(entry.substr(dash + 1), h) || h == 0)
        return 0;
    return double(w) / h;
}

int32_t ReadFitMode(TIniList* obj) { return ReadDocWord(obj, DocKey::FitMode); }

void WriteFitMode(TIniList* obj, int32_t mode) { WriteDocWord(obj, DocKey::FitMode, mode); }

}  // namespace kov
