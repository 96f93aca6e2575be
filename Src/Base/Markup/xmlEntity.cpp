// xmlEntity - the named and numeric character entities XML text is decoded with.
#include "xmlEntity.h"
#include <atomic>
#include <string>

namespace kov {

namespace {

// Resolves references from two stores behind one lock: a hash list keyed by the whole reference
// text, and a 65536-slot table indexed by UTF-16 code unit. InitXMLEntityModule fills the list
// before it publishes the storage through an atomic pointer, so a thread that sees the pointer
// sees the predefined entries too. FinishXMLEntityModule swaps in null, then frees the storage.
constexpr int32_t kEntityBuckets = 251;
constexpr int32_t kEntityCodes = 65536;

std::atomic<TEntityStorage*> GEntityStorage{nullptr};

}  // namespace

TEntityStorage::TEntityStorage(int32_t bucketCount) : THashList(bucketCount) {}

bool TEntityStorage::Add(const UnicodeString& name, const UnicodeString& value)
{
    std::lock_guard lock(FLock);
    TKeyItem* item = GetOrAdd(name);
    // Changing the value in place keeps entity pointers that Find has already returned valid.
    if (TXMLEntity* e = static_cast<TXMLEntity*>(item->Get(0)))
        e->Value = value;
    else
        item->Add(New<TXMLEntity>(name, value).Detach());
    return true;
}

TXMLEntity* TEntityStorage::Find(const UnicodeString& name)
{
    std::lock_guard lock(FLock);
    TKeyItem* item = nullptr;
    if (!TryGet(name, item) || !item)
        return nullptr;
    return static_cast<TXMLEntity*>(item->Get(0));
}

TXMLEntity* TEntityStorage::GetByCode(char16_t code)
{
    std::lock_guard lock(FLock);
    if (!FByCode) {
        FByCode = std::make_unique<TXMLEntity*[]>(kEntityCodes);  // zeroed
    }
    // A reference to the slot, so the assignment below fills the table itself. Code 65 gives name
    // "65" and value "A"; a char16_t cannot index past the last slot.
    TXMLEntity*& e = FByCode[code];
    if (!e) {
        const std::string digits = std::to_string(unsigned(code));
        e = New<TXMLEntity>(UnicodeString(digits.begin(), digits.end()), UnicodeString(1, code))
                .Detach();
    }
    return e;
}

void TEntityStorage::Dispose()
{
    // The table holds raw pointers: resetting the array alone would leak the entities.
    if (FByCode) {
        for (int32_t i = 0; i < kEntityCodes; ++i)
            Free(FByCode[i]);
        FByCode.reset();
    }
    Clear(true);
    THashList::Dispose();
}

TEntityStorage* EntityStorage()
{
    return GEntityStorage.load(std::memory_order_acquire);
}

void InitXMLEntityModule()
{
    // The storage and the predefined entities live for the whole run and go before the leak
    // report: they stay off the live-object list.
    TEntityStorage* storage;
    {
        TUnlistedObjects unlisted;
        storage = New<TEntityStorage>(kEntityBuckets).Detach();
        storage->Add(u"&lt;", u"<");
        storage->Add(u"&gt;", u">");
        storage->Add(u"&amp;", u"&");
        storage->Add(u"&apos;", u"'");
        storage->Add(u"&quot;", u"\"");
    }
    Free(GEntityStorage.exchange(storage, std::memory_order_acq_rel));
}

void FinishXMLEntityModule()
{
    Free(GEntityStorage.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace kov
