// Helpers of the project tests: a private program environment, projects with slides.
#pragma once
#include "KovProject.h"
#include "KovTest.h"
#include "ProgramTypes.h"
#include "qxKovEffects.h"
#include "qxIni.h"
#include "qxStream.h"
#include <cstdlib>
#include <string>
#include <string_view>

namespace kov::test {

// Points the program object's folders (XDG configuration, home, documents) into a fresh
// temporary folder for the test's lifetime and makes the program object again.
class TProgramEnv {
public:
    TProgramEnv()
    {
        const std::string root = FFolder.Path().string();
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_CACHE_HOME", root + "/cache");
        Set("HOME", root + "/home");
        std::filesystem::create_directories(root + "/home/Documents");
        FreeKovProgram();
    }
    ~TProgramEnv()
    {
        FreeKovProgram();
        for (auto& [name, value] : FSaved) {
            if (value.has_value)
                setenv(name.c_str(), value.text.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    const TTempFolder& Folder() const { return FFolder; }
    TKovProgram* Program() const { return GetKovProgram(); }

private:
    struct TSaved {
        bool has_value = false;
        std::string text;
    };
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        FSaved.emplace_back(name, TSaved{old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    TTempFolder FFolder;
    std::vector<std::pair<std::string, TSaved>> FSaved;
};

// A document read from text written with "\n" line ends.
inline bool LoadIniText(TIniFile* doc, std::string_view text)
{
    auto stream = New<TMemoryStream>();
    if (!text.empty())
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      int32_t(text.size()));
    stream->SetPosition(0);
    return doc->LoadFromStream(stream.Get());
}

inline UnicodeString KeyOf(TIniList* list, const UnicodeString& key)
{
    return TIniList::ReadString(list, key, u"<missing>");
}

// A project with slides of the given durations (private sections, not yet in the document),
// whose catalogue has a checked transition (slide transitions have times only then).
inline TRef<TKovProject> ProjectWithSlides(std::initializer_list<int32_t> durations)
{
    auto p = New<TKovProject>();
    p->Effects->AddCustomEffect()->SetChecked(kEffectChecked);
    for (int32_t d : durations)
        p->Slides->AddNew(false)->SetDuration(d);
    return p;
}

inline std::vector<int32_t> DurationsOf(TSlides* slides)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        v.push_back(slides->GetItem(i)->GetDuration());
    return v;
}

inline std::vector<int32_t> StartsOf(TSlides* slides)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        v.push_back(slides->GetItem(i)->GetStartTime());
    return v;
}

}  // namespace kov::test
