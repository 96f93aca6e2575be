// Helpers of the text animation tests: the options column on a fixed tree, language texts of the
// test's own, and preset folders in a temporary folder.
#pragma once
#include "ProjectBackEnd.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovLangTexts.h"
#include "qxFrameContainers.h"
#include "qxFrameControlValues.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxPresetStore.h"
#include "qxTextTransformAnimationProps.h"
#include "qxTextTransformPanels.h"
#include "qyFileUtils.h"
#include <map>
#include <string>

namespace kov::test {

// Rules JSON text (bare names) into a new object.
inline TRef<TJSONObject> Rules(std::string_view text)
{
    TRef<TJSONItem> item = ParseJSONString(text);
    TRef<TJSONObject> obj = NewJSONObject();
    if (item)
        obj->CopyFrom(item.Get());
    return obj;
}

inline std::string RulesText(const TJSONItem* item)
{
    std::string out;
    JSONToString(out, item);
    return out;
}

struct TextAnimationFixture : testing::Test {
    TTempFolder Folder;
    TFixedTree Tree;
    TFrameContentPanel* Column = nullptr;
    TTextOptionsList* List = nullptr;
    std::map<std::pair<UnicodeString, UnicodeString>, UnicodeString> Texts;
    int32_t Changes = 0;

    void SetUp() override
    {
        UserPresetFolder = Folder / "user";
        SharedPresetFolder = Folder / "shared";
        Texts[{u"Common", u"BtnOk"}] = u"OK";
        Texts[{u"TextTransform", u"EffStyle_Off"}] = u"Off";
        ProjectBackEnd().LangText = [this](const UnicodeString& s, const UnicodeString& k,
                              const UnicodeString& def) {
            auto it = Texts.find({s, k});
            return it == Texts.end() ? def : it->second;
        };
        Column = CreateContentPanel(Tree.Root->CreateChildFrame(), nullptr, true);
        Column->SetBoundsRect({0, 0, 300, 300});
    }
    void TearDown() override
    {
        ProjectBackEnd().LangText = nullptr;
        UserPresetFolder.clear();
        SharedPresetFolder.clear();
    }
    // The presets file of list 0 (user) or 1 (shared), written before the list opens its store.
    void WritePresets(int32_t list, std::string_view text)
    {
        const UnicodeString file =
            Folder / (list == 0 ? "user/TextAnimation.ini" : "shared/TextAnimation.ini");
        ForceDirectories(ExtractFilePath(file, false));
        ASSERT_TRUE(IniDocFromText(text)->SaveToFile(file));
    }
    TTextOptionsList* Make()
    {
        List = CreateTextOptionsList(Column);
        List->OnChange = [this](TFrameOptionsList2*, TPanelOptionItem*, bool) { ++Changes; };
        return List;
    }
    void Load(std::string_view rules) { List->SetData(Rules(rules)); }
    TKeyFrameOptions* Effect(int32_t dir)
    {
        return static_cast<TKeyFrameOptions*>(List->Panels[size_t(dir * 4)]);
    }
    // level 0 glyphs, 1 words, 2 lines.
    TGlyphOrderOptions* Order(int32_t dir, int32_t level)
    {
        return static_cast<TGlyphOrderOptions*>(List->Panels[size_t(dir * 4 + 3 - level)]);
    }
    TJSONItem* At(const UnicodeString& path) { return FindPath(List->Data.Get(), path); }
    UnicodeString Text(const UnicodeString& path) { return TJSONItem::GetString(At(path)); }
    // The names of the panel's rows, in order.
    static std::vector<UnicodeString> RowNames(TFrameOptionsPanel* p)
    {
        std::vector<UnicodeString> names;
        for (TPanelOptionItem* it : p->Items)
            names.push_back(it->GetName());
        return names;
    }
};

}  // namespace kov::test
