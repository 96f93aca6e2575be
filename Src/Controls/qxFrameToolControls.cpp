// qxFrameToolControls - tool buttons and labels of tool bars.
#include "qxFrameToolControls.h"
#include "qxBitmapRescale.h"
#include "qxFrameEdit.h"
#include "qxFrameComboBox.h"
#include "qxFrameList.h"
#include "qxCommFrameControls.h"
#include "qyFileUtils.h"
#include "qxStdFrameEdit.h"
#include "qxFrameToolBar.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxStyledButton.h"
#include "qxStyledSpeedButton.h"
#include "qxImage.h"
#include "qxStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Field index of a definition, trimmed; empty when missing.
UnicodeString DefinitionField(const UnicodeString& text, int index)
{
    size_t start = 0;
    // Steps over one comma per index. For "open, 16, -1", index 2 gives "-1", and index 3 finds no
    // third comma and gives an empty string.
    for (int i = 0; i < index; ++i) {
        const size_t comma = text.find(u',', start);
        if (comma == UnicodeString::npos)
            return {};
        start = comma + 1;
    }
    const size_t end = text.find(u',', start);
    return Trim(text.substr(start, end == UnicodeString::npos ? end : end - start));
}

double ScaleOf(TFrameControl* c)
{
    return c->GetStyles() ? c->GetStyles()->ScaleX : 1;
}

}  // namespace

// Asks the program's own icon callback first and falls back to opening the name as an image file.
// The result may be nil, which callers have to test.
TRef<TImage> LoadToolIcon(TToolBarHelper& helper, const UnicodeString& name, int32_t size)
{
    if (name.empty() || size < 1)
        return {};
    TRef<TImage> image = helper.OnLoadIcon ? helper.OnLoadIcon(name, size) : TRef<TImage>();
    if (!image)
        image = LoadImageFromFile(name);
    // Just the width is compared, so an image that already has the wanted width is used as it is.
    if (image && image->Params.Width != size)
        image = RescaleImageBitmap(image.Get(), size, size, true);
    return image;
}

bool SetToolIcon(TToolBarHelper& helper, TFrameCaption* caption, const UnicodeString& name,
                 const UnicodeString& size)
{
    if (!caption || name.empty())
        return false;
    const double s = ScaleOf(caption);
    // A missing or non-numeric size counts as 16. The scale is applied before loading, so "24" at
    // scale 1.5 asks for a 36 pixel icon.
    const int32_t pixels = int32_t(std::trunc(StrToIntDef(size, 16) * s));
    TRef<TImage> icon = LoadToolIcon(helper, name, pixels);
    // Leaves before the caption is touched, so a failed load adds neither an image nor a gap.
    if (!icon)
        return false;
    caption->AddImage(icon.Get(), true);
    // Looked up by name so that a second call reuses the gap. UpdateCaptions searches for the same
    // name to show or hide it, so the two must agree.
    TFrameControl* gap = caption->FindControl(u"spacer", false);
    if (!gap)
        gap = HandToParent(new TFrameControl(caption->CreateChildFrame()), u"spacer");
    gap->SetSize(int32_t(std::trunc(3 * s)), 1);
    gap->SetVisible(!caption->GetText().empty());
    return true;
}

// Gives icons to buttons that have none yet, taking each definition by item id. Buttons that
// already hold an image are passed over, so the call can be repeated.
void LoadToolIcons(TToolBarHelper& helper,
                   const std::function<UnicodeString(const UnicodeString& id)>& definitionOf)
{
    bool added = false;
    for (int32_t i = 0; i < helper.GetCount(); ++i) {
        TFrameControl* item = helper.GetItemControl(i);
        TFrameCaption* caption = nullptr;
        if (auto* speed = dynamic_cast<TFrameSpeedButton*>(item))
            caption = speed->GetCaption();
        else if (auto* button = dynamic_cast<TFrameButton*>(item))
            caption = button->GetCaption();
        // A nil item yields a nil caption and stops here before FindTag is reached. The drive
        // chooser is skipped because its icon follows the chosen folder.
        if (!caption || item->FindTag<TDriveBtnHelper>())
            continue;
        bool hasIcon = false;
        for (int32_t c = 0; c < caption->ChildCount() && !hasIcon; ++c)
            hasIcon = dynamic_cast<TFrameImage*>(caption->GetChild(c)) != nullptr;
        if (hasIcon)
            continue;
        const UnicodeString definition = definitionOf(helper.GetItemId(i));
        // The compound assignment doesn't short-circuit, so SetToolIcon still runs for later
        // buttons after one has succeeded.
        added |= SetToolIcon(helper, caption, DefinitionField(definition, 0),
                             DefinitionField(definition, 1));
    }
    // One layout for the new icons together, and none when nothing was added.
    if (added)
        helper.Changed();
}

// The definition is a comma-separated list: icon name, icon size, button width, and "1" for a
// drop-down button. Missing fields fall back to defaults.
TFrameControl* CreateToolSpeedButton(TToolBarHelper& helper, TDrawFrame* frame,
                                     const UnicodeString& definition)
{
    TFrameSpeedButton* button = CreateStyledSpeedButton(frame, u"");
    button->SetAutoWidth(false);
    button->SetAutoHeight(false);
    // The maker subscribes the bar to clicks itself, so the item is inserted without forwardClick.
    button->GetEvents()->Add(fcClick, &helper);
    SetToolIcon(helper, button->GetCaption(), DefinitionField(definition, 0),
                DefinitionField(definition, 1));
    const double s = ScaleOf(button);
    int32_t width = StrToIntDef(DefinitionField(definition, 2), 24);
    // -1 means as wide as the content, which is measured after the icon is in place. Positive
    // widths are scaled, so 40 becomes 60 at scale 1.5; zero and other negative numbers are passed
    // on unscaled.
    if (width == -1) {
        button->SetAutoWidth(true);
        button->AdjustSize(kPreferredWidth);
    } else {
        if (width > 0)
            width = int32_t(std::trunc(width * s));
        // The height is a starting value; the bar's layout sets it from the host's height.
        button->SetSize(width, int32_t(std::trunc(25 * s)));
    }
    if (DefinitionField(definition, 3) == u"1")
        button->SetDropDown(true);
    button->SetTabStop(false);
    return button;
}

// Reads the same first three definition fields as CreateToolSpeedButton but has no drop-down
// field, and it scales every width other than -1.
TFrameControl* CreateToolButton(TToolBarHelper& helper, TDrawFrame* frame,
                                const UnicodeString& definition)
{
    TFrameButton* button = CreateStyledButton(frame, u"");
    button->SetAutoWidth(0);
    button->SetAutoHeight(0);
    button->GetEvents()->Add(fcClick, &helper);
    SetToolIcon(helper, button->GetCaption(), DefinitionField(definition, 0),
                DefinitionField(definition, 1));
    const int32_t width = StrToIntDef(DefinitionField(definition, 2), 24);
    if (width == -1) {
        button->SetAutoWidth(4);
        button->AdjustSize(kPreferredWidth);
    } else {
        button->AdjustSize(int32_t(std::trunc(width * ScaleOf(button))));
    }
    button->SetTabStop(false);
    return button;
}

// Builds a label followed by an edit field and listens to both, so that the pair acts as one bar
// item.
TFrameToolComment::TFrameToolComment(TDrawFrame* frame) : TFrameControl(frame)
{
    const double s = ScaleOf(this);
    Edit = CreateFrameEdit(CreateChildFrame());
    Edit->SetButtonKind(1);
    Edit->SetSize(int32_t(std::trunc(120 * s)), Edit->Height());
    Label = CreateFrameCaption(CreateChildFrame(), u"");
    Edit->GetEvents()->Add(fcResize, this);
    Edit->GetEvents()->Add(fcClick, this);
    // Typing is reported by the editor inside the edit control, not by the edit control itself, so
    // the subscription goes there if an editor exists.
    if (Edit->Editor)
        static_cast<TFrameControl*>(Edit->Editor)->GetEvents()->Add(fcChange, this);
    Label->GetEvents()->Add(fcResize, this);
    Label->GetEvents()->Add(fcChange, this);
}

void TFrameToolComment::Realign()
{
    // The edit field starts after the label and a scaled gap: a label 50 wide at scale 1 puts it
    // at 60. Both are centred vertically, each by its own height.
    const int32_t gap = int32_t(std::trunc(10 * ScaleOf(this)));
    Label->SetPosition(0, (Height() - Label->Height()) / 2);
    Edit->SetPosition(Label->Width() + gap, (Height() - Edit->Height()) / 2);
}

void TFrameToolComment::Resize()
{
    TFrameControl::Resize();
    Realign();
}

int32_t TFrameToolComment::GetPreferredWidth()
{
    // Has to add up the same parts as Realign, including the gap, or the bar would give the item
    // too little or too much room.
    return Edit->Width() + int32_t(std::trunc(10 * ScaleOf(this))) + Label->GetPreferredWidth();
}

int32_t TFrameToolComment::GetHeightForWidth(int32_t w)
{
    return std::max(Edit->Height(), Label->GetHeightForWidth(w));
}

void TFrameToolComment::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Edit && sender == static_cast<TRefObject*>(static_cast<TFrameControl*>(Edit->Editor)) &&
        code == fcChange) {
        // Fired again in the item's own name. The bar looks senders up among its items and would
        // not find the inner editor there.
        FireEvent(fcChange, nullptr);
    } else if (sender == Label && code == fcChange) {
        // The label is fitted first, since the item's preferred width is built from it. The item's
        // own resize then makes the bar lay out its row.
        Label->AdjustSize(kPreferredWidth);
        AdjustSize(kPreferredWidth);
    } else if (sender == Edit && code == fcClick) {
        FireEvent(fcClick, nullptr);
    } else if ((sender == Edit || sender == Label) && code == fcResize) {
        Realign();
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// The definition isn't used. Change and click are subscribed here because AddItemFromFactory
// forwards neither.
TFrameControl* CreateCommentItem(TToolBarHelper& helper, TDrawFrame* frame, const UnicodeString&)
{
    auto* comment = HandToParent(new TFrameToolComment(frame), u"");
    comment->AdjustSize(kPreferredWidth);
    comment->GetEvents()->Add(fcChange, &helper);
    comment->GetEvents()->Add(fcClick, &helper);
    return comment;
}

TFrameControl* CreateLabelItem(TToolBarHelper&, TDrawFrame* frame, const UnicodeString& definition)
{
    TFrameCaption* label = CreateFrameCaption(frame, u"");
    // The whole definition is the width, handed on unscaled; anything that isn't a number counts
    // as 0.
    label->AdjustSize(StrToIntDef(Trim(definition), 0));
    return label;
}

// ---- Drive chooser ----

TFolderSource::TFolderSource() : FEvents(New<TEvents>(this, 4)) {}

void TFolderSource::Dispose()
{
    if (FEvents)
        FEvents->Dispose();
    TRefObject::Dispose();
}

TDriveBtnHelper::TDriveBtnHelper(TFrameSpeedButton* button,
                                 std::function<TFolderSource*(const UnicodeString& name)> folders)
    : Button(button), FEvents(New<TEvents>(button, 16)), FFolders(std::move(folders))
{
    // A combo already on the button is reused, so the button doesn't get a second one.
    TComboHelper* combo = ComboHelperOf(button);
    if (!combo)
        combo = AttachButtonCombo(nullptr, button, false);
    FCombo = TRef<TComboHelper>::Share(combo);
    if (FCombo) {
        // Both callbacks hold a bare pointer to this helper, so Dispose has to clear them before
        // the helper goes.
        FCombo->ItemFactory = [this](TFrameList* list, int32_t index, const UnicodeString& text) {
            return MakeListItem(list, index, text);
        };
        FCombo->OnSelect = [this](TComboHelper*, TFrameControl*, const UnicodeString& text,
                                  bool final) { EntryChosen(text, final); };
    }
    RebuildDrives();
}

void TDriveBtnHelper::Dispose()
{
    // The sources are shared and can outlive this helper, so it must leave their listener lists
    // before letting go of them.
    for (auto& source : FHeard)
        source->GetEvents()->RemoveHandler(this);
    FHeard.clear();
    Subscribed = false;
    if (FCombo) {
        // The combo may live on with others holding it, and a callback left in place would call
        // into a disposed helper.
        FCombo->ItemFactory = nullptr;
        FCombo->OnSelect = nullptr;
        FCombo.Reset();
    }
    FInfos.clear();
    if (FEvents)
        FEvents->Dispose();
    TEventHandler::Dispose();
}

void TDriveBtnHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    // Code 1 from a folder source means its list has changed; other senders and codes are ignored.
    if (code == 1 && dynamic_cast<TFolderSource*>(sender))
        RebuildDrives();
}

const std::vector<UnicodeString>& TDriveBtnHelper::Entries() const
{
    // Static, so the returned reference stays valid when there is no combo.
    static const std::vector<UnicodeString> none;
    return FCombo ? FCombo->Items : none;
}

TFolderMenuInfo* TDriveBtnHelper::EntryInfo(int32_t index) const
{
    // Nil stands both for an index out of range and for a divider, whose slot holds no info.
    return index >= 0 && index < int32_t(FInfos.size()) ? FInfos[size_t(index)].Get() : nullptr;
}

// Refills the combo's texts and the folder infos side by side. Entry i of one belongs to entry i
// of the other, so both must be cleared and extended together.
void TDriveBtnHelper::RebuildDrives()
{
    if (!FCombo)
        return;
    FCombo->Items.clear();
    FInfos.clear();
    const double s = ScaleOf(Button);
    for (const char16_t* name : {u"drives", u"links", u"librarys"}) {
        TFolderSource* source = FFolders ? FFolders(name) : nullptr;
        if (!source)
            continue;
        // Removed before it is added, so repeated rebuilds don't make this helper hear one source
        // several times.
        source->GetEvents()->RemoveHandler(this);
        source->GetEvents()->Add(1, this);
        // Each source is kept once. The shared reference holds it alive until Dispose has
        // unsubscribed from it.
        if (std::none_of(FHeard.begin(), FHeard.end(),
                         [source](const TRef<TFolderSource>& s) { return s.Get() == source; }))
            FHeard.push_back(TRef<TFolderSource>::Share(source));
        const int32_t count = source->Count();
        // A divider goes between two groups that have entries. Groups of 2, 0 and 3 give six rows,
        // with the divider and its empty info at index 2.
        if (!FCombo->Items.empty() && count > 0) {
            FCombo->Items.emplace_back(u"-");
            FInfos.emplace_back();
        }
        for (int32_t i = 0; i < count; ++i) {
            auto info = New<TFolderMenuInfo>();
            info->Icon = source->Icon(i, int32_t(std::trunc(16 * s)));
            info->Name = source->DisplayName(i);
            info->Path = source->Path(i);
            FCombo->Items.push_back(info->Name);
            FInfos.push_back(info);
        }
    }
    // A default entry is shown just until the caption has its icon; later rebuilds leave the
    // current choice standing.
    if (!IconControl) {
        if (FCombo->Items.size() >= 2)
            ShowDriveEntry(FCombo->Items[1]);
        else if (FCombo->Items.size() == 1)
            ShowDriveEntry(FCombo->Items[0]);
    }
    Subscribed = true;
}

TFrameListItem* TDriveBtnHelper::MakeListItem(TFrameList* list, int32_t index,
                                              const UnicodeString& text)
{
    if (text == u"-") {
        list->InsertDivider(index, -1);
        return nullptr;  // no click closes the list on a divider
    }
    // The list index serves as the entry index because dividers take up a slot in both lists.
    TFolderMenuInfo* info = EntryInfo(index);
    if (!info)
        return list->InsertTextItem(index, u"");
    auto* item = HandToParent(new TFrameListItem(list, index), u"");
    TFrameCaption* caption = item->GetCaption();
    caption->AddImage(info->Icon.Get(), true);
    const double s = ScaleOf(list);
    HandToParent(new TFrameControl(caption->CreateChildFrame()), u"spacer")
        ->SetSize(int32_t(std::trunc(3 * s)), 1);
    caption->SetText(info->Name);
    return item;
}

void TDriveBtnHelper::EntryChosen(const UnicodeString& text, bool final)
{
    // Choices that aren't final are ignored, so the caption and the listeners change just once the
    // choice is settled.
    if (!final)
        return;
    // A divider or an entry without a folder changes nothing.
    TFolderMenuInfo* info = nullptr;
    // Matching is by text, so of two entries with the same name the first one wins.
    for (size_t i = 0; i < FInfos.size() && !info; ++i)
        if (FInfos[i] && FCombo->Items[i] == text)
            info = FInfos[i].Get();
    if (!info)
        return;
    auto keep = TRef<TDriveBtnHelper>::Share(this);  // a listener may free the button
    // Copied, because a listener may trigger a rebuild, which clears the infos before OnFolder is
    // called.
    const UnicodeString path = info->Path;
    ShowDriveEntry(text);
    FEvents->Fire(1, Button);
    if (OnFolder)
        OnFolder(this, path);
}

// Changes the caption without firing an event, so SelectDrivePath can follow a folder change
// without reporting a new choice.
void TDriveBtnHelper::ShowDriveEntry(const UnicodeString& name)
{
    if (!FCombo || !Button)
        return;
    TFolderMenuInfo* info = nullptr;
    for (size_t i = 0; i < FInfos.size() && !info; ++i)
        if (FInfos[i] && FCombo->Items[i] == name)
            info = FInfos[i].Get();
    if (!info)
        return;
    TFrameCaption* caption = Button->GetCaption();
    // The first entry shown creates the icon and its gap; later ones swap the picture in the same
    // control. The gap's name differs from "spacer", so SetToolIcon doesn't take it for its own.
    if (!IconControl) {
        IconControl = caption->AddImage(info->Icon.Get(), true);
        const double s = ScaleOf(Button);
        HandToParent(new TFrameControl(caption->CreateChildFrame()), u"drivegap")
            ->SetSize(int32_t(std::trunc(3 * s)), 1);
    } else if (info->Icon) {
        // An entry without an icon leaves the previous picture in place.
        IconControl->SetImage(info->Icon.Get(), true, 0);
    }
    // Paths have no drive letters here: the caption names the entry.
    caption->SetText(info->Name);
}

// Picks the entry whose folder is the longest leading part of the path. If one entry lies inside
// another and both match, the inner one is shown; without a match the caption stays as it is.
void TDriveBtnHelper::SelectDrivePath(const UnicodeString& path)
{
    int32_t best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < FInfos.size(); ++i) {
        if (!FInfos[i])
            continue;
        // The trailing separator makes the comparison stop at a folder boundary, so an entry
        // "docs" doesn't match a folder "docs2". For the same reason a path naming the entry's own
        // folder needs its separator.
        const UnicodeString candidate = IncludeTrailingBackslash(FInfos[i]->Path);
        // Entries no longer than the best so far can't improve on it, so the earlier of two equal
        // ones is kept.
        if (candidate.size() > path.size() || candidate.size() <= bestLength)
            continue;
        if (SameFileName(path.substr(0, candidate.size()), candidate)) {
            best = int32_t(i);
            bestLength = candidate.size();
        }
    }
    if (best >= 0)
        ShowDriveEntry(FCombo->Items[size_t(best)]);
}

TFrameControl* CreateDriveItem(TToolBarHelper& helper, TDrawFrame* frame,
                               const UnicodeString& definition)
{
    auto* button = static_cast<TFrameSpeedButton*>(CreateToolSpeedButton(helper, frame, definition));
    auto drive = New<TDriveBtnHelper>(button, helper.OnFolderList);
    // The tag ties the helper to the button, and LoadToolIcons recognises a drive chooser by it.
    button->AddTag(drive.Get());
    // The bar hears the chooser's code 1, fired when a folder is chosen, in place of the plain
    // click that CreateToolSpeedButton subscribed.
    button->GetEvents()->Remove(fcClick, &helper);
    drive->GetEvents()->Add(1, &helper);
    return button;
}

// ---- Size slider ----

TToolScrollHelper::TToolScrollHelper(TFrameControl* root, TEvents* target)
    : TScrollHelper(root), Target(TRef<TEvents>::Share(target))
{
    LiveApply = true;
    // Each slide is passed to Target as code 1 with the slider as sender and this helper as
    // parameter. Target may be nil, and then nothing is fired.
    OnSlide = [this](TScrollHelper*, TFrameControl* slider, const UnicodeString&, bool) {
        if (Target)
            Target->FireFrom(slider, 1, this);
    };
}

TFrameControl* CreateSizeSliderItem(TToolBarHelper& helper, TDrawFrame* frame,
                                    const UnicodeString& definition)
{
    auto* button = static_cast<TFrameSpeedButton*>(CreateToolSpeedButton(helper, frame, definition));
    // Created without a target, so slides are reported to nobody until the owner sets Target.
    auto slider = New<TToolScrollHelper>(GetRootControl(button), nullptr);
    TToolScrollHelper* h = slider.Get();
    TFrameCaption* caption = button->GetCaption();
    // The caption keeps its own text: the owner reads the size from the helper's Value.
    h->Attach(
        button, caption, [h](UnicodeString& text, TFrameControl*) { text = h->FormatValue(); },
        [](TFrameControl*, TFrameControl*, const UnicodeString&, bool) {},
        [button](TFrameControl*, bool down) { button->SetDown(down); }, false);
    button->AddTag(h);
    const double s = ScaleOf(button);
    // Named apart from "spacer", so UpdateCaptions doesn't hide this gap when the text is empty.
    HandToParent(new TFrameControl(caption->CreateChildFrame()), u"slidergap")
        ->SetSize(int32_t(std::trunc(7 * s)), 1);
    caption->SetCentered(1);
    if (TRef<TImage> glyph = MakeDropDownArrowBitmap(caption))
        caption->AddImage(glyph.Get(), true);
    h->SetDecimals(0);
    // The range is set before the value, which starts at its lower end.
    h->Min = 40;
    h->Max = 300;
    h->SetValue(40);
    return button;
}

}  // namespace kov
