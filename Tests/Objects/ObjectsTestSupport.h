// Helpers of the object tests: documents from text, props loaded from a slide's root block.
#pragma once
#include "KovTest.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxStream.h"
#include <string>
#include <string_view>

namespace kov::test {

// The bit of each animation group, as key frames and masks name them.
constexpr int32_t kOpacityG = 1 << kgOpacity;
constexpr int32_t kPosG = 1 << kgPos;
constexpr int32_t kScaleG = 1 << kgScale;
constexpr int32_t kBlurG = 1 << kgBlur;
constexpr int32_t kFrameG = 1 << kgFrame;

inline std::string Std(const TByteString& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

inline TByteString Bytes(std::string_view s)
{
    TByteString b;
    b.SetBuffer(s.data(), int32_t(s.size()));
    return b;
}

// A document read from the text (lines joined with CR LF, as files are written).
inline TRef<TIniFile> LoadIniText(std::string_view text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(crlf.data()), crlf.size()),
             int32_t(crlf.size()));
    s->SetPosition(0);
    auto doc = New<TIniFile>();
    EXPECT_TRUE(doc->LoadFromStream(s.Get()));
    return doc;
}

inline std::string SaveIniText(TIniFile* doc)
{
    auto s = New<TMemoryStream>();
    EXPECT_TRUE(doc->SaveToStream(s.Get(), false));
    std::string out(reinterpret_cast<const char*>(s->Content().data()), s->Content().size());
    std::string lf;
    for (char c : out)
        if (c != '\r')
            lf += c;
    return lf;
}

// The root block "Container" of section "Slide".
inline TIniObject* RootBlock(TIniFile* doc)
{
    return TIniFile::FindSection(doc, u"Slide")->FindObject(u"Container");
}

// A block's key text ("" when missing).
inline std::string KeyText(TIniList* block, const char16_t* key)
{
    return Std(TIniItem::GetRawValue(TIniList::FindKey(block, key)));
}

// A slide with the given object text inside its root block, loaded into props.
struct TSlideFixture {
    TRef<TIniFile> Doc;
    TRef<TKovObjectProps> Root;
    TKovSlideTimes Times{5000, 1000, 500};

    void Load(std::string_view objects)
    {
        Doc = LoadIniText("[Slide]\nobject Container:Root\n" + std::string(objects) + "end\n");
        Root = New<TKovObjectProps>();
        Root->LoadFromNode(RootBlock(Doc.Get()), Times);
    }
    TKovObjectProps* Child(int32_t i) const { return Root->Children.at(size_t(i)); }
    TIniObject* ChildBlock(int32_t i) const { return Child(i)->Node; }
};

}  // namespace kov::test
