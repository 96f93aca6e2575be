// qxIniUndo - undo of an INI document, section by section, and the undo objects' base.
#include "qxIniUndo.h"
#include "qxIniUndoUtils.h"
#include "qxCaseFolding.h"
#include "qxEvents.h"
#include "qxIni.h"
#include "qxIniParser2.h"
#include "qxTempManager.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kov {

namespace {

constexpr const char16_t* kUndoIdKey = u"undoid";
// A block must stay below 2^31 bytes: its back links are 32-bit.
constexpr int64_t kMaxUndoBlockBytes = INT32_MAX;
// The smallest block: a state record of three one-byte numbers and the two back links.
constexpr int64_t kMinUndoBlockBytes = 3 + 8;
// Reads of a name list go in pieces of this many bytes (more when a list needs it).
constexpr int32_t kUndoNameChunk = 65536;
// Windows of reordered sections up to this many are moved one by one; larger ones are
// taken out to the document's end and put back in order.
constexpr int32_t kUndoSmallWindow = 32;
// Snapshots or sections not where they were are looked for one by one up to this many times;
// then an index is made.
constexpr int32_t kUndoFewMisses = 8;
// Sections that stay in the document are renamed one by one up to this many; beyond, they are
// taken out and put back with the window.
constexpr int32_t kUndoFewRenames = 8;
// Snapshots are read through a window of this many bytes.
constexpr int32_t kUndoReadWindow = 1 << 20;

const TByteString& UndoIdKeyBytes()
{
    static const TByteString bytes = [] {
        TByteString b;
        b.SetBuffer("undoid", 6);
        return b;
    }();
    return bytes;
}

std::string_view ViewOf(const TByteString& b)
{
    return {reinterpret_cast<const char*>(b.Data()), size_t(b.Length())};
}

bool SameBytes(const TByteString& a, const TByteString& b)
{
    const int32_t n = a.Length();
    if (n != b.Length())
        return false;
    const uint8_t* x = a.Data();
    const uint8_t* y = b.Data();
    if (n <= 16) {  // ids and most names: no call
        for (int32_t i = 0; i < n; ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }
    return std::memcmp(x, y, size_t(n)) == 0;
}

std::string NameForMessage(const TByteString& name)
{
    return std::string(ViewOf(name));
}

[[noreturn]] void RaiseDamaged(const std::string& what, int64_t offset)
{
    throw EIniUndoError("The undo history file is damaged or was cut short: " + what +
                        " (offset " + std::to_string(offset) + ").");
}

uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Reads exactly count bytes at offset, or raises.
void ReadAt(TStream& stream, int64_t offset, uint8_t* dest, int32_t count, const char* what)
{
    stream.SetPosition(offset);
    if (stream.GetPosition() != offset ||
        stream.ReadUpTo({dest, size_t(count)}) != size_t(count))
        RaiseDamaged(std::string(what) + " is missing", offset);
}

// The reads of one move go through a window of the stream: the snapshots a state needs lie
// mostly side by side, and one read of many saves a call for each.
struct TUndoReadWindow {
    bool Enabled = false;  // else every read goes to the stream
    int64_t Start = 0;
    std::vector<uint8_t> Bytes;
};

// ReadAt through the window; limit: where the readable range ends (the reading state's
// record), up to which the window may read ahead.
void ReadThrough(TStream& stream, TUndoReadWindow& window, int64_t offset, int64_t limit,
                 uint8_t* dest, int32_t count, const char* what)
{
    if (count <= 0)
        return;
    const int64_t have = int64_t(window.Bytes.size());
    if (offset >= window.Start && offset - window.Start <= have - count) {
        std::memcpy(dest, window.Bytes.data() + (offset - window.Start), size_t(count));
        return;
    }
    if (!window.Enabled || count >= kUndoReadWindow || limit - offset < count) {
        ReadAt(stream, offset, dest, count, what);
        return;
    }
    const int32_t n = int32_t(std::min<int64_t>(kUndoReadWindow, limit - offset));
    window.Bytes.resize(size_t(n));
    window.Start = offset;
    try {
        ReadAt(stream, offset, window.Bytes.data(), n, what);
    } catch (...) {
        window.Bytes.clear();
        throw;
    }
    std::memcpy(dest, window.Bytes.data(), size_t(count));
}

// A section's lines read back from the text the INI writer made of them. Every line comes
// back: an "end" at section level and a text line that looks like a section header, which a
// plain list read would stop at, are kept as the text lines they were.
TRef<TIniSection> ParseSnapshot(const TByteString& stored, int64_t offset)
{
    // A header line after the text stops the last read where the text ends; an "end" on the
    // text's last line then still comes back.
    std::string bytes(reinterpret_cast<const char*>(stored.Data()), size_t(stored.Length()));
    if (!bytes.empty() && bytes.back() != 10 && bytes.back() != 13)
        bytes += "\r\n";
    const int32_t stop = int32_t(bytes.size());
    bytes += "[]\r\n";
    TByteString text;
    text.SetBuffer(bytes.data(), int32_t(bytes.size()));
    auto snap = TRef<TIniSection>::Adopt(new TIniSection());
    TIniParserParams params;
    params.Start(text);
    for (;;) {
        if (!BuildIniList(snap.Get(), params, nullptr))
            RaiseDamaged("a section nests object blocks too deep", offset);
        if (params.Position >= params.TextEnd ||
            (params.Position == params.LineStart && params.Position == stop))
            break;
        auto* line = new TIniItem();
        if (params.Position == params.LineStart) {
            // Stopped before a header: the line goes in as text, trimmed as any text line.
            const int32_t start = params.LineStart + params.Indent;
            ScanLine(params);
            int32_t end = start;
            const uint8_t* s = text.Data();
            while (end < params.TextEnd && s[end] != 13 && s[end] != 10)
                ++end;
            while (end > start && (s[end - 1] == ' ' || s[end - 1] == 9))
                --end;
            TIniItem::SetValue(line, text.Copy(start, end - start).ToUnicode());
        } else {
            TIniItem::SetValue(line, u"end");
        }
        snap->Add(line);
    }
    return snap;
}

}  // namespace

UnicodeString GetUndoId(TIniSection* section)
{
    return TIniItem::GetValue(TIniList::FindKey(section, kUndoIdKey));
}

void SetUndoId(TIniSection* section, const UnicodeString& id)
{
    if (!section)
        return;
    if (id.empty()) {
        Free(TIniList::FindKey(section, kUndoIdKey));
        return;
    }
    TIniItem::SetValue(TIniList::ForceKey(section, kUndoIdKey), id);
}

namespace iniundo {

// One stored or storable snapshot of a section: its lines without the header.
struct TUndoItem {
    TRef<TIniSection> Snapshot;  // nameless
    int64_t StoredPos = -1;      // offset of its item record; -1 while not stored
    TByteString UndoId;
};

// What the stack last knew of the document section at one position: checked before use, so
// a section or key freed since is never touched.
struct TPlaced {
    TIniSection* Section = nullptr;
    TIniItem* Key = nullptr;
    int32_t KeyIndex = -1;
};

}  // namespace iniundo

using iniundo::TPlaced;
using iniundo::TUndoItem;

struct TIniUndo::TImpl {
    TIniUndo* Owner;
    TRef<TStream> Stream;
    UnicodeString FileName;
    int64_t BlockPos = 0;
    std::vector<int32_t> Redo;  // lengths of the stored blocks from BlockPos on; top nearest
    int64_t IdCounter = 0;
    int32_t StateCount = 0;
    // The current state: its section names and snapshots, in section order.
    std::vector<TByteString> Names;
    int64_t NamesPos = 0;  // offset of the stored copy of Names; 0: none (empty list)
    bool NamesChanged = false;
    std::vector<TUndoItem> Items;  // by value: the passes over a state stay in few cache lines
    std::vector<TPlaced> Placed;
    std::vector<uint8_t> Scratch;
    std::vector<TIniItem*> KeySlots;

    TIniFile* Doc() const { return Owner->FDocument; }
    int32_t& Current() { return Owner->FCurrent; }

    TByteString NewUndoId()
    {
        ++IdCounter;
        const std::string text = std::to_string(IdCounter);
        TByteString b;
        b.SetBuffer(text.data(), int32_t(text.size()));
        return b;
    }

    // The "undoid" key of the document section at position pos, through what the stack last
    // knew of it when that still holds.
    TIniItem* KeyAt(int32_t pos, TIniSection* section)
    {
        if (size_t(pos) < Placed.size()) {
            TPlaced& p = Placed[size_t(pos)];
            if (p.Section == section && p.Key && p.KeyIndex < section->Count() &&
                section->Items(p.KeyIndex) == p.Key &&
                (SameBytes(p.Key->Name(), UndoIdKeyBytes()) ||
                 p.Key->Name().CompareText(UndoIdKeyBytes()) == 0))
                return p.Key;
        }
        TIniItem* key = TIniList::FindKeyBytes(section, UndoIdKeyBytes());
        Remember(pos, section, key);
        return key;
    }

    // What the stack learns of the document's sections at once: each one's "undoid" key,
    // its position in the section, its value, and whether the section bears the current
    // state's name at that position.
    struct TLearnt {
        std::vector<TIniItem*> Keys;
        std::vector<int32_t> KeyIndex;
        std::vector<TByteString> Ids;
        std::vector<char> NameSame;
        explicit TLearnt(int32_t n)
            : Keys(static_cast<size_t>(n), nullptr), KeyIndex(static_cast<size_t>(n), -1),
              Ids(static_cast<size_t>(n)), NameSame(static_cast<size_t>(n), 0) {}
    };
    // Learns the positions [from, to), in passes over all of them at a time: each pass's
    // loads are independent of each other, so the processor has many under way where one by
    // one it would wait for each (a big document's sections are rarely in the caches).
    void Learn(int32_t from, int32_t to, TLearnt& out)
    {
        TSectionList* list = Doc()->SectionList();
        for (int32_t k = from; k < to; ++k)
            __builtin_prefetch(list->GetSection(k));
        std::vector<TIniItem*>& slots = KeySlots;
        slots.assign(size_t(std::max(0, to - from)), nullptr);
        const int32_t cached = std::min<int32_t>(to, int32_t(Placed.size()));
        const int32_t named = std::min<int32_t>(to, int32_t(Names.size()));
        for (int32_t k = from; k < to; ++k) {
            TIniSection* s = list->GetSection(k);
            if (k < named)
                out.NameSame[size_t(k)] = SameBytes(s->Name(), Names[size_t(k)]);
            if (k >= cached)
                continue;
            const TPlaced& p = Placed[size_t(k)];
            if (p.Section == s && p.Key && p.KeyIndex < s->Count()) {
                TIniItem* slot = s->Items(p.KeyIndex);
                slots[size_t(k - from)] = slot;
                __builtin_prefetch(slot);
            }
        }
        for (int32_t k = from; k < to; ++k) {
            TIniItem* slot = slots[size_t(k - from)];
            TIniItem* key;
            int32_t index;
            if (slot && slot == Placed[size_t(k)].Key &&
                (SameBytes(slot->Name(), UndoIdKeyBytes()) ||
                 slot->Name().CompareText(UndoIdKeyBytes()) == 0)) {
                key = slot;
                index = Placed[size_t(k)].KeyIndex;
            } else {
                TIniSection* s = list->GetSection(k);
                key = TIniList::FindKeyBytes(s, UndoIdKeyBytes());
                index = key ? key->Index() : -1;
                Remember(k, s, key);
            }
            out.Keys[size_t(k)] = key;
            out.KeyIndex[size_t(k)] = index;
            if (key)
                out.Ids[size_t(k)] = key->Value();
        }
    }

    void Remember(int32_t pos, TIniSection* section, TIniItem* key)
    {
        if (size_t(pos) >= Placed.size())
            Placed.resize(size_t(pos) + 1);
        Placed[size_t(pos)] = {section, key, key ? key->Index() : -1};
    }

    // Writes the current state's block at BlockPos, over what the stream holds there; the
    // block's length. The stream ends with the block. On failure the bytes from BlockPos on
    // are as they were and nothing else changed, unless they could not be put back: then
    // LaterBlocksLost is set and the stream is cut at BlockPos.
    int32_t WriteCurrentBlock();
    bool LaterBlocksLost = false;
    // WriteCurrentBlock for a state whose own block and the later states' blocks are stored:
    // they are written over and the later states go. When the write fails, the states are as
    // they were; when their bytes are lost too, the stack is left without the later states,
    // the current one in memory.
    int32_t RewriteCurrentBlock();
    void SaveState(const std::vector<TIniSection*>& changed);
    bool GoToState(int32_t index, const std::vector<TIniSection*>& changed);
    // The document made to match the current state; sections of changed are replaced by
    // copies of their snapshots.
    void ApplyToDocument(const std::vector<TIniSection*>& changed);
    std::vector<TByteString> ReadNames(int64_t offset, int64_t limit, int32_t count);
    TUndoItem ReadItem(int64_t offset, int64_t limit, TUndoReadWindow& window);
};

int32_t TIniUndo::TImpl::WriteCurrentBlock()
{
    LaterBlocksLost = false;
    const int64_t start = BlockPos;
    std::vector<uint8_t>& out = Scratch;
    out.clear();
    const size_t n = Items.size();
    KOV_ASSERT(n == Names.size());
    if (n > size_t(kMaxVarint32Value))
        throw EIniUndoError("The undo history cannot store a state of " + std::to_string(n) +
                            " sections (at most " + std::to_string(kMaxVarint32Value) + ").");
    std::vector<int64_t> positions(n);
    int64_t lowest = INT64_MAX;
    TRef<TBytesTextSaver> saver;
    for (size_t j = 0; j < n; ++j) {
        TUndoItem& item = Items[j];
        int64_t pos = item.StoredPos;
        if (pos < 0) {
            if (!saver)
                saver = New<TBytesTextSaver>();
            else
                saver->Finish();
            if (!item.Snapshot->SaveItemsToSaver(saver.Get()))
                throw EIniUndoError("The undo history could not take the text of section \"" +
                                    NameForMessage(Names[j]) + "\".");
            saver->Finish();
            const TByteString text = saver->Text();
            if (text.Length() > kMaxVarint32Value)
                throw EIniUndoError("The undo history cannot store section \"" +
                                    NameForMessage(Names[j]) + "\": its text has " +
                                    std::to_string(text.Length()) + " bytes, at most " +
                                    std::to_string(kMaxVarint32Value) + " fit.");
            pos = start + int64_t(out.size());
            AppendVarint(out, text.Length());
            if (int64_t(out.size()) + text.Length() >= kMaxUndoBlockBytes)
                throw EIniUndoError("The undo history cannot store a state of more than " +
                                    std::to_string(kMaxUndoBlockBytes) + " bytes.");
            out.insert(out.end(), text.Data(), text.Data() + text.Length());
        }
        positions[j] = pos;
        lowest = std::min(lowest, pos);
    }
    int64_t namesPos = Names.empty() ? 0 : NamesPos;
    if (NamesChanged && !Names.empty()) {
        namesPos = start + int64_t(out.size());
        EncodeSectionNames(Names, out);
    }
    const size_t recordStart = out.size();
    AppendVarint(out, Current());
    AppendVarint(out, namesPos);
    AppendVarint(out, int64_t(n));
    if (n > 0) {
        AppendVarint(out, lowest);
        for (int64_t pos : positions)
            AppendVarint(out, pos - lowest);
    }
    const int64_t length = int64_t(out.size()) + 8;
    if (length >= kMaxUndoBlockBytes)
        throw EIniUndoError("The undo history cannot store a state of more than " +
                            std::to_string(kMaxUndoBlockBytes) + " bytes.");
    AppendLE32(out, uint32_t(length - int64_t(recordStart)));
    AppendLE32(out, uint32_t(length));

    // The bytes the block goes over (the later states' blocks after an undo) are kept until
    // the block is in, and put back when it is not.
    TStream& stream = *Stream;
    const int64_t oldSize = stream.GetSize();
    std::vector<uint8_t> kept(size_t(std::clamp<int64_t>(oldSize - start, 0, length)));
    bool keptRead = true;
    if (!kept.empty()) {
        try {
            ReadAt(stream, start, kept.data(), int32_t(kept.size()), "the later states");
        } catch (const std::exception&) {
            keptRead = false;  // they cannot be read back either: lost to a failed write
        }
    }
    // After a failed write: the old bytes back where they were, else the stream cut at the
    // block start (the later states are lost then).
    auto putBack = [&](int64_t clobbered) {
        try {
            const int32_t back = int32_t(std::min<int64_t>(clobbered, int64_t(kept.size())));
            if (keptRead && oldSize > start) {
                stream.SetPosition(start);
                if (stream.GetPosition() == start &&
                    (back == 0 || stream.Write(kept, back) == back)) {
                    if (stream.GetSize() > oldSize)
                        stream.SetSize(oldSize);
                    if (stream.GetSize() == oldSize)
                        return;
                }
            }
        } catch (const std::exception&) {
            // Put back what could be; the cut below drops the rest.
        }
        LaterBlocksLost = oldSize > start;
        try {
            if (stream.GetSize() > start)
                stream.SetSize(start);
        } catch (const std::exception&) {
            // The stream failed already; the state is kept in memory either way, and bytes
            // past the block start are never read without a block pointing at them.
        }
    };
    // Before going over the later states, the block goes once past the stream's end, where
    // nothing points: a full disk or a failing file refuses it there, and the later states
    // stay whole whatever part of it went in. Going over bytes the file already holds needs
    // no new room.
    if (keptRead && oldSize > start) {
        int32_t probed = -1;
        std::string why;
        try {
            stream.SetPosition(oldSize);
            if (stream.GetPosition() == oldSize)
                probed = stream.Write(out, int32_t(out.size()));
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (probed != int32_t(out.size())) {
            try {
                if (stream.GetSize() > oldSize)
                    stream.SetSize(oldSize);
            } catch (const std::exception&) {
                // Bytes past the later states are never read without a block pointing at them.
            }
            if (why.empty())
                why = std::to_string(std::max(probed, 0)) + " of " + std::to_string(out.size()) +
                      " bytes went in (is the disk full?).";
            throw EStreamWriteError("The undo history file could not be written: " + why);
        }
    }
    int32_t written = 0;
    try {
        if (!keptRead && oldSize > start)
            stream.SetSize(start);
        stream.SetPosition(start);
        if (stream.GetPosition() != start)
            throw EStreamWriteError("The undo history file could not be positioned.");
        written = stream.Write(out, int32_t(out.size()));
    } catch (const std::exception& e) {
        putBack(length);  // how far a raising write went is unknown
        throw EStreamWriteError(std::string("The undo history file could not be written: ") +
                                e.what());
    }
    if (written != int32_t(out.size())) {
        putBack(std::max(written, 0));
        throw EStreamWriteError("The undo history file could not be written: " +
                                std::to_string(written) + " of " + std::to_string(out.size()) +
                                " bytes went in (is the disk full?).");
    }
    // The later states' bytes past the new block go.
    try {
        if (stream.GetSize() > start + length)
            stream.SetSize(start + length);
    } catch (const std::exception&) {
        // Left as they are: nothing points past the new block.
    }
    // Only now does anything point at the new bytes.
    for (size_t j = 0; j < n; ++j) {
        TUndoItem& item = Items[j];
        if (item.StoredPos >= 0)
            continue;
        item.StoredPos = positions[j];
        TByteString id;
        TIniList::FindKeyValue(item.Snapshot.Get(), kUndoIdKey, id);
        item.UndoId = id;
    }
    NamesPos = namesPos;
    NamesChanged = false;
    return int32_t(length);
}

int32_t TIniUndo::TImpl::RewriteCurrentBlock()
{
    // What the later states need, put back when the write fails.
    std::vector<int64_t> storedPos(Items.size());
    for (size_t j = 0; j < Items.size(); ++j)
        storedPos[j] = Items[j].StoredPos;
    const bool namesChanged = NamesChanged;
    std::vector<int32_t> redo = Redo;
    const int32_t stateCount = StateCount;
    // What was first stored in this state's block is stored again.
    for (TUndoItem& item : Items)
        if (item.StoredPos >= BlockPos)
            item.StoredPos = -1;
    if (NamesPos >= BlockPos)
        NamesChanged = true;
    Redo.clear();
    StateCount = Current() + 1;
    try {
        return WriteCurrentBlock();
    } catch (...) {
        if (!LaterBlocksLost) {
            for (size_t j = 0; j < Items.size(); ++j)
                Items[j].StoredPos = storedPos[j];
            NamesChanged = namesChanged;
            Redo = std::move(redo);
            StateCount = stateCount;
        }
        throw;
    }
}

void TIniUndo::TImpl::SaveState(const std::vector<TIniSection*>& changed)
{
    TIniFile* doc = Doc();
    int32_t& current = Current();
    if (current >= 0) {
        // After a move back the states after this one go, and so do the bytes of this
        // state's block; only once the new block is in.
        BlockPos += Redo.empty() ? WriteCurrentBlock() : RewriteCurrentBlock();
    } else {
        BlockPos = 0;
    }

    // The names of the new state.
    TSectionList* list = doc->SectionList();
    const int32_t count = TObjectList::GetCount(list);
    bool namesChanged = int32_t(Names.size()) != count;
    Names.resize(size_t(count));
    std::vector<char> marked(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const TByteString& name = list->GetSection(i)->Name();
        if (!SameBytes(Names[size_t(i)], name)) {
            Names[size_t(i)] = name;
            namesChanged = true;
        }
    }
    NamesChanged = NamesChanged || namesChanged;
    for (TIniSection* s : changed) {
        if (!s || s->Parent() != doc)
            continue;
        const int32_t i = s->SectionIndex();
        KOV_ASSERT_MSG(i >= 0 && i < count && list->GetSection(i) == s,
                       "changed section not at its index");
        marked[size_t(i)] = 1;
    }

    // The snapshots of the new state: an unchanged section keeps its item, the rest are
    // copied. An id is used once: a second section that carries it gets its own.
    // Items stay where they are until the new array is put together: the id index holds
    // views of their ids.
    std::vector<int32_t> source(static_cast<size_t>(count), -1);  // index into Items
    std::vector<TUndoItem> made;
    std::vector<TUndoItem>& old = Items;
    std::vector<char> taken(old.size(), 0);
    std::unordered_map<std::string_view, int32_t> byId;
    bool byIdBuilt = false;
    TLearnt learnt(count);
    Learn(0, count, learnt);
    for (int32_t j = 0; j < count; ++j) {
        TIniSection* section = list->GetSection(j);
        TIniItem* key = learnt.Keys[size_t(j)];
        if (!key) {
            key = TIniList::ForceKeyBytes(section, UndoIdKeyBytes());
            Remember(j, section, key);
        }
        const TByteString& value = key->Value();
        int32_t found = -1;
        if (!value.IsEmpty() && !marked[size_t(j)]) {
            if (size_t(j) < old.size() && !taken[size_t(j)] &&
                SameBytes(old[size_t(j)].UndoId, value)) {
                found = j;
            } else {
                if (!byIdBuilt) {
                    byId.reserve(old.size());
                    for (size_t k = 0; k < old.size(); ++k)
                        if (!taken[k])
                            byId.emplace(ViewOf(old[k].UndoId), int32_t(k));
                    byIdBuilt = true;
                }
                auto it = byId.find(ViewOf(value));
                if (it != byId.end())
                    found = it->second;
            }
            if (found >= 0 && taken[size_t(found)])
                found = -1;
        }
        if (found >= 0) {
            taken[size_t(found)] = 1;
            source[size_t(j)] = found;
            continue;
        }
        const TByteString id = NewUndoId();
        TIniItem::SetValue(key, id.ToUnicode());
        TUndoItem& item = made.emplace_back();
        item.Snapshot = TRef<TIniSection>::Adopt(new TIniSection());
        item.Snapshot->Assign(section);
        item.UndoId = id;
    }
    std::vector<TUndoItem> items(static_cast<size_t>(count));
    for (size_t j = 0, next = 0; j < items.size(); ++j)
        items[j] = source[j] >= 0 ? std::move(old[size_t(source[j])]) : std::move(made[next++]);
    Items = std::move(items);
    Placed.resize(size_t(count));
    ++current;
    StateCount = current + 1;
}

std::vector<TByteString> TIniUndo::TImpl::ReadNames(int64_t offset, int64_t limit, int32_t count)
{
    std::vector<TByteString> names;
    std::vector<uint8_t> bytes;
    int64_t want = kUndoNameChunk;
    for (;;) {
        const int64_t avail = std::min<int64_t>(want, limit - offset);
        bytes.resize(size_t(avail));
        ReadAt(*Stream, offset, bytes.data(), int32_t(avail), "a list of section names");
        int32_t consumed = 0;
        switch (DecodeSectionNames(bytes, count, names, consumed)) {
        case TNameListResult::Done:
            if (int32_t(names.size()) != count)
                RaiseDamaged("the section names do not match the state", offset);
            return names;
        case TNameListResult::NeedMore:
            if (avail >= limit - offset)
                RaiseDamaged("a list of section names runs past its state", offset);
            want = std::min<int64_t>(want * 4, INT32_MAX);
            continue;
        case TNameListResult::Damaged:
            RaiseDamaged("a list of section names cannot be read", offset);
        }
    }
}

TUndoItem TIniUndo::TImpl::ReadItem(int64_t offset, int64_t limit, TUndoReadWindow& window)
{
    uint8_t head[kMaxVarint32Bytes];
    const int32_t headBytes = int32_t(std::min<int64_t>(kMaxVarint32Bytes, limit - offset));
    ReadThrough(*Stream, window, offset, limit, head, headBytes, "a section snapshot");
    int32_t pos = 0;
    int32_t length = 0;
    if (!DecodeVarint32(head, pos, headBytes, length) || length > limit - offset - pos)
        RaiseDamaged("a section snapshot has a bad length", offset);
    TByteString text;
    if (length > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        ReadThrough(*Stream, window, offset + pos, limit, bytes.data(), length,
                    "a section snapshot");
        text.SetBuffer(bytes.data(), length);
    }
    TUndoItem item;
    item.Snapshot = ParseSnapshot(text, offset);
    item.StoredPos = offset;
    TIniList::FindKeyValue(item.Snapshot.Get(), kUndoIdKey, item.UndoId);
    return item;
}

bool TIniUndo::TImpl::GoToState(int32_t index, const std::vector<TIniSection*>& changed)
{
    int32_t& current = Current();
    if (index < 0 || index >= StateCount)
        return false;
    if (index == current) {
        ApplyToDocument(changed);
        return true;
    }
    TStream& stream = *Stream;
    // The current state exists only in memory, or it is the last one and a snapshot was
    // edited since its block was stored: it is stored (again) first, which makes the stack a
    // moved one standing on its own block. (An edited snapshot of a state with later ones
    // lives until the state is left; saving a new state from it stores it.)
    const bool edited = std::any_of(Items.begin(), Items.end(),
                                    [](const TUndoItem& item) { return item.StoredPos < 0; });
    if (Redo.empty() || (Redo.size() == 1 && edited)) {
        const int32_t length = Redo.empty() ? WriteCurrentBlock() : RewriteCurrentBlock();
        Redo.push_back(length);
    }
    // Everything below works on copies until the checks are done: BlockPos is the start of
    // the current state's block, which is the end of the block before it.
    int64_t end = BlockPos;
    int32_t at = current;  // the state whose block starts at end
    size_t keep = Redo.size();
    std::vector<int32_t> pushed;
    uint8_t links[8];
    while (at > index + 1) {
        if (end < kMinUndoBlockBytes)
            RaiseDamaged("a block runs before the file's start", end);
        ReadAt(stream, end - 4, links, 4, "a back link");
        const int64_t length = LoadLE32(links);
        if (length < kMinUndoBlockBytes || length > end)
            RaiseDamaged("a back link points outside the file", end - 4);
        pushed.push_back(int32_t(length));
        end -= length;
        --at;
    }
    while (at < index + 1) {
        KOV_ASSERT_MSG(keep > 0, "undo redo stack ran empty");
        end += Redo[--keep];
        ++at;
        KOV_ASSERT_MSG(at <= StateCount, "undo state past the state count");
    }
    // end is now the end of the block of state index.
    if (end < kMinUndoBlockBytes)
        RaiseDamaged("a block runs before the file's start", end);
    ReadAt(stream, end - 8, links, 8, "the back links of a block");
    const int64_t toRecord = LoadLE32(links);
    const int64_t blockLength = LoadLE32(links + 4);
    if (toRecord < kMinUndoBlockBytes || toRecord > blockLength || blockLength > end)
        RaiseDamaged("the back links of a block do not fit", end - 8);
    const int64_t recordStart = end - toRecord;
    const int64_t blockStart = end - blockLength;
    std::vector<uint8_t> record(size_t(toRecord - 8));
    ReadAt(stream, recordStart, record.data(), int32_t(record.size()), "a state record");
    const uint8_t* r = record.data();
    const int32_t limit = int32_t(record.size());
    int32_t pos = 0;
    int64_t stateIndex = -1;
    int64_t namesAt = 0;
    int32_t count = 0;
    if (!DecodeVarint64(r, pos, limit, stateIndex) || stateIndex != index ||
        !DecodeVarint64(r, pos, limit, namesAt) || !DecodeVarint32(r, pos, limit, count))
        RaiseDamaged("a state record does not name its state", recordStart);
    if (count > limit - pos || (namesAt != 0 && namesAt >= recordStart) ||
        (count == 0) != (namesAt == 0))
        RaiseDamaged("a state record does not fit its block", recordStart);
    std::vector<int64_t> offsets(static_cast<size_t>(count));
    if (count > 0) {
        int64_t lowest = 0;
        if (!DecodeVarint64(r, pos, limit, lowest) || lowest >= recordStart)
            RaiseDamaged("a state record points outside the file", recordStart);
        for (int64_t& o : offsets) {
            int64_t delta = 0;
            if (!DecodeVarint64(r, pos, limit, delta) || delta >= recordStart - lowest)
                RaiseDamaged("a state record points outside the file", recordStart);
            o = lowest + delta;
        }
    }
    if (pos != limit)
        RaiseDamaged("a state record does not end where its block says", recordStart);

    std::vector<TByteString> names;
    const bool newNames = namesAt != NamesPos || count != int32_t(Names.size());
    if (newNames && count > 0)
        names = ReadNames(namesAt, recordStart, count);

    // The snapshots: those in memory are kept, the rest read. Most sit where they sat in
    // the current state; the others are looked for one by one while they are few.
    std::vector<int32_t> source(static_cast<size_t>(count), -1);  // index into Items
    std::vector<TUndoItem> loaded;
    TUndoReadWindow window;
    std::vector<int64_t> toLoad;
    std::vector<char> taken(Items.size(), 0);
    std::vector<std::pair<int64_t, int32_t>> byPos;  // sorted, made after many misses
    int32_t misses = 0;
    auto findStored = [&](int64_t o) -> int32_t {
        if (++misses <= kUndoFewMisses) {
            for (size_t k = 0; k < Items.size(); ++k)
                if (Items[k].StoredPos == o && !taken[k])
                    return int32_t(k);
            return -1;
        }
        if (byPos.empty()) {
            byPos.reserve(Items.size());
            for (size_t k = 0; k < Items.size(); ++k)
                if (Items[k].StoredPos >= 0)
                    byPos.emplace_back(Items[k].StoredPos, int32_t(k));
            std::sort(byPos.begin(), byPos.end());
        }
        auto it = std::lower_bound(byPos.begin(), byPos.end(), std::make_pair(o, INT32_MIN));
        for (; it != byPos.end() && it->first == o; ++it)
            if (!taken[size_t(it->second)])
                return it->second;
        return -1;
    };
    for (int32_t j = 0; j < count; ++j) {
        const int64_t o = offsets[size_t(j)];
        int32_t found = -1;
        if (size_t(j) < Items.size() && Items[size_t(j)].StoredPos == o && !taken[size_t(j)])
            found = j;
        else
            found = findStored(o);
        if (found >= 0) {
            taken[size_t(found)] = 1;
            source[size_t(j)] = found;
        } else {
            toLoad.push_back(o);
        }
    }
    // Many snapshots are read through a window, a few one by one.
    window.Enabled = toLoad.size() > size_t(kUndoFewMisses);
    loaded.reserve(toLoad.size());
    for (int64_t o : toLoad)
        loaded.push_back(ReadItem(o, recordStart, window));

    // Checked: from here on nothing fails but memory.
    Redo.resize(keep);
    Redo.insert(Redo.end(), pushed.begin(), pushed.end());
    Redo.push_back(int32_t(blockLength));
    BlockPos = blockStart;
    current = index;
    std::vector<TUndoItem> items(static_cast<size_t>(count));
    for (size_t j = 0, next = 0; j < items.size(); ++j)
        items[j] = source[j] >= 0 ? std::move(Items[size_t(source[j])]) : std::move(loaded[next++]);
    Items = std::move(items);
    if (newNames) {
        Names = std::move(names);
        NamesPos = namesAt;
    }
    NamesChanged = false;
    ApplyToDocument(changed);
    return true;
}

void TIniUndo::TImpl::ApplyToDocument(const std::vector<TIniSection*>& changed)
{
    TIniFile* doc = Doc();
    TSectionList* list = doc->SectionList();
    const int32_t docCount = TObjectList::GetCount(list);
    const int32_t count = int32_t(Items.size());
    // Ids of sections edited since the state was saved: no document section that carries
    // one of them is kept.
    std::unordered_set<std::string> excluded;
    for (TIniSection* s : changed) {
        if (!s || s->Parent() != doc)
            continue;
        TIniItem* key = KeyAt(s->SectionIndex(), s);
        if (key && !key->Value().IsEmpty())
            excluded.emplace(ViewOf(key->Value()));
    }
    auto usable = [&](const TByteString& id) {
        return !id.IsEmpty() && (excluded.empty() || !excluded.count(std::string(ViewOf(id))));
    };

    // The section each position takes: the document's own when its id matches, else a copy
    // of the snapshot.
    std::vector<TIniSection*> target(static_cast<size_t>(count), nullptr);
    std::vector<char> claimed(static_cast<size_t>(docCount), 0);
    // Every section's key and id, learnt once, in contiguous rows.
    TLearnt learnt(docCount);
    const std::vector<TByteString>& docIds = learnt.Ids;
    std::vector<int32_t> fromPos(static_cast<size_t>(count), -1);  // document position
    // First pass: a section that sits where its snapshot sits, with its id, stays.
    std::vector<int32_t> missed;
    const int32_t both = std::min(count, docCount);
    Learn(0, both, learnt);
    for (int32_t j = 0; j < count; ++j) {
        const TByteString& id = Items[size_t(j)].UndoId;
        if (j < both) {
            if (SameBytes(docIds[size_t(j)], id) && usable(id)) {
                target[size_t(j)] = list->GetSection(j);
                fromPos[size_t(j)] = j;
                claimed[size_t(j)] = 1;
                continue;
            }
        }
        if (usable(id))
            missed.push_back(j);
    }
    // The rest is looked for one by one while that is rare, else through an index.
    if (!missed.empty()) {
        Learn(both, docCount, learnt);
        std::unordered_map<std::string_view, int32_t> byId;
        if (int32_t(missed.size()) > kUndoFewMisses) {
            byId.reserve(size_t(docCount));
            for (int32_t k = 0; k < docCount; ++k)
                if (!claimed[size_t(k)] && usable(docIds[size_t(k)]))
                    byId.emplace(ViewOf(docIds[size_t(k)]), k);
        }
        for (int32_t j : missed) {
            const TByteString& id = Items[size_t(j)].UndoId;
            int32_t found = -1;
            if (byId.empty()) {
                for (int32_t k = 0; k < docCount && found < 0; ++k)
                    if (!claimed[size_t(k)] && SameBytes(docIds[size_t(k)], id))
                        found = k;
            } else if (auto it = byId.find(ViewOf(id)); it != byId.end() &&
                                                         !claimed[size_t(it->second)]) {
                found = it->second;
            }
            if (found < 0)
                continue;
            claimed[size_t(found)] = 1;
            target[size_t(j)] = list->GetSection(found);
            fromPos[size_t(j)] = found;
        }
    }
    for (int32_t j = 0; j < count; ++j) {
        if (target[size_t(j)])
            continue;
        auto* s = new TIniSection();
        s->Assign(Items[size_t(j)].Snapshot.Get());
        target[size_t(j)] = s;  // the caller's reference, handed to the document below
    }

    // Each state's own names, exactly. A section renamed in the document moves out of its
    // list and back, which renumbers every later section twice: names are set while a section
    // is out (new, or taken out below), and in place only for a few.
    std::vector<char> renamed(static_cast<size_t>(count), 0);
    for (int32_t j = 0; j < count; ++j) {
        const int32_t k = fromPos[size_t(j)];
        renamed[size_t(j)] = !(k == j && learnt.NameSame[size_t(k)]) &&
                             !SameBytes(target[size_t(j)]->Name(), Names[size_t(j)]);
    }

    // The document's sections put in the target order: only the window between the first and
    // the last difference moves.
    int32_t lo = 0;
    while (lo < count && lo < docCount && list->GetSection(lo) == target[size_t(lo)])
        ++lo;
    int32_t tail = 0;
    while (tail < count - lo && tail < docCount - lo &&
           list->GetSection(docCount - 1 - tail) == target[size_t(count - 1 - tail)])
        ++tail;
    const int32_t docWindow = docCount - tail - lo;
    const int32_t targetWindow = count - tail - lo;
    bool small = docWindow + targetWindow <= kUndoSmallWindow;
    // Renames of sections that stay in the document: when many, everything from the first of
    // them on is taken out as well.
    int32_t staying = 0;
    int32_t firstRenamed = -1;
    for (int32_t j = 0; j < count; ++j) {
        if (!renamed[size_t(j)])
            continue;
        if (firstRenamed < 0)
            firstRenamed = j;
        staying += j < lo || (small && j >= count - tail);
    }
    if (staying > kUndoFewRenames) {
        small = false;
        lo = std::min(lo, firstRenamed);
    }
    // Taken out: the window alone, or everything from its start to the end.
    const int32_t outEnd = small ? docCount - tail : docCount;
    // Extract hands the document's reference over; Insert hands it back.
    for (int32_t k = outEnd - 1; k >= lo; --k) {
        TIniSection* s = list->GetSection(k);
        TIniItem* item = doc->Extract(s->Index());
        KOV_ASSERT(item == s);
        if (!claimed[size_t(k)])
            Free(item);
    }
    const int32_t putEnd = small ? count - tail : count;
    for (int32_t j = lo; j < putEnd; ++j) {
        TIniSection* s = target[size_t(j)];
        if (renamed[size_t(j)]) {
            KOV_ASSERT(!s->Parent());
            s->SetNameBytes(Names[size_t(j)]);  // out of the document: nothing to mend
            renamed[size_t(j)] = 0;
        }
        TIniSection* next = list->GetSection(j);
        const int32_t at = next ? next->Index() : doc->Count();
        KOV_ASSERT(doc->Insert(at, s));
    }

    std::vector<TPlaced> placed(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        TIniSection* s = target[size_t(j)];
        const int32_t k = fromPos[size_t(j)];
        if (renamed[size_t(j)])
            s->SetNameBytes(Names[size_t(j)]);
        if (k >= 0 && learnt.Keys[size_t(k)])
            placed[size_t(j)] = {s, learnt.Keys[size_t(k)], learnt.KeyIndex[size_t(k)]};
    }
    Placed = std::move(placed);
}

TIniUndo::TIniUndo(TIniFile* document) : TIniUndo(document, New<TMemoryStream>()) {}

TIniUndo::TIniUndo(TIniFile* document, TRef<TStream> stream, UnicodeString fileName)
    : FDocument(document), FImpl(std::make_unique<TImpl>())
{
    KOV_ASSERT(document);
    KOV_ASSERT_MSG(stream, "undo stream missing");
    FImpl->Owner = this;
    FImpl->Stream = std::move(stream);
    FImpl->FileName = std::move(fileName);
}

void TIniUndo::Dispose()
{
    if (FImpl) {
        FImpl->Items.clear();
        FImpl->Stream.Reset();  // closes the file
        if (!FImpl->FileName.empty())
            FileAPI->DeleteFile(FImpl->FileName);
        FImpl.reset();
    }
    TRefObject::Dispose();
}

TStream* TIniUndo::Stream() const { return FImpl->Stream.Get(); }

const UnicodeString& TIniUndo::FileName() const { return FImpl->FileName; }

int32_t TIniUndo::GetStateCount() const { return FImpl->StateCount; }

void TIniUndo::SaveState(const std::vector<TIniSection*>& changed) { FImpl->SaveState(changed); }

bool TIniUndo::GoToState(int32_t index, const std::vector<TIniSection*>& changed)
{
    return FImpl->GoToState(index, changed);
}

bool TIniUndo::Step(bool forward, const std::vector<TIniSection*>& changed)
{
    return CanStep(forward) && GoToState(FCurrent + (forward ? 1 : -1), changed);
}

void TIniUndo::Reset()
{
    TImpl& m = *FImpl;
    m.Stream->SetPosition(0);
    m.Stream->SetSize(0);
    m.BlockPos = 0;
    m.Items.clear();
    m.Placed.clear();
    m.Redo.clear();
    m.Names.clear();
    m.NamesPos = 0;
    m.NamesChanged = false;
    m.StateCount = 0;
    FCurrent = -1;
    m.SaveState({});
}

TIniSection* TIniUndo::GetSnapshotForEdit(const UnicodeString& sectionName)
{
    TImpl& m = *FImpl;
    TIniSection* section = TIniFile::FindSection(FDocument, sectionName);
    if (!section || section == FDocument)
        return nullptr;
    TByteString id;
    if (!TIniList::FindKeyValue(section, kUndoIdKey, id) || id.IsEmpty())
        return nullptr;
    for (TUndoItem& item : m.Items) {
        if (!SameBytes(item.UndoId, id))
            continue;
        if (item.StoredPos >= 0) {
            // The stored copy stays as it is for the states that point at it; the edited one
            // is stored again with the current state, under an id of its own. The section
            // takes the id too: with the old one it would pass for the stored copy, and the
            // edit would show in every earlier state that holds that copy.
            const TByteString fresh = m.NewUndoId();
            item.StoredPos = -1;
            item.UndoId = fresh;
            TIniItem::SetValue(TIniList::ForceKey(item.Snapshot.Get(), kUndoIdKey),
                               fresh.ToUnicode());
            SetUndoId(section, fresh.ToUnicode());
        }
        return item.Snapshot.Get();
    }
    return nullptr;
}

TIniSection* TIniUndo::GetSavedSection(const UnicodeString& sectionName) const
{
    TIniSection* section = TIniFile::FindSection(FDocument, sectionName);
    if (!section || section == FDocument)
        return nullptr;
    TByteString id;
    if (!TIniList::FindKeyValue(section, kUndoIdKey, id) || id.IsEmpty())
        return nullptr;
    for (const TUndoItem& item : FImpl->Items)
        if (SameBytes(item.UndoId, id))
            return item.Snapshot.Get();
    return nullptr;
}

TRef<TIniUndo> CreateIniUndo(bool inMemory, TIniFile* document)
{
    if (inMemory)
        return New<TIniUndo>(document);
    // One folder for every undo of the process; its held lock keeps other instances'
    // cleaners away. Made again when it went (the temporary folders were cleaned up).
    static UnicodeString folder;
    if (folder.empty() || !DirectoryExists(folder))
        CreateTempFolder(folder, true, false);
    TGUID guid;
    CreateGUID(guid);
    UnicodeString name = folder;
    if (name.empty() || !IsPathDelimiter(name.back()))
        name += PathDelim;
    name += GUIDToString(guid) + u".dat";
    auto stream = TRef<TStream>::Adopt(new TFileStream(name, GENERIC_READ | GENERIC_WRITE, 0,
                                                        CREATE_ALWAYS));
    return New<TIniUndo>(document, std::move(stream), name);
}

namespace {

// Whether no two sections of the document bear the same name (ignoring case): each is the one
// a lookup of its name finds.
bool SectionNamesUnique(TIniFile* doc)
{
    TSectionList* list = doc->SectionList();
    for (int32_t i = 0; i < list->Count(); ++i) {
        TIniSection* s = list->GetSection(i);
        if (TIniFile::FindSection(doc, s->GetName()) != s)
            return false;
    }
    return true;
}

// Drops and renames sections of the document in one pass: every item from the first section
// concerned on is taken out and put back in order, the dropped ones freed and the renamed
// ones named while out. In place a rename moves every later item twice and a drop once.
void DropAndRenameSections(TIniFile* doc, const std::unordered_set<TIniSection*>& drops,
                           const std::unordered_map<TIniSection*, UnicodeString>& renames)
{
    int32_t from = doc->Count();
    for (TIniSection* s : drops)
        from = std::min(from, s->Index());
    for (const auto& [s, name] : renames)
        from = std::min(from, s->Index());
    std::vector<TIniItem*> out(size_t(doc->Count() - from));
    for (int32_t i = doc->Count(); i-- > from;)
        out[size_t(i - from)] = doc->Extract(i);  // the document's reference, handed over
    for (TIniItem* item : out) {
        auto* section = item->Is<TIniSection>() ? static_cast<TIniSection*>(item) : nullptr;
        if (section && drops.count(section)) {
            Free(item);
            continue;
        }
        if (section)
            if (auto it = renames.find(section); it != renames.end())
                section->SetName(it->second);
        KOV_ASSERT(doc->Add(item) >= 0);
    }
}

// The numbers from first to last (both within int32) whose numbered section the arranger has
// to look at, ascending. A range wider than the document is read off the sections' own names:
// numbers can be sparse ("Slide1", "Slide5"), so the section count is no bound on the largest.
std::vector<int32_t> NumbersToVisit(TIniFile* doc, const UnicodeString& prefix, int32_t first,
                                    int32_t last)
{
    std::vector<int32_t> numbers;
    if (last < first)
        return numbers;
    TSectionList* list = doc->SectionList();
    if (int64_t(last) - first < int64_t(list->Count())) {
        for (int64_t k = first; k <= last; ++k)
            numbers.push_back(int32_t(k));
        return numbers;
    }
    const size_t n = prefix.size();
    for (int32_t i = 0; i < list->Count(); ++i) {
        const UnicodeString name = list->GetSection(i)->GetName();
        if (name.size() <= n || name.size() > n + 10 || !SameText(name.substr(0, n), prefix))
            continue;
        int64_t v = 0;
        bool digits = true;
        for (size_t c = n; c < name.size() && digits; ++c) {
            digits = name[c] >= u'0' && name[c] <= u'9';
            v = v * 10 + (name[c] - u'0');
        }
        if (digits && v >= first && v <= last)
            numbers.push_back(int32_t(v));
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

}  // namespace

void TIniUndo::ArrangeSections(const UnicodeString& prefix, int32_t first, int32_t oldCount,
                               const std::vector<TIniSection*>& sections)
{
    // Stray numbered sections in the new range would shadow the arranged ones: they go too.
    oldCount = int32_t(std::clamp<int64_t>(std::max<int64_t>(oldCount, int64_t(sections.size())),
                                           0, INT32_MAX));
    std::vector<TIniSection*> listed;
    for (TIniSection* s : sections)
        if (s && s->Parent() == FDocument)
            listed.push_back(s);
    std::sort(listed.begin(), listed.end());
    auto isListed = [&](TIniSection* s) {
        return std::binary_search(listed.begin(), listed.end(), s);
    };
    auto numberOf = [&](int64_t k) { return first + int32_t(k); };
    const int64_t lastNumber = std::min<int64_t>(
        INT32_MAX, int64_t(first) + std::max<int64_t>(oldCount, int64_t(sections.size())) - 1);
    auto inRange = [&](int64_t k) { return int64_t(first) + k <= lastNumber; };

    if (SectionNamesUnique(FDocument)) {
        // One name, one section: every lookup below is answered by the document as it stands,
        // with what the steps before it dropped or renamed left out; then all of it is done in
        // one pass.
        std::unordered_set<TIniSection*> drops;
        for (int32_t number : NumbersToVisit(FDocument, prefix, first, int32_t(lastNumber))) {
            TIniSection* s = FDocument->FindSectionNumbered(prefix, number);
            if (s && !isListed(s))
                drops.insert(s);
        }
        std::unordered_map<TIniSection*, UnicodeString> renames;
        std::vector<std::pair<size_t, TIniSection*>> made;
        for (size_t i = 0; i < sections.size(); ++i) {
            TIniSection* s = sections[i];
            if (!s || s->Parent() != FDocument) {
                made.emplace_back(i, nullptr);
                continue;
            }
            // A section already in its place stays as it is.
            TIniSection* found = inRange(int64_t(i))
                                     ? FDocument->FindSectionNumbered(prefix, numberOf(int64_t(i)))
                                     : nullptr;
            if (found && (drops.count(found) || renames.count(found)))
                found = nullptr;  // gone or renamed by a step before
            if (found != s)
                renames.insert_or_assign(s, prefix + IntToStr(first + int32_t(i)));
        }
        if (drops.size() + renames.size() > size_t(kUndoFewRenames)) {
            DropAndRenameSections(FDocument, drops, renames);
        } else {
            for (TIniSection* s : drops)
                Free(s);
            for (const auto& [s, name] : renames)
                s->SetName(name);
        }
        for (const auto& [i, unused] : made) {
            auto* s = new TIniSection();
            FDocument->Add(s);
            s->SetName(prefix + IntToStr(first + int32_t(i)));
        }
        return;
    }

    // Sections that share a name: step by step, each lookup seeing the steps before it.
    for (int32_t number : NumbersToVisit(FDocument, prefix, first, int32_t(lastNumber))) {
        TIniSection* s = FDocument->FindSectionNumbered(prefix, number);
        if (!s || isListed(s))
            continue;
        Free(s);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        const UnicodeString name = prefix + IntToStr(first + int32_t(i));
        TIniSection* s = sections[i];
        bool made = false;
        if (!s || s->Parent() != FDocument) {
            s = new TIniSection();
            FDocument->Add(s);
            made = true;
        }
        // A section already in its place stays as it is.
        if (made || FDocument->FindSectionNumbered(prefix, first + int32_t(i)) != s)
            s->SetName(name);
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
