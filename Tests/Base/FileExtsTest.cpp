/*
 * Checks how the extension of a file name is looked up in lists of words separated by blanks, how
 * the tests for media kinds answer, and how filter texts for file dialogs are put together. The
 * lookup is driven by a table whose rows give a name, a list and the position expected.
 */
#include "KovDialogFilters.h"
#include "KovTest.h"
#include "qxFileExts.h"

using namespace kov;

namespace {

struct TExtCase {
    const char16_t* Name;
    // Passed on as a bare pointer, so a list has to end in a zero character.
    const char16_t* List;
    // Position of the matching word counted from 0, or -1 when there is none.
    int32_t Index;
    const char* Why;
};

// The numbers pin the order of the words: a new word placed before jpeg in the image list would
// shift the expected 3, 4, 8 and 9.
constexpr TExtCase kExtCases[] = {
    {u"/pics/Photo.JPG", ImageFileExts.data(), 4, "case is ignored"},
    {u"C:\\pics\\Photo.jpeg", ImageFileExts.data(), 3, "a stored Windows path"},
    {u"/a.b/readme", ImageFileExts.data(), -1, "the dot lies in a folder name"},
    {u"C:\\a.b\\readme", ImageFileExts.data(), -1, "the same behind a backslash"},
    {u"name.", ImageFileExts.data(), -1, "a name ending in a dot has no extension"},
    {u"", ImageFileExts.data(), -1, "empty name"},
    {u"scan.tiff", ImageFileExts.data(), 9, "tiff is matched whole, not as tif"},
    {u"scan.tif", ImageFileExts.data(), 8, "and tif is not taken for tiff"},
    {u"clip.TS", VideoFileExts.data(), 23, "the last word of the list"},
    {u"x.png", u"  png\t\tjpg  ", 0, "leading, trailing and doubled blanks separate alike"},
    {u"x.jpg", u"  png\t\tjpg  ", 1, "the second word of an untidy list"},
    {u"x.png", u"", -1, "an empty list"},
    {u"archive.tar.gz", u"tar gz", 1, "only the last extension counts"},
    {u"Ärger.ÄÖ", u"äö", 0, "non-ASCII extensions fold too"},
};

}  // namespace

TEST(FileExts, IndexOfFileExtFindsTheExtensionAmongTheWords)
{
    for (const TExtCase& c : kExtCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(IndexOfFileExt(c.Name, c.List), c.Index);
    }
}

TEST(FileExts, MediaKindsFollowTheirLists)
{
    EXPECT_TRUE(IsVideoFile(u"/v/Holiday.M2TS"));
    EXPECT_FALSE(IsVideoFile(u"/v/song.mp3"));
    EXPECT_TRUE(IsAudioFile(u"/v/song.FLAC"));
    // The whole name equals a word of the list, but without a dot it is no extension.
    EXPECT_FALSE(IsAudioFile(u"/v/flac"));
    EXPECT_TRUE(IsImageFile(u"/p/Photo.JFIF"));
    EXPECT_TRUE(IsImageFile(u"c:\\p\\scan.HeIf"));
    EXPECT_FALSE(IsImageFile(u"/p/clip.mp4"));
    EXPECT_TRUE(IsTransitionFile(u"/t/Swirl.KOVF"));
    EXPECT_FALSE(IsTransitionFile(u"/t/Swirl.kovf.bak"));
    EXPECT_TRUE(IsGifFile(u"/a/anim.gif"));
    EXPECT_TRUE(IsGifFile(u"/a/ANIM.GIF"));
    EXPECT_FALSE(IsGifFile(u"/a/gif"));
    EXPECT_TRUE(IsIcoFile(u"/a/App.Ico"));
    EXPECT_FALSE(IsIcoFile(u"/a/App.icon"));
}

namespace kov {
namespace {

TEST(DialogFilters, KindsBuildTitlesAndMasks)
{
    const TDialogFilterKind imagesAll[] = {dfImages, dfAllFiles};
    const UnicodeString images = BuildDialogFilter(imagesAll);
    // Only the two ends of the text are compared, so words in the middle of the image list can
    // change without touching this test.
    EXPECT_EQ(images.substr(0, 27), u"Graphic Files|*.bmp;*.png;*");
    EXPECT_EQ(images.substr(images.size() - 21), u";*.heif|All Files|*.*");
    EXPECT_EQ(BuildDialogFilter({}), u"All Files|*.*");
    // Neither 99 nor -1 is a known kind. Each falls back to the entry for all files, which is why
    // that entry appears twice in the result.
    const TDialogFilterKind odd[] = {dfProjects, 99, -1};
    EXPECT_EQ(BuildDialogFilter(odd), u"Kovalite Projects|*.kov|All Files|*.*|All Files|*.*");
    EXPECT_EQ(DialogFilterOfKind(dfAllEffectFiles), u"All Supported|*.zip;*.kovf;*.koveff");
    EXPECT_EQ(DialogFilterOfKind(dfShows), u"KOV Vantor Show|*.kovvantor;*.kovshow;*.exe");
    const UnicodeString both = DialogFilterOfKind(dfImagesAndVideo);
    EXPECT_NE(both.find(u"*.heif;*.avi"), UnicodeString::npos) << "one \";\" between the lists";
    EXPECT_EQ(ExtListToMask(u"  a \t b  "), u"*.a;*.b");
    EXPECT_EQ(ExtListToMask(u""), u"");
}

}  // namespace
}  // namespace kov
