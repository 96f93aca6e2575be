// qxXMLUtils - reading and writing the system's XML files (style templates and themes).
#include "qxXMLUtils.h"
#include "qxXMLAnalyzer.h"
#include "qxStream.h"
#include "qxStrings.h"
#include <string_view>
#include <typeinfo>

namespace kov {

TRef<TXMLElement> LoadXMLElement(TStream* stream, const UnicodeString& name)
{
    TRef<TNamedXMLElement> root = NewNamedElement(u"root");
    if (LoadXML(stream, root.Get()) != 0)
        return {};
    TXMLElement* e = FindChild(root.Get(), name);
    if (!e || !root->RemoveChild(e))
        return {};
    return TRef<TXMLElement>::Adopt(e);
}

TRef<TXMLElement> LoadXMLElementFromFile(const UnicodeString& fileName, const UnicodeString& name)
{
    // Through the read hook: a missing file gives nothing and is not created.
    TRef<TStream> stream = ReadFile(fileName);
    if (!stream)
        return {};
    return LoadXMLElement(stream.Get(), name);
}

namespace {

constexpr int32_t kXMLFlushBytes = 65536;

inline bool XUIsReferenceNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-' || c == u'.' || c == u':' || c >= 128;
}

inline bool XUIsDigit(char16_t c, bool hex)
{
    return (c >= u'0' && c <= u'9') ||
           (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
}

// Text and attribute values are held raw: a reference in them is markup already and must be
// written as it stands, or it would come back as its own text after reading. Returns the
// length of the reference at s[i] ("&" through ";") when it is a complete one that node
// resolves; 0 when this "&" is a character of its own and needs escaping.
size_t XMLKeptReferenceLength(TXMLElement* node, std::u16string_view s, size_t i)
{
    const size_t n = s.size();
    size_t p = i + 1;
    if (p < n && s[p] == u'#') {
        ++p;
        const bool hex = p < n && (s[p] == u'x' || s[p] == u'X');
        if (hex)
            ++p;
        const size_t digits = p;
        while (p < n && XUIsDigit(s[p], hex))
            ++p;
        if (p == digits)
            return 0;
    } else {
        const size_t name = p;
        while (p < n && XUIsReferenceNameChar(s[p]))
            ++p;
        if (p == name)
            return 0;
    }
    if (p >= n || s[p] != u';')
        return 0;
    ++p;
    return node->ResolveEntity(s.substr(i + 1, p - i - 1)) ? p - i : 0;
}

// An attribute value for a double-quoted attribute: its references kept, and the characters
// that would end the value or start markup escaped. A value without them comes back as it is.
UnicodeString XMLQuotedAttributeValue(TXMLElement* element, const UnicodeString& value)
{
    if (value.find_first_of(u"\"&<") == UnicodeString::npos)
        return value;
    UnicodeString out;
    out.reserve(value.size() + 16);
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        if (c == u'"') {
            out += u"&quot;";
        } else if (c == u'<') {
            out += u"&lt;";
        } else if (c != u'&') {
            out += c;
        } else if (const size_t kept = XMLKeptReferenceLength(element, value, i); kept > 0) {
            out.append(value, i, kept);
            i += kept - 1;
        } else {
            out += u"&amp;";
        }
    }
    return out;
}

constexpr std::u16string_view kXMLCDATAOpen = u"<![CDATA[";
constexpr std::u16string_view kXMLCDATAClose = u"]]>";

// What a CDATA node holds between its delimiters (its text holds them too; a section cut off
// at the end of the input has no closing one; a node made in code may have neither).
std::u16string_view XMLCDATAContent(const UnicodeString& text)
{
    std::u16string_view s = text;
    if (!s.starts_with(kXMLCDATAOpen))
        return s;
    s.remove_prefix(kXMLCDATAOpen.size());
    if (s.ends_with(kXMLCDATAClose))
        s.remove_suffix(kXMLCDATAClose.size());
    return s;
}

class TXMLWriter {
public:
    explicit TXMLWriter(TStream* stream) : FStream(stream) {}

    void Put(const UnicodeString& s) { FOut.InsertUnicode(-1, s); }
    void Put(const char16_t* s) { FOut.InsertUnicode(-1, UnicodeString(s)); }
    void PutBytes(const TByteString& b) { FOut.InsertBytes(-1, b); }
    void Indent(int32_t depth)
    {
        if (depth > 0)
            FOut.InsertSpace(-1, 2 * depth, ' ');
    }
    void MaybeFlush()
    {
        if (FOut.GetCount() >= kXMLFlushBytes)
            Flush();
    }
    void Flush()
    {
        const int32_t n = FOut.GetCount();
        if (n == 0)
            return;
        if (FStream->Write(std::span<const uint8_t>(FOut.Data(), size_t(n)), 0, n) != n)
            throw EStreamWriteError();
        FOut.Delete(0, n);
    }

    void Node(TXMLElement* e, int32_t depth)
    {
        if (dynamic_cast<TXMLComments*>(e))
            return;
        if (auto* cdata = dynamic_cast<TXMLCDATA*>(e)) {
            PutCDATA(XMLCDATAContent(cdata->Text));
            MaybeFlush();
            return;
        }
        if (auto* t = dynamic_cast<TXMLText*>(e)) {
            PutText(t);
            MaybeFlush();
            return;
        }
        const UnicodeString name = e->GetNodeName();
        Indent(depth);
        Put(u"<");
        Put(name);
        for (const TAttribute& a : e->Attributes) {
            Put(u" ");
            Put(a.Name);
            Put(u"=\"");
            Put(XMLQuotedAttributeValue(e, a.Value));
            Put(u"\"");
        }
        const int32_t n = e->GetChildCount();
        if (n == 0) {
            Put(u"/>");
            MaybeFlush();
            return;
        }
        Put(u">");
        MaybeFlush();
        for (int32_t i = 0; i < n; ++i)
            if (TXMLElement* c = e->GetChild(i))
                Node(c, depth + 1);
        Indent(depth);
        Put(u"</");
        Put(name);
        Put(u">");
        MaybeFlush();
    }

private:
    // The raw text with its references kept and every other character escaped.
    void PutText(TXMLText* t)
    {
        const UnicodeString& s = t->Text;
        size_t run = 0;  // start of the characters not yet written
        TByteString escaped;
        for (size_t amp = s.find(u'&'); amp != UnicodeString::npos; amp = s.find(u'&', amp + 1)) {
            const size_t kept = XMLKeptReferenceLength(t, s, amp);
            if (kept == 0)
                continue;
            if (amp > run) {
                EscapeXMLText(s.substr(run, amp - run), escaped);
                PutBytes(escaped);
            }
            Put(s.substr(amp, kept));
            run = amp + kept;
            amp = run - 1;
        }
        if (run == 0) {
            EscapeXMLText(s, escaped);
            PutBytes(escaped);
        } else if (run < s.size()) {
            EscapeXMLText(s.substr(run), escaped);
            PutBytes(escaped);
        }
    }

    // A "]]>" inside would end the section early: it is split over two sections.
    void PutCDATA(std::u16string_view content)
    {
        Put(UnicodeString(kXMLCDATAOpen));
        for (size_t end = content.find(kXMLCDATAClose); end != std::u16string_view::npos;
             end = content.find(kXMLCDATAClose)) {
            Put(UnicodeString(content.substr(0, end + 2)));
            Put(UnicodeString(kXMLCDATAClose));
            Put(UnicodeString(kXMLCDATAOpen));
            content.remove_prefix(end + 2);
        }
        Put(UnicodeString(content));
        Put(UnicodeString(kXMLCDATAClose));
    }

    TStream* FStream;
    TByteStringBuilder FOut;
};

UnicodeString XMLOpenTag(TXMLElement* e, int32_t depth, bool empty)
{
    UnicodeString s(size_t(depth > 0 ? 2 * depth : 0), u' ');
    s += u'<';
    s += e->GetNodeName();
    for (const TAttribute& a : e->Attributes) {
        s += u' ';
        s += a.Name;
        s += u"=\"";
        s += XMLQuotedAttributeValue(e, a.Value);
        s += u'"';
    }
    s += empty ? u"/>" : u">";
    return s;
}

}  // namespace

int32_t SaveXMLElement(TXMLElement* element, TStream* stream, int32_t depth)
{
    if (!element || !stream)
        return 1;
    TXMLWriter w(stream);
    w.Node(element, depth);
    w.Flush();
    return 1;
}

void XMLElementToLines(TXMLElement* element, TStringList* lines, int32_t depth)
{
    if (!element || !lines)
        return;
    if (dynamic_cast<TNamedXMLElement*>(element)) {
        const int32_t n = element->GetChildCount();
        lines->Add(XMLOpenTag(element, depth, n == 0));
        if (n == 0)
            return;
        for (int32_t i = 0; i < n; ++i)
            if (TXMLElement* c = element->GetChild(i))
                XMLElementToLines(c, lines, depth + 1);
        UnicodeString close(size_t(depth > 0 ? 2 * depth : 0), u' ');
        close += u"</";
        close += element->GetNodeName();
        close += u'>';
        lines->Add(close);
        return;
    }
    if (typeid(*element) == typeid(TXMLText)) {
        lines->Add(static_cast<TXMLText*>(element)->Text);
        return;
    }
    lines->Add(UnicodeString());
}

void EscapeXMLText(const UnicodeString& s, TByteString& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    TByteStringBuilder b;
    const int32_t n = int32_t(s.size());
    int32_t run = 0;  // start of the units copied as they are
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = s[size_t(i)];
        if (c >= 32 && c != u'"' && c != u'&' && c != u'<' && c != u'>')
            continue;
        if (i > run)
            b.InsertUnicode(-1, s, run + 1, i - run);
        const uint8_t ref[6] = {'&', '#', 'x', uint8_t(kHex[c >> 4]), uint8_t(kHex[c & 15]), ';'};
        b.InsertRaw(-1, std::span<const uint8_t>(ref, 6));
        run = i + 1;
    }
    if (run == 0) {
        out.SetUnicode(s);
        return;
    }
    if (n > run)
        b.InsertUnicode(-1, s, run + 1, n - run);
    out = b.Build();
}

namespace {

inline int XMLHexDigit(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

}  // namespace

void DecodeXMLHexEscapes(const TByteString& text, UnicodeString& out, int32_t& errorPos)
{
    out.clear();
    errorPos = 0;
    const uint8_t* d = text.Data();
    const int32_t n = text.Length();
    int32_t i = 0;
    while (i < n) {
        int32_t amp = i;
        while (amp < n && d[amp] != '&')
            ++amp;
        if (amp > i)
            out += text.ToUnicode(i, amp - i);
        if (amp >= n)
            return;
        int32_t p = amp + 1;
        if (p >= n || d[p] != '#') {
            errorPos = p;
            return;
        }
        ++p;
        if (p >= n || d[p] != 'x') {
            errorPos = p;
            return;
        }
        ++p;
        // Two hexadecimal digits and ";": anything else is reported where it stands.
        const int hi = p < n ? XMLHexDigit(d[p]) : -1;
        if (hi < 0) {
            errorPos = p;
            return;
        }
        const int lo = p + 1 < n ? XMLHexDigit(d[p + 1]) : -1;
        if (lo < 0) {
            errorPos = p + 1;
            return;
        }
        p += 2;
        if (p >= n || d[p] != ';') {
            errorPos = p;
            return;
        }
        out += char16_t(hi << 4 | lo);
        i = p + 1;
    }
}

}  // namespace kov
