// qxFrameTabPanel - tab panel with pages.
#include "qxFrameTabPanel.h"
#include "qxTabOptionsList.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxInputTypes.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include "SysPixelFormat.h"
#include "qxNinePatchUtils.h"
#include <algorithm>

namespace kov {

namespace {

// The host: a control its scroll panel fills.
class TTabListHost : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Resize() override
    {
        TFrameControl::Resize();
        // Panel is null until CreateTabListHost has made it, and a resize may come earlier.
        if (Panel)
            Panel->SetBoundsRect({0, 0, Width(), Height()});
    }
    TFrameScrollPanel* Panel = nullptr;
};

}  // namespace

TFrameControl* CreateTabListHost(TDrawFrame* frame, const UnicodeString& name,
                                 TFrameTabList*& tabList)
{
    // Built from the outside in, because each part needs a child frame of the one before it.
    auto* host = HandToParent(new TTabListHost(frame), u"");
    host->Panel = CreateScrollPanel(host->CreateChildFrame(), u"");
    tabList = CreateTabList(host->Panel->CreateChildFrame(), name);
    tabList->SetOrientation(1);
    return host;
}

// --- tab panel -------------------------------------------------------------------------------

TFrameTabPanel::TFrameTabPanel(TDrawFrame* frame) : TFrameControl(frame)
{
    Host = CreateTabListHost(CreateChildFrame(), u"TabList", TabList);
    TabList->GetEvents()->Add(fcActiveControlChanged, Host);
    TabList->GetEvents()->Add(fcChange, this);
    if (TFrameScrollPanel* p = ScrollPanel()) {
        p->GetEvents()->Add(fcMouseEvent, this);
        p->SetColor(0);
    }
}

TFrameScrollPanel* TFrameTabPanel::ScrollPanel() const
{
    // The host's class is known just in this source, so Host is stored as a plain control and cast
    // back here. Without a scroll panel the result is null, which GutterWidth turns into 0.
    auto* h = dynamic_cast<TTabListHost*>(Host);
    return h ? h->Panel : nullptr;
}

int32_t TFrameTabPanel::GutterWidth() const
{
    TFrameScrollPanel* p = ScrollPanel();
    return p ? p->GutterWidth() : 0;
}

void TFrameTabPanel::SetColor(TColor32 color)
{
    if (TFrameScrollPanel* p = ScrollPanel())
        p->SetColor(color);
}

void TFrameTabPanel::SetMinWidth(int32_t width)
{
    MinWidth = width;
    // The size is set again because MinWidth acts through GetPreferredWidth in ConstrainSize, not
    // by itself.
    SetSize(Width(), Height());
}

int32_t TFrameTabPanel::GetPreferredWidth()
{
    // A list preferring 120 with a gutter of 12 needs 132; a MinWidth of 150 raises that to 150.
    return std::max(TabList ? TabList->GetPreferredWidth() + GutterWidth() : 0, MinWidth);
}

void TFrameTabPanel::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    // TabList is null until the constructor has built the host; sizes set before then get the base
    // limits alone.
    if (!TabList)
        return;
    // Vertical tabs put a floor under the width. Horizontal tabs put one under the height, taken
    // from the rows they need at the width already settled.
    if (TabList->Orientation == 1)
        w = std::max(w, GetPreferredWidth());
    else
        h = std::max(h, TabList->GetHeightForWidth(w));
}

void TFrameTabPanel::Resize()
{
    TFrameControl::Resize();
    if (!TabList || !Host)
        return;
    // Vertical tabs get the width beside the gutter, but no less than they prefer: a panel of 200
    // with a gutter of 12 gives 188.
    const int32_t w = TabList->Orientation == 1
                          ? std::max(TabList->GetPreferredWidth(), Width() - GutterWidth())
                          : Width();
    TabList->SetSize(w, TabList->GetHeightForWidth(w));
    // Reads the list's width back after SetSize, which may have settled on another value than w.
    Host->SetBoundsRect({0, 0, TabList->Width() + GutterWidth(), Height()});
}

void TFrameTabPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (TabList && sender == TabList && code == fcChange) {
        // Changed tabs can need another width or height, so the list and host are measured again.
        Resize();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- helper ----------------------------------------------------------------------------------

TFrameTabListHelper::TFrameTabListHelper(TDrawFrame* frame) : TFramePanel(frame)
{
    TabPanel = HandToParent(new TFrameTabPanel(CreateChildFrame()), u"");
    TabPanel->GetEvents()->Add(fcDestroy, this);
    TabPanel->GetEvents()->Add(kTabListOrientationChanged, this);
    PageArea = CreateFramePanel(CreateChildFrame(), u"");
    PageArea->GetEvents()->Add(fcDestroy, this);
    if (const TControlStyles* s = GetStyles()) {
        PageArea->SetColor(s->DlgFone);
        TabPanel->SetColor(s->DlgFone);
    }
    const int32_t codes[] = {fcActiveControlChanging, fcActiveControlChanged, fcResize,
                             kTabListOrientationChanged};
    TabPanel->TabList->GetEvents()->AddCodes(codes, this);
}

void TFrameTabListHelper::Dispose()
{
    // Unhooks before the base class disposes of the panel, so late events of the parts do not
    // reach a helper that is half gone.
    if (TabPanel) {
        TabPanel->GetEvents()->RemoveHandler(this);
        if (TabPanel->TabList)
            TabPanel->TabList->GetEvents()->RemoveHandler(this);
    }
    if (PageArea)
        PageArea->GetEvents()->RemoveHandler(this);
    TabPanel = nullptr;
    PageArea = nullptr;
    TFramePanel::Dispose();
}

TFrameTabList* TFrameTabListHelper::GetTabList() const
{
    return TabPanel ? TabPanel->TabList : nullptr;
}

TFrameTab* TFrameTabListHelper::GetActiveTab() const
{
    return GetTabList() ? GetTabList()->GetActiveTab() : nullptr;
}

TFramePanel* TFrameTabListHelper::PageOf(TFrameTab* tab) const
{
    if (!tab)
        return nullptr;
    // The page hangs on the tab and not on an index, so it stays with its tab when tabs are
    // inserted or moved.
    TPageTag* tag = tab->FindTag<TPageTag>();
    return tag ? tag->Page : nullptr;
}

TFramePanel* TFrameTabListHelper::GetPage(int32_t index)
{
    TFrameTabList* list = GetTabList();
    TFrameTab* tab = list ? list->GetTab(index) : nullptr;
    if (!tab || !PageArea)
        return nullptr;
    if (TFramePanel* p = PageOf(tab))
        return p;
    auto tag = New<TPageTag>();
    tag->Tab = tab;
    tag->Page = CreateFramePanel(PageArea->CreateChildFrame(), u"");
    tag->Page->SetHitMode(0);
    tag->Page->SetBoundsRect({0, 0, PageArea->Width(), PageArea->Height()});
    // Pages share one rectangle, so a page made for a tab that is not active must start hidden or
    // it would compete with the active one.
    tag->Page->SetVisible(tab == GetActiveTab());
    // From here on PageOf finds the page, and the tab's hold keeps the tag alive after this scope.
    tab->AddTag(tag.Get());
    return tag->Page;
}

void TFrameTabListHelper::ShowPage(TFrameTab* tab, bool show)
{
    TFramePanel* p = PageOf(tab);
    // A tab whose page was never requested has nothing to show or hide.
    if (!p)
        return;
    // Layout sizes just the active page, so a hidden one can hold an old size and catches up when
    // it is shown.
    if (show && PageArea)
        p->SetBoundsRect({0, 0, PageArea->Width(), PageArea->Height()});
    p->SetVisible(show);
}

void TFrameTabListHelper::SetColor(TColor32 color)
{
    if (PageArea)
        PageArea->SetColor(color);
    if (TabPanel)
        TabPanel->SetColor(color);
}

void TFrameTabListHelper::SetMinTabWidth(int32_t width)
{
    if (TabPanel)
        TabPanel->SetMinWidth(width);
}

void TFrameTabListHelper::Layout()
{
    TFrameTabList* list = GetTabList();
    if (!TabPanel || !PageArea || !list)
        return;
    TFrameScrollPanel* sp = TabPanel->ScrollPanel();
    const int32_t w = Width(), h = Height();
    if (list->Orientation == 1) {
        if (sp)
            sp->ShowGutter = true;
        // This width already includes the gutter and MinWidth. With tw 150 in a width of 400,
        // pages run from 150 to 400; below 150 the page area shrinks to no width.
        const int32_t tw = TabPanel->GetPreferredWidth();
        TabPanel->SetBoundsRect({0, 0, tw, h});
        PageArea->SetBoundsRect({tw, 0, std::max(w, tw), h});
        PageArea->SetClipChildren(true);
    } else {
        if (sp)
            sp->ShowGutter = false;
        const int32_t th = list->GetHeightForWidth(w);
        if (TabPanel->TabsAtBottom) {
            // With h 300 and th 30, pages take 0 to 270 and tabs 270 to 300. If the tabs are
            // taller than the panel, the page area gets height 0.
            PageArea->SetBoundsRect({0, 0, w, std::max(h - th, 0)});
            TabPanel->SetBoundsRect({0, std::max(h - th, 0), w, h});
        } else {
            TabPanel->SetBoundsRect({0, 0, w, th});
            // Leaves one unit between tabs and pages: with th 30 the tabs end at 30 and the pages
            // start at 31.
            PageArea->SetBoundsRect({0, th + 1, w, std::max(h, th + 1)});
        }
    }
    ShowPage(GetActiveTab(), true);
}

void TFrameTabListHelper::Resize()
{
    TFramePanel::Resize();
    Layout();
}

void TFrameTabListHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (TabPanel && sender == TabPanel) {
        // The pointer must go now, since Layout, SetColor and Dispose use it whenever it is not
        // null.
        if (code == fcDestroy)
            TabPanel = nullptr;
        else if (code == kTabListOrientationChanged)
            Layout();
        return;
    }
    if (PageArea && sender == PageArea) {
        if (code == fcDestroy)
            PageArea = nullptr;
        return;
    }
    TFrameTabList* list = GetTabList();
    if (list && sender == list) {
        switch (code) {
        // Relies on GetActiveTab still giving the old tab during the changing event and the new
        // one at the changed event. Hiding and showing thus reach two different pages.
        case fcActiveControlChanging: ShowPage(list->GetActiveTab(), false); break;
        case fcActiveControlChanged:
            ShowPage(list->GetActiveTab(), true);
            // Fired once the new page is sized and visible, so a listener finds it in place.
            FireEvent(kTabPageChanged, nullptr);
            break;
        case fcResize:
        case kTabListOrientationChanged: Layout(); break;
        default: break;
        }
        return;
    }
    TFramePanel::HandleEvent(sender, code, param);
}

void TFrameTabListHelper::BubbleKey(TKeyboardData& key)
{
    // The base class goes first, and a key it handled is not used again for switching tabs.
    TFramePanel::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown || key.Key != vkTab)
        return;
    const uint8_t mods = KeyModifiersOf(key.Shift);
    TFrameTabList* list = GetTabList();
    if (!list || !(mods & ssCtrl))
        return;
    // Handled takes the result of the move, so a Ctrl+Tab that selects nothing stays open to other
    // handlers.
    key.Handled = (mods & ssShift) ? list->SelectPrevious(true) : list->SelectNext(true);
}

TFrameTabListHelper* CreateTabListHelper(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameTabListHelper(frame), name);
}

}  // namespace kov
