// Fuzz target: the packed show reader on any bytes. The container is opened from its end,
// then every section of its index is looked up as an entry and the entry read to its end.
// Refusals are answers; a crash, a sanitizer report or an allocation of a claimed size is a
// finding.
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxIni.h"
#include "qxKovUnpack.h"
#include "qxStream.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto stream = fuzz::FuzzStream(data, size);
    auto reader = New<TKovUnpack>(*stream);
    if (!reader->IsOpen())
        return 0;
    TSectionList* sections = reader->Struc()->Index()->SectionList();
    for (int32_t i = 0; i < sections->Count(); ++i) {
        const UnicodeString name = sections->GetSection(i)->GetName();
        TPackEntry e;
        if (!reader->FindEntry(name, e))
            continue;
        if (e.Pos + e.Size > int64_t(size))
            fuzz::FuzzFail("an entry found beyond the input");
        try {
            auto entry = reader->OpenEntry(name);
            uint8_t buf[4096];
            while (entry && entry->Read(buf, int32_t(sizeof buf)) > 0) {
            }
        } catch (const EKovPackError&) {
        }
    }
    return 0;
}
