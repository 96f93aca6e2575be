// qxDOM - the system's XML document model.
#include "qxDOM.h"
#include "xmlEntity.h"
#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

namespace kov {

// ---- TAttributeList ----------------------------------------------------------------------

namespace {

// Insert and IndexOf both hash through here, so that equal names start probing at the same slot.
inline size_t DOMNameHash(std::u16string_view name)
{
    return std::hash<std::u16string_view>{}(name);
}

}  // namespace

// Both vectors go together because the slots hold positions in FItems. With FSlots empty, IndexOf
// goes back to scanning until push_back reaches kIndexFrom again.
void TAttributeList::clear()
{
    FItems.clear();
    FSlots.clear();
}

void TAttributeList::shrink_to_fit()
{
    FItems.shrink_to_fit();
    FSlots.shrink_to_fit();
}

void TAttributeList::push_back(TAttribute attribute)
{
    FItems.push_back(std::move(attribute));
    const size_t n = FItems.size();
    if (n < kIndexFrom)
        return;
    // The 16th attribute builds the first index, with bit_ceil(64) = 64 slots. Attributes 17 to 32
    // are just inserted; at the 33rd, 66 > 64 and the index is rebuilt with bit_ceil(132) = 256
    // slots. The check comes before Insert, so probing always has a free slot to stop at.
    if (n == kIndexFrom || 2 * n > FSlots.size())
        Rebuild(std::bit_ceil(4 * n));
    else
        Insert(int32_t(n - 1));
}

int32_t TAttributeList::IndexOf(std::u16string_view name) const
{
    if (FSlots.empty()) {
        // Scanning backwards makes the last of several equal names win, which is also what the
        // index answers.
        for (size_t i = FItems.size(); i-- > 0;)
            if (FItems[i].Name == name)
                return int32_t(i);
        return -1;
    }
    const size_t mask = FSlots.size() - 1;
    // Linear probing, wrapping at the end through the mask. A free slot ends the search, and its
    // -1 is itself the "not found" answer, so one return serves both outcomes.
    for (size_t s = DOMNameHash(name) & mask;; s = (s + 1) & mask) {
        const int32_t i = FSlots[s];
        if (i < 0 || FItems[size_t(i)].Name == name)
            return i;
    }
}

void TAttributeList::Rebuild(size_t slotCount)
{
    FSlots.assign(slotCount, -1);
    // Ascending order matters: a later attribute takes the slot over from an earlier one of the
    // same name.
    for (size_t i = 0; i < FItems.size(); ++i)
        Insert(int32_t(i));
}

// Puts index into its name's slot; a later attribute of the same name takes the slot over.
void TAttributeList::Insert(int32_t index)
{
    const UnicodeString& name = FItems[size_t(index)].Name;
    const size_t mask = FSlots.size() - 1;
    for (size_t s = DOMNameHash(name) & mask;; s = (s + 1) & mask) {
        int32_t& slot = FSlots[s];
        if (slot < 0 || FItems[size_t(slot)].Name == name) {
            slot = index;
            return;
        }
    }
}

// ---- TXMLElement ------------------------------------------------------------------------

TRef<TXMLElement> TXMLElement::CreateChild(const UnicodeString& name)
{
    // An empty handle means that no child is accepted: ParseElement and ParseEmptyElement then
    // fail, and InsertNewChild returns nullptr.
    return {};
}

TXMLEntity* TXMLElement::ResolveEntity(std::u16string_view ref)
{
    // Without an entity storage nothing resolves, not even a character reference, because the
    // storage also supplies the entity for a code.
    TEntityStorage* storage = EntityStorage();
    if (!storage)
        return nullptr;
    if (ref.size() > 2 && ref[0] == u'#') {
        // A character reference: "#x" and hexadecimal digits or "#" and decimal digits, up to
        // the first other character; the value is taken modulo 65536.
        uint32_t v = 0;
        if (ref[1] == u'x' || ref[1] == u'X') {
            for (size_t i = 2; i < ref.size(); ++i) {
                const char16_t c = ref[i];
                uint32_t d;
                if (c >= u'0' && c <= u'9')
                    d = c - u'0';
                else if (c >= u'A' && c <= u'F')
                    d = c - u'A' + 10;
                else if (c >= u'a' && c <= u'f')
                    d = c - u'a' + 10;
                else
                    break;
                // For "#x41;" v goes 4, then 4 * 16 + 1 = 65. Masking at each step keeps v below
                // 65536, so the next multiplication cannot overflow 32 bits however many digits
                // follow.
                v = (v * 16 + d) & 0xFFFF;
            }
        } else {
            for (size_t i = 1; i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9'; ++i)
                v = (v * 10 + (ref[i] - u'0')) & 0xFFFF;
        }
        return storage->GetByCode(char16_t(v));
    }
    // A named reference is looked up with its "&" put back, so "amp;" is searched as "&amp;". A
    // reference without a closing ";" is searched without one.
    UnicodeString name;
    name.reserve(ref.size() + 1);
    name.push_back(u'&');
    name.append(ref);
    return storage->Find(name);
}

UnicodeString TXMLElement::GetText()
{
    UnicodeString s;
    const int32_t n = GetChildCount();
    for (int32_t i = 0; i < n; ++i)
        if (TXMLElement* c = GetChild(i))
            s += c->GetText();
    return s;
}

// s is stored raw and GetText decodes it later, so a literal "&" must already be written as a
// reference.
void TXMLElement::AddText(const UnicodeString& s)
{
    if (s.empty())
        return;
    TRef<TXMLText> t = New<TXMLText>();
    t->Text = s;
    if (InsertChild(GetChildCount(), t.Get()))
        t.Detach();
}

namespace {

// Keeps the analyzer's depth right when a parse step raises.
class TDOMDepthGuard {
public:
    explicit TDOMDepthGuard(TAnalyzer& a) : FAnalyzer(a) { ++FAnalyzer.Depth; }
    ~TDOMDepthGuard() { --FAnalyzer.Depth; }
    TDOMDepthGuard(const TDOMDepthGuard&) = delete;
    TDOMDepthGuard& operator=(const TDOMDepthGuard&) = delete;

private:
    TAnalyzer& FAnalyzer;
};

}  // namespace

// The child joins the tree before its content is parsed, so it can reach its parent meanwhile and
// belongs to the tree if a later step fails or raises. name is kept in a local because nested tags
// change the analyzer's last tag before CheckEndTag compares it.
bool TXMLElement::ParseElement(TAnalyzer& analyzer)
{
    UnicodeString name;
    if (!analyzer.GetTagName(name))
        return false;
    // Depth is 0 for the outermost element, so 512 nested levels parse and the 513th is refused.
    // This also bounds the recursion between ParseElement and ParseContent.
    if (analyzer.Depth >= kMaxXMLDepth)
        return false;  // nested too deep: fails like a malformed document
    TRef<TXMLElement> child = CreateChild(name);
    if (!child)
        return false;
    TXMLElement* raw = child.Get();
    if (!InsertChild(GetChildCount(), raw))
        return false;  // the handle frees the refused child
    // The parent owns the reference from here on; raw stays usable because the tree holds the
    // node.
    child.Detach();
    raw->SetSourcePos(analyzer.GetTokenPos());
    bool ok;
    {
        TDOMDepthGuard guard(analyzer);
        ok = raw->ParseContent(analyzer);
    }
    if (!ok || !analyzer.CheckEndTag(name))
        return false;  // the child stays in the tree
    ChildParsed(raw);
    return true;
}

// The tag has no content, so there is no recursion and no depth to count. CheckEndTag confirms
// that the current token closes the tag.
bool TXMLElement::ParseEmptyElement(TAnalyzer& analyzer)
{
    UnicodeString name;
    if (!analyzer.GetTagName(name))
        return false;
    TRef<TXMLElement> child = CreateChild(name);
    if (!child)
        return false;
    TXMLElement* raw = child.Get();
    if (!InsertChild(GetChildCount(), raw))
        return false;
    child.Detach();
    raw->SetSourcePos(analyzer.GetTokenPos());
    if (!analyzer.CheckEndTag(name))
        return false;
    ChildParsed(raw);
    return true;
}

// Runs on the element whose content is being read, so attributes and children land on this. An end
// tag and the end of the input both arrive as xtEnd and return true; ParseElement tells them apart
// with CheckEndTag.
bool TXMLElement::ParseContent(TAnalyzer& analyzer)
{
    for (;;) {
        if (StopParsing())
            return true;
        switch (analyzer.NextToken()) {
        case xtEnd: return true;
        case xtStartTag:
            if (!ParseElement(analyzer))
                return false;
            break;
        case xtEmptyTag:
            if (!ParseEmptyElement(analyzer))
                return false;
            break;
        case xtAttribute: {
            UnicodeString name, value;
            analyzer.GetAttribute(name, value);
            // Both checks come before the attribute is stored, and a refusal fails the whole parse
            // instead of skipping the attribute.
            if (!AcceptAttribute(name, value) || AttributeCheck() < 0)
                return false;
            // SetAttribute replaces, so a name repeated in one tag keeps its first position with
            // the last value.
            SetAttribute(this, name, value);
            break;
        }
        case xtText: AddTextNode(analyzer); break;
        case xtComment: AddCommentNode(analyzer); break;
        case xtCDATA: AddCDATANode(analyzer); break;
        case xtDeclaration:
        case xtInstruction: break;
        }
    }
}

void TXMLElement::AddTextNode(TAnalyzer& analyzer)
{
    TRef<TXMLText> t = New<TXMLText>();
    analyzer.FillText(t.Get());
    // If the element refuses the node, the handle still owns it and frees it on return; parsing
    // goes on without it.
    if (InsertChild(GetChildCount(), t.Get()))
        t.Detach();
}

void TXMLElement::AddCommentNode(TAnalyzer& analyzer)
{
    TRef<TXMLComments> t = New<TXMLComments>();
    analyzer.FillComment(t.Get());
    if (InsertChild(GetChildCount(), t.Get()))
        t.Detach();
}

void TXMLElement::AddCDATANode(TAnalyzer& analyzer)
{
    TRef<TXMLCDATA> t = New<TXMLCDATA>();
    analyzer.FillCDATA(t.Get());
    if (InsertChild(GetChildCount(), t.Get()))
        t.Detach();
}

TXMLElement* TXMLElement::InsertNewChild(int32_t index, const UnicodeString& name)
{
    TRef<TXMLElement> child = CreateChild(name);
    if (!child || !InsertChild(index, child.Get()))
        return nullptr;
    // Detach passes the reference to the parent, so the caller must not free the result as if it
    // owned it.
    return child.Detach();
}

TXMLElement* TXMLElement::AppendNewChild(const UnicodeString& name)
{
    return InsertNewChild(GetChildCount(), name);
}

void TXMLElement::Assign(const TXMLElement* source)
{
    if (source && source != this)
        Attributes = source->Attributes;
}

void TXMLElement::Dispose()
{
    // The parent must drop its pointer before this node goes, or its slot and the sibling links
    // would dangle. RemoveChild also clears Parent.
    if (Parent)
        Parent->RemoveChild(this);
    Attributes.clear();
    Attributes.shrink_to_fit();
    TRefObject::Dispose();
}

// ---- TBaseXMLElement --------------------------------------------------------------------

TXMLElement* TBaseXMLElement::GetChild(int32_t index) const
{
    // The limit is ChildCount, not Children.size(), which includes spare capacity. An index within
    // range can still give nullptr for an empty slot.
    if (index < 0 || index >= ChildCount)
        return nullptr;
    return Children[size_t(index)];
}

bool TBaseXMLElement::SetEmptyElement(bool flag)
{
    if (flag && ChildCount > 0)
        return false;
    EmptyElement = flag;
    return true;
}

// An index past the end leaves empty slots between: with 2 children and index 5, newCount is 6,
// the capacity grows from 4 to 8, and slots 2 to 4 stay null. Slots from ChildCount on must be
// null for this to hold, which RemoveChild and Clear also ensure.
bool TBaseXMLElement::InsertChild(int32_t index, TXMLElement* child)
{
    const bool result = SetEmptyElement(false);
    KOV_ASSERT_MSG(index >= 0, "Child Insert Index is out of Range");
    KOV_ASSERT(child != nullptr && child->Parent == nullptr && child != this);
    const int32_t newCount = index < ChildCount ? ChildCount + 1 : index + 1;
    if (newCount > int32_t(Children.size())) {
        size_t capacity = Children.empty() ? 4 : Children.size();
        while (capacity < size_t(newCount))
            capacity *= 2;
        Children.resize(capacity, nullptr);
    }
    // Moves the tail up from its end so that nothing is overwritten: with 3 children and index 1,
    // slot 2 goes to 3, then 1 to 2. When appending, the loop does not run.
    for (int32_t i = newCount - 1; i > index; --i)
        Children[size_t(i)] = Children[size_t(i - 1)];
    Children[size_t(index)] = child;
    ChildCount = newCount;
    child->Parent = this;
    // The sibling links skip empty slots, so the nearest real node on each side is searched for.
    TXMLElement* prev = nullptr;
    for (int32_t i = index - 1; i >= 0 && !prev; --i)
        prev = Children[size_t(i)];
    TXMLElement* next = nullptr;
    for (int32_t i = index + 1; i < ChildCount && !next; ++i)
        next = Children[size_t(i)];
    child->Prev = prev;
    child->Next = next;
    if (prev)
        prev->Next = child;
    if (next)
        next->Prev = child;
    return result;
}

bool TBaseXMLElement::RemoveChild(TXMLElement* child)
{
    int32_t index = -1;
    // Searches from the end because Dispose and Clear free the last child first, which is then
    // found at once with nothing to shift.
    for (int32_t i = ChildCount - 1; i >= 0; --i)
        if (Children[size_t(i)] == child) {
            index = i;
            break;
        }
    if (index < 0)
        return false;
    for (int32_t i = index; i + 1 < ChildCount; ++i)
        Children[size_t(i)] = Children[size_t(i + 1)];
    --ChildCount;
    Children[size_t(ChildCount)] = nullptr;
    if (child->Prev)
        child->Prev->Next = child->Next;
    if (child->Next)
        child->Next->Prev = child->Prev;
    child->Prev = child->Next = nullptr;
    child->Parent = nullptr;
    return true;
}

TRef<TXMLElement> TBaseXMLElement::NewInstance() const
{
    return New<TBaseXMLElement>();
}

void TBaseXMLElement::Assign(const TXMLElement* source)
{
    if (!source || source == this)
        return;
    // The old children are freed before source is read, so source must not lie inside this
    // element.
    Clear(this);
    TXMLElement::Assign(source);
    const int32_t n = source->GetChildCount();
    for (int32_t i = 0; i < n; ++i) {
        const TXMLElement* c = source->GetChild(i);
        // Empty slots are not copied, so a copy's children sit without gaps even where the source
        // had some.
        if (!c)
            continue;
        TRef<TXMLElement> copy = c->NewInstance();
        copy->Assign(c);
        if (InsertChild(ChildCount, copy.Get()))
            copy.Detach();
    }
    // Comes last because each InsertChild resets EmptyElement to false.
    if (const auto* base = dynamic_cast<const TBaseXMLElement*>(source))
        EmptyElement = base->EmptyElement;
}

void TBaseXMLElement::Dispose()
{
    // The last first: each child leaves the array from its end.
    for (int32_t i = ChildCount - 1; i >= 0; --i) {
        // Freeing a child shrinks ChildCount through its own Dispose and RemoveChild; should more
        // than one slot go, the stale index is skipped.
        if (i >= ChildCount)
            continue;
        TXMLElement* c = Children[size_t(i)];
        if (c)
            Free(c);
    }
    Children.clear();
    Children.shrink_to_fit();
    ChildCount = 0;
    TXMLElement::Dispose();
}

// ---- TNamedXMLElement -------------------------------------------------------------------

TRef<TXMLElement> TNamedXMLElement::CreateChild(const UnicodeString& name)
{
    // A refused name gives an empty handle, which makes the parse fail at that element.
    if (!AcceptChildName(name))
        return {};
    return New<TNamedXMLElement>(name);
}

TRef<TXMLElement> TNamedXMLElement::NewInstance() const
{
    return New<TNamedXMLElement>();
}

void TNamedXMLElement::Assign(const TXMLElement* source)
{
    TBaseXMLElement::Assign(source);
    // A source without a name leaves the present Name as it was.
    if (const auto* named = dynamic_cast<const TNamedXMLElement*>(source))
        Name = named->Name;
}

// ---- Text nodes -------------------------------------------------------------------------

UnicodeString TXMLText::GetText()
{
    return DecodeEntities(this, Text);
}

TRef<TXMLElement> TXMLText::NewInstance() const
{
    return New<TXMLText>();
}

void TXMLText::Assign(const TXMLElement* source)
{
    TXMLElement::Assign(source);
    if (const auto* text = dynamic_cast<const TXMLText*>(source))
        Text = text->Text;
}

TRef<TXMLElement> TXMLCDATA::NewInstance() const
{
    // TBaseXMLElement::Assign makes its copies through NewInstance; without this override a copied
    // section would turn into a plain text node.
    return New<TXMLCDATA>();
}

TRef<TXMLElement> TXMLComments::NewInstance() const
{
    return New<TXMLComments>();
}

// ---- TAnalyzer --------------------------------------------------------------------------

bool TAnalyzer::Parse(TXMLElement* element)
{
    return element->ParseContent(*this);
}

// ---- Routines ---------------------------------------------------------------------------

TRef<TNamedXMLElement> NewNamedElement(const UnicodeString& name)
{
    return New<TNamedXMLElement>(name);
}

TXMLElement* FindChild(const TXMLElement* element, const UnicodeString& name)
{
    return FindNextChild(element, name, nullptr);
}

// When after is given, element is ignored and the search follows the sibling links. Fetch the next
// match before removing the current one, since RemoveChild clears its Next and the search would
// end there.
TXMLElement* FindNextChild(const TXMLElement* element, const UnicodeString& name,
                           const TXMLElement* after)
{
    TXMLElement* node = nullptr;
    if (after) {
        node = after->GetNext();
    } else if (element) {
        // The first non-empty slot: the sibling links start there.
        const int32_t n = element->GetChildCount();
        for (int32_t i = 0; i < n && !node; ++i)
            node = element->GetChild(i);
    }
    for (; node; node = node->GetNext())
        if (node->GetNodeName() == name)
            return node;
    return nullptr;
}

bool RemoveChildByName(TXMLElement* element, const UnicodeString& name, bool freeIt)
{
    TXMLElement* child = FindChild(element, name);
    // A null element finds no child, so RemoveChild is not reached with one. With freeIt false the
    // node is only unlinked, and the caller needs its own pointer to free it later.
    if (!child || !element->RemoveChild(child))
        return false;
    if (freeIt)
        Free(child);
    return true;
}

int32_t IndexOfAttribute(const TXMLElement* element, const UnicodeString& name)
{
    return element->Attributes.IndexOf(name);
}

UnicodeString GetAttribute(TXMLElement* element, const UnicodeString& name)
{
    const int32_t i = IndexOfAttribute(element, name);
    // The default is returned as it is; only a stored value is decoded.
    if (i < 0)
        return element->GetDefaultAttribute(name);
    return DecodeEntities(element, element->Attributes[size_t(i)].Value);
}

void SetAttribute(TXMLElement* element, const UnicodeString& name, const UnicodeString& value)
{
    const int32_t i = IndexOfAttribute(element, name);
    if (i >= 0) {
        element->Attributes.SetValue(size_t(i), value);
        return;
    }
    if (element->Attributes.capacity() < 4)
        element->Attributes.reserve(4);
    element->Attributes.push_back(TAttribute{name, value, {}});
}

TAttribute GetAttributeAt(const TXMLElement* element, int32_t index)
{
    if (index < 0 || index >= int32_t(element->Attributes.size()))
        return {};
    return element->Attributes[size_t(index)];
}

void Clear(TXMLElement* element)
{
    // Each Free makes the child unlink itself from element, so counting down avoids shifting the
    // remaining ones. A text node has no children and only loses its attributes.
    for (int32_t i = element->GetChildCount() - 1; i >= 0; --i) {
        if (i >= element->GetChildCount())
            continue;
        if (TXMLElement* c = element->GetChild(i))
            Free(c);
    }
    // Empty slots left over go too.
    if (auto* base = dynamic_cast<TBaseXMLElement*>(element)) {
        std::fill(base->Children.begin(), base->Children.end(), nullptr);
        base->ChildCount = 0;
    }
    element->Attributes.clear();
}

// For "a&lt;b", amp is 1 and end is 5, so ResolveEntity gets "lt;", its value is appended, and "b"
// follows from position 5. Appended values are not scanned again, so "&amp;lt;" gives "&lt;" when
// "amp" stands for "&".
UnicodeString DecodeEntities(TXMLElement* element, std::u16string_view s)
{
    size_t amp = s.find(u'&');
    if (amp == std::u16string_view::npos)
        return UnicodeString(s);
    UnicodeString out;
    out.reserve(s.size());
    size_t pos = 0;
    while (amp != std::u16string_view::npos) {
        out.append(s.substr(pos, amp - pos));
        size_t semi = s.find(u';', amp + 1);
        // Without a ";" the reference runs to the end of s; pos then equals s.size(), where substr
        // is still valid and gives an empty tail.
        const size_t end = semi == std::u16string_view::npos ? s.size() : semi + 1;
        TXMLEntity* e = element ? element->ResolveEntity(s.substr(amp + 1, end - amp - 1)) : nullptr;
        if (e)
            out += e->Value;
        pos = end;
        amp = s.find(u'&', pos);
    }
    out.append(s.substr(pos));
    return out;
}

}  // namespace kov
