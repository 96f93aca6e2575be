// winResUtils - the resources of program modules as a resource source.
#include "winResUtils.h"
#include "BaseBackEnd.h"
#include "qxCaseFolding.h"
#include "qxFileUtils.h"
#include "qxPasRes.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

// Presents the program's compiled-in resources as a resource source that can be listed and read by
// name. A request's TResType is turned into a numeric resource type, and names that are numbers
// are brought to one decimal form before the compiled-in data is searched. Opening a path tries
// the program's own file first and hands other paths to the opener saved at start-up.
constexpr int32_t kMaxNumericResourceId = 65535;

TOpenResSourceFunc gPreviousResSourceOpener = nullptr;

// A name that is a decimal number up to 65535 names a numeric id: "007" and "7" are one.
UnicodeString NormalResourceName(const UnicodeString& name)
{
    // Five characters hold every id up to 65535 and keep n far from overflow; "000007" has six and
    // stays text.
    if (name.empty() || name.size() > 5)
        return name;
    int32_t n = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9')
            return name;
        n = n * 10 + (c - u'0');
    }
    // "70000" passes the length test but is above the limit, so it stays a text name.
    return n <= kMaxNumericResourceId ? IntToStr(n) : name;
}

}  // namespace

TResModule LoadResourceModule(const UnicodeString& path)
{
    if (path.empty() || ExeName.empty())
        return 0;
    return SameFileName(ExpandPath(path), ExeName) ? kProgramResModule : 0;
}

void FreeResourceModule(TResModule)
{
    // The program's resources are part of it: nothing to free.
}

void LoadResourceBytes(std::vector<uint8_t>& bytes, TResModule module,
                       const UnicodeString& name, int32_t resourceType)
{
    bytes.clear();
    if (module != kProgramResModule || name.empty())
        return;
    const TCompiledResource* res = FindCompiledResource(NormalResourceName(name), resourceType);
    if (!res)
        return;
    TRef<TPasRes> block = OpenCompiledResource(*res);
    // The upper bound also keeps the narrowing of size to int32_t below lossless.
    const int64_t size = block->GetSize();
    if (size <= 0 || size > kMaxResourceBytes)
        return;
    bytes.resize(size_t(size));
    block->Read(std::span<uint8_t>(bytes), 0, int32_t(size));
}

int32_t WinResourceType(const TResType& resType)
{
    switch (resType.Kind) {
    case kResIconGroup: return kResourceTypeIconGroup;
    case kResIcon: return kResourceTypeIcon;
    case 2: {
        const int32_t n = StrToIntDef(resType.Name, -1);
        return n >= 0 && n <= kMaxNumericResourceId ? n : -1;
    }
    default: return -1;
    }
}

// ---- TWinResSource ----

bool TWinResSource::Open(const UnicodeString& name, TResModule module, bool ownsModule)
{
    // Closing first frees an owned earlier module and leaves name and ownership empty if the early
    // return is taken.
    Close();
    FModule = module;
    if (module == 0)
        return false;
    Name = name;
    FOwnsModule = ownsModule;
    return true;
}

void TWinResSource::Close()
{
    if (FOwnsModule)
        FreeResourceModule(FModule);
    FModule = 0;
    FOwnsModule = false;
    Name.clear();
}

void TWinResSource::Dispose()
{
    Close();
    TResSource::Dispose();
}

TRef<TResList> TWinResSource::ListResources(const TResType& resType, int32_t maxCount)
{
    const int32_t type = WinResourceType(resType);
    if (FModule != kProgramResModule || maxCount <= 0 || type < 0)
        return {};
    auto list = New<TResList2>(resType, maxCount);
    ForEachCompiledResource(
        type,
        [](const TCompiledResource& r, void* c) {
            // The callback captures nothing, so the list travels through the void pointer.
            auto* l = static_cast<TResList2*>(c);
            l->Add(NormalResourceName(UTF8ToUnicode(r.Name)));
            // The count is tested after adding, which is why a maxCount below 1 is refused before
            // the walk starts.
            return l->Count() < l->MaxCount;
        },
        list.Get());
    if (list->Count() == 0)
        return {};
    return list;
}

void TWinResSource::LoadResourceData(std::vector<uint8_t>& data, const TResType& resType,
                                     const UnicodeString& name)
{
    data.clear();
    const int32_t type = WinResourceType(resType);
    if (FModule == 0 || type < 0)
        return;
    LoadResourceBytes(data, FModule, name, type);
}

TRef<TResSource> OpenModuleResourceSource(const UnicodeString& path)
{
    if (const TResModule module = LoadResourceModule(path)) {
        auto source = New<TWinResSource>();
        // Passing true makes the source responsible for the module, so its Close frees it.
        source->Open(path, module, true);
        return source;
    }
    return gPreviousResSourceOpener ? gPreviousResSourceOpener(path) : TRef<TResSource>();
}

void InitWinResUtilsModule()
{
    // Must run once: a second run would save OpenModuleResourceSource as its own predecessor, and
    // a path of another file would recurse without end.
    gPreviousResSourceOpener = BaseBackEnd().OpenResSource;
    BaseBackEnd().OpenResSource = &OpenModuleResourceSource;
}

void FinishWinResUtilsModule()
{
    // An opener installed later on top of this one is left in place.
    if (BaseBackEnd().OpenResSource == &OpenModuleResourceSource)
        BaseBackEnd().OpenResSource = gPreviousResSourceOpener;
    gPreviousResSourceOpener = nullptr;
}

}  // namespace kov
