// Fuzz target: any bytes (UTF-8) as the "Action" of an object, read by the object editor's
// action rows, written back and read again. The kind stays in 0..6, the argument is a piece of
// the text, and an action written from a parsed one reads back the same.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovObjectProps.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    const UnicodeString text = bytes.ToUnicode();
    auto block = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"A", u"Image"));
    TIniList::WriteString(block.Get(), u"Action", text);
    auto props = New<TKovObjectProps>();
    props->Node = block.Get();
    UnicodeString name, argument;
    const int32_t kind = ParseAction(props.Get(), name, argument);
    if (kind < 0 || kind > 6)
        fuzz::FuzzFail("unknown kind");
    if (kind != ActionKindOf(name))
        fuzz::FuzzFail("kind not of the name");
    if (!argument.empty() && TIniItem::GetValue(props->FindValue(u"Action")).find(argument) ==
                                 UnicodeString::npos)
        fuzz::FuzzFail("argument not from the text");
    TByteString shortName;
    GetActionName(shortName, props.Get());
    // Written back from what was read, the action reads the same (a name with a parenthesis
    // of its own may not: that text was no action of the table).
    if (name.find(u'(') == UnicodeString::npos && name.find(u')') == UnicodeString::npos &&
        name.find(u',') == UnicodeString::npos && kind != 0) {
        SetAction(props.Get(), name, argument);
        UnicodeString again, againArgument;
        if (ParseAction(props.Get(), again, againArgument) != kind || again != name)
            fuzz::FuzzFail("written action reads another kind or name");
        if (argument.find(u'\'') == UnicodeString::npos && againArgument != argument &&
            kind != 5)
            fuzz::FuzzFail("written argument reads differently");
    }
    double ratio = 0;
    qxKovObjectPropUtils::ParseAspectRatio(text, ratio);
    props->Node = nullptr;
    return 0;
}
