// Wizard builds: the bytes are the "source.kov" of a fixed style of three slide templates (the
// middle one repeating, with a property key and references before and after it). The style is
// built with seven pictures (one a video, one a generated placeholder) at a speed the first
// byte chooses. Nothing may raise, loop, or write outside the target document.
#include "FuzzCommon.h"
#include "FileAccessStartup.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxStyleUtilsEx.h"
#include "qxWizardBuilder.h"
#include "qxXMLTemplates.h"
#include <filesystem>
#include <fstream>

using namespace kov;

namespace {

const char kWizardFuzzStyle[] =
    "<template name=\"F\" guid=\"{F}\" filename=\"source.kov\"><body>"
    "<properties><prop guid=\"{P}\" subtype=\"text\"/><prop guid=\"{Q}\" subtype=\"shadow\" "
    "fields=\"a,b\"/></properties>"
    "<slide repeat=\"False\"><sectionlink section=\"Slide1\" size=\"4:3\"/>"
    "<sectionlink section=\"Slide4\"/><subst><key guid=\"{P}\" name=\"T:Text\" subfield=\"1\"/>"
    "<key guid=\"{Q}\" name=\"T\"/></subst></slide>"
    "<slide repeat=\"True\"><sectionlink section=\"Slide2\"/></slide>"
    "<slide repeat=\"False\"><sectionlink section=\"Slide3\"/></slide></body></template>";

std::filesystem::path WizardFuzzFolder()
{
    static const std::filesystem::path folder = [] {
        auto f = fuzz::FuzzScratch("kov-wizard-fuzz");
        std::ofstream(f / "style.xml", std::ios::binary) << kWizardFuzzStyle;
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
    if (size == 0)
        return 0;
    const std::filesystem::path folder = WizardFuzzFolder();
    std::ofstream(folder / "source.kov", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    TRef<TXMLKOVTemplate> style = LoadXMLTemplate((folder / "style.xml").u16string());
    if (!style)
        return 0;
    auto builder = New<TWizardBuilder>(style.Get(), true);
    const char16_t* names[] = {u"/p/a.jpg", u"/p/b.png", u"/p/c.mp4", u"TextWithSize:9:9",
                               u"/p/c.mp4", u"EffectResource:6", u"/p/e.gif"};
    for (const char16_t* name : names) {
        TPictureInfo p;
        p.FileName = name;
        p.Aspect = 4.0 / 3.0;
        p.Comment = u"a|b";
        builder->AddPicture(p);
    }
    // Speeds from 1/8 to 2^24: the top ones make slides of no time.
    const int shift = data[0] % 28;
    builder->SetScaleTime(shift < 3 ? 1.0 / (1 << shift) : double(1u << (shift - 3)));
    TWizardBuilder::SetPropertyValues(static_cast<TIniList*>(builder->GetProperties(u"{P}")),
                                      {u"x,y", u"z"});
    builder->Prepare(data[0]);
    auto doc = New<TIniFile>();
    if (builder->Build(doc.Get()) &&
        doc->ReadInteger(u"Times", u"opt_slidescount", -1) != builder->GetSlideCount())
        fuzz::FuzzFail("a build wrote another slide count than it laid out");
    (void)builder->GetTotalTime();
    return 0;
}
