// The object editor's compiled-in pictures decode at their sizes; cursors carry their hot spots.
#include "KovEditorImages.h"

#include "qxIcoFile.h"
#include "qxImage.h"
#include "qxPasRes.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

TEST(EditorImages, EachPictureDecodesAtItsSize)
{
    // Get opens a new stream on the compiled-in bytes. Name is made up, and its extension follows
    // the picture's format.
    struct Case {
        TRef<TPasRes> (*Get)();
        const char16_t* Name;
        int32_t W, H;
    };
    // The order follows EditorImageNames, because the loop takes the trace name by position. A
    // picture inserted here without its name in the same place would make failures report the
    // wrong one.
    const Case kCases[] = {
        {GetAddBoxImage, u"a.bmp", 18, 17},       {GetAddButtonImage, u"a.bmp", 18, 12},
        {GetAddFrameImage, u"a.bmp", 18, 17},     {GetAddImageImage, u"a.bmp", 18, 15},
        {GetAddMaskContImage, u"a.bmp", 18, 17},  {GetAddMaskImage, u"a.bmp", 18, 17},
        {GetAddRichTextImage, u"a.bmp", 16, 15},  {GetAddTextImage, u"a.bmp", 16, 15},
        {GetAddVideoImage, u"a.bmp", 18, 17},     {GetAddAudioImage, u"a.bmp", 18, 17},
        {GetCentralPointImage, u"a.bmp", 7, 7},   {GetMaskContentImage, u"a.bmp", 18, 17},
        {GetMaskStencilImage, u"a.bmp", 18, 17},  {GetBtnCopyImage, u"a.bmp", 16, 16},
        {GetBtnCutImage, u"a.bmp", 16, 16},       {GetBtnDeleteImage, u"a.bmp", 16, 16},
        {GetBtnGridImage, u"a.bmp", 16, 16},      {GetBtnGridCustImage, u"a.bmp", 9, 6},
        {GetBtnPasteImage, u"a.bmp", 16, 16},     {GetBtnRedoImage, u"a.bmp", 16, 16},
        {GetBtnUndoImage, u"a.bmp", 16, 16},      {GetLinked100Image, u"a.png", 20, 8},
        {GetLinked150Image, u"a.png", 32, 13},    {GetUnlinked100Image, u"a.png", 20, 8},
        {GetUnlinked150Image, u"a.png", 32, 13},  {GetTouchResizeImage, u"a.png", 32, 32},
    };
    int32_t index = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(EditorImageNames()[size_t(index++)]);
        TRef<TPasRes> stream = c.Get();
        ASSERT_TRUE(stream);
        // The loader reads from the current position, so a stream that did not start at 0 would
        // lose its header.
        EXPECT_EQ(stream->GetPosition(), 0);
        TRef<TImage> image = LoadImageFromStreamNoOwn(stream.Get(), c.Name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, c.W);
        EXPECT_EQ(image->Params.Height, c.H);
    }
    // A second call is a new stream over the same bytes.
    TRef<TPasRes> a = GetBtnCutImage(), b = GetBtnCutImage();
    // Separate streams keep separate read positions, so one user cannot disturb another.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->GetSize(), b->GetSize());
    // An unknown name gives an empty reference, not an exception.
    EXPECT_FALSE(OpenEditorImage("NOSUCH.bmp"));
}

TEST(EditorImages, CursorsHaveTheirHotSpots)
{
    // X and Y are the hot spot, counted in pixels from the cursor's top left.
    struct Case {
        TRef<TPasRes> (*Get)();
        int32_t X, Y;
    };
    const Case kCases[] = {
        {GetCursor1Image, 4, 4},          {GetCursor2Image, 7, 4},
        {GetCursor3Image, 7, 7},          {GetCursor4Image, 4, 7},
        {GetCursor5Image, 7, 1},          {GetCursor6Image, 6, 7},
        {GetCursor7Image, 1, 7},          {GetCursor8Image, 7, 6},
        {GetCursor3DTopImage, 7, 10},     {GetCursor3DTopRightImage, 7, 10},
        {GetCursor3DRightImage, 6, 7},    {GetCursor3DBottomRightImage, 7, 7},
        {GetCursor3DBottomImage, 7, 6},   {GetCursor3DBottomLeftImage, 11, 7},
        {GetCursor3DLeftImage, 12, 7},    {GetCursor3DTopLeftImage, 11, 10},
    };
    // The cursors follow the 26 pictures of the table above in the list of names. Their 16 entries
    // bring it to the 42 checked at the end, so adding a picture means changing this start as
    // well.
    int32_t index = 26;
    for (const Case& c : kCases) {
        SCOPED_TRACE(EditorImageNames()[size_t(index++)]);
        // Detach gives up the temporary's reference and passes the stream on, so it is not
        // released at the end of the statement while the icon file still reads from it.
        auto file = New<TIcoFile>(c.Get().Detach(), true, u"cursor");
        ASSERT_TRUE(file->IsCursor());
        ASSERT_EQ(file->Count(), 1);
        // In a cursor file the directory fields that hold planes and bit count for an icon hold
        // the hot spot's x and y instead.
        EXPECT_EQ(file->Entry(0).Planes, c.X);
        EXPECT_EQ(file->Entry(0).BitCount, c.Y);
        TRef<TImage> image = file->GetImage(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, 32);
        EXPECT_EQ(image->Params.Height, 32);
    }
    EXPECT_EQ(EditorImageNames().size(), 42u);
}

}  // namespace
}  // namespace kov::test
