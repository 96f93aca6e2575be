// The drag image window: the pool, showing only images with pixels, touching the window only
// when its rectangle changes, and the default image.
#include "ControlLibTestUtil.h"
#include "GuiBackEndScopes.h"
#include "qxBitmap.h"
#include "qxFrameDragDropUtils.h"
#include "qxImage.h"
#include "SysPixelFormat.h"

namespace kov {
namespace {

// Scripted services that show as popups and count what the drag window asks of them.
class TDragTestServices : public test::TScriptedServices {
public:
    using TScriptedServices::TScriptedServices;
    // No real window is opened: setting Visible is enough for the drag form to see its window as
    // shown.
    bool ShowPopup(TFormServices*) override
    {
        Visible = true;
        return true;
    }
    void SetBoundsRect(const TRect& r) override
    {
        // The call is counted before it is passed on, so setting the same rectangle twice would
        // count as two.
        ++BoundsSets;
        TScriptedServices::SetBoundsRect(r);
    }
    void SetLayeredImage(TImage* image, bool owns, float opacity) override
    {
        ++Images;
        TScriptedServices::SetLayeredImage(image, owns, opacity);
    }
    int32_t BoundsSets = 0, Images = 0;
};

struct TDragScope {
    TDragScope()
    {
        // The lambda captures nothing and can reach Made because that is static. It is therefore
        // reset below, or the count of an earlier test would carry over.
        test::BeginFormServices([](uint8_t kind, TColor32) -> TFormServices* {
            ++Made;
            return new TDragTestServices(kind);
        });
        Made = 0;
    }
    ~TDragScope()
    {
        // The pool has to be emptied before the services end, as its windows were made by the
        // lambda above.
        FinishDragDropUtilsModule();  // the pooled windows are ours
        test::EndFormServices();
    }
    static inline int32_t Made = 0;
};

// Just the size matters to the callers, and the pixels are not filled in here. Detach hands the
// reference to the caller, which passes it on to the drag form.
TImage* SolidImage(int32_t w, int32_t h)
{
    auto bmp = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    return CreateImageFromBitmap(bmp.Get(), true, u"").Detach();
}

TEST(DragForm, ShowsOnlyImagesWithPixelsAndLeavesAnUnchangedRectangleAlone)
{
    TDragScope scope;
    // Bitmaps cannot be empty: no image is the 0 x 0 case.
    TDragForm* empty = new TDragForm(nullptr);
    empty->MoveTo(10, 10);
    empty->Show();
    EXPECT_FALSE(empty->IsVisible()) << "a 0 x 0 image";
    EXPECT_EQ(empty->Size.Width, 0);
    FreeDragForm(empty);

    TDragForm* d = new TDragForm(SolidImage(20, 10));
    d->MoveTo(100, 50);
    EXPECT_FALSE(d->IsVisible()) << "moving keeps it hidden";
    d->Show();
    ASSERT_TRUE(d->IsVisible());
    auto* s = static_cast<TDragTestServices*>(d->Form);
    // The point given to MoveTo is the centre: 100 - 10 and 50 - 5 for the top left corner of a 20
    // x 10 image.
    EXPECT_RECT(TFormServices::GetBoundsRect(s), 90, 45, 110, 55) << "centred";
    EXPECT_EQ(s->Images, 1);
    // The count is taken after showing, so the checks do not depend on how often showing itself
    // sets the rectangle.
    const int32_t sets = s->BoundsSets;
    d->MoveTo(100, 50);
    EXPECT_EQ(s->BoundsSets, sets) << "the same rectangle";
    d->MoveTo(101, 50);
    EXPECT_EQ(s->BoundsSets, sets + 1);
    EXPECT_RECT(TFormServices::GetBoundsRect(s), 91, 45, 111, 55);
    d->SetImage(nullptr);
    EXPECT_FALSE(d->IsVisible()) << "no image hides it";
    // The pointer is passed by reference and set to null, so a second call finds nothing to free
    // and returns false.
    EXPECT_TRUE(FreeDragForm(d));
    EXPECT_EQ(d, nullptr);
    EXPECT_FALSE(FreeDragForm(d));
}

TEST(DragForm, TwoDragsReuseOnePooledWindow)
{
    TDragScope scope;
    TDragForm* first = new TDragForm(GetDefaultDragImage().Detach());
    first->Show();
    TFormServices* window = first->Form;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(first->Size.Width, 32);
    EXPECT_EQ(first->Size.Height, 32);
    FreeDragForm(first);
    EXPECT_EQ(DragFormPoolCount(), 1);
    // The window can still be used after its drag form is gone, because the pool holds it now.
    EXPECT_FALSE(window->IsVisible()) << "hidden in the pool";
    TDragForm* second = new TDragForm(SolidImage(8, 8));
    second->Show();
    EXPECT_EQ(second->Form, window);
    EXPECT_EQ(DragFormPoolCount(), 0);
    // The second form has an image of another size and still takes the window from the pool, so
    // just one was made.
    EXPECT_EQ(TDragScope::Made, 1);
    FreeDragForm(second);
}

TEST(DragForm, TheDefaultImageHasTransparentAndOpaquePixels)
{
    TRef<TImage> img = GetDefaultDragImage();
    ASSERT_TRUE(img);
    TDirectBitmap* b = img->GetDirectBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 32);
    // A pixel has four bytes, and alpha is the last of them.
    auto alpha = [b](int32_t x, int32_t y) { return b->Row(y)[x * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << "a transparent corner";
    EXPECT_GT(alpha(16, 16), 128);
}

}  // namespace
}  // namespace kov
