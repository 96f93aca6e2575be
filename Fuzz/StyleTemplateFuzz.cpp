// Style files: the bytes are a "style.xml" beside a small source project; the style is read and
// every getter asked, slides chosen for shows of 1 to 12 slides, section variants picked for
// three picture shapes and every key bound. Nothing may raise, loop or read outside the style.
#include "FuzzCommon.h"
#include "FileAccessStartup.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxStrings.h"
#include "qxStyleUtilsEx.h"
#include "qxXMLTemplates.h"
#include <filesystem>
#include <fstream>

using namespace kov;

namespace {

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        auto f = fuzz::FuzzScratch("kov-style-fuzz");
        std::ofstream(f / "source.kov", std::ios::binary)
            << "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Root:Root\n"
               "  object Pic:Image\n    ImageIndex=1\n  end\nend\n[Slide2]\n[Times]\n"
               "opt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=3000\n";
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzz::StartFuzzing({FileAccessModuleSteps(), TransitionsModuleSteps(),
                            ProjectModuleSteps()});
        return true;
    }();
    (void)started;
    const std::filesystem::path file = Folder() / "style.xml";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                std::streamsize(size));
    TRef<TXMLKOVTemplate> t = LoadXMLTemplate(file.u16string());
    if (!t)
        return 0;
    t->GetName();
    t->GetComment();
    t->GetAspect();
    t->IsAutoTime();
    t->GetImageCount();
    t->GetFixedImageCount();
    t->GetRepeatImageCount();
    for (int32_t total = 1; total <= 12; ++total)
        for (int32_t p = 0; p < total; ++p)
            t->GetSlideFor(p, total);
    for (int32_t i = 0; i < t->GetPropCount(); ++i)
        t->GetProp(i)->GetFields();
    for (int32_t i = 0; i < t->GetSlideCount(); ++i) {
        TSlideTemplate* slide = t->GetSlide(i);
        slide->GetEffectTime();
        slide->GetNextEffectTime();
        slide->HasComment();
        Free(slide->GetCommentLines());
        for (double aspect : {0.75, 1.0, 16.0 / 9}) {
            TPictureInfo picture;
            picture.Aspect = aspect;
            auto target = New<TIniSection>();
            slide->SelectSection(picture, target.Get());
        }
        for (int32_t k = 0; k < slide->GetKeyCount(); ++k)
            slide->GetKey(k)->GetOffset();
    }
    return 0;
}
