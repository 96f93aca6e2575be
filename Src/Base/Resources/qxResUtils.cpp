// qxResUtils - named resources wherever they are kept: resource sources and the container.
#include "qxResUtils.h"
#include "BaseBackEnd.h"
#include "qxCaseFolding.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include <cstring>

namespace kov {

namespace {

constexpr uint8_t kQxResMagic[6] = {'Q', 'X', 'R', 'E', 'S', '0'};
// The magic and the index length: the smallest container.
constexpr int64_t kQxResMinSize = 14;

// Exactly count bytes at the stream's position into dest; false on a short read.
bool ResReadExactly(TStream& s, uint8_t* dest, int32_t count)
{
    return s.Read(std::span<uint8_t>(dest, size_t(count)), 0, count) == count;
}

uint32_t ResLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// ---- TResList, TResSource ----

int32_t TResList::Add(const UnicodeString& name)
{
    Names.push_back(name);
    return Count() - 1;
}

UnicodeString TResSource::GetResourceName(const TResType& resType, int32_t index)
{
    if (index < 0 || index == INT32_MAX)
        return {};
    TRef<TResList> list = ListResources(resType, index + 1);
    if (!list || index >= list->Count())
        return {};
    return list->Names[size_t(index)];
}

TRef<TMemStream> TResSource::LoadResourceStream(const TResType& resType,
                                                const UnicodeString& name)
{
    std::vector<uint8_t> data;
    LoadResourceData(data, resType, name);
    if (data.empty())
        return {};
    auto s = New<TMemStream>();
    s->SetSize(int64_t(data.size()));
    std::memcpy(s->Data(), data.data(), data.size());
    s->SetPosition(0);
    return s;
}

// ---- TQxResSource ----

UnicodeString TQxResSource::SectionOf(const TResType& resType)
{
    switch (resType.Kind) {
    case kResIconGroup: return u"icogrp";
    case kResIcon: return u"icon";
    default: return resType.Name;
    }
}

UnicodeString TQxResSource::KeyOf(const UnicodeString& name)
{
    KOV_ASSERT(!name.empty());
    // INI keys cannot begin with a digit, and "_" marks the names so escaped.
    const char16_t c = name[0];
    if ((c >= u'0' && c <= u'9') || c == u'_')
        return u"_" + name;
    return name;
}

bool TQxResSource::Open(TStream* stream, bool ownsStream)
{
    Close();
    if (!stream)
        return false;
    if (!ownsStream)
        TRefObject::AddRef(stream);
    FStream = stream;

    const int64_t size = stream->GetSize();
    uint8_t head[6];
    uint8_t tail[4];
    bool ok = size >= kQxResMinSize;
    if (ok) {
        stream->SetPosition(0);
        ok = ResReadExactly(*stream, head, 6) && std::memcmp(head, kQxResMagic, 6) == 0;
    }
    int64_t indexStart = 0;
    uint32_t indexLength = 0;
    if (ok) {
        stream->SetPosition(size - 4);
        ok = ResReadExactly(*stream, tail, 4);
        indexLength = ResLE32(tail);
        indexStart = size - 4 - int64_t(indexLength);
        ok = ok && indexStart >= 6 && indexStart <= size - 4 && indexLength <= kMaxResIndexBytes;
    }
    if (ok) {
        auto text = New<TMemoryStream>();
        text->SetSize(int64_t(indexLength));
        stream->SetPosition(indexStart);
        ok = indexLength == 0 || ResReadExactly(*stream, text->Data(), int32_t(indexLength));
        if (ok) {
            text->SetPosition(0);
            FIndex = New<TIniFile>().Detach();
            // An empty index is an empty document (the INI loader wants some text).
            ok = indexLength == 0 || FIndex->LoadFromStream(text.Get());
            // The index serves the whole run: its entries are made now, not at later lookups.
            if (ok)
                FIndex->MakeAllItems();
        }
    }
    if (!ok) {
        Close();
        return false;
    }
    FSize = size;
    return true;
}

void TQxResSource::Close()
{
    FreeAndNil(FIndex);
    FreeAndNil(FStream);
    FSize = 0;
}

void TQxResSource::Dispose()
{
    Close();
    TResSource::Dispose();
}

TRef<TResList> TQxResSource::ListResources(const TResType& resType, int32_t)
{
    if (!FStream)
        return {};
    auto list = New<TResList>(resType);
    TIniSection* section = FIndex->ForceSection(SectionOf(resType));
    for (int32_t i = 0; i < section->Count(); ++i) {
        TIniItem* item = section->Items(i);
        if (!item->IsKey())
            continue;
        UnicodeString name = item->GetName();
        if (!name.empty() && name[0] == u'_')
            name.erase(0, 1);
        list->Add(name);
    }
    return list;
}

void TQxResSource::LoadResourceData(std::vector<uint8_t>& data, const TResType& resType,
                                    const UnicodeString& name)
{
    data.clear();
    const UnicodeString key = KeyOf(name);
    if (!FStream)
        return;
    const int64_t offset = FIndex->ReadInteger(SectionOf(resType), key, 0);
    if (offset <= 0 || offset + 4 >= FSize)
        return;
    uint8_t head[4];
    FStream->SetPosition(offset);
    if (!ResReadExactly(*FStream, head, 4))
        return;
    const int32_t length = int32_t(ResLE32(head));
    // The test is against the file's size: an entry running into the index still loads.
    if (length < 0 || length > kMaxResourceBytes || offset + length + 4 >= FSize)
        return;
    data.resize(size_t(length));
    if (length > 0 && !ResReadExactly(*FStream, data.data(), length))
        data.clear();
}

// ---- Choosing a source ----

TRef<TResSource> OpenResSource(const UnicodeString& fileName)
{
    if (SameText(ExtractFileExt(fileName), u".qxres")) {
        TRef<TStream> s;
        try {
            s = ReadFile(fileName);
        } catch (const TCommonException&) {
            // A container that exists but cannot be read is offered to the hook like any file.
        }
        if (s) {
            auto source = New<TQxResSource>();
            if (source->Open(s.Detach(), true)) {
                source->Name = fileName;
                return source;
            }
        }
    }
    const TOpenResSourceFunc open = BaseBackEnd().OpenResSource;
    return open ? open(fileName) : TRef<TResSource>();
}

UnicodeString SplitResPath(const UnicodeString& path, int32_t& index)
{
    index = 0;
    UnicodeString result = path;
    const size_t comma = path.rfind(u',');
    if (comma != UnicodeString::npos) {
        index = StrToIntDef(path.substr(comma + 1), 0);
        result = path.substr(0, comma);
    }
    if (!result.empty())
        result = ExpandPath(result);
    return result;
}

}  // namespace kov
