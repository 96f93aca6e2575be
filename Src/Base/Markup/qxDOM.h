// qxDOM - the system's XML document model.
//
// A tree of nodes (named elements with attributes, text, CDATA sections and comments) held as
// UTF-16 strings. Text and attribute values are stored exactly as they stood in the source,
// entity and character references included, and decoded when read. Element classes drive
// their own parsing by pulling tokens from an analyzer (qxXMLAnalyzer), so a subclass can
// refuse names and attributes or stop early. Not a validating or namespace-aware parser.
//
// Ownership: a node belongs to its parent; freeing a parent frees its children, freeing a
// child removes it from its parent first. Pointers handed out by lookups are borrowed while
// the tree holds the node. A tree belongs to one thread at a time.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kov {

class TAnalyzer;
class TXMLEntity;

// Elements nested deeper than this make a parse fail like any malformed document.
constexpr int32_t kMaxXMLDepth = 512;

struct TAttribute {
    UnicodeString Name;
    UnicodeString Value;  // raw, as in the source
    UnicodeString Extra;  // carried along when attributes are copied; never set here
};

// The attributes of an element in document order, read like a vector. A lookup by name
// answers the last attribute of that name: by a scan while there are few, through a hash
// index from kIndexFrom attributes on. The index is built once when the list reaches that
// size and kept up to date by every change (the list changes only through its own members),
// so an element of many attributes is built and searched in linear time.
class TAttributeList {
public:
    static constexpr size_t kIndexFrom = 16;

    size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    const TAttribute& operator[](size_t i) const { return FItems[i]; }
    std::vector<TAttribute>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TAttribute>::const_iterator end() const { return FItems.end(); }
    size_t capacity() const { return FItems.capacity(); }
    void reserve(size_t n) { FItems.reserve(n); }
    void clear();
    void shrink_to_fit();
    // Appends an attribute; an earlier one of the same name stays but is no longer found.
    void push_back(TAttribute attribute);
    // The index of the last attribute named name, or -1.
    int32_t IndexOf(std::u16string_view name) const;
    void SetValue(size_t index, const UnicodeString& value) { FItems[index].Value = value; }

private:
    void Rebuild(size_t slotCount);
    void Insert(int32_t index);

    std::vector<TAttribute> FItems;
    // Open addressing: each slot holds an index into FItems or -1; a power of two in size,
    // at most half full. Empty below kIndexFrom attributes.
    std::vector<int32_t> FSlots;
};

class TXMLElement : public TRefObject {
public:
    TXMLElement* Next = nullptr;    // next sibling
    TXMLElement* Prev = nullptr;    // previous sibling
    TXMLElement* Parent = nullptr;  // the element that holds this node
    TAttributeList Attributes;

    virtual TXMLElement* GetChild(int32_t index) const { return nullptr; }
    virtual int32_t GetChildCount() const { return 0; }
    virtual int32_t GetAttributeCount() const { return int32_t(Attributes.size()); }
    virtual TXMLElement* GetNext() const { return Next; }
    virtual TXMLElement* GetPrev() const { return Prev; }
    virtual UnicodeString GetNodeName() const = 0;
    // A new node for a child element named name, or nothing when this element takes none.
    virtual TRef<TXMLElement> CreateChild(const UnicodeString& name);
    virtual bool AcceptChildName(const UnicodeString& name) { return true; }
    // The entity for a reference: ref holds what follows the "&", up to and including the
    // ";" (or to the end of the text when there is none). Nothing when it does not resolve.
    virtual TXMLEntity* ResolveEntity(std::u16string_view ref);
    // Puts child (which must have no parent) into slot index; on success the element takes
    // over the caller's reference. An index below 0 fails an assertion.
    virtual bool InsertChild(int32_t index, TXMLElement* child) = 0;
    // Takes child out (its reference goes back to the caller; it is not freed).
    virtual bool RemoveChild(TXMLElement* child) = 0;
    virtual bool SetEmptyElement(bool flag) = 0;
    // Negative: attributes are refused while parsing.
    virtual int32_t AttributeCheck() { return 0; }
    virtual bool AcceptAttribute(const UnicodeString& name, const UnicodeString& value)
    {
        return true;
    }
    virtual UnicodeString GetDefaultAttribute(const UnicodeString& name) { return {}; }
    // The text with references decoded: for an element, its children's texts joined.
    virtual UnicodeString GetText();
    // For an element: appends a text node holding s (nothing for an empty s).
    virtual void AddText(const UnicodeString& s);
    virtual void SetSourcePos(int64_t pos) {}
    virtual bool ParseEmptyElement(TAnalyzer& analyzer);
    virtual bool ParseElement(TAnalyzer& analyzer);
    // Pulls tokens until an end; false when a step failed (the partial tree stays).
    virtual bool ParseContent(TAnalyzer& analyzer);
    virtual void AddTextNode(TAnalyzer& analyzer);
    virtual void AddCommentNode(TAnalyzer& analyzer);
    virtual void AddCDATANode(TAnalyzer& analyzer);
    virtual bool StopParsing() { return false; }
    virtual void ChildParsed(TXMLElement* child) {}
    // CreateChild, then InsertChild; the new node (borrowed) or nothing.
    virtual TXMLElement* InsertNewChild(int32_t index, const UnicodeString& name);
    virtual TXMLElement* AppendNewChild(const UnicodeString& name);
    virtual TRef<TXMLElement> NewInstance() const = 0;
    // Copies source's attributes (subclasses copy more).
    virtual void Assign(const TXMLElement* source);

    // Leaves the parent and releases the attributes.
    void Dispose() override;
};

// A node that can hold children.
class TBaseXMLElement : public TXMLElement {
public:
    std::vector<TXMLElement*> Children;  // size = capacity (4, doubled); a slot may be empty
    int32_t ChildCount = 0;              // slots in use
    bool EmptyElement = false;

    TXMLElement* GetChild(int32_t index) const override;
    int32_t GetChildCount() const override { return ChildCount; }
    UnicodeString GetNodeName() const override { return {}; }
    bool InsertChild(int32_t index, TXMLElement* child) override;
    bool RemoveChild(TXMLElement* child) override;
    bool SetEmptyElement(bool flag) override;
    TRef<TXMLElement> NewInstance() const override;
    void Assign(const TXMLElement* source) override;
    void Dispose() override;
};

// An element with a name: the class of every element read from a document.
class TNamedXMLElement : public TBaseXMLElement {
public:
    TNamedXMLElement() = default;
    explicit TNamedXMLElement(const UnicodeString& name) : Name(name) {}
    UnicodeString Name;

    UnicodeString GetNodeName() const override { return Name; }
    TRef<TXMLElement> CreateChild(const UnicodeString& name) override;
    TRef<TXMLElement> NewInstance() const override;
    void Assign(const TXMLElement* source) override;
};

class TXMLText : public TXMLElement {
public:
    UnicodeString Text;  // raw, references included

    int32_t GetAttributeCount() const override { return 0; }
    UnicodeString GetNodeName() const override { return u"#text"; }
    bool InsertChild(int32_t index, TXMLElement* child) override { return false; }
    bool RemoveChild(TXMLElement* child) override { return false; }
    bool SetEmptyElement(bool flag) override { return false; }
    int32_t AttributeCheck() override { return -1; }
    UnicodeString GetText() override;
    void AddText(const UnicodeString& s) override { Text = s; }
    bool ParseContent(TAnalyzer& analyzer) override { return false; }
    TRef<TXMLElement> NewInstance() const override;
    void Assign(const TXMLElement* source) override;
};

// A CDATA section; Text is its whole markup, delimiters included.
class TXMLCDATA : public TXMLText {
public:
    UnicodeString GetNodeName() const override { return u"#CDATA"; }
    TRef<TXMLElement> NewInstance() const override;
};

// A comment; Text is its whole markup, delimiters included.
class TXMLComments : public TXMLText {
public:
    UnicodeString GetNodeName() const override { return u"#comment"; }
    TRef<TXMLElement> NewInstance() const override;
};

// Token kinds the analyzer reports.
enum TXMLTokenKind : uint8_t {
    xtEnd = 0,          // an end tag, the /> of an element with attributes, or the input's end
    xtStartTag = 1,     // a start tag whose content follows (attributes come next as xtAttribute)
    xtEmptyTag = 2,     // a start tag closed at once with /> right after the name
    xtAttribute = 3,    // name="value" or name='value' inside a start tag
    xtText = 4,         // character data up to the next <
    xtComment = 5,      // the whole comment markup
    xtCDATA = 6,        // the whole CDATA section markup
    xtDeclaration = 7,  // a declaration such as a document type, skipped
    xtInstruction = 8,  // a processing instruction such as the XML declaration, skipped
};

// Progress of a parse: the sender, the position and the size of the source.
using TXMLProgressEvent = std::function<void(TRefObject* sender, int64_t position, int64_t size)>;

// The token source the element classes pull from.
class TAnalyzer : public TRefObject {
public:
    TXMLProgressEvent OnProgress;  // optional; set by the analyzer's owner
    int32_t Depth = 0;             // elements open in the parse

    virtual int64_t GetTokenPos() = 0;  // absolute character position of the current token
    virtual int32_t GetTokenLength() = 0;
    virtual TXMLTokenKind NextToken() = 0;
    // The name of the last tag; true when the current token is a start tag.
    virtual bool GetTagName(UnicodeString& name) = 0;
    // True when name is the last tag's and the current token closes it.
    virtual bool CheckEndTag(const UnicodeString& name) = 0;
    // Splits the current attribute token (raw name and value); true for an attribute.
    virtual bool GetAttribute(UnicodeString& name, UnicodeString& value) = 0;
    virtual void FillText(TXMLText* node) = 0;
    virtual void FillComment(TXMLText* node) = 0;
    virtual void FillCDATA(TXMLText* node) = 0;
    // Parses content into element (its ParseContent).
    virtual bool Parse(TXMLElement* element);
};

// A new element named name.
TRef<TNamedXMLElement> NewNamedElement(const UnicodeString& name);
// The first child whose node name equals name exactly.
TXMLElement* FindChild(const TXMLElement* element, const UnicodeString& name);
// The same, looking after after (from the first child when after is nothing).
TXMLElement* FindNextChild(const TXMLElement* element, const UnicodeString& name,
                           const TXMLElement* after);
// Removes the first child named name, frees it when asked; false when there is none.
bool RemoveChildByName(TXMLElement* element, const UnicodeString& name, bool freeIt);
// The last attribute of exactly that name, or -1.
int32_t IndexOfAttribute(const TXMLElement* element, const UnicodeString& name);
// The attribute's value with references decoded; GetDefaultAttribute when there is none.
UnicodeString GetAttribute(TXMLElement* element, const UnicodeString& name);
// Replaces the value of the attribute of that name, else appends one; stored raw.
void SetAttribute(TXMLElement* element, const UnicodeString& name, const UnicodeString& value);
TAttribute GetAttributeAt(const TXMLElement* element, int32_t index);
// Frees every child (the last first) and removes every attribute.
void Clear(TXMLElement* element);
// S with every reference decoded through element's ResolveEntity; a reference that does not
// resolve is dropped, its ";" included (an "&" without ";" drops the rest of the text).
UnicodeString DecodeEntities(TXMLElement* element, std::u16string_view s);

}  // namespace kov
