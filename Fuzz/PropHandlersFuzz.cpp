// Fuzz target: the object property table's value handlers over key texts from the input. An
// object (by the first byte: an image, a video linked to a clip of the project's clip tracks,
// or a button with a text child and a keyframe) gets its keys from the input, each handler row
// loads its value, saves a text from the input and loads again; every visibility rule reads a
// value from the input. Nothing may crash or trip an assertion; numbers the handlers store read
// back as finite numbers, and a clip time shows as a time text.
//
// Input: byte 0 picks the object; the rest is lines, taken in order as the values of the keys
// below, then as the texts saved.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "qxIni.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectProps.h"
#include "qxUTF8.h"
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr const char* kObjectKeys[] = {
    "MipLodBias", "HideMode", "BtnMinWidth", "StartVideoTime", "Duration", "FPSMultiplier",
    "StartKOVTime", "Volume", "ChromaEnable", "ChromaDelta", "ClipGUID", "GUID", "UseSpeeds",
    "Speeds", "Mute", "LoadFromDisk"};
constexpr const char* kClipKeys[] = {"MasterID", "ClipCaption", "FPSMultiplier", "Volume",
                                     "StartVideoTime", "Duration"};
constexpr const char* kFrameKeys[] = {"ScaleX", "ScaleY", "Position"};

// The project's sections for the clip rows.
class TFuzzEditorSrc : public TKovEditorSrc {
public:
    TRef<TIniFile> Doc;
    int32_t GetSlideCount() override { return 1; }
    int32_t SaveUndoState(int32_t) override { return 0; }
    TIniFile* GetProjectIni() override { return Doc.Get(); }
    bool GetObjectFileName(TKovObjectProps*, UnicodeString&) override { return false; }
    bool GetScreenSize(int32_t& w, int32_t& h, bool& full) override
    {
        w = 800;
        h = 600;
        full = false;
        return true;
    }
    int32_t GetProjectSlideCount() override { return 1; }
    TIniSection* FindSection(const UnicodeString& name) override
    {
        return TIniFile::FindSection(Doc.Get(), name);
    }
    TIniObject* GetSlideRoot(int32_t) override { return nullptr; }
    int32_t GetSlideStartTime(int32_t) override { return 0; }
    void GetSlideTiming(TKovSlideTimes& t, int32_t) override { t = {5000, 0, 0}; }
    bool UpdateScaleTimes(int32_t) override { return false; }
    bool IsScaleMode() override { return false; }
};

struct TLines {
    std::vector<std::string> Items;
    size_t Next = 0;
    std::string Take() { return Next < Items.size() ? Items[Next++] : std::string(); }
    // The next line as text; a line that is not UTF-8 reads as an empty one.
    kov::UnicodeString TakeText()
    {
        kov::UnicodeString text;
        kov::fuzz::FuzzText(Take(), text);
        return text;
    }
};

std::string KeyLine(const char* key, const std::string& value)
{
    return std::string(key) + "=" + value + "\r\n";
}

void CheckFinite(TKovObjectProps* o, const char16_t* key)
{
    const UnicodeString text = o->ReadString(key, UnicodeString());
    if (text.empty())
        return;
    const double x = TIniItem::GetFloat(o->FindValue(key), 0);
    if (!std::isfinite(x))
        fuzz::FuzzFail("a handler stored a number that is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::FuzzPrivateHome("kov-prop-handlers-fuzz-home");
    fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TLines lines;
    std::string line;
    for (size_t i = 1; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\n' || c == '\r') {
            lines.Items.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.Items.push_back(line);

    std::string object;
    const int kind = data[0] % 3;
    object += kind == 0 ? "object O:Image\r\n" : kind == 1 ? "object O:Video\r\n"
                                                            : "object O:Button\r\n";
    for (const char* key : kObjectKeys)
        object += KeyLine(key, lines.Take());
    if (kind == 2) {
        object += "object T:Text\r\nMipLodBias=" + lines.Take() +
                  "\r\nobject K:KeyPoint\r\nTime=0\r\ngrps=255\r\n";
        for (const char* key : kFrameKeys)
            object += KeyLine(key, lines.Take());
        object += "end\r\nend\r\n";
    }
    object += "end\r\n";
    std::string clip = "[Tracks]\r\nobject C:VideoClip\r\nClipGUID={C}\r\n";
    for (const char* key : kClipKeys)
        clip += KeyLine(key, lines.Take());
    clip += "end\r\n";
    const std::string text = clip + "[Slide]\r\nobject Container:Root\r\n" + object + "end\r\n";

    auto src = New<TFuzzEditorSrc>();
    src->Doc = New<TIniFile>();
    if (!src->Doc->LoadFromStream(
            fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(text.data()), text.size()).Get()))
        return 0;
    TIniSection* slide = TIniFile::FindSection(src->Doc.Get(), u"Slide");
    TIniObject* root = slide ? slide->FindObject(u"Container") : nullptr;
    if (!root)
        return 0;
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(root, TKovSlideTimes{5000, 0, 0});
    if (props->ChildCount() == 0)
        return 0;
    TKovObjectProps* o = props->Children[0];

    TPropCfgList* table = GetPropCfgList();
    // Only what a handler stored is checked: keys no row of this object handles keep the
    // input's text, "1e315" too.
    std::set<UnicodeString> stored;
    for (TPropCfg* row : table->Rows) {
        if (!row->Handler || !row->AppliesTo(o->Type))
            continue;
        stored.insert(row->Key);
        UnicodeString shown;
        row->LoadValue(src.Get(), o, shown);
        const UnicodeString typed = lines.TakeText();
        row->SaveValue(src.Get(), o, typed.empty() ? shown : typed);
        row->LoadValue(src.Get(), o, shown);
        if (row->Handler == &ClipTimeHandler && (shown.empty() || shown.find(u':') == UnicodeString::npos))
            fuzz::FuzzFail("a clip time does not show as a time text");
    }
    for (const char16_t* key : {u"MipLodBias", u"BtnMinWidth", u"StartVideoTime", u"Duration",
                                u"StartKOVTime", u"FPSMultiplier"})
        if (stored.count(key))
            CheckFinite(o, key);
    for (TPropCfg* row : table->Rows)
        if (row->DependPredicate)
            PredicateShows(row->DependPredicate, lines.TakeText());
    return 0;
}
