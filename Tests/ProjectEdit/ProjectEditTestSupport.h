// Helpers of the project-edit tests: a language file of their own, documents from text, blocks
// by path, files written and read.
#pragma once
#include "IniTestDoc.h"
#include "KovLangTexts.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "qxLocal.h"
#include "qxIni.h"
#include <filesystem>
#include <fstream>
#include <string>

namespace kov::test {

// The language file of these tests: "M_Obj_TextName" is "Text", "M_Obj_RectangleName" is
// missing (its names show the marker).
inline void UseTestLanguage()
{
    static TTempFolder* folder = [] {
        auto* f = new TTempFolder;  // lives until exit
        std::ofstream(f->Path() / "English.ini", std::ios::binary)
            << "[Objects]\r\nM_Obj_TextName=Text\r\nM_Obj_RichText=RichText\r\n"
               "M_Obj_FrameName=Frame\r\nM_Obj_ButtonName=Button\r\n"
               "M_Obj_MaskContainerName=Mask container\r\nM_Obj_MaskContentName=Content\r\n"
               "M_Obj_MaskStencilName=Stencil\r\nM_Obj_MaskName=Mask\r\n"
               "M_Obj_VideoName=Video\r\nM_Obj_TextCommentName=Comment\r\n"
               "[AddMask]\r\nType1=Rectangle\r\nType2=Ellipse\r\nLens=Lens glass\r\n";
        return f;
    }();
    // A test that made the program object again has dropped the files: load them again.
    if (GetTranslationOrMark(u"Objects", u"M_Obj_TextName") != u"Text") {
        FreeLanguageFiles();
        LoadLanguageFiles(folder->Path().u16string(), u"English");
    }
}

// The object block at a ":"-separated path of a document ("Slide1:Root:Text1").
inline TIniObject* Block(TIniFile* doc, const UnicodeString& path)
{
    TIniItem* item = doc->ResolvePath(path + u":", u':', false);
    return item && item->Is<TIniObject>() ? static_cast<TIniObject*>(item) : nullptr;
}

inline UnicodeString Key(TIniList* list, const UnicodeString& key)
{
    return TIniList::ReadString(list, key, u"<missing>");
}

// The names of the object blocks directly in list, joined by ",".
inline UnicodeString ChildNames(TIniList* list)
{
    UnicodeString s;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        s += (s.empty() ? u"" : u",") + o->GetName();
    return s;
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kov::test
