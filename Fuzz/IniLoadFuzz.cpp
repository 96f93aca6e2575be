// Fuzz target: the INI loader on any bytes. Loading never fails to give a document, and the
// text form it writes is a fixed point: reading it back and writing again changes nothing.
// Making every list's objects, through the object lists or the items, changes nothing either.
// The escaped one-line form and the list loader take the same bytes.
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxStream.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string SaveText(kov::TIniFile* doc)
{
    auto s = kov::New<kov::TMemoryStream>();
    if (!doc->SaveToStream(s.Get(), true))
        std::abort();
    return std::string(reinterpret_cast<const char*>(s->Content().data()), s->Content().size());
}

// Makes every object block of the tree (through the object lists, depth first, without
// recursion) and then every list's items.
void MakeEverything(kov::TIniList* top)
{
    std::vector<kov::TIniList*> pending{top};
    while (!pending.empty()) {
        kov::TIniList* list = pending.back();
        pending.pop_back();
        kov::TObjectList* objects = list->ObjectList();
        for (int32_t i = 0; i < kov::TObjectList::GetCount(objects); ++i)
            pending.push_back(kov::TObjectList::GetObject(objects, i));
        for (int32_t i = 0; i < list->Count(); ++i)
            if (kov::TIniItem* item = list->Items(i); item->Is<kov::TIniSection>())
                pending.push_back(static_cast<kov::TIniList*>(item));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(kov::fuzz::FuzzStream(data, size).Get())) {
        // Only nesting beyond the limit may refuse bytes this short.
        if (doc->Count() != 0)
            std::abort();
        return 0;
    }
    const std::string once = SaveText(doc.Get());
    auto again = New<TIniFile>();
    if (!again->LoadFromStream(kov::fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(once.data()),
                                        once.size()).Get()))
        std::abort();
    // Lookups make the lists' items; the text must not change through that.
    again->ResolvePath(u"a:b:c", u':', false);
    for (int32_t i = 0; i < again->Count(); ++i)
        again->Items(i);
    if (SaveText(again.Get()) != once) {
        std::fprintf(stderr, "text form is not stable\n");
        std::abort();
    }
    MakeEverything(again.Get());
    if (SaveText(again.Get()) != once) {
        std::fprintf(stderr, "making the objects changed the text\n");
        std::abort();
    }
    // A twin read from the same text stays compact: its lookups, which make only what they
    // find, must find the lines that the made document's tables find.
    auto twin = New<TIniFile>();
    if (!twin->LoadFromStream(kov::fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(once.data()),
                                                    once.size()).Get()))
        std::abort();
    const TSectionList* compact = twin->SectionList();
    const TSectionList* made = again->SectionList();
    if (TObjectList::GetCount(compact) != TObjectList::GetCount(made))
        std::abort();
    for (int32_t i = 0; i < TObjectList::GetCount(made) && i < 64; ++i) {
        TIniSection* c = compact->GetSection(i);
        TIniSection* m = made->GetSection(i);
        for (int32_t k = 0; k < m->Count() && k < 64; ++k) {
            const TIniItem* item = m->Items(k);
            if (item->Name().IsEmpty())
                continue;
            const TIniItem* ck = TIniList::FindKeyBytes(c, item->Name());
            const TIniItem* mk = TIniList::FindKeyBytes(m, item->Name());
            const TIniItem* co = c->FindObject(item->GetName());
            const TIniItem* mo = m->FindObject(item->GetName());
            if (!ck != !mk || (ck && ck->Index() != mk->Index()) || !co != !mo ||
                (co && co->Index() != mo->Index())) {
                std::fprintf(stderr, "a compact list finds another line than its table\n");
                std::abort();
            }
        }
    }

    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    auto escaped = New<TIniFile>();
    escaped->LoadFromEscapedText(bytes);
    TByteString line;
    escaped->SaveToEscapedText(line);

    auto list = New<TIniObject>();
    list->LoadItemsFromStream(kov::fuzz::FuzzStream(data, size).Get(), int64_t(size));
    return 0;
}
