// Fuzz target: the drop-shadow option store over fuzzed sections. The bytes are a document;
// its first four sections are edited together. Reading never raises, and once a value is
// written every edited section agrees on it (the row never reads as mixed).
#include "FuzzCommon.h"
#include "KovShadowStore.h"
#include "qxIni.h"

namespace {

const char16_t* const kShadowRowKeys[] = {u"ShdColorA", u"Opacity",     u"Angle",
                                          u"Distance",  u"Size",        u"SpreadIndex",
                                          u"3DShadow"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    auto store = New<TShadowSerializer>(ShadowKeyPrefix(TShadowKind(size % 3)));
    TSectionList* sections = ini->SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(sections) && i < 4; ++i)
        store->Sections.push_back(sections->GetSection(i));
    if (store->Sections.empty())
        store->Sections.push_back(ini->ForceSection(u"o"));
    std::vector<UnicodeString> values;
    for (const char16_t* key : kShadowRowKeys)
        values.push_back(store->ReadValue(key));
    // The first section's value, or a fixed one for a mixed row, written to all.
    for (size_t k = 0; k < values.size(); ++k) {
        const UnicodeString key = kShadowRowKeys[k];
        if (key == u"3DShadow")
            continue;
        const UnicodeString v = values[k] == TShadowSerializer::kMixed ? u"7" : values[k];
        if (v.empty())
            continue;
        store->WriteValue(key, v);
        if (store->ReadValue(key) == TShadowSerializer::kMixed)
            fuzz::FuzzFail("the sections disagree on a value just written to all");
    }
    return 0;
}
