// Fuzz target: "mods.ini" template files from the input, turned into the object editor's
// template menus for every parameter group; every command of those menus, and commands cut
// from the input, applied to a keyframe block. Nothing may crash or trip an assertion; menus
// stay within their item cap, and a command either makes exactly one block with a braced GUID
// as its "id" or leaves the keyframe as it was.
//
// Input: byte 0 picks the blur parameter count; the rest is the template file's text. Lines of
// it that start with "!" are also applied as commands.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "qxIni.h"
#include "qxKovObjectEditorMods.h"
#include "qxKovObjectProps.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr size_t kMaxCommandsPerInput = 200;

int32_t CountItems(const TMenuDesc* menu, int32_t depth)
{
    if (depth > kMaxModsMenuDepth + 2)
        fuzz::FuzzFail("a template menu nests deeper than its cap");
    int32_t n = menu->Count();
    for (const TMenuItemDesc& item : menu->Items)
        if (item.SubMenu)
            n += CountItems(item.SubMenu, depth + 1);
    return n;
}

void CollectCommands(const TMenuDesc* menu, std::vector<UnicodeString>& out)
{
    for (const TMenuItemDesc& item : menu->Items) {
        if (item.SubMenu)
            CollectCommands(item.SubMenu, out);
        else if (!item.IsSeparator() && out.size() < kMaxCommandsPerInput)
            out.push_back(UTF8ToUnicode(item.Command));
    }
}

int32_t BlockCount(TIniList* list)
{
    int32_t n = 0;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        ++n;
    return n;
}

void Apply(TIniFile* mods, TIniList* key, const UnicodeString& command)
{
    const int32_t before = BlockCount(key);
    const UnicodeString id = ApplyModCommandFrom(mods, key, command);
    const int32_t after = BlockCount(key);
    if (id.empty()) {
        if (after != before)
            fuzz::FuzzFail("a command without a template changed the keyframe");
        return;
    }
    if (after != before + 1)
        fuzz::FuzzFail("a template did not make exactly one block");
    if (id.size() != 38 || id.front() != u'{' || id.back() != u'}')
        fuzz::FuzzFail("a new block's id is not a braced GUID");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t blur = data[0] % 5;
    auto mods = New<TIniFile>();
    if (!mods->LoadFromStream(fuzz::FuzzStream(data + 1, size - 1).Get()))
        return 0;
    auto target = New<TIniFile>();
    TIniObject* key = TIniObject::Create(target->ForceSection(u"S"), u"K", u"KeyPoint");
    std::vector<UnicodeString> commands;
    for (int32_t group = -1; group <= kObjectGroupCount; ++group) {
        auto menu = TRef<TMenuDesc>::Adopt(BuildModsMenuFrom(mods.Get(), group, u"Base", blur));
        if ((group < 0 || group >= kObjectGroupCount) && menu->Count() != 0)
            fuzz::FuzzFail("a group that does not exist has a menu");
        // Per group: the templates of three sections, their groups and the parameter submenus.
        if (CountItems(menu.Get(), 0) > 3 * kMaxModsMenuItems + 16)
            fuzz::FuzzFail("a template menu grew past its cap");
        CollectCommands(menu.Get(), commands);
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    while (at < text.size() && commands.size() < kMaxCommandsPerInput) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        UnicodeString command;
        if (text[at] == '!' &&
            fuzz::FuzzText(std::string_view(text).substr(at + 1, end - at - 1), command))
            commands.push_back(command);
        at = end + 1;
    }
    for (const UnicodeString& command : commands)
        Apply(mods.Get(), key, command);
    // The blocks made copy into another keyframe one for one.
    TIniObject* copy = TIniObject::Create(target->ForceSection(u"S"), u"K2", u"KeyPoint");
    CopyObjectBlocks(copy, key);
    if (BlockCount(copy) != BlockCount(key))
        fuzz::FuzzFail("copying the blocks lost some");
    return 0;
}
