// The keys of text objects, the keyframe numbers and the default comment text: what every
// value a block can hold reads as, and that the writers store what saved projects hold.
#include "KovDocTextKeys.h"
#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <cfloat>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov {
namespace {

// A document whose "Slide1" holds one block of type word type, with the line key=text (none
// for a nil text).
struct TBlockDoc {
    TBlockDoc(const char* type, const char16_t* key, const char* text)
    {
        std::string s = "[Slide1]\r\nobject One:" + std::string(type) + "\r\n";
        if (text)
            s += "  " + UnicodeToUTF8(key) + "=" + text + "\r\n";
        s += "end\r\n";
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()),
                      int32_t(s.size()));
        stream->SetPosition(0);
        Ini = New<TIniFile>();
        EXPECT_TRUE(Ini->LoadFromStream(stream.Get()));
        TIniList* slide = TIniFile::FindSection(Ini.Get(), u"Slide1");
        Block = slide ? slide->GetFirstObject() : nullptr;
        EXPECT_NE(Block, nullptr);
    }
    std::string Stored(const char16_t* key) const
    {
        return UnicodeToUTF8(TIniItem::GetValue(TIniList::FindKey(Block, key)));
    }
    TRef<TIniFile> Ini;
    TIniObject* Block = nullptr;
};

TEST(DocTextKeys, ATextObjectsKeysReadAlikeForEveryValue)
{
    struct TCase {
        const char* Text;  // nullptr: the key is missing
        const char* Font;
    };
    for (const TCase& c :
         {TCase{nullptr, "Arial"}, TCase{"", ""}, TCase{"DejaVu Sans", "DejaVu Sans"}}) {
        TBlockDoc d("Text", DocKey::FontName.Name, c.Text);
        EXPECT_EQ(UnicodeToUTF8(ReadDoc(d.Block, DocKey::FontName)), c.Font)
            << (c.Text ? c.Text : "(missing)");
    }
    // Style words are matched exactly, as the show draws them: a word with a space before it or
    // in another case is no style (the object editor's rows trimmed the words).
    struct TStyleCase {
        const char* Text;
        uint8_t Bits;
    };
    const TStyleCase styles[] = {
        {nullptr, 0},           {"", 0},          {"Bold", 1},          {"Bold,Italic", 3},
        {"Bold, Italic", 1},    {"bold", 0},      {"StrikeOut,Bold", 9}, {"Bold,,Underline", 5},
        {"Italic,Heavy", 2},    {"12", 0},
    };
    for (const TStyleCase& c : styles) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        TBlockDoc d("Text", DocKey::FontStyle.Name, c.Text);
        EXPECT_EQ(ReadFontStyle(d.Block), c.Bits);
        EXPECT_EQ(FontStyleFromWords(c.Text ? UTF8ToUnicode(c.Text) : UnicodeString()), c.Bits);
    }
    // Drawn as a picture only for "1": the text object and the publisher took "01" or "+1" as on
    // while the editor and the file scanner took them as off.
    struct TSwitchCase {
        const char* Text;
        bool On;
    };
    for (const TSwitchCase& c : {TSwitchCase{"1", true}, TSwitchCase{"0", false},
                                 TSwitchCase{nullptr, false}, TSwitchCase{"01", false},
                                 TSwitchCase{"+1", false}, TSwitchCase{"2", false},
                                 TSwitchCase{"true", false}}) {
        TBlockDoc d("Text", DocKey::Rasterize.Name, c.Text);
        EXPECT_EQ(ReadDoc(d.Block, DocKey::Rasterize), c.On) << (c.Text ? c.Text : "(missing)");
    }
    // The text: escaped as one value; a broken escape is no text, a missing key an empty one.
    struct TTextCase {
        const char* Stored;
        const char16_t* Text;
    };
    for (const TTextCase& c : {TTextCase{nullptr, u""}, TTextCase{"One", u"One"},
                               TTextCase{"One\\nTwo", u"One\r\nTwo"},
                               TTextCase{"C:\\\\photos", u"C:\\photos"},
                               TTextCase{"bad\\q", u""}}) {
        TBlockDoc d("Text", DocKey::ObjectText.Name, c.Stored);
        EXPECT_EQ(ReadObjectText(d.Block), c.Text) << (c.Stored ? c.Stored : "(missing)");
    }
}

TEST(DocTextKeys, WritersStoreWhatSavedProjectsHold)
{
    TBlockDoc d("Text", DocKey::FontName.Name, "Arial");
    WriteObjectText(d.Block, u"\"Line\r\nC:\\x\"");
    EXPECT_EQ(d.Stored(DocKey::ObjectText.Name), "\"Line\\nC:\\\\x\"");
    EXPECT_EQ(ReadObjectText(d.Block), u"\"Line\r\nC:\\x\"");
    WriteFontStyle(d.Block, 1 | 4 | 8);
    EXPECT_EQ(d.Stored(DocKey::FontStyle.Name), "Bold,Underline,StrikeOut");
    EXPECT_EQ(ReadFontStyle(d.Block), 13);
    WriteFontStyle(d.Block, 0);
    EXPECT_EQ(d.Stored(DocKey::FontStyle.Name), "");
    // The keyframe writers wrote "100" and "0" as texts: the table writes the same.
    TBlockDoc k("KeyPoint", u"Time", "0");
    WriteDoc(k.Block, DocKey::KeyOpacity, 100);
    WriteDoc(k.Block, DocKey::KeyAngle, 0);
    WriteDoc(k.Block, DocKey::KeyZoom, 37.5);
    EXPECT_EQ(k.Stored(u"Opacity"), "100");
    EXPECT_EQ(k.Stored(u"Angle"), "0");
    EXPECT_EQ(k.Stored(u"Zoom"), "37.5");
}

TEST(DocTextKeys, KeyFrameNumbersReadTheirDefaultForAnythingButANumber)
{
    struct TCase {
        const TDocFloatKey* Key;
        const char* Text;
        double Want;
    };
    const TCase cases[] = {
        {&DocKey::KeyOpacity, nullptr, 100}, {&DocKey::KeyOpacity, "50", 50},
        {&DocKey::KeyOpacity, "nan", 100},   {&DocKey::KeyOpacity, "soft", 100},
        {&DocKey::KeyOpacity, "", 100},      {&DocKey::KeyOpacity, "-20", -20},
        {&DocKey::KeyOpacity, "1e60", FLT_MAX},
        {&DocKey::KeyAngle, nullptr, 0},     {&DocKey::KeyAngle, "-720", -720},
        {&DocKey::KeyAngle, "-1e60", -FLT_MAX}, {&DocKey::KeyAngle, "x", 0},
        {&DocKey::KeyZoom, nullptr, 100},    {&DocKey::KeyZoom, "12.5", 12.5},
        {&DocKey::KeyZoom, "inf", 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Key->Name) + " = " + (c.Text ? c.Text : "(missing)"));
        TBlockDoc d("KeyPoint", c.Key->Name, c.Text);
        EXPECT_EQ(ReadDoc(d.Block, *c.Key), c.Want);
    }
}

TEST(DocTextKeys, TheDefaultCommentTextSplitsIntoLinesOneWay)
{
    struct TCase {
        const char16_t* Stored;
        std::vector<UnicodeString> Lines;
    };
    const TCase cases[] = {
        {u"", {}},
        {u"One", {u"One"}},
        {u"One\\nTwo", {u"One", u"Two"}},       // as the options' memo stores two lines
        {u"One\\n", {u"One", u""}},
        {u"C:\\\\n", {u"C:\\n"}},               // an escaped backslash before an n
        {u"C:\\x", {u"C:\\x"}},                 // a lone backslash stays
        {u"One\r\nTwo\rThree\nFour", {u"One", u"Two", u"Three", u"Four"}},  // by hand
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Stored));
        EXPECT_EQ(DefaultCommentLines(c.Stored), c.Lines);
        auto doc = New<TIniFile>();
        WriteDoc(doc.Get(), DocKey::DefaultCommentText, c.Stored);
        struct TStore : TIniOptionsStore {
            UnicodeString ReadRaw(const UnicodeString& s, const UnicodeString& k) override
            {
                return TIniOptionsStore::ReadRaw(s.empty() ? u"Main" : s, k);
            }
        };
        auto store = New<TStore>();
        store->Ini = doc.Get();
        EXPECT_EQ(ReadDefaultCommentLines(store.Get()), c.Lines) << "through the store";
    }
}

}  // namespace
}  // namespace kov
