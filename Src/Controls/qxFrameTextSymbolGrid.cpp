// qxFrameTextSymbolGrid - the symbol grid, its items and helper, and the glyph loader.
#include "qxFrameTextSymbolGrid.h"
#include "ControlsSeam.h"
#include "qxAppPostman.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxListView3.h"
#include "qxLocal.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace kov {

// Lets the user pick a character from symbol fonts in a popup grid, with glyph sizes fitted on a
// worker thread. A button's helper opens the popup; the chosen category fills the grid from a
// shared table of character runs, and each item asks the loader for a font size. The worker
// measures, stores answers and posts once per batch; the main thread then takes them, matches them
// by item name and requests the next item. The loader must stop before the grid goes, because its
// callback holds a plain pointer to the grid.
TGlyphMeasurerFactory FontServicesGlyphMeasurer()
{
    TRef<TFontUtils> services = FontUtils;
    return [services]() -> TGlyphMeasure {
        if (!services)
            return {};
        return [services](char16_t code, const TFontParams& font, double& advance,
                          double& height) {
            const UnicodeString text(1, code);
            advance = services->GetTextWidth(font, text, 1, 1);
            height = services->GetFontMetrics(font).Height;
            return true;
        };
    };
}

float FitGlyphFontSize(char16_t code, const TFontParams& font, int32_t w, int32_t h,
                       int32_t margin, const TGlyphMeasure& measure)
{
    // A cell no larger than its margin has no room for a glyph.
    const double cw = double(w) - margin, ch = double(h) - margin;
    // An empty measure, as the factory above returns without font services, also ends here with 0,
    // which callers read as failure.
    if (!(cw > 0) || !(ch > 0) || !measure)
        return 0;
    TFontParams f = font;
    // 96 is just the size to measure at. Extents are taken to grow in proportion to the font size,
    // so one measurement is enough.
    f.Size = 96;
    double advance = 0, height = 0;
    // Written with negations so that a NaN from the measurer is refused as well. The height above
    // 0 also keeps the divisor below from being 0.
    if (!measure(code, f, advance, height) || !(height > 0) || !(advance >= 0))
        return 0;
    const double rx = advance / cw, ry = height / ch;
    // The tighter direction decides. A 40 by 40 cell with margin 5 leaves 35 each way; a glyph
    // measured 70 wide and 105 high gives ratios 2 and 3, so the size is 96 / 3 = 32.
    return float(96 / (ry >= rx ? ry : rx));
}

// ---- the worker ----

TSymbolInitThread::TSymbolInitThread(int32_t messageCode, TAppPostBox* box,
                                     TGlyphMeasurerFactory measurer)
    : FMessageCode(messageCode), FBox(box), FMeasurerFactory(std::move(measurer))
{
    // The worker's own hold on the box, given back in Dispose.
    if (FBox)
        TRefObject::AddRef(FBox);
}

void TSymbolInitThread::Dispose()
{
    Enter();
    // The index holds plain pointers to requests that FPending owns, so it is emptied first.
    FPendingIndex.clear();
    FPending.clear();
    FDone.clear();
    // Taken out under the lock because Execute reads FBox under it. The release waits until after
    // Leave, so whatever it sets off does not run with the lock held.
    TAppPostBox* box = std::exchange(FBox, nullptr);
    Leave();
    if (box)
        TRefObject::Release(box);
    TActiveMonitor::Dispose();
}

void TSymbolInitThread::QueueGlyphRequest(const std::string& name, char16_t code,
                                          const TFontParams& font, int32_t w, int32_t h,
                                          int32_t margin)
{
    Enter();  // wakes the worker when it waits
    TThreadSymbolData* data = nullptr;
    // A name already waiting has its request overwritten instead of queued twice, so an item
    // resized five times before its turn is measured once, at its last size.
    if (auto it = FPendingIndex.find(name); it != FPendingIndex.end()) {
        data = it->second;  // keeps its place in the queue
    } else {
        auto fresh = New<TThreadSymbolData>();
        fresh->Name = name;
        data = fresh.Get();
        FPending.push_back(std::move(fresh));
        // Moving the reference into the queue does not move the object, so data still points to
        // it.
        FPendingIndex.emplace(name, data);
    }
    data->Code = code;
    data->Font = font;
    data->CellWidth = w;
    data->CellHeight = h;
    data->Margin = margin;
    Leave();
}

int32_t TSymbolInitThread::TakeSymbolResults(std::vector<TRef<TThreadSymbolData>>& list)
{
    Enter();
    const int32_t n = int32_t(FDone.size());
    // Appends to list, so entries the caller already had stay in front; the count returned covers
    // just the new ones.
    for (auto& d : FDone)
        list.push_back(std::move(d));
    FDone.clear();
    Leave();
    return n;
}

int32_t TSymbolInitThread::PendingCount()
{
    Enter();
    const int32_t n = int32_t(FPending.size());
    Leave();
    return n;
}

void TSymbolInitThread::Execute()
{
    // The factory runs on the worker's own thread, once for its whole life. Without a factory the
    // measure is empty and each request is answered with size 0.
    const TGlyphMeasure measure = FMeasurerFactory ? FMeasurerFactory() : TGlyphMeasure();
    while (!Terminated()) {
        TRef<TThreadSymbolData> job;
        Enter();
        // A wake-up does not promise a request, since PendingCount and the other callers enter the
        // lock too. Both conditions are therefore tested again after each wait.
        while (!Terminated() && !job) {
            if (FPending.empty()) {
                Wait();
            } else {
                job = std::move(FPending.front());
                FPending.erase(FPending.begin());
                // The name leaves the index together with the queue. A later request for it then
                // makes a new entry instead of writing into the one being measured outside the
                // lock.
                FPendingIndex.erase(job->Name);
            }
        }
        Leave();
        if (!job || Terminated())
            return;
        // No other thread reaches a taken request until it is in the done list.
        job->Font.Size = FitGlyphFontSize(job->Code, job->Font, job->CellWidth, job->CellHeight,
                                          job->Margin, measure);
        Enter();
        // The stop may have come during the measurement; the answer is then dropped and nothing is
        // posted.
        if (Terminated()) {
            Leave();
            return;
        }
        // Tested under the same lock as the push. If the main thread could empty the list in
        // between, a result might sit there with no post announcing it.
        const bool first = FDone.empty();
        FDone.push_back(std::move(job));
        TAppPostBox* box = FBox;
        // A hold of its own lets the post happen after Leave, even if the worker's hold on the box
        // is given up meanwhile.
        if (box)
            TRefObject::AddRef(box);
        Leave();
        // One post per batch: the main thread takes everything done by then.
        if (first && box)
            box->Post(FMessageCode, nullptr);
        if (box)
            TRefObject::Release(box);
    }
}

// ---- the loader ----

TThreadSymbolLoader::TThreadSymbolLoader(int32_t messageCode, std::function<void()> resultsArrived,
                                         TGlyphMeasurerFactory measurer)
    : FResultsArrived(std::move(resultsArrived))
{
    // Without a postman there is no box: the worker still measures, but nobody is told, and
    // answers come out just through TakeSymbolResults.
    if (AppPostman)
        FBox = AppPostman->CreatePostBox(TPostMethod(this, &TThreadSymbolLoader::Delivered));
    FWorker = New<TSymbolInitThread>(messageCode, FBox, std::move(measurer));
    // Started last, when the box and the factory are in place for Execute.
    FWorker->Start(TThreadMethod(FWorker.Get(), &TSymbolInitThread::Execute));
}

void TThreadSymbolLoader::Dispose()
{
    // The box first: a batch posted just before this point must not reach a freed owner.
    if (TAppPostBox* box = std::exchange(FBox, nullptr)) {
        box->Close();
        TRefObject::Release(box);
    }
    // Should a delivery still come through, Delivered finds no callback to run. Dropping it also
    // frees whatever it captured.
    FResultsArrived = nullptr;
    if (FWorker) {
        FWorker->Terminate();
        // The worker uses its queue and lock until Execute returns, so it may be released just
        // after this wait.
        FWorker->WaitFor();
        FWorker.Reset();
    }
    TRefObject::Dispose();
}

void TThreadSymbolLoader::QueueGlyphRequest(const std::string& name, char16_t code,
                                            const TFontParams& font, int32_t w, int32_t h,
                                            int32_t margin)
{
    // After Dispose there is no worker, and requests are quietly dropped.
    if (FWorker)
        FWorker->QueueGlyphRequest(name, code, font, w, h, margin);
}

int32_t TThreadSymbolLoader::TakeSymbolResults(std::vector<TRef<TThreadSymbolData>>& list)
{
    return FWorker ? FWorker->TakeSymbolResults(list) : 0;
}

void TThreadSymbolLoader::Delivered(int32_t, TRefObject*&)
{
    if (FResultsArrived)
        FResultsArrived();
}

// ---- the symbol table ----

namespace {

// One table shared by the grids and the button helpers. Besides the character runs it holds the
// zoom position and the last category, so both outlast a closed popup and end with
// FreeSymbolTable.
TRef<TIniFile> GSymbolTable;

// Runs lists pairs: a first character in hexadecimal, then a count in decimal. F033,11 covers F033
// to F03D.
struct TSymbolRun {
    const char16_t* Family;
    const char16_t* Category;
    const char16_t* Runs;
};

// Several pairs may follow each other: F0F2,5,F0FF,1 gives F0F2 to F0F6 and then F0FF alone. A
// category listed under two families shows the characters of both.
const TSymbolRun kSymbolRuns[] = {
    {u"Webdings", u"id_symbol_arrow", u"F033,11"},
    {u"Webdings", u"id_symbol_animal", u"F0F2,5,F0FF,1"},
    {u"Webdings", u"id_symbol_nature", u"F049,2,F04D,1,F0D5,9,F0FC,4"},
    {u"Webdings", u"id_symbol_person", u"F023,1,F04E,2,F06D,1,F080,13"},
    {u"Webdings", u"id_symbol_transport", u"F062,1,F066,1,F068,1,F06A,1,F06F,2,F074,3,F08C,3,F0F1,1"},
    {u"Webdings", u"id_symbol_all", u"F023,221"},
    {u"Wingdings", u"id_symbol_arrow", u"F0C3,8,F0D5,36"},
    {u"Wingdings", u"id_symbol_clock", u"F0B7,12"},
    {u"Wingdings", u"id_symbol_zodiak", u"F05E,12"},
    {u"Wingdings", u"id_symbol_number", u"F080,11,F08B,11"},
    {u"Wingdings", u"id_symbol_things", u"F021,30,F04D,5"},
    {u"Wingdings", u"id_symbol_person", u"F03F,14"},
    {u"Wingdings", u"id_symbol_all", u"F021,223"},
};

const char16_t* const kAllCategory = u"id_symbol_all";

// Without a control or its styles the scale is 1.0, so sizes come out unscaled.
double ControlScaleX(TFrameControl* c)
{
    const TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleX : 1.0;
}

double ControlScaleY(TFrameControl* c)
{
    const TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleY : 1.0;
}

int32_t NowTick()
{
    // Keeps the low 32 bits of the millisecond clock, so a tick has meaning just in comparison
    // with another one taken shortly before or after.
    return int32_t(uint32_t(uint64_t(GetTickMs64())));
}

// Hexadecimal digits; 0 for anything else.
int32_t HexField(const UnicodeString& text)
{
    int64_t v = 0;
    if (text.empty())
        return 0;
    for (char16_t c : text) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return 0;
        v = v * 16 + d;
        // A value that does not fit a char16_t gives 0 as well. Testing after each digit keeps v
        // from overflowing on long text.
        if (v > 0xFFFF)
            return 0;
    }
    return int32_t(v);
}

int32_t DecimalField(const UnicodeString& text)
{
    int64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10 + (c - u'0');
        // A count that is too large becomes 65536 rather than 0, so the run reaches as far as
        // characters go; FillSymbols stops at FFFF anyway. Text that is no number gives 0 and adds
        // nothing.
        if (v > 0xFFFF)
            return 0x10000;
    }
    return int32_t(v);
}

std::vector<UnicodeString> SplitComma(const UnicodeString& text)
{
    std::vector<UnicodeString> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(u',', start);
        // Empty fields are kept: a trailing comma gives an empty last field, which FillSymbols
        // takes as the end. Empty text gives one empty field, so the result has at least one
        // entry.
        out.push_back(text.substr(start, comma == UnicodeString::npos ? UnicodeString::npos
                                                                        : comma - start));
        if (comma == UnicodeString::npos)
            break;
        start = comma + 1;
    }
    return out;
}

bool SameTextNoCase(const UnicodeString& a, const UnicodeString& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Folds A to Z alone; other letters have to match exactly.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The seam's measurer, else the font services'.
TGlyphMeasurerFactory SymbolMeasurer()
{
    const TGlyphMeasurerFactory& measurer = ControlsSeam().Get().SymbolGlyphMeasurer;
    return measurer ? measurer : FontServicesGlyphMeasurer();
}

bool FamilyAvailable(const UnicodeString& family)
{
    const auto& check = ControlsSeam().Get().SymbolFontCheck;
    return check ? check(family) : IsSymbolFontAvailable(family);
}

UnicodeString SymbolName(char16_t code, const UnicodeString& family)
{
    // The character comes first, then a colon, then the family. CodeOfName and FontOfName take
    // this apart again, and the same text is the key of FIndex and of loader requests, so the
    // format must agree in all these places.
    UnicodeString name(1, code);
    name += u':';
    name += family;
    return name;
}

TFrameSymbolItem* SymbolItemAt(TFrameListView* view, int32_t index)
{
    TListViewItem* item = view ? view->GetItem(index) : nullptr;
    // No view, no item or content of another class all give null, so callers need a single test.
    return item ? dynamic_cast<TFrameSymbolItem*>(item->GetContent()) : nullptr;
}

}  // namespace

TIniFile* SymbolTable()
{
    return GSymbolTable.Get();
}

TIniFile* BuildSymbolTable()
{
    // Built once. Later calls return the same table, with the stored zoom and category untouched.
    if (!GSymbolTable) {
        auto table = New<TIniFile>();
        // One section per font family, holding one key per category with the runs as its value.
        for (const TSymbolRun& run : kSymbolRuns)
            TIniList::WriteString(table->ForceSection(run.Family), run.Category, run.Runs);
        GSymbolTable = table;
    }
    return GSymbolTable.Get();
}

void FreeSymbolTable()
{
    GSymbolTable.Reset();
}

double GetSymbolScale()
{
    TIniFile* table = SymbolTable();
    if (!table)
        return 0.5;
    // 0.5 is the middle of the slider, which ApplySymbolZoom turns into a factor of 1.
    return TIniItem::GetFloat(TIniList::FindKey(table, u"scale"), 0.5);
}

// ---- symbol items ----

TFrameSymbolItem::TFrameSymbolItem(TDrawFrame* frame) : TFrameControl(frame) {}

char16_t TFrameSymbolItem::CodeOfName(const UnicodeString& name)
{
    return name.empty() ? char16_t(0) : name[0];
}

UnicodeString TFrameSymbolItem::FontOfName(const UnicodeString& name)
{
    const size_t colon = name.find(u':');
    return colon == UnicodeString::npos ? UnicodeString() : name.substr(colon + 1);
}

void TFrameSymbolItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    // The item fills its cell: it follows the parent's size, and its own Resize then adapts the
    // glyph.
    if (code == fcResize && sender == Parent() && Parent())
        SetSize(Parent()->Width(), Parent()->Height());
}

void TFrameSymbolItem::Resize()
{
    TFrameControl::Resize();
    if (!Glyph) {
        // A new size is a new chance: an earlier request or failure at another size no longer
        // holds this one back.
        RequestGlyph();
        return;
    }
    // The glyph grows and shrinks with the item from the size it was fitted at.
    TFontParams f = Font;
    // Scales from the size stored at the fit, not from the last one shown, so repeated resizing
    // adds up no rounding. Size 24 fitted at width 40 becomes 36 at width 60.
    if (GlyphWidth > 0)
        f.Size = float(double(Font.Size) * Width() / GlyphWidth);
    Glyph->SetFont(f, ffColor);
    const int32_t w = Glyph->GetPreferredWidth();
    Glyph->SetSize(w, Glyph->GetHeightForWidth(w));
    Glyph->SetPosition((Width() - Glyph->Width()) / 2, (Height() - Glyph->Height()) / 2);
}

int32_t TFrameSymbolItem::HitTest(int32_t x, int32_t y)
{
    // The right and bottom edges are outside: in an item 40 wide, x 39 hits and x 40 does not.
    return x >= 0 && x < Width() && y >= 0 && y < Height() ? 1 : 0;
}

void TFrameSymbolItem::SetSymbolGlyph(const TFontParams& font)
{
    if (!Glyph) {
        Glyph = CreateFrameCaption(CreateChildFrame(), u"glyph");
        Glyph->SetMouseTransparent(true);
    }
    Glyph->SetText(UnicodeString(1, Code));
    Glyph->SetFont(font, ffColor);
    // Font and the two sizes below are the base from which Resize scales later.
    Font = font;
    GlyphWidth = Width();
    GlyphHeight = Height();
    const int32_t w = Glyph->GetPreferredWidth();
    Glyph->SetSize(w, Glyph->GetHeightForWidth(w));
    Glyph->SetPosition((Width() - Glyph->Width()) / 2, (Height() - Glyph->Height()) / 2);
}

void TFrameSymbolItem::DropGlyph()
{
    // The member is cleared before the caption is freed, so code run by the freeing finds no glyph
    // to touch.
    if (TFrameCaption* g = std::exchange(Glyph, nullptr))
        Free(g);
    GlyphWidth = GlyphHeight = 0;
    // No real width or height is -1, so the next RequestGlyph is not held back by old marks.
    FailedWidth = FailedHeight = -1;
    RequestedWidth = RequestedHeight = -1;
}

bool TFrameSymbolItem::RequestGlyph()
{
    if (Glyph || Width() <= 0 || Height() <= 0)
        return false;
    // A glyph that could not be sized at this size is not asked for again until it changes.
    if (Width() == FailedWidth && Height() == FailedHeight)
        return false;
    if (OnRequest) {
        // One request per size is enough while its answer is still on the way.
        if (Width() == RequestedWidth && Height() == RequestedHeight)
            return false;
        RequestedWidth = Width();
        RequestedHeight = Height();
        OnRequest(this);
        // True means that a request went out and an answer will follow; RequestVisibleGlyphs stops
        // its search on it.
        return true;
    }
    const TGlyphMeasurerFactory factory = SymbolMeasurer();
    // With no OnRequest the glyph is measured right here, with no margin. Nothing is pending
    // afterwards, so the method returns false even when this succeeds.
    const float size = FitGlyphFontSize(Code, Font, Width(), Height(), 0, factory());
    if (size > 0) {
        TFontParams f = Font;
        f.Size = size;
        SetSymbolGlyph(f);
    } else {
        GlyphFailed();
    }
    return false;
}

void TFrameSymbolItem::GlyphFailed()
{
    // Remembers the size that failed. RequestGlyph refuses exactly this width and height and tries
    // again at any other.
    FailedWidth = Width();
    FailedHeight = Height();
}

// ---- the grid ----

TFrameSymbolGrid::TFrameSymbolGrid(TDrawFrame* frame) : TFramePanel(frame)
{
    SetClipChildren(true);
    // The controls come before the loader, since its results are worked into Symbols.
    BuildSymbolGridControls();
    // A plain pointer despite its name: it stays valid because Dispose stops the loader before the
    // grid goes.
    auto weak = this;
    Loader = New<TThreadSymbolLoader>(
        0, [weak] { weak->SymbolResultsArrived(); },
        SymbolMeasurer());
}

void TFrameSymbolGrid::Dispose()
{
    FDisposing = true;  // the children's last events are not ours to answer
    FreeLoader();
    // FIndex holds plain item pointers, so it is emptied before the base class frees the items.
    FIndex.clear();
    OnResult = nullptr;
    TFramePanel::Dispose();
}

void TFrameSymbolGrid::FreeLoader()
{
    // The worker stops before any item goes, and no batch reaches the grid afterwards.
    if (TRef<TThreadSymbolLoader> loader = std::move(Loader))
        loader->Dispose();
}

void TFrameSymbolGrid::FreeLater()
{
    FreeLoader();
    OnResult = nullptr;
    SetVisible(false);
    // Set before the update is queued, since Update acts on this mark.
    FFreePending = true;
    QueueUpdate();
}

void TFrameSymbolGrid::Update()
{
    if (FFreePending) {
        // Cleared first, so a further update pass does not free the grid a second time.
        FFreePending = false;
        Free(this);  // the parent's hold; the update run keeps it until the pass ends
        return;
    }
    TFramePanel::Update();
}

void TFrameSymbolGrid::BuildSymbolGridControls()
{
    Categories = CreateFrameListBox(this, u"ListOfCategories");
    TFrameList* list = Categories->List;
    list->MultiSelect = false;
    // FillSymbols reads the selected entry while HandleEvent reacts to the focused one, so the two
    // have to move together.
    list->SelectionFollowsFocus = true;
    Categories->ListFillsContent = true;
    Categories->FitWidth = true;
    // The list's own fcUpdate serves as the clock for the delayed refill in HandleEvent.
    for (int32_t code : {fcBubbleKey, fcActiveControlChanged, fcUpdate})
        list->GetEvents()->Add(code, this);
    list->SetColor(0);

    Symbols = HandToParent(new TFrameListView(CreateChildFrame()), u"GridOfSymbols");
    Symbols->SetGridMode(true);
    Symbols->SetMultiSelect(false);
    Symbols->SetItemSize({40, 40});  // the view scales for the screen itself
    for (int32_t code : {fcMouseEvent, fcBubbleKey, fcActiveControlChanged})
        Symbols->GetEvents()->Add(code, this);

    AddButton = FrameButtonFactory(CreateChildFrame(), u"AddButton");
    AddButton->GetCaption()->SetText(GetTranslation(u"Dialogs", u"BtnAdd", u"Add?"));
    CancelButton = FrameButtonFactory(CreateChildFrame(), u"CancelButton");
    CancelButton->GetCaption()->SetText(GetTranslation(u"Common", u"BtnCancel", u"Cancel?"));
    for (TFrameButton* b : {AddButton, CancelButton}) {
        b->SetTabStop(false);
        // Both buttons are at least 75 scaled units wide, and wider when a translated caption
        // needs it.
        const int32_t w = std::max(b->GetPreferredWidth(), ScaleX(75));
        b->SetSize(w, b->GetHeightForWidth(w));
        b->GetEvents()->Add(fcClick, this);
    }

    ZoomSlider = CreateMediaTracker(CreateChildFrame(), 1, 1);
    ZoomSlider->SetName(u"ZoomSlider");
    // Placed before the handlers are added, so the starting position does not set off a zoom.
    ZoomSlider->ChangePosition(0.5, false);
    ZoomSlider->GetEvents()->Add(fcChange, this);
    ZoomSlider->GetEvents()->Add(fcUpdate, this);
}

void TFrameSymbolGrid::Resize()
{
    TFramePanel::Resize();
    const int32_t w = Width(), h = Height();
    const int32_t S = ScaleX(10), V = ScaleY(40);
    // A resize can arrive while BuildSymbolGridControls is still making the controls.
    if (!Categories || !Symbols || !AddButton || !CancelButton || !ZoomSlider)
        return;
    const int32_t cw = Categories->List->GetPreferredWidth() + S + S;
    Categories->SetBoundsRect({0, 0, cw, h});
    // At scale 1, a 640 by 480 grid with a list preferring 120 gives cw 140. Symbols then take 140
    // to 640 across and 0 to 440 down, leaving a strip of 40 for slider and buttons.
    Symbols->SetBoundsRect({cw, 0, std::max(cw, w), std::max(0, h - V)});
    const int32_t cancelX = w - S - CancelButton->Width();
    // Centres the button in the bottom strip: with h 480, V 40 and a button 24 high, the top is
    // 480 - 8 - 24 = 448.
    const int32_t cancelY = h - (V - CancelButton->Height()) / 2 - CancelButton->Height();
    CancelButton->SetPosition(cancelX, cancelY);
    AddButton->SetPosition(cancelX - S - AddButton->Width(), cancelY);
    const int32_t sliderX = cw + S;
    // The slider gets what is left between the categories and the Add button, so the buttons must
    // be placed first. In a narrow grid this drops to 0 instead of going negative.
    const int32_t sliderW = std::max(0, AddButton->GetPosition().X - 2 * S - sliderX);
    ZoomSlider->AdjustSize(sliderW);
    ZoomSlider->SetSize(sliderW, ZoomSlider->GetHeightForWidth(sliderW));
    ZoomSlider->SetPosition(sliderX, h - (V - ZoomSlider->Height()) / 2 - ZoomSlider->Height());
}

void TFrameSymbolGrid::Paint(TDrawSurfaceEx* surface)
{
    TFramePanel::Paint(surface);
    if (const TControlStyles* s = GetStyles())
        surface->FillRect({0, 0, Width(), Height()}, s->DlgFone);
}

bool TFrameSymbolGrid::Preselect(char16_t code, const UnicodeString& font)
{
    // Stored before the categories are filled: the refill comes later, through HandleEvent, and
    // AddSymbol then focuses the character that matches both values.
    PreselectCode = code;
    PreselectFont = font;
    TIniFile* table = SymbolTable();
    // FillSymbols stores the category it last showed under this key. A new table has none, and the
    // category with all symbols is used.
    const UnicodeString category =
        table ? TIniList::ReadString(table, u"selected", kAllCategory) : UnicodeString(kAllCategory);
    FillCategories(category);
    return true;
}

void TFrameSymbolGrid::FillCategories(const UnicodeString& wanted)
{
    TFrameList* list = Categories->List;
    list->BeginUpdate();
    list->Clear();
    TIniFile* table = SymbolTable();
    if (!table) {
        list->EndUpdate();
        return;
    }
    std::vector<UnicodeString> ids;
    TSectionList* sections = table->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        TIniSection* section = sections->GetSection(i);
        // A family that is not available adds no categories; a category found just there does not
        // appear at all.
        if (!section || !FamilyAvailable(section->GetName()))
            continue;
        for (int32_t k = 0; k < section->Count(); ++k) {
            TIniItem* key = section->Items(k);
            if (key && key->IsKey() && !key->Name().IsEmpty())
                ids.push_back(key->GetName());
        }
    }
    // Sorting without regard to case puts equal ids from different families side by side, which
    // the duplicate test below depends on.
    std::sort(ids.begin(), ids.end(), [](const UnicodeString& a, const UnicodeString& b) {
        UnicodeString x = a, y = b;
        for (auto& c : x)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        for (auto& c : y)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        return x < y;
    });
    if (auto it = std::find(ids.begin(), ids.end(), UnicodeString(u"id_Symbol_All")); it != ids.end())
        std::rotate(ids.begin(), it, it + 1);
    list->InsertDivider(list->GetCount(), 3);
    TFontParams font;
    list->GetFont(font);
    font.Size += 1;
    TFrameListItem* wantedItem = nullptr;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Webdings and Wingdings both have id_symbol_arrow; one entry is enough, since FillSymbols
        // collects that category from both.
        if (i > 0 && SameTextNoCase(ids[i], ids[i - 1]))
            continue;
        TFrameListItem* item =
            list->AddTextItem(GetTranslation(u"SymbolGrid", ids[i], ids[i]));
        // The caption is translated, so the name carries the untranslated id by which FillSymbols
        // looks up the runs.
        item->SetName(ids[i]);
        TFrameCaption* caption = item->GetCaption();
        caption->SetFont(font, ffColor);
        const int32_t h = caption->GetHeightForWidth(caption->GetPreferredWidth()) + ScaleY(6);
        HandToParent(new TFrameControl(caption->CreateChildFrame()), u"")->SetSize(1, h);
        if (ids[i] == wanted)
            wantedItem = item;
    }
    // The wanted category may be gone with its font. Index 0 is the divider inserted above, so 1
    // is the first real entry.
    if (!wantedItem)
        wantedItem = list->GetItem(1);
    list->EndUpdate();
    // The change of active entry starts the delay in HandleEvent that ends in FillSymbols; nothing
    // is filled here directly.
    if (wantedItem)
        list->SetActiveControl(wantedItem);
    // The new captions can change the width the list prefers, and with it the place of everything
    // to its right.
    Resize();
}

void TFrameSymbolGrid::FillSymbols()
{
    FCategoryPending = false;
    Symbols->BeginUpdate();
    Symbols->Clear();
    // Clearing the view removes the items that FIndex points to, so the index may not outlive
    // them. Answers still on their way then find no name and are dropped.
    FIndex.clear();
    TIniFile* table = SymbolTable();
    TFrameListItem* selected = Categories->List->GetSelected();
    if (!table || !selected) {
        Symbols->EndUpdate();
        return;
    }
    const UnicodeString id = selected->GetName();
    TSectionList* sections = table->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        TIniSection* section = sections->GetSection(i);
        if (!section)
            continue;
        const UnicodeString family = section->GetName();
        TIniItem* key = TIniList::FindKey(section, id);
        if (!key || !FamilyAvailable(family))
            continue;
        const std::vector<UnicodeString> fields = SplitComma(TIniItem::GetValue(key));
        // Takes the fields two by two, first character and count. A last field without a count
        // gets 0 and adds no symbols.
        for (size_t f = 0; f + 1 < fields.size() + 1; f += 2) {
            if (fields[f].empty())
                break;
            const int32_t first = HexField(fields[f]);
            const int32_t count = f + 1 < fields.size() ? DecimalField(fields[f + 1]) : 0;
            // c is wider than a char16_t, so the loop can pass FFFF and end there instead of
            // starting over at 0.
            for (int32_t c = first; c < first + count && c <= 0xFFFF; ++c)
                AddSymbol(char16_t(c), family);
        }
    }
    Symbols->EndUpdate();
    Symbols->ScrollIntoView(Symbols->GetFocusedIndex());
    // Read by Preselect the next time a grid is filled.
    TIniList::WriteString(table, u"selected", id);
}

void TFrameSymbolGrid::AddSymbol(char16_t code, const UnicodeString& family)
{
    const int32_t index = Symbols->GetCount();
    TDrawFrame* frame = Symbols->InsertItem(index);
    auto* item = new TFrameSymbolItem(frame);
    TFrameSymbolGrid* grid = this;
    // Set before the first RequestGlyph, so the item asks the loader rather than measuring on the
    // main thread.
    item->OnRequest = [grid](TFrameSymbolItem* it) { grid->RequestSymbolGlyph(it); };
    item->Code = code;
    if (const TControlStyles* s = GetStyles())
        item->Font = s->DefFont;
    item->Font.FontName = family;
    item->DropGlyph();
    item->RequestGlyph();
    const UnicodeString name = SymbolName(code, family);
    HandToParent(item, name);
    if (TFrameControl* parent = item->Parent()) {
        parent->GetEvents()->Add(fcResize, item);
        // The cell may have had its size before the handler was added, so one resize is played by
        // hand to make the item fill it.
        item->HandleEvent(parent, fcResize, nullptr);
    }
    // SymbolItemAt finds the item through this content; without it, focus, choice and glyph
    // requests would not see the symbol.
    if (TListViewItem* lvItem = Symbols->GetItem(index))
        lvItem->SetContent(item);
    if (code == PreselectCode && family == PreselectFont)
        Symbols->SetFocusedIndex(index);
    // A name maps to a list because overlapping runs would add the same character twice.
    FIndex[name].push_back(item);
}

const std::vector<TFrameSymbolItem*>* TFrameSymbolGrid::FindSymbol(const UnicodeString& name) const
{
    auto it = FIndex.find(name);
    return it == FIndex.end() ? nullptr : &it->second;
}

char16_t TFrameSymbolGrid::GetSymbolCode()
{
    TFrameSymbolItem* item = SymbolItemAt(Symbols, Symbols->GetFocusedIndex());
    return item ? TFrameSymbolItem::CodeOfName(item->GetName()) : char16_t(0);
}

UnicodeString TFrameSymbolGrid::GetSymbolFont()
{
    TFrameSymbolItem* item = SymbolItemAt(Symbols, Symbols->GetFocusedIndex());
    return item ? TFrameSymbolItem::FontOfName(item->GetName()) : UnicodeString();
}

void TFrameSymbolGrid::ChooseSymbol()
{
    // A choice needs a focused item. With none, Enter or the Add button does nothing and the popup
    // stays open.
    if (OnResult && Symbols->GetFocusedIndex() >= 0 && Symbols->GetItem(Symbols->GetFocusedIndex()))
        OnResult(this);
}

void TFrameSymbolGrid::Cancel()
{
    // A null grid is how SymbolGridResult tells a cancel from a pick.
    if (OnResult)
        OnResult(nullptr);
}

void TFrameSymbolGrid::ApplySymbolZoom()
{
    FZoomPending = false;
    const double p = ZoomSlider->Position;
    // Two straight lines that meet at 1: position 0 gives 0.5, 0.5 gives 1 and 1 gives 2, so cells
    // measure 20, 40 and 80 before screen scaling.
    const double factor = p >= 0.5 ? (p - 0.5) * 2 + 1 : p + 0.5;
    Symbols->SetItemSize({int32_t(std::trunc(40 * factor)), int32_t(std::trunc(40 * factor))});
    if (TIniFile* table = SymbolTable())
        TIniList::ForceKey(table, u"scale")->SetFloat(p);
}

void TFrameSymbolGrid::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFramePanel::HandleEvent(sender, code, param);
    // Once disposal has begun, taking a new reference below would hold an object that is already
    // going.
    if (FDisposing || RefCount() <= 0)
        return;
    // A result callback may close the popup and free the grid.
    auto keep = TRef<TFrameSymbolGrid>::Share(this);
    TFrameList* list = Categories ? Categories->List : nullptr;
    if (sender == ZoomSlider && ZoomSlider) {
        if (code == fcChange) {
            FZoomPending = true;
            ZoomSlider->QueueUpdate();
            ZoomTick = NowTick();
        } else if (code == fcUpdate && FZoomPending) {
            // Each change restarts the clock and each update queues the next one, until 51 ms pass
            // without a change. A drag of the slider thus resizes the cells after it pauses, not
            // at each step.
            if (NowTick() - ZoomTick < 51)
                ZoomSlider->QueueUpdate();
            else
                ApplySymbolZoom();
        }
        return;
    }
    if (sender == list && list) {
        if (code == fcActiveControlChanged) {
            FCategoryPending = true;
            list->QueueUpdate();
            CategoryTick = NowTick();
        } else if (code == fcUpdate && FCategoryPending) {
            // The same waiting scheme with 101 ms, so moving quickly through the categories does
            // not rebuild the grid for each one passed.
            if (NowTick() - CategoryTick < 101)
                list->QueueUpdate();
            else
                FillSymbols();
        } else if (code == fcBubbleKey && param) {
            auto* key = static_cast<TKeyboardData*>(param);
            if (key->Key == vkEscape && key->Kind == kdKeyDown) {
                key->Handled = true;
                Cancel();
            }
        }
        return;
    }
    if (sender == Symbols && Symbols) {
        if (code == fcMouseEvent && param) {
            if (static_cast<TMouseEx*>(param)->Kind == fkDoubleClick)
                ChooseSymbol();
        } else if (code == fcBubbleKey && param) {
            auto* key = static_cast<TKeyboardData*>(param);
            if (key->Kind == kdKeyDown && key->Key == vkReturn) {
                key->Handled = true;
                ChooseSymbol();
            } else if (key->Kind == kdKeyDown && key->Key == vkEscape) {
                key->Handled = true;
                Cancel();
            }
        } else if (code == fcActiveControlChanged) {
            if (TFrameSymbolItem* item = SymbolItemAt(Symbols, Symbols->GetFocusedIndex())) {
                // The focused symbol becomes the preselection, so a refill that contains it puts
                // the focus back on it.
                PreselectCode = TFrameSymbolItem::CodeOfName(item->GetName());
                PreselectFont = TFrameSymbolItem::FontOfName(item->GetName());
            }
        }
        return;
    }
    if (code == fcClick && sender == AddButton && AddButton)
        ChooseSymbol();
    else if (code == fcClick && sender == CancelButton && CancelButton)
        Cancel();
}

void TFrameSymbolGrid::RequestSymbolGlyph(TFrameSymbolItem* item)
{
    if (!Loader || !item)
        return;
    // Half of the scaled 10, rounded down: scale 1 gives 5, and scale 1.5 gives 15 / 2 = 7.
    const int32_t margin = int32_t(std::nearbyint(10 * ControlScaleX(this))) / 2;
    // The name comes back with the answer and is the sole link to the item, so no item pointer
    // ever reaches the worker.
    Loader->QueueGlyphRequest(UnicodeToUTF8(item->GetName()), item->Code, item->Font, item->Width(),
                              item->Height(), margin);
}

void TFrameSymbolGrid::SymbolResultsArrived()
{
    if (!Loader)
        return;
    std::vector<TRef<TThreadSymbolData>> answers;
    Loader->TakeSymbolResults(answers);
    for (const auto& answer : answers) {
        const auto* items = FindSymbol(UTF8ToUnicode(answer->Name));
        // The category may have changed since the request, and the answer then belongs to nothing
        // shown.
        if (!items || items->empty())
            continue;
        TFrameSymbolItem* item = items->front();
        // An item resized since it asked waits for the answer to its newer request.
        if (item->Width() != answer->CellWidth || item->Height() != answer->CellHeight ||
            item->Glyph)
            continue;
        // Size 0 is the worker's word for a failed fit. Marking the item keeps it from being asked
        // for over and over at this size.
        if (answer->Font.Size > 0)
            item->SetSymbolGlyph(answer->Font);
        else
            item->GlyphFailed();
    }
    answers.clear();
    // Each batch of answers sends the next request, so loading carries itself on until no item is
    // left to ask for.
    RequestVisibleGlyphs();
}

void TFrameSymbolGrid::RequestVisibleGlyphs()
{
    const int32_t n = Symbols->GetCount();
    if (n == 0)
        return;
    const TSize is = Symbols->GetItemSize();
    const int32_t contentWidth = Symbols->Container ? Symbols->Container->Width() : 0;
    // With a content width of 410 and cells of 40, 410 / 41 gives 10 columns. The inner max keeps
    // the divisor at 1 or more.
    const int32_t columns = std::max(1, contentWidth / std::max(1, is.Width + 1));
    const int32_t top = Symbols->Container ? Symbols->Container->GetPosition().Y : 0;
    // The container sits at a negative Y when scrolled. At -220, with cells 40 high and a gap of
    // 4, row is 220 / 44 = 5, so with 10 columns the search starts at item 50.
    const int32_t row = std::max(0, -top) / std::max(1, is.Height + Symbols->ScaledGap());
    const int32_t start = std::min(n, columns * row);
    // Looks from the first visible row to the end, and then backwards from it. It stops at the
    // first request sent, so one goes out per call and symbols in view come before those scrolled
    // past.
    for (int32_t i = start; i < n; ++i)
        if (TFrameSymbolItem* item = SymbolItemAt(Symbols, i); item && !item->Glyph &&
                                                               item->RequestGlyph())
            return;
    for (int32_t i = start - 1; i >= 0; --i)
        if (TFrameSymbolItem* item = SymbolItemAt(Symbols, i); item && !item->Glyph &&
                                                               item->RequestGlyph())
            return;
}

// ---- the helper ----

TSymbolGridHelper::TSymbolGridHelper(TFrameSpeedButton* button)
    : Button(button), ClosedTick(NowTick())
{
}

void TSymbolGridHelper::Dispose()
{
    if (Button)
        Button->GetEvents()->RemoveHandler(this);
    Button = nullptr;
    // The grid is a child of the popup, so it is just cut loose here: no more events or results
    // come to this helper, and its worker stops.
    if (TFrameSymbolGrid* g = std::exchange(Grid, nullptr)) {
        g->GetEvents()->RemoveHandler(this);
        g->OnResult = nullptr;
        g->FreeLoader();
    }
    FreeClosedGrid();
    if (TPopupForm* p = std::exchange(Popup, nullptr)) {
        // The callback captures this helper, so it must be gone before the popup is taken down.
        p->OnClose = nullptr;
        Free(p->FormServices);
    }
    OnPick = nullptr;
    TEventHandler::Dispose();
}

TSymbolGridHelper* SymbolGridHelperOf(TFrameSpeedButton* button)
{
    if (!button)
        return nullptr;
    if (auto* h = button->FindTag<TSymbolGridHelper>())
        return h;
    auto helper = New<TSymbolGridHelper>(button);
    // The tag both holds the helper and lets the next call find it.
    button->AddTag(helper.Get());
    button->GetEvents()->Add(fcClick, helper.Get());
    BuildSymbolTable();
    helper->InitSymbolGridHelper();
    return helper.Get();
}

void TSymbolGridHelper::InitSymbolGridHelper()
{
    if (Grid)
        Grid->Preselect(0xF021, u"Webdings");
    TIniFile* table = BuildSymbolTable();
    // The table is shared, so a zoom already stored through another button is kept.
    if (!TIniList::FindKey(table, u"scale"))
        TIniItem::SetValue(TIniList::ForceKey(table, u"scale"), u"0.5");
    // Writes the stored value back through SetSymbolScale, which brings it into 0 to 1.
    SetSymbolScale(GetSymbolScale());
}

void TSymbolGridHelper::SetSymbolScale(double value)
{
    // Written as a negation so that NaN becomes 0 along with negative values.
    if (!(value >= 0))
        value = 0;
    value = std::min(value, 1.0);
    TIniList::ForceKey(BuildSymbolTable(), u"scale")->SetFloat(value);
    if (Grid && Grid->ZoomSlider) {
        // The grid does not listen while the slider is placed by code, or this would start its
        // delayed zoom as if the user had dragged.
        Grid->ZoomSlider->GetEvents()->Remove(fcChange, Grid);
        Grid->ZoomSlider->ChangePosition(value, false);
        Grid->ZoomSlider->GetEvents()->Add(fcChange, Grid);
    }
}

bool TSymbolGridHelper::EnsureSymbolPopup()
{
    const int32_t w = int32_t(std::trunc(640 * ControlScaleX(Button)));
    const int32_t h = int32_t(std::trunc(480 * ControlScaleY(Button)));
    if (!Popup) {
        // The popup is made once and kept for later openings; the grid inside is the part that is
        // replaced after a close.
        Popup = CreatePopup<TPopupForm>(psmCurrent);
        if (Popup->FormServices)
            Popup->FormServices->SetClientSize(w, h);
        Popup->OnClose = [this](TPopupForm*) { SymbolPopupClosed(); };
    }
    // A grid closed earlier may still be waiting for its update, and it goes before a new one is
    // made.
    FreeClosedGrid();
    bool made = false;
    TFrameSymbolGrid* grid = nullptr;
    for (int32_t i = 0; i < Popup->ChildCount() && !grid; ++i)
        if (Popup->GetChild(i)->GetName() == u"SymbolGrid")
            grid = dynamic_cast<TFrameSymbolGrid*>(Popup->GetChild(i));
    if (!grid) {
        grid = HandToParent(new TFrameSymbolGrid(Popup->CreateChildFrame()), u"SymbolGrid");
        // Falls back to the scaled 640 by 480 while the popup has no size of its own yet.
        grid->SetBoundsRect({0, 0, Popup->Width() > 0 ? Popup->Width() : w,
                             Popup->Height() > 0 ? Popup->Height() : h});
        made = true;
    }
    Grid = grid;
    // Lets HandleEvent clear Grid if the grid is destroyed from elsewhere.
    grid->GetEvents()->Add(fcDestroy, this);
    grid->OnResult = [this](TFrameSymbolGrid* g) { SymbolGridResult(g); };
    SetSymbolScale(GetSymbolScale());
    // The slider was set without telling the grid, so the cell size is applied here directly,
    // without the delay.
    grid->ApplySymbolZoom();
    return made;
}

TPopupForm* TSymbolGridHelper::ShowSymbolGrid()
{
    // Closing the popup sets Grid to null while Popup stays, so each opening after a close comes
    // through here for a new grid.
    if (!Popup || !Grid)
        EnsureSymbolPopup();
    Grid->Preselect(0xF021, u"Webdings");
    return Popup;
}

void TSymbolGridHelper::SymbolPopupClosed()
{
    ClosedTick = NowTick();
    // The loader stops now; the controls go in the grid's next update, as this may run inside
    // a key or click handler of one of them.
    if (TFrameSymbolGrid* g = std::exchange(Grid, nullptr)) {
        // ClosedGrid has room for one grid, so an older one still waiting is freed first.
        FreeClosedGrid();
        ClosedGrid = g;
        // Without its name the old grid is not found by the search in EnsureSymbolPopup, which
        // then makes a new one.
        g->SetName(u"");
        g->FreeLater();
    }
}

void TSymbolGridHelper::FreeClosedGrid()
{
    if (TFrameSymbolGrid* g = std::exchange(ClosedGrid, nullptr)) {
        // The helper stops listening before the grid is freed, so no fcDestroy comes back for it.
        g->GetEvents()->RemoveHandler(this);
        Free(g);
    }
}

void TSymbolGridHelper::SymbolGridResult(TFrameSymbolGrid* grid)
{
    // OnPick and the closing run outside code that may drop the button's tags, and this helper
    // with them.
    auto keep = TRef<TSymbolGridHelper>::Share(this);
    const bool picked = grid != nullptr;
    // Runs before the popup closes, while the focused item that holds the character and family
    // still exists.
    if (grid && OnPick)
        OnPick(grid->GetSymbolCode(), grid->GetSymbolFont());
    // Closing the form normally leads to SymbolPopupClosed through OnClose; without form services
    // it is called directly, so the grid is still put away.
    if (Popup && Popup->FormServices)
        Popup->FormServices->Close(picked);
    else
        SymbolPopupClosed();
}

void TSymbolGridHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code == fcDestroy) {
        if (sender == Grid)
            Grid = nullptr;
        // The pointer must go when the closed grid frees itself in its own update, or
        // FreeClosedGrid would free it again.
        if (sender == ClosedGrid)
            ClosedGrid = nullptr;
        return;
    }
    if (code != fcClick || !Button || sender != Button)
        return;
    // On a button with a drop-down, just a click on part 2 opens the grid; other clicks are left
    // to the button's own use.
    if (Button->GetDropDown() && Button->ClickedPart != 2)
        return;
    PopupAtButton();
}

// The unsigned difference stays right when the tick wraps: closed at FFFFFFF0 and clicked at 10,
// both hexadecimal, gives 32 ms, and the click is ignored. ClosedTick starts at the helper's
// creation, so a click within 100 ms of that is ignored too.
void TSymbolGridHelper::PopupAtButton()
{
    // The click that closed the popup does not open it again.
    if (!Button || uint32_t(NowTick()) - uint32_t(ClosedTick) <= 100u)
        return;
    auto keep = TRef<TSymbolGridHelper>::Share(this);
    ShowSymbolGrid();
    if (Popup)
        Popup->PopupAtControl(Button, false, false);
    // Focus goes to the categories once the popup is up, so the arrow keys work at once and Escape
    // reaches the grid's handler.
    if (Grid && Grid->Categories && Grid->Categories->List)
        Grid->Categories->List->SetFocus();
}

}  // namespace kov
