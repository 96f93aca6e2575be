// Fixtures of the Styles page tests: a windowless tree with a list to put items in, a property
// with attributes of the test's choice, and small styles loaded from the style fixtures.
#pragma once
#include "ControlLibTestUtil.h"
#include "KovLangTexts.h"
#include "StylesTestSupport.h"
#include "qxFrameList.h"
#include "qxIni.h"
#include "qxTemplates.h"
#include "qxXMLTemplates.h"
#include <fstream>
#include <map>
#include <string>

namespace kov::test {

// A property whose attributes are the test's.
class TTestStyleProp : public TBaseProp {
public:
    TTestStyleProp(UnicodeString guid, std::map<UnicodeString, UnicodeString> attributes)
        : Guid(std::move(guid)), Attributes(std::move(attributes))
    {
    }
    UnicodeString GetGUID() override { return Guid; }
    UnicodeString GetSubtype() override { return u"function"; }
    UnicodeString GetCaption() override { return u"Zoom"; }
    UnicodeString GetFields() override { return {}; }
    UnicodeString GetMeasure() override { return u"%"; }
    UnicodeString ReadAttribute(const UnicodeString& name) override
    {
        auto it = Attributes.find(name);
        return it == Attributes.end() ? UnicodeString() : it->second;
    }
    UnicodeString Guid;
    std::map<UnicodeString, UnicodeString> Attributes;
};

// A 400 x 300 windowless tree holding one list that fills it.
struct TListTree {
    TListTree()
    {
        List = CreateFrameList(Tree.Root->CreateChildFrame(), u"list");
        List->SetBoundsRect({0, 0, 400, 300});
    }
    void RunUpdates() { Tree.Device->ProcessUpdates(); }
    TFixedTree Tree;
    TFrameList* List = nullptr;
};

// Counts the events of one code fired on a control.
class TStyleEventLog : public TEventHandler {
public:
    TStyleEventLog(TFrameControl* control, int32_t code) : Code(code)
    {
        control->GetEvents()->Add(code, this);
    }
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        if (code == Code) {
            ++Count;
            LastParam = param;
        }
    }
    int32_t Code;
    int Count = 0;
    void* LastParam = nullptr;
};

// A style written into temp and loaded; author replaces the fixtures' "A" when given.
inline TRef<TXMLKOVTemplate> LoadStyle(const TTempFolder& temp, const TStyleSpec& spec,
                                       const std::string& author = "A")
{
    const fs::path folder = WriteStyle(temp.Path(), spec);
    if (author != "A") {
        std::string xml = StyleXml(spec);
        const std::string from = "author=\"A\"";
        xml.replace(xml.find(from), from.size(), "author=\"" + author + "\"");
        WriteBytes(folder / "style.xml", xml);
    }
    return LoadXMLTemplate(U((folder / "style.xml").string()));
}

// The language files of a folder of its own holding an "English.ini" of text (the style
// windows' texts come from there) while it lives; none afterwards.
class TLanguageTexts {
public:
    explicit TLanguageTexts(const std::string& text)
    {
        std::ofstream(FFolder.Path() / "English.ini") << text;
        LoadLanguageFiles(FFolder / "", u"English");
    }
    ~TLanguageTexts() { FreeLanguageFiles(); }

private:
    TTempFolder FFolder;
};

}  // namespace kov::test
