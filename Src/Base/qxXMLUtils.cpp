// qxXMLUtils - reading and writing the system's XML files (style templates and themes).
#include "qxXMLUtils.h"
#include "qxXMLAnalyzer.h"
#include "qxStream.h"
#include "qxStrings.h"
#include <typeinfo>

namespace kov {

// The stream is read into a temporary root and the named child is taken out of it. A non-zero
// answer from LoadXML, or no such child, gives an empty reference.
TRef<TXMLElement> LoadXMLElement(TStream* stream, const UnicodeString& name)
{
    TRef<TNamedXMLElement> root = NewNamedElement(u"root");
    if (LoadXML(stream, root.Get()) != 0)
        return {};
    TXMLElement* e = FindChild(root.Get(), name);
    // The child must be detached before root goes out of scope, as the returned reference takes it
    // over.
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

// A threshold, not a cap: it is checked between pieces, so one long text can make the buffer
// larger before it is written.
constexpr int32_t kXMLFlushBytes = 65536;

// Gathers the output in memory and passes it to the stream in large pieces. Nothing is flushed on
// destruction, so whoever uses it must call Flush after the last Node.
class TXMLWriter {
public:
    explicit TXMLWriter(TStream* stream) : FStream(stream) {}

    // Position -1 appends, here and in the other calls on the builder.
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
        // A short write counts as a failure. The buffer is emptied only after a full write, so the
        // next piece starts clean.
        if (FStream->Write(std::span<const uint8_t>(FOut.Data(), size_t(n)), 0, n) != n)
            throw EStreamWriteError();
        FOut.Delete(0, n);
    }

    // Writes the element and, by recursion, its children one level deeper. No line breaks are
    // added: an element a holding an empty b comes out as <a>  <b/></a>.
    void Node(TXMLElement* e, int32_t depth)
    {
        // Tested before the text cast, so these are dropped whatever that cast would make of them.
        if (dynamic_cast<TXMLComments*>(e) || dynamic_cast<TXMLCDATA*>(e))
            return;
        if (auto* t = dynamic_cast<TXMLText*>(e)) {
            TByteString escaped;
            EscapeXMLText(t->Text, escaped);
            PutBytes(escaped);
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
            Put(a.Value);
            Put(u"\"");
        }
        // Counts the dropped comments as well, so an element holding nothing else gets an opening
        // and a closing tag, not the short form.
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
    TStream* FStream;
    TByteStringBuilder FOut;
};

// The opening tag as one string for XMLElementToLines, laid out as in TXMLWriter::Node; a change
// to one usually belongs in the other.
UnicodeString XMLOpenTag(TXMLElement* e, int32_t depth, bool empty)
{
    UnicodeString s(size_t(depth > 0 ? 2 * depth : 0), u' ');
    s += u'<';
    s += e->GetNodeName();
    for (const TAttribute& a : e->Attributes) {
        s += u' ';
        s += a.Name;
        s += u"=\"";
        s += a.Value;
        s += u'"';
    }
    s += empty ? u"/>" : u">";
    return s;
}

}  // namespace

// The result is 1 even when an argument is null and nothing is written; a failed write shows
// itself as EStreamWriteError instead.
int32_t SaveXMLElement(TXMLElement* element, TStream* stream, int32_t depth)
{
    if (!element || !stream)
        return 1;
    TXMLWriter w(stream);
    w.Node(element, depth);
    // Node writes only when the threshold is reached, so the rest, or all of a small document,
    // goes out here.
    w.Flush();
    return 1;
}

// Adds a line for each tag, so an element with children takes an opening and a closing line around
// theirs.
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
    // The exact type is compared, so a class derived from TXMLText does not pass as text. The text
    // is added as it is, without the escapes that Node writes.
    if (typeid(*element) == typeid(TXMLText)) {
        lines->Add(static_cast<TXMLText*>(element)->Text);
        return;
    }
    // Any other kind of element still takes up one line, an empty one.
    lines->Add(UnicodeString());
}

// Copies stretches of plain units whole and puts a reference in place of each control character,
// quote, ampersand or angle bracket. For a<b it copies a, writes &#x3C;, sets run to 2 and copies
// b as the tail.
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
        // InsertUnicode counts from 1, hence run + 1.
        if (i > run)
            b.InsertUnicode(-1, s, run + 1, i - run);
        // Whatever gets here is at most 0x3E, so two digits are enough: a tab gives &#x09;.
        // DecodeXMLHexEscapes accepts exactly this two-digit form.
        const uint8_t ref[6] = {'&', '#', 'x', uint8_t(kHex[c >> 4]), uint8_t(kHex[c & 15]), ';'};
        b.InsertRaw(-1, std::span<const uint8_t>(ref, 6));
        run = i + 1;
    }
    // Any escape leaves run at 1 or more, so 0 means none was needed and the text, possibly empty,
    // is set directly without the builder.
    if (run == 0) {
        out.SetUnicode(s);
        return;
    }
    if (n > run)
        b.InsertUnicode(-1, s, run + 1, n - run);
    out = b.Build();
}

namespace {

// Takes digits of either case; -1 marks any other byte.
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

// Undoes EscapeXMLText. Errors are 0-based byte positions and always come after an ampersand, so
// they are at least 1 and errorPos 0 can stand for success. On an error out keeps what was decoded
// before it.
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
        // Named references are not known here: for a&amp; the error position is 2, the byte after
        // the ampersand.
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
        // Goes on after the semicolon, so a decoded ampersand is not read again as the start of a
        // reference.
        i = p + 1;
    }
}

}  // namespace kov
