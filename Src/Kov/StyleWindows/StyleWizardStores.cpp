// StyleWizardStores - the create-style dialog's stores and its description editor.
#include "StyleWizardStores.h"
#include "ProgramTypes.h"
#include "qxDOM.h"
#include "qxFrameControls.h"
#include "qxFrameMemo.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include "qxXMLAnalyzer.h"
#include "qxXMLTemplates.h"
#include "qxXMLUtils.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <string>

namespace kov {

namespace {

UnicodeString IndexIn(const UnicodeString& folder)
{
    return IncludeTrailingBackslash(folder) + u"styles.ini";
}

// Both program texts are copied from h, so h's ButtonsFolder and VersionText must be set before
// the call. The constructor below meets this, as its initializer list fills them before its body
// runs.
TRef<TKOVStyleStorage> MakeStore(const UnicodeString& indexPath, const TStyleStorageHelper& h)
{
    auto store = New<TKOVStyleStorage>(indexPath);
    store->ButtonsFolder = h.ButtonsFolder;
    store->VersionText = h.VersionText;
    return store;
}

// An attribute's text as the user reads it (references decoded).
UnicodeString AttributeText(TXMLElement* e, const char16_t* name)
{
    const int32_t i = IndexOfAttribute(e, name);
    return i < 0 ? UnicodeString() : GetAttribute(e, name);
}

}  // namespace

// Two indexes close in from the ends until they meet, so text of blanks only gives an empty
// string. For "  My " a stops at 2 and b at 4, which leaves "My". The test covers code units 0 to
// 32; a no-break space is kept.
UnicodeString TrimStyleText(const UnicodeString& text)
{
    size_t a = 0, b = text.size();
    while (a < b && text[a] <= u' ')
        ++a;
    while (b > a && text[b - 1] <= u' ')
        --b;
    return text.substr(a, b - a);
}

// A free base comes back unchanged, and so does base when store is nil. With "MyStyle" and
// "MyStyle 2" taken, n is 2, then 3, and "MyStyle 3" is returned. The limit on n keeps the search
// finite.
UnicodeString FreeStyleName(TKOVStyleStorage* store, const UnicodeString& base)
{
    UnicodeString name = base;
    for (int32_t n = 2; store && store->StyleExists(name, kStyleKeyName) && n < 1000000; ++n)
        name = base + u" " + IntToStr(n);
    return name;
}

// ---- TStyleStorageHelper ----

TStyleStorageHelper::TStyleStorageHelper(const UnicodeString& builtInFolder,
                                         const UnicodeString& userFolder,
                                         const UnicodeString& buttonsFolder,
                                         const UnicodeString& versionText)
    : ButtonsFolder(buttonsFolder), VersionText(versionText)
{
    // Trailing backslashes are cut first, so the same folder written with and without one still
    // compares equal. Otherwise two stores would work on one index file.
    const bool same = SameFileName(ExcludeTrailingBackslash(builtInFolder),
                                   ExcludeTrailingBackslash(userFolder));
    // MakeStore's temporary reference lives until the end of this statement, and AddStore takes a
    // share of its own, so the store outlives the temporary.
    BuiltInIndex = AddStore(MakeStore(same ? UnicodeString() : IndexIn(builtInFolder), *this).Get());
    UserIndex = AddStore(MakeStore(IndexIn(userFolder), *this).Get());
}

void TStyleStorageHelper::Dispose()
{
    Stores.clear();
    TRefObject::Dispose();
}

int32_t TStyleStorageHelper::AddStore(TKOVStyleStorage* store)
{
    // Capacity grows 4, 8, 16 and so on, ahead of the push.
    if (Stores.size() == Stores.capacity())
        Stores.reserve(std::max<size_t>(4, Stores.size() * 2));
    Stores.push_back(TRef<TKOVStyleStorage>::Share(store));
    return int32_t(Stores.size()) - 1;
}

// The range is tested on the signed index before the cast, so the initial -1 of BuiltInIndex and
// UserIndex gives nil instead of a huge offset.
TKOVStyleStorage* TStyleStorageHelper::GetStore(int32_t index) const
{
    return index >= 0 && index < Count() ? Stores[size_t(index)].Get() : nullptr;
}

void TStyleStorageHelper::RefreshAll()
{
    for (const auto& s : Stores)
        s->Refresh();
}

bool TStyleStorageHelper::UserStyleExists(const UnicodeString& guid) const
{
    TKOVStyleStorage* user = GetUserStore();
    return user && !guid.empty() && user->StyleExists(guid, kStyleKeyGUID);
}

TRef<TStyleStorageHelper> MakeProgramStyleStores()
{
    // The version as the project reader compares it ("12.04"): the stores' styles read their
    // source projects with it.
    TKovProgram* program = GetKovProgram();
    return New<TStyleStorageHelper>(program->GetBuiltinSlideStylesFolder(),
                                    program->GetUserSlideStylesFolder(), program->ButtonsFolder,
                                    program->Version + program->Release);
}

// ---- TStyleEditorHelper ----

TStyleEditorHelper::TStyleEditorHelper(TFrameControl* host) : Host(host)
{
    // The memo lives in a child frame of host and is laid out once here for the present size;
    // later sizes come through fcResize. The two handlers added must be removed again in Dispose.
    Memo = CreateMemo(host->CreateChildFrame(), u"memo_style");
    host->GetEvents()->Add(fcResize, this);
    host->GetEvents()->Add(fcDestroy, this);
    Layout();
}

// Handlers are removed while Host is still known. After fcDestroy Host is already nil, so a host
// that is gone is not touched. The memo is only forgotten, as it belongs to the host.
void TStyleEditorHelper::Dispose()
{
    if (Host) {
        Host->GetEvents()->Remove(fcResize, this);
        Host->GetEvents()->Remove(fcDestroy, this);
    }
    Host = nullptr;
    Memo = nullptr;
    Template.Reset();
    Project.Reset();
    Storages.Reset();
    TEventHandler::Dispose();
}

void TStyleEditorHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (sender != Host || !Host)
        return;
    if (code == fcDestroy) {
        // The memo goes with its host, so both pointers are dropped together. The other methods
        // test Memo or Host and then do nothing.
        Host = nullptr;
        Memo = nullptr;
    } else if (code == fcResize) {
        Layout();
    }
}

void TStyleEditorHelper::Layout()
{
    if (!Host || !Memo)
        return;
    // The right edge never falls left of the left one. With a margin of 10, a host of 300 by 200
    // gives 10, 10, 290, 200, and a host 15 wide gives a memo of width 0.
    const int32_t m = Host->ScaleX(10);
    Memo->SetBoundsRect({m, m, std::max(m, Host->Width() - m), std::max(m, Host->Height())});
}

void TStyleEditorHelper::SetDefaults(const UnicodeString& text, const UnicodeString& subtype,
                                     const UnicodeString& author)
{
    Text = text;
    DefaultSubtype = subtype;
    DefaultAuthor = author;
}

void TStyleEditorHelper::SetVisible(bool visible)
{
    if (Memo)
        Memo->SetVisible(visible);
}

bool TStyleEditorHelper::IsVisible() const { return Memo && Memo->GetVisible(); }

// A nil project returns before anything changes, so the earlier Template and Project stay.
// Otherwise the project copy is made even when the file can't be read, and a parse error counts as
// a missing template.
bool TStyleEditorHelper::LoadStyle(const UnicodeString& path, const TShowModel* project)
{
    if (!project)
        return false;
    Project.Reset();
    TRef<TXMLElement> element;
    try {
        element = LoadXMLElementFromFile(StylePathToNative(path), u"template");
    } catch (const TCommonException&) {
        element.Reset();
    }
    Template = element;
    // The document is copied so that later edits of the caller's show do not reach the style saved
    // from here.
    auto copy = New<TIniFile>();
    copy->Assign(project->Doc.Get());
    Project = ShowModelCopy(project, copy.Get());
    return bool(Template);
}

void TStyleEditorHelper::ShowText()
{
    if (!Memo)
        return;
    Memo->BeginUpdate();
    Memo->Clear();
    if (Template) {
        auto lines = New<TStringList>();
        XMLElementToLines(Template.Get(), lines.Get(), 0);
        UnicodeString text;
        bool first = true;
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
            UnicodeString line = lines->GetString(i);
            // Line ends and trailing blanks are cut and empty lines dropped. The '\r' goes between
            // lines only, so the memo gets no empty last line.
            while (!line.empty() &&
                   (line.back() == u'\n' || line.back() == u'\r' || line.back() == u' '))
                line.pop_back();
            if (line.empty())
                continue;
            if (!first)
                text += u'\r';
            text += line;
            first = false;
        }
        Memo->InsertText({0, 0}, text);
    }
    Memo->SetSelection({0, 0}, {0, 0});
    Memo->EndUpdate();
}

// The text goes through a memory stream as UTF-8 with its byte order mark in front, so bytes is
// never empty. Callers test the returned element; message is filled in both failing cases and
// empty on success.
TRef<TXMLElement> ParseStyleDescription(const UnicodeString& text, UnicodeString& message)
{
    message.clear();
    const std::string bytes = "\xEF\xBB\xBF" + UnicodeToUTF8(text);
    auto stream = New<TMemoryStream>();
    if (!bytes.empty())
        stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size()),
                      0, int32_t(bytes.size()));
    stream->SetPosition(0);
    TRef<TXMLElement> element;
    try {
        element = LoadXMLElement(stream.Get(), u"template");
    } catch (const TCommonException& e) {
        message = u"The style description is not valid XML: " + e.Message();
        return {};
    }
    if (!element)
        message = u"The style description has no \"template\" element; nothing saved.";
    return element;
}

// The memo's text is parsed, its empty attributes are filled from the defaults, and the result is
// filed with the project copy. Each early return leaves guid empty.
void TStyleEditorHelper::SaveStyle(UnicodeString& guid)
{
    guid.clear();
    Message.clear();
    if (!Memo || !Storages)
        return;
    TKOVStyleStorage* user = Storages->GetUserStore();
    if (!user)
        return;
    TRef<TXMLElement> element = ParseStyleDescription(Memo->GetText(), Message);
    if (!element)
        return;
    // Trimmed first: a name or category of blanks only counts as none.
    UnicodeString name = TrimStyleText(AttributeText(element.Get(), u"name"));
    if (name.empty())
        name = FreeStyleName(user, u"MyStyle");
    SetTextAttribute(element.Get(), u"name", name);
    UnicodeString subtype = TrimStyleText(AttributeText(element.Get(), u"subtype"));
    if (subtype.empty())
        subtype = TrimStyleText(DefaultSubtype);
    SetTextAttribute(element.Get(), u"subtype", subtype);
    if (AttributeText(element.Get(), u"author").empty())
        SetTextAttribute(element.Get(), u"author", DefaultAuthor);
    // Without a loaded project the style is saved with an empty document.
    auto project = Project ? Project : ShowModelOf(New<TIniFile>().Get());
    // Cleared first, so that back() below can only be a message of this save.
    user->Messages.clear();
    if (user->SaveStyle(element.Get(), project.Get()) != 0) {
        if (!user->Messages.empty())
            Message = user->Messages.back();
        return;
    }
    // Detach gives up this reference without releasing the element. The GUID is read after the
    // save because the store chooses it, whatever the user typed.
    TXMLElement* kept = element.Detach();  // the store holds it now
    guid = StyleKeyFromTemplate(kept, kStyleKeyGUID);
    // Only stores added later through AddStore are reached here. They drop their copy of the style
    // now held by the user store; the user and built-in stores are left alone.
    for (int32_t i = 0; i < Storages->Count(); ++i) {
        if (i == Storages->UserIndex || i == Storages->BuiltInIndex)
            continue;
        TKOVStyleStorage* other = Storages->GetStore(i);
        if (other && other->StyleExists(guid, kStyleKeyGUID))
            other->DeleteStyle(guid, kStyleKeyGUID, false);
    }
}

}  // namespace kov
