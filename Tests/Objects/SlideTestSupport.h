// A slide world for the object tests: a host over a temporary folder, a project document
// from text, and slides loaded from it.
#pragma once
#include "ObjectTestDoubles.h"
#include "KovShowModel.h"
#include "ObjectsTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include <cmath>

namespace kov::test {

struct TSlideWorld {
    TTempFolder Folder;
    TRef<TFolderAccessor> Accessor;
    TRef<TKovSlideHost> Host;
    TRef<TIniFile> Doc;
    TRef<TKovSlide> Slide;
    TSize Output{800, 600};

    TSlideWorld()
    {
        Accessor = New<TFolderAccessor>(Folder.Path().u16string());
        Host = New<TKovSlideHost>(
            Accessor.Get(), u"", [this] { return Output; },
            [this](const UnicodeString& name) -> TIniList* {
                return Doc ? TIniFile::FindSection(Doc.Get(), name) : nullptr;
            },
            nullptr);
        Host->ScreenSize = {800, 600};
    }
    ~TSlideWorld() { Slide.Reset(); }

    // The document from text; the slide of section "Slide<index + 1>" at that position.
    TKovSlide* Load(std::string_view text, int32_t index = 0, double effectIn = 0,
                    double effectOut = 0)
    {
        Slide.Reset();
        Doc = LoadIniText(text);
        Slide = New<TKovSlide>(Host.Get(), 1, nullptr);
        Slide->LoadFromProject(TIniFile::FindSection(Doc.Get(), u"Main"),
                               TIniFile::FindSection(Doc.Get(), u"Slide" + IntToStr(index + 1)),
                               &ShowModelOf(Doc.Get())->Times, false, index,
                               effectIn, effectOut);
        return Slide.Get();
    }
    // A slide of 5000 ms whose root block holds the object text.
    TKovSlide* LoadObjects(std::string_view objects)
    {
        return Load("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
                    "object Container:Root\n" +
                    std::string(objects) + "end\n");
    }
    TKovObject* Child(int32_t i) const { return Slide->GetChild(i); }
};

// A keyframe block text.
inline std::string Key(int32_t time, int32_t groups, std::string_view keys)
{
    std::string s = "object KeyPoint:KeyPoint\nTime=" + std::to_string(time) +
                    "\ngrps=" + std::to_string(groups) + "\n";
    size_t start = 0;
    while (start < keys.size()) {
        size_t end = keys.find('\n', start);
        if (end == std::string_view::npos)
            end = keys.size();
        s += std::string(keys.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return s + "end\n";
}

// A picture of w x h in one colour, as a file accessor hands pictures out.
inline TRef<TImage> Picture(int32_t w, int32_t h, TColor32 color = 0xFF808080,
                            TPixelFormat* format = R8G8B8)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    b->FillRect({0, 0, w, h}, color);
    return CreateImageFromBitmap(b.Get(), true, u"picture");
}

inline void ExpectVec(TVec3F a, TVec3F b, float tol = 0.001f)
{
    EXPECT_NEAR(a.X, b.X, tol);
    EXPECT_NEAR(a.Y, b.Y, tol);
    EXPECT_NEAR(a.Z, b.Z, tol);
}

}  // namespace kov::test
