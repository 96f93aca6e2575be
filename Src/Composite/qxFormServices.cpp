// qxFormServices - a form as the controls of its tree see it.
#include "qxFormServices.h"
#include "DrawBackEnd.h"
#include "qxControlStyles.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include "qxMenuServices.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

uint8_t CurrentThemeIndex = 0;

namespace {

// The constructor reads this count before raising it, to tell whether the new services are the
// first living ones.
int32_t GLivingFormServices = 0;
// In the order they were made.
std::vector<TFormServices*> GLivingList;

TRect PrimaryWorkArea()
{
    TRect r{};
    GetScreen()->GetWorkAreaRect(r);
    return r;
}

int64_t RectArea(const TRect& r)
{
    // The product is taken in 64 bits because two large int32 sides can exceed int32.
    return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height();
}

TRect Intersect(const TRect& a, const TRect& b)
{
    // Rectangles that do not overlap give a right or bottom edge at or before the opposite one, so
    // a caller has to test for emptiness before using the sides.
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

int32_t CentreX(const TRect& r)
{
    return int32_t((int64_t(r.Left) + r.Right) / 2);
}

int32_t CentreY(const TRect& r)
{
    return int32_t((int64_t(r.Top) + r.Bottom) / 2);
}

UnicodeString IntText(int64_t v)
{
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

}  // namespace

// --- tag and services ------------------------------------------------------------------------

void TRootTag::Dispose()
{
    // The back pointer is cleared only while it still names this tag, so a tag that has been
    // replaced does not cut off its successor.
    if (FormServices && FormServices->RootTag == this)
        FormServices->RootTag = nullptr;
    FormServices = nullptr;
    TRefObject::Dispose();
}

TFormServices::TFormServices(uint8_t kind) : Kind(kind)
{
    // Services made while no others live become the main form. After the last ones are gone, the
    // next ones made are marked again.
    IsMainForm = GLivingFormServices == 0;
    Events = new TEvents(this, 16);
    ++GLivingFormServices;
    GLivingList.push_back(this);
}

void TFormServices::Dispose()
{
    if (Events) {
        // Event 0 goes out before anything is taken apart here, so its handlers still find the
        // root tag and the entry in the living list.
        Events->Fire(0, nullptr);
        FreeAndNil(Events);
    }
    // The root's tags own the tag and may outlive us (a form frees its services before its root
    // control): it must not point back at freed services.
    if (RootTag) {
        RootTag->FormServices = nullptr;
        RootTag = nullptr;
    }
    --GLivingFormServices;
    std::erase(GLivingList, this);
    TRefObject::Dispose();
}

int32_t LivingFormServices()
{
    return GLivingFormServices;
}

TFormServices* MainFormServices()
{
    for (TFormServices* s : GLivingList)
        if (s->IsMainForm)
            return s;
    return nullptr;
}

void TFormServices::SetRootControl(TFrameControl* control)
{
    if (control == RootControl)
        return;
    TRef<TRootTag> tag;
    if (RootTag) {
        // The old root's tags own the tag, so taking it off could free it. This extra reference
        // keeps it alive until it is attached to the new root or dropped.
        tag = TRef<TRootTag>::Share(RootTag);
        if (RootControl)
            RootControl->RemoveTag(RootTag);
    }
    RootControl = control;
    if (!control) {
        if (tag) {
            // With no new root, the link is cut in both directions before the local reference
            // goes, so neither side keeps a pointer to the other.
            tag->FormServices = nullptr;
            RootTag = nullptr;
        }
        return;
    }
    // The first root gets a new tag and later roots inherit the same one. RootTag is a plain
    // pointer: once the local reference ends, the control's tags are what keep the tag alive.
    if (!tag)
        tag = TRef<TRootTag>::Adopt(new TRootTag(this));
    RootTag = tag.Get();
    control->AddTag(tag.Get());
}

void TFormServices::SetEnabled(bool b)
{
    Enabled = b;
}

TMenuServices* TFormServices::GetMenuServices()
{
    return nullptr;
}

void TFormServices::SetCursor(int32_t cursor)
{
    Cursor = cursor;
}

void TFormServices::SetMinSize(int32_t width, int32_t height)
{
    MinWidth = width;
    MinHeight = height;
}

void TFormServices::SetTextInputClient(TTextInputClient*) {}

TTextInputClient* TFormServices::GetTextInputClient()
{
    return nullptr;
}

void TFormServices::SetImeParams(const TImeParams&) {}

void TFormServices::SetLayeredImage(TImage* image, bool ownsImage, float)
{
    // Nothing is shown here, but an image handed over with ownsImage is still released, so the
    // caller's transfer of ownership holds for this base version too.
    if (image && ownsImage)
        Free(image);
}

void TFormServices::SetTaskbarProgress(uint8_t, float) {}

TRect TFormServices::GetBoundsRect(TFormServices* services)
{
    return services ? services->DoGetBoundsRect() : TRect{};
}

void TFormServices::SetMaximized(bool b)
{
    // SetState is called only on a real change, so asking for the present state has no effect.
    if (IsMaximized() != b)
        SetState(2, b);
}

// --- placement -------------------------------------------------------------------------------

void TFormServices::SetDefaultBounds()
{
    TRect r = PrimaryWorkArea();
    // A work area of 1920 x 1040 at 0,0 gives dx 288 and dy 104, and so the bounds 288,104 to
    // 1632,936.
    const int32_t dx = int32_t(std::nearbyint(0.15 * r.Width()));
    const int32_t dy = int32_t(std::nearbyint(0.10 * r.Height()));
    SetBoundsRect({r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy});
}

void TFormServices::SetPosition(int32_t x, int32_t y)
{
    const TRect b = DoGetBoundsRect();
    SetBoundsRect({x, y, x + b.Width(), y + b.Height()});
}

void TFormServices::SetSize(int32_t w, int32_t h)
{
    const TRect b = DoGetBoundsRect();
    SetBoundsRect({b.Left, b.Top, b.Left + w, b.Top + h});
}

void TFormServices::SetClientSize(int32_t w, int32_t h)
{
    const TRect b = DoGetBoundsRect();
    // The difference between the outer bounds and the root control is the frame, which is added to
    // the wanted size. Bounds of 816 x 639 around a root of 800 x 600 turn a request for 1000 x
    // 700 into 1016 x 739. Without a root the difference is zero and w and h become the outer
    // size.
    const int32_t rw = RootControl ? RootControl->Width() : b.Width();
    const int32_t rh = RootControl ? RootControl->Height() : b.Height();
    SetBoundsRect({b.Left, b.Top, b.Left + w + (b.Width() - rw), b.Top + h + (b.Height() - rh)});
}

void TFormServices::CenterInRect(const TRect& r)
{
    // CenterOnScreen calls back here only with a work area that is not empty, so the two methods
    // cannot call each other endlessly.
    if (r.IsEmpty()) {
        CenterOnScreen();
        return;
    }
    const TRect b = DoGetBoundsRect();
    SetPosition(int32_t((int64_t(r.Left) + r.Right - b.Width()) / 2),
                int32_t((int64_t(r.Top) + r.Bottom - b.Height()) / 2));
}

void TFormServices::CenterOnScreen()
{
    const TRect work = PrimaryWorkArea();
    if (!work.IsEmpty())
        CenterInRect(work);
}

TFormServices* TFormServices::FitToMonitor(bool center)
{
    const TRect b = DoGetBoundsRect();
    const int64_t area = RectArea(b);
    TScreen* screen = GetScreen();
    // The search keeps the work area with the largest overlap. The comparison is strict, so on a
    // tie the monitor listed first wins.
    int64_t best = 0;
    TRect work{};
    for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
        const TRect w = qyScreen::TMonitor::GetWorkArea(screen->GetMonitor(i));
        const int64_t a = RectArea(Intersect(b, w));
        if (a > best) {
            // An overlap equal to the form's whole area means nothing sticks out, so there is
            // nothing to move unless centring was asked for.
            if (a == area && !center)
                return this;  // wholly inside one work area
            best = a;
            work = w;
        }
    }
    // The form touches no work area, or its own bounds are empty, so there is no nearest monitor
    // to fit to and the primary one is used.
    if (best == 0) {
        CenterOnScreen();
        return this;
    }
    if (center) {
        CenterInRect(work);
        return this;
    }
    // Fits one axis. In a range of 0 to 1920, a side of 800 at 1500 moves to 1120 and one at -50
    // moves to 0. A side of 2000 does not fit and is centred at -40, sticking out equally at both
    // ends.
    auto fit = [](int32_t pos, int32_t size, int32_t lo, int32_t hi) {
        if (hi - lo <= size)
            return int32_t((int64_t(lo) + hi - size) / 2);
        if (pos < lo)
            return lo;
        if (pos + size > hi)
            return hi - size;
        return pos;
    };
    const int32_t x = fit(b.Left, b.Width(), work.Left, work.Right);
    const int32_t y = fit(b.Top, b.Height(), work.Top, work.Bottom);
    if (x != b.Left || y != b.Top)
        SetPosition(x, y);
    return this;
}

UnicodeString SaveFormPlacement(TFormServices* services, const TRect& reference)
{
    if (!services)
        return {};
    const TRect ref = reference.IsEmpty() ? PrimaryWorkArea() : reference;
    // The normal bounds are saved even for a maximized form, whose state goes into the text as a
    // separate flag. The size to return to is therefore not lost.
    const TRect b = services->GetNormalBounds();
    // Offsets run from centre to centre. With a reference from 0 to 1920 (centre 960) and a form
    // from 100 to 900 (centre 500), dx is -460.
    const int64_t dx = (int64_t(b.Left) + b.Right) / 2 - (int64_t(ref.Left) + ref.Right) / 2;
    const int64_t dy = (int64_t(b.Top) + b.Bottom) / 2 - (int64_t(ref.Top) + ref.Bottom) / 2;
    UnicodeString text = IntText(dx) + u"," + IntText(dy) + u"," + IntText(b.Width()) + u"," +
                         IntText(b.Height());
    if (services->IsMaximized())
        text += u",1";
    return text;
}

void RestoreFormPlacement(TFormServices* services, const UnicodeString& text,
                          const TRect& reference, int32_t defaultWidth, int32_t defaultHeight)
{
    if (!services)
        return;
    const TRect ref = reference.IsEmpty() ? PrimaryWorkArea() : reference;
    // The reference is itself bounded like a window, so the sums below cannot overflow.
    TRect bounded{std::clamp(ref.Left, -kMaxFormSide * 4, kMaxFormSide * 4),
                  std::clamp(ref.Top, -kMaxFormSide * 4, kMaxFormSide * 4), 0, 0};
    bounded.Right = bounded.Left + std::clamp(ref.Width(), 0, kMaxFormSide);
    bounded.Bottom = bounded.Top + std::clamp(ref.Height(), 0, kMaxFormSide);
    const TFormPlacement p = ReadPlacementText(
        text, defaultWidth, defaultHeight, {bounded.Width(), bounded.Height()});
    // Reverses the saved offset: centre 960, DX -460 and W 800 give 960 - 460 - 400 = 100, the
    // left edge the form had when it was saved.
    const int32_t left = CentreX(bounded) + p.DX - p.W / 2;
    const int32_t top = CentreY(bounded) + p.DY - p.H / 2;
    services->SetBoundsRect({left, top, left + p.W, top + p.H});
    // Monitors may have changed since the text was written, so the form is pulled back into a work
    // area. This comes before SetMaximized, so the fit is done before that call can maximize the
    // form.
    services->FitToMonitor(false);
    services->SetMaximized(p.Maximized);
}

// --- modal loops, menus ----------------------------------------------------------------------

bool TFormServices::ShowModal(TFormServices* owner)
{
    // The former owner is kept so that a run started inside another run of the same form puts it
    // back on leaving.
    TFormServices* const savedOwner = ModalOwner;
    ModalOwner = owner;
    if (owner)
        ++owner->ModalCount;
    // The destructor does the restoring, so it also happens when DoShowModal throws. ModalCount is
    // a counter and not a flag because several modal runs may share one owner.
    struct TRestore {
        TFormServices* Self;
        TFormServices* Owner;
        TFormServices* Saved;
        ~TRestore()
        {
            if (Owner)
                --Owner->ModalCount;
            Self->ModalOwner = Saved;
        }
    } restore{this, owner, savedOwner};
    return DoShowModal(owner);
}

bool TFormServices::IsBusy()
{
    if (ModalCount > 0)
        return true;
    TMenuServices* menus = GetMenuServices();
    return menus && menus->IsPopupPending();
}

TMenuDesc* TFormServices::MenuFromText(const UnicodeString& title, const UnicodeString& text)
{
    auto* menu = new TMenuDesc(title);
    size_t start = 0;
    // An empty text gives a menu without items. Otherwise empty parts count: "a,,b" makes three
    // items and "a," makes two.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find(u',', start);
        if (end == UnicodeString::npos)
            end = text.size();
        const UnicodeString part = text.substr(start, end - start);
        UnicodeString fields[3];
        size_t f = 0, p = 0;
        for (; f < 3; ++f) {
            const size_t bar = part.find(u'|', p);
            // The third field takes the rest of the part, including any further bars. Fields that
            // are not given stay empty, so a plain "Open" sets only the caption.
            if (bar == UnicodeString::npos || f == 2) {
                fields[f] = part.substr(p);
                break;
            }
            fields[f] = part.substr(p, bar - p);
            p = bar + 1;
        }
        menu->AddItem(fields[0], fields[1], true);
        TShortCut sc;
        // The shortcut goes to the item just added, hence the index Count() - 1. A text that
        // TextToShortCut refuses leaves the item without one.
        if (!fields[2].empty() && TextToShortCut(fields[2], sc))
            menu->SetShortCut(sc.Key, sc.Modifiers, menu->Count() - 1);
        start = end + 1;
    }
    return menu;
}

bool PopupMenu(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool freeMenu)
{
    TMenuServices* menus = services && menu ? services->GetMenuServices() : nullptr;
    if (!menus) {
        // With freeMenu the caller has given its reference away, so the menu must be released on
        // this failing path too.
        if (menu && freeMenu)
            Free(menu);
        return false;
    }
    menus->Popup(x, y, menu, freeMenu);
    return true;
}

TFormServices* CreateFormServices(uint8_t kind, bool defaultBounds)
{
    // This colour is used when the current theme has no styles store.
    TColor32 color = 0xFFFFFFFF;
    if (TStylesStore* store = GetStylesStore(CurrentThemeIndex))
        color = store->RampColor(0);
    auto* allocate = DrawBackEnd().FormServices;
    TFormServices* services = allocate ? allocate(kind, color) : nullptr;
    KOV_ASSERT_MSG(services != nullptr,
                   "No form services allocator: the drawing back end makes no forms");
    if (services && defaultBounds)
        services->SetDefaultBounds();
    return services;
}

TFormServices* FormServicesOf(TFrameControl* control)
{
    // Goes from the control to its root, then to the root's tag and on to the services. A control
    // whose tree belongs to no form ends at the missing tag and gives null.
    TFrameControl* root = control ? GetRootControl(control) : nullptr;
    TRootTag* tag = root ? root->FindTag<TRootTag>() : nullptr;
    return tag ? tag->FormServices : nullptr;
}

}  // namespace kov
