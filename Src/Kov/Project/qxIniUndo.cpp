// qxIniUndo - undo of an INI document, section by section, and the undo objects' base.
#include "qxIniUndo.h"
#include "qxEvents.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kov {

namespace iniundo {

// What a section was at one state: its name and a detached copy of its lines, or absent.
struct TSectionSnap {
    bool Present = false;
    UnicodeString Name;
    TRef<TIniList> Content;
};

struct TSectionChange {
    UnicodeString Id;
    TSectionSnap Before;
    TSectionSnap After;
};

}  // namespace iniundo

namespace {

using iniundo::TSectionChange;
using iniundo::TSectionSnap;

constexpr const char16_t* kUndoIdKey = u"undoid";

TSectionSnap SnapOf(TIniSection* section)
{
    TSectionSnap s;
    s.Present = true;
    s.Name = section->GetName();
    s.Content = TRef<TIniList>::Adopt(static_cast<TIniList*>(section->Clone()));
    return s;
}

// Whether two lists hold the same lines, object blocks compared through.
bool SameLines(TIniList* a, TIniList* b)
{
    if (a->Count() != b->Count())
        return false;
    for (int32_t i = 0; i < a->Count(); ++i) {
        TIniItem* x = a->Items(i);
        TIniItem* y = b->Items(i);
        if (x->Kind() != y->Kind() || x->Name().Compare(y->Name()) != 0 ||
            x->Value().Compare(y->Value()) != 0)
            return false;
        if (x->Is<TIniList>() && !SameLines(static_cast<TIniList*>(x), static_cast<TIniList*>(y)))
            return false;
    }
    return true;
}

UnicodeString NewUndoId()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

}  // namespace

UnicodeString GetUndoId(TIniSection* section)
{
    return TIniItem::GetValue(TIniList::FindKey(section, kUndoIdKey));
}

// The sections of a document, sorted by address: one allocation for a whole document.
class TLiveSections {
public:
    bool count(TIniSection* s) const { return std::binary_search(FItems.begin(), FItems.end(), s); }
    void insert(TIniSection* s)
    {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), s);
        if (it == FItems.end() || *it != s)
            FItems.insert(it, s);
    }
    void erase(TIniSection* s)
    {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), s);
        if (it != FItems.end() && *it == s)
            FItems.erase(it);
    }
    std::vector<TIniSection*> FItems;
};

struct TIniUndo::TImpl {
    std::vector<std::vector<TSectionChange>> States;
    // Every section as the current state holds it, by undo id.
    std::unordered_map<UnicodeString, TSectionSnap> Known;
    // Where each known section was last seen; checked before use.
    std::unordered_map<UnicodeString, TIniSection*> Seen;
    // What the arranger did since the last state.
    std::vector<TIniSection*> Arranged;
    std::vector<UnicodeString> Dropped;

    static TLiveSections LiveSections(TIniFile* doc)
    {
        TLiveSections live;
        TSectionList* list = doc->SectionList();
        const int32_t n = TObjectList::GetCount(list);
        live.FItems.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            live.FItems.push_back(list->GetSection(i));
        std::sort(live.FItems.begin(), live.FItems.end());
        return live;
    }

    // The section's id; a section without one, or whose id another live section holds,
    // gets a new one.
    UnicodeString IdOf(TIniSection* section, const TLiveSections& live)
    {
        UnicodeString id = GetUndoId(section);
        if (!id.empty()) {
            auto it = Seen.find(id);
            if (it == Seen.end() || it->second == section || !live.count(it->second) ||
                GetUndoId(it->second) != id) {
                Seen[id] = section;
                return id;
            }
        }
        id = NewUndoId();
        TIniItem::SetValue(TIniList::ForceKey(section, kUndoIdKey), id);
        Seen[id] = section;
        return id;
    }

    TIniSection* Find(TIniFile* doc, const UnicodeString& id,
                      const TLiveSections& live,
                      std::unordered_map<UnicodeString, TIniSection*>*& scanned,
                      std::unordered_map<UnicodeString, TIniSection*>& scanStore)
    {
        auto it = Seen.find(id);
        if (it != Seen.end() && live.count(it->second) && GetUndoId(it->second) == id)
            return it->second;
        if (!scanned) {
            TSectionList* list = doc->SectionList();
            const int32_t n = TObjectList::GetCount(list);
            for (int32_t i = 0; i < n; ++i) {
                TIniSection* s = list->GetSection(i);
                const UnicodeString sid = GetUndoId(s);
                if (!sid.empty())
                    scanStore.emplace(sid, s);
            }
            scanned = &scanStore;
        }
        auto found = scanned->find(id);
        return found == scanned->end() ? nullptr : found->second;
    }

    // Brings the section of id to snap; live and the scan follow what it did.
    void Apply(TIniFile* doc, const UnicodeString& id, const TSectionSnap& snap,
               TLiveSections& live,
               std::unordered_map<UnicodeString, TIniSection*>*& scanned,
               std::unordered_map<UnicodeString, TIniSection*>& scanStore)
    {
        TIniSection* s = Find(doc, id, live, scanned, scanStore);
        if (!snap.Present) {
            if (s) {
                live.erase(s);
                if (scanned)
                    scanned->erase(id);
                Free(s);
            }
            Seen.erase(id);
            return;
        }
        if (!s) {
            s = new TIniSection();
            doc->Add(s);
            live.insert(s);
            if (scanned)
                (*scanned)[id] = s;
        }
        if (s->GetName() != snap.Name)
            s->SetName(snap.Name);
        s->Assign(snap.Content.Get());
        Seen[id] = s;
    }

    void Remember(const UnicodeString& id, const TSectionSnap& snap)
    {
        if (snap.Present)
            Known[id] = snap;
        else
            Known.erase(id);
    }
};

TIniUndo::TIniUndo(TIniFile* document) : FDocument(document), FImpl(std::make_unique<TImpl>())
{
    KOV_ASSERT(document);
}

void TIniUndo::Dispose()
{
    FImpl.reset();
    TRefObject::Dispose();
}

int32_t TIniUndo::GetStateCount() const { return int32_t(FImpl->States.size()); }

void TIniUndo::SaveState(const std::vector<TIniSection*>& sections)
{
    TImpl& m = *FImpl;
    const TLiveSections live = TImpl::LiveSections(FDocument);
    if (FCurrent < 0) {
        // The first state: the whole document, so that any section can come back.
        TSectionList* list = FDocument->SectionList();
        const int32_t n = TObjectList::GetCount(list);
        for (int32_t i = 0; i < n; ++i) {
            TIniSection* s = list->GetSection(i);
            const UnicodeString id = m.IdOf(s, live);  // first: the copy carries the id
            m.Known[id] = SnapOf(s);
        }
        m.States.emplace_back();
        FCurrent = 0;
        m.Arranged.clear();
        m.Dropped.clear();
        return;
    }
    m.States.resize(size_t(FCurrent) + 1);
    std::vector<TSectionChange> changes;
    for (const UnicodeString& id : m.Dropped) {
        auto it = m.Known.find(id);
        if (it == m.Known.end())
            continue;
        changes.push_back({id, it->second, TSectionSnap()});
        m.Known.erase(it);
        m.Seen.erase(id);
    }
    std::unordered_set<TIniSection*> done;
    auto record = [&](TIniSection* s) {
        if (!s || !live.count(s) || !done.insert(s).second)
            return;
        const UnicodeString id = m.IdOf(s, live);
        TSectionChange c;
        c.Id = id;
        if (auto it = m.Known.find(id); it != m.Known.end()) {
            // A section the state before holds as it is now needs no step.
            if (it->second.Name == s->GetName() && SameLines(it->second.Content.Get(), s))
                return;
            c.Before = it->second;
        }
        c.After = SnapOf(s);
        m.Known[id] = c.After;
        changes.push_back(std::move(c));
    };
    for (TIniSection* s : m.Arranged)
        record(s);
    for (TIniSection* s : sections)
        record(s);
    m.Arranged.clear();
    m.Dropped.clear();
    m.States.push_back(std::move(changes));
    FCurrent = int32_t(m.States.size()) - 1;
}

bool TIniUndo::GoToState(int32_t index, const std::vector<TIniSection*>& pending)
{
    TImpl& m = *FImpl;
    if (index < 0 || index >= GetStateCount())
        return false;
    TLiveSections live = TImpl::LiveSections(FDocument);
    std::unordered_map<UnicodeString, TIniSection*> scanStore;
    std::unordered_map<UnicodeString, TIniSection*>* scanned = nullptr;
    // Unsaved changes of the listed sections go first: the steps below start from the
    // current state.
    for (TIniSection* s : pending) {
        if (!s || !live.count(s))
            continue;
        const UnicodeString id = GetUndoId(s);
        auto it = id.empty() ? m.Known.end() : m.Known.find(id);
        if (it == m.Known.end()) {
            live.erase(s);
            Free(s);  // made after the current state
            continue;
        }
        m.Apply(FDocument, id, it->second, live, scanned, scanStore);
    }
    // What the arranger did without a state is undone by the pending sections and forgotten.
    m.Arranged.clear();
    m.Dropped.clear();
    while (FCurrent > index) {
        const auto& changes = m.States[size_t(FCurrent)];
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            m.Apply(FDocument, it->Id, it->Before, live, scanned, scanStore);
            m.Remember(it->Id, it->Before);
        }
        --FCurrent;
    }
    while (FCurrent < index) {
        ++FCurrent;
        for (const TSectionChange& c : m.States[size_t(FCurrent)]) {
            m.Apply(FDocument, c.Id, c.After, live, scanned, scanStore);
            m.Remember(c.Id, c.After);
        }
    }
    return true;
}

bool TIniUndo::StepBack(const std::vector<TIniSection*>& pending)
{
    return CanStepBack() && GoToState(FCurrent - 1, pending);
}

bool TIniUndo::StepForward(const std::vector<TIniSection*>& pending)
{
    return CanStepForward() && GoToState(FCurrent + 1, pending);
}

void TIniUndo::ArrangeSections(const UnicodeString& prefix, int32_t first, int32_t oldCount,
                               const std::vector<TIniSection*>& sections)
{
    TImpl& m = *FImpl;
    const int32_t sectionCount = TObjectList::GetCount(FDocument->SectionList());
    // Stray numbered sections in the new range would shadow the arranged ones: they go too.
    oldCount = int32_t(std::max<int64_t>(0, std::min(std::max<int64_t>(oldCount, int64_t(sections.size())),
                                    int64_t(sectionCount))));
    TLiveSections listed;
    for (TIniSection* s : sections)
        if (s && s->Parent() == FDocument)
            listed.FItems.push_back(s);
    std::sort(listed.FItems.begin(), listed.FItems.end());
    for (int32_t k = 0; k < oldCount; ++k) {
        if (first > INT32_MAX - k)
            break;
        TIniSection* s = FDocument->FindSectionNumbered(prefix, first + k);
        if (!s || listed.count(s))
            continue;
        const UnicodeString id = GetUndoId(s);
        if (!id.empty())
            m.Dropped.push_back(id);
        m.Seen.erase(id);
        Free(s);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        const UnicodeString name = prefix + IntToStr(first + int32_t(i));
        TIniSection* s = sections[i];
        bool changed = false;
        if (!s || s->Parent() != FDocument) {
            s = new TIniSection();
            FDocument->Add(s);
            changed = true;
        }
        // Only what moved goes into the next state: a section already in its place is the
        // same as the state before holds.
        if (changed || FDocument->FindSectionNumbered(prefix, first + int32_t(i)) != s) {
            s->SetName(name);
            changed = true;
        }
        if (changed)
            m.Arranged.push_back(s);
    }
}

TAbstractKovUndo::TAbstractKovUndo() : FListeners(new TEvents(this, 4)) {}

void TAbstractKovUndo::Dispose()
{
    if (FListeners) {
        FListeners->Fire(0, nullptr);
        Free(FListeners);
        FListeners = nullptr;
    }
    Stack.Reset();
    TRefObject::Dispose();
}

int32_t TAbstractKovUndo::GetStateCount() { return Stack ? Stack->GetStateCount() : 0; }

int32_t TAbstractKovUndo::GetCurrentState() { return Stack ? Stack->GetCurrentState() : -1; }

int32_t TAbstractKovUndo::SaveState()
{
    CommitSnapshot();
    FListeners->Fire(1, nullptr);
    return GetCurrentState();
}

void TAbstractKovUndo::GoToState(int32_t index)
{
    DoGoToState(index);
    FListeners->Fire(2, nullptr);
}

}  // namespace kov
