// Fixtures of the theme editor tests: a store folder with styles in named categories and an
// editor on a windowless frame tree.
#pragma once
#include "ControlLibTestUtil.h"
#include "StylesTestSupport.h"
#include "ThemeEditor.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxTimer2.h"
#include "qxApplication.h"
#include "qxHeadlessApp.h"
#include <string>
#include <vector>

namespace kov::test {

// One headless application for the program: the editors' timers tick on its main-thread queue,
// which no test pumps, so the timed previews run only when a test calls them.
class TThemeAppEnvironment : public testing::Environment {
public:
    void SetUp() override { CreateHeadlessApplication(); }
    void TearDown() override
    {
        if (Application)
            Free(Application);
    }
};
inline testing::Environment* const kThemeAppEnvironment =
    testing::AddGlobalTestEnvironment(new TThemeAppEnvironment);

struct TThemeStyle {
    int N;
    std::string Name, Category;
};

// Styles 1..n of the store folder, written with their index.
inline void WriteThemeStore(TStoreFolder& folder, const std::vector<TThemeStyle>& styles)
{
    std::string index;
    for (const TThemeStyle& st : styles) {
        TStyleSpec s;
        s.GuidText = Guid(st.N);
        s.Name = st.Name;
        s.Subtype = st.Category;
        WriteStyle(folder.Store(), s);
        index += IndexEntry(s, folder.Store());
    }
    WriteBytes(folder.Store() / "styles.ini", index);
}

// Themes are built by hand: "name" the theme name, keys as in the document.
inline TRef<TIniObject> ThemeObject(const std::vector<std::pair<std::string, std::string>>& keys)
{
    auto t = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"T", u"G"));
    for (const auto& [k, v] : keys)
        TIniList::WriteString(t.Get(), U(k), U(v));
    return t;
}

class ThemeEditorCase : public testing::Test {
protected:
    void SetUp() override
    {
        WriteThemeStore(Folder, {{1, "One", "Cat 10"},
                                 {2, "Two", "Cat 2"},
                                 {3, "Three", "Cat 2"},
                                 {4, "Four", "Mixed"},
                                 {5, "Five", "Mixed"}});
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
        Host = HandToParent(new TFramePanel(Tree.Root->CreateChildFrame()), u"host");
        Host->SetBoundsRect({0, 0, 800, 600});
        Editor = CreateThemeEditor(Host);
        Editor->SetStyleStores({Store.Get()});
    }
    void TearDown() override
    {
        BeginFrameUpdate();
        Tree.Root->FreeChildren();
        EndFrameUpdate();
    }
    void Load(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        auto theme = ThemeObject(keys);
        Editor->SetTheme(theme.Get(), u"G", u"T");
    }
    // The rows' item values, "; "-joined.
    std::string Rows()
    {
        std::string r;
        for (int32_t i = Editor->FirstStyleRow; i < Editor->Options->LineCount(); ++i)
            if (auto* item = Editor->GetRowItem(i))
                r += (r.empty() ? "" : "; ") + S8(item->GetItemValue());
        return r;
    }
    // Tree rows: "[caption:state]" categories, "name:0/2" styles, top to bottom.
    std::string TreeRows()
    {
        std::string r;
        TFrameList* list = Editor->StyleTree->List;
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            if (!r.empty())
                r += " ";
            if (auto* g = dynamic_cast<TGroupListItem*>(list->GetItem(i)))
                r += "[" + S8(g->Category) + ":" + std::to_string(g->GetState()) + "]";
            else if (auto* s = dynamic_cast<TStyleListItem*>(list->GetItem(i)))
                r += S8(s->Info.Name) + ":" + (s->IsChecked() ? "2" : "0");
        }
        return r;
    }
    std::string Key(const TRef<TIniObject>& t, const char16_t* key)
    {
        TIniItem* item = TIniList::FindKey(t.Get(), key);
        return item ? S8(TIniItem::GetValue(item)) : "(none)";
    }

    TStoreFolder Folder;
    TFixedTree Tree;
    TRef<TKOVStyleStorage> Store;
    TFramePanel* Host = nullptr;
    TThemeEditor* Editor = nullptr;
};

}  // namespace kov::test
