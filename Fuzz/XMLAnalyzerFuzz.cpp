// Fuzz target: the XML analyzer and the document model on any bytes. Malformed markup may raise
// EXMLError and nothing else; whatever loads is decoded, copied, written and listed, and the
// hexadecimal-escape decoder takes the same bytes.
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxByteString.h"
#include "qxDOM.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxXMLAnalyzer.h"
#include "qxXMLUtils.h"
#include <cstdint>

namespace {

using namespace kov;

void Walk(TXMLElement* e)
{
    e->GetText();
    // The name lookup (an index from a few attributes on) answers what a scan from the end
    // finds: the last attribute of that name.
    const int32_t n = e->GetAttributeCount();
    for (int32_t i = 0; i < n; ++i) {
        const UnicodeString name = GetAttributeAt(e, i).Name;
        int32_t last = n - 1;
        while (GetAttributeAt(e, last).Name != name)
            --last;
        if (IndexOfAttribute(e, name) != last)
            fuzz::FuzzFail("attribute lookup differs from a scan");
        GetAttribute(e, name);
    }
    for (int32_t i = 0; i < e->GetChildCount(); ++i)
        if (TXMLElement* c = e->GetChild(i))
            Walk(c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = fuzz::FuzzStream(data, size);
    TRef<TNamedXMLElement> root = NewNamedElement(u"root");
    try {
        LoadXML(stream.Get(), root.Get());
    } catch (const EXMLError&) {
    }
    Walk(root.Get());
    auto copy = NewNamedElement(u"copy");
    copy->Assign(root.Get());
    auto out = New<TMemoryStream>();
    SaveXMLElement(copy.Get(), out.Get(), 0);
    auto lines = New<TStringList>();
    XMLElementToLines(root.Get(), lines.Get(), 0);

    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    UnicodeString decoded;
    int32_t errorPos = 0;
    DecodeXMLHexEscapes(bytes, decoded, errorPos);
    return 0;
}
