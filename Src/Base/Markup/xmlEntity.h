// xmlEntity - the named and numeric character entities XML text is decoded with.
//
// One storage per process, made at module start with the five predefined entities ("&lt;",
// "&gt;", "&amp;", "&apos;", "&quot;", stored under their whole reference); character
// references resolve through a table indexed by UTF-16 code unit whose entries are made on
// first use. Any thread may look entities up (the storage locks); the entities it hands out
// live until the module ends.
#pragma once
#include "qxHashLists.h"
#include "SysObj.h"
#include <cstdint>
#include <memory>
#include <mutex>

namespace kov {

class TXMLEntity : public TRefObject {
public:
    TXMLEntity(const UnicodeString& name, const UnicodeString& value) : Name(name), Value(value) {}
    UnicodeString Name;
    UnicodeString Value;
};

class TEntityStorage : public THashList {
public:
    explicit TEntityStorage(int32_t bucketCount);

    // Stores a new entity, or replaces the value of the one already under name; true.
    bool Add(const UnicodeString& name, const UnicodeString& value);
    // The first entity stored under name, or nothing.
    TXMLEntity* Find(const UnicodeString& name);
    // The entity of a code unit: its decimal text as name, the character as value. Made on
    // first use, it stays (and shows on the live-object list) until the module ends.
    TXMLEntity* GetByCode(char16_t code);

    // Frees the code table's entities, then every named one with the table.
    void Dispose() override;

private:
    std::mutex FLock;
    std::unique_ptr<TXMLEntity*[]> FByCode;  // 65536 entries, made on first use
};

// The process-wide storage; nothing before the module starts and after it ends.
TEntityStorage* EntityStorage();

void InitXMLEntityModule();
void FinishXMLEntityModule();

}  // namespace kov
