// KovDocMediaKeys - the keys of a show's pictures, clips and slides, declared once.
#include "KovDocMediaKeys.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxIni.h"

namespace kov {

// Reads and writes the file, clip, picture number and fit keys of one block. The text readers test
// for a nil block before the lookup and fall back to the key's default, while the Has functions
// report only whether the key is there, which the readers' text cannot tell. Writers go through
// WriteDoc with the same key constants, so both sides agree on the names.
UnicodeString ReadClipGuid(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, DocKey::ClipGuid.Name, text)
               ? text.ToUnicode()
               : UnicodeString(DocKey::ClipGuid.Default);
}

void WriteClipGuid(TIniList* obj, const UnicodeString& guid)
{
    WriteDoc(obj, DocKey::ClipGuid, guid);
}

UnicodeString ReadFileName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, DocKey::FileName.Name, text)
               ? text.ToUnicode()
               : UnicodeString(DocKey::FileName.Default);
}

bool HasFileName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, DocKey::FileName.Name, text);
}

void WriteFileName(TIniList* obj, const UnicodeString& file)
{
    WriteDoc(obj, DocKey::FileName, file);
}

bool IsFailedRecording(const UnicodeString& file)
{
    return SameText(file, DocKey::kFailedRecording);
}

// The failure mark is dropped only here; ReadFileName still returns it as stored, so a caller that
// needs to notice a failed recording tests that text with IsFailedRecording.
UnicodeString ReadSoundCommentFile(TIniList* comment)
{
    UnicodeString file = ReadFileName(comment);
    if (IsFailedRecording(file))
        file.clear();
    return file;
}

int32_t ReadImageIndex(TIniList* obj)
{
    return ReadDoc(obj, DocKey::ImageIndex);
}

bool IsNumberedPicture(TIniList* obj) { return ReadImageIndex(obj) != DocKey::kNoImageIndex; }

void WriteImageIndex(TIniList* obj, int32_t index)
{
    WriteDoc(obj, DocKey::ImageIndex, index);
}

UnicodeString ReadImageName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, DocKey::ImageName.Name, text)
               ? text.ToUnicode()
               : UnicodeString(DocKey::ImageName.Default);
}

bool HasImageName(TIniList* obj)
{
    TByteString text;
    return obj && TIniList::FindKeyValue(obj, DocKey::ImageName.Name, text);
}

void WriteImageName(TIniList* obj, const UnicodeString& file)
{
    WriteDoc(obj, DocKey::ImageName, file);
}

// Splits at the first dash: "4-3" gives 4 / 3, about 1.333, the cast keeping the fraction that
// integer division would lose. The zero height is refused before the division, and 0 tells the
// caller there is no ratio.
double AspectRatioOf(const UnicodeString& entry)
{
    const size_t dash = entry.find(u'-');
    int32_t w = 0, h = 0;
    if (dash == UnicodeString::npos || !ParseDocInt(entry.substr(0, dash), w) ||
        !ParseDocInt(entry.substr(dash + 1), h) || h == 0)
        return 0;
    return double(w) / h;
}

int32_t ReadFitMode(TIniList* obj) { return ReadDoc(obj, DocKey::FitMode); }

void WriteFitMode(TIniList* obj, int32_t mode) { WriteDoc(obj, DocKey::FitMode, mode); }

}  // namespace kov
