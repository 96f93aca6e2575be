// The sample project of the program folder, English and French: what the show holds, that
// every file it names is there, that a load and a save give the file back byte for byte, and
// that the French file differs only in its texts.
#include "GetProjFiles.h"
#include "KovObjectUtilsLite.h"
#include "KovProjectFile.h"
#include "OpenKovProjectFile.h"
#include "OsText.h"
#include "ProjectTestSupport.h"
#include "TestBytes.h"
#include "qxKovUtils.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSampleFolder = fs::u8path(KOV_SAMPLE_PROJECT_FOLDER);

// Opened and loaded as the editor opens a project; empty with the reason in error.
TRef<TKovProject> SampleOpen(const fs::path& file, UnicodeString& error)
{
    bool newer = false, converted = false;
    TRef<TIniFile> doc = OpenProjectFile(file.u16string(), u"", u"12.04", false, newer,
                                         converted, false, &error);
    if (!doc)
        return {};
    GetKovProgram()->CurrentProjectFile = file.u16string();
    auto p = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), p.Get(), &error))
        return {};
    return p;
}

// Every object block below list, depth first.
void SampleObjects(TIniList* list, std::vector<TIniObject*>& out)
{
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        TIniItem* item = list->Items(i);
        if (!item->Is<TIniObject>())
            continue;
        auto* o = static_cast<TIniObject*>(item);
        out.push_back(o);
        SampleObjects(o, out);
    }
}

std::string SampleTypeOf(TIniObject* o) { return ToOsText(TIniItem::GetValue(o)); }

std::vector<TIniObject*> SampleChildren(TIniObject* o, const char* type)
{
    std::vector<TIniObject*> direct;
    for (int32_t i = 0; i < o->Count(); ++i)
        if (o->Items(i)->Is<TIniObject>() && SampleTypeOf(static_cast<TIniObject*>(o->Items(i))) == type)
            direct.push_back(static_cast<TIniObject*>(o->Items(i)));
    return direct;
}

double SampleNumber(TIniList* list, const char16_t* key, double def)
{
    return TIniItem::GetFloat(TIniList::FindKey(list, key), def);
}

// A saved project's text with the file's own place taken out: media names relative to folder,
// no folder for the file and the program's buttons.
std::string SampleAsShipped(std::string text, const std::string& folder)
{
    for (size_t at = 0; (at = text.find("=" + folder, at)) != std::string::npos;)
        text.erase(at + 1, folder.size());
    for (const std::string key : {"\r\nProjectFilePath=", "\r\nPathToButtons="}) {
        const size_t at = text.find(key);
        if (at != std::string::npos)
            text.erase(at + key.size(), text.find("\r\n", at + key.size()) - at - key.size());
    }
    return text;
}

class SampleProject : public testing::TestWithParam<const char*> {
protected:
    TProgramEnv Env;
};

TEST_P(SampleProject, HoldsAWholeShowWhoseFilesAreThereAndSavesAsItIs)
{
    const fs::path file = kSampleFolder / GetParam();
    ASSERT_TRUE(fs::exists(file)) << file << " (the build makes it: target kov_sample_project)";
    UnicodeString error;
    TRef<TKovProject> p = SampleOpen(file, error);
    ASSERT_TRUE(p) << ToOsText(error);

    // About twelve slides, 45 to 60 seconds.
    const int32_t count = p->Slides->GetCount();
    EXPECT_GE(count, 10);
    EXPECT_LE(count, 14);
    int32_t length = 0;
    for (int32_t i = 0; i < count; ++i)
        length += p->Slides->GetItem(i)->GetDuration();
    EXPECT_GE(length, 45000);
    EXPECT_LE(length, 60000);

    // Transitions: six kinds or more of the catalogue, each 600 to 1500 ms.
    TIniSection* main = TIniFile::FindSection(p->Document(), u"Main");
    ASSERT_TRUE(main);
    TIniObject* catalogue = main->FindObjectOfType(u"TheEffect", u"AnEffect");
    ASSERT_TRUE(catalogue);
    std::set<std::string> kinds;
    for (int32_t i = 0; i < count; ++i) {
        TIniObject* e = p->Slides->GetItem(i)->GetEffectObject();
        const UnicodeString ref = TIniList::ReadString(e, u"ref", u"");
        TIniObject* entry = catalogue->FindItem<TIniObject>(ref);
        if (!entry)
            continue;  // a cut
        kinds.insert(SampleTypeOf(entry));
        const double ms = SampleNumber(e, u"time", 0);
        EXPECT_GE(ms, 600) << "slide " << i + 1;
        EXPECT_LE(ms, 1500) << "slide " << i + 1;
    }
    EXPECT_GE(kinds.size(), 6u);

    // Objects: texts, rich text, video, and photographs moving through their frame.
    std::map<std::string, int> types;
    int kenBurns = 0, photos = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::vector<TIniObject*> objects;
        SampleObjects(p->Slides->GetItem(i)->GetRootContainer(), objects);
        for (TIniObject* o : objects) {
            const std::string type = SampleTypeOf(o);
            ++types[type];
            if (type != "Image")
                continue;
            ++photos;
            const std::vector<TIniObject*> keys = SampleChildren(o, "KeyPoint");
            ASSERT_GE(keys.size(), 2u) << "slide " << i + 1;
            const auto frameOf = [](TIniObject* k) {
                EXPECT_TRUE(int32_t(SampleNumber(k, u"grps", 255)) & 128) << "the frame is keyed";
                return std::array<double, 3>{SampleNumber(k, u"Zoom", 100), SampleNumber(k, u"OffsX", 0),
                                             SampleNumber(k, u"OffsY", 0)};
            };
            kenBurns += frameOf(keys.front()) != frameOf(keys.back());
        }
    }
    EXPECT_GE(photos, 8);
    EXPECT_EQ(kenBurns, photos) << "every photograph moves";
    EXPECT_GE(types["Text"], 5);
    EXPECT_GE(types["RichText"], 1);
    EXPECT_GE(types["Video"], 1);

    // Sound: a soundtrack of 45 s or more that fades out, and a slide's own sound.
    TIniObject* music = p->GetMusicObject();
    std::vector<TIniObject*> musicBlocks;
    SampleObjects(music, musicBlocks);
    bool soundtrack = false;
    for (TIniObject* o : musicBlocks)
        soundtrack |= SampleTypeOf(o) == "TMusicItem" && SampleNumber(o, u"Duration", 0) >= 45000 &&
                      SampleNumber(o, u"FadeOut", 0) > 0;
    EXPECT_TRUE(soundtrack);
    int slideSounds = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::vector<TIniObject*> blocks;
        SampleObjects(p->Slides->GetItem(i)->GetSection(), blocks);
        for (TIniObject* o : blocks)
            slideSounds += SampleTypeOf(o) == "TSoundComment";
    }
    EXPECT_GE(slideSounds, 1);

    // Each slide with a picture or the clip names it as its main picture (the one its thumbnail,
    // its file information and a dropped picture go by), and that file is in the folder.
    int mainPictures = 0;
    for (int32_t i = 0; i < count; ++i) {
        TIniList* root = p->Slides->GetItem(i)->GetRootContainer();
        std::vector<TIniObject*> objects;
        SampleObjects(root, objects);
        const bool hasMedia = std::any_of(objects.begin(), objects.end(), [](TIniObject* o) {
            return SampleTypeOf(o) == "Image" || SampleTypeOf(o) == "Video";
        });
        const UnicodeString main = GetMainImageFile(root, nullptr);
        EXPECT_EQ(hasMedia, !main.empty()) << "slide " << i + 1;
        if (main.empty())
            continue;
        ++mainPictures;
        EXPECT_TRUE(FileExists(ResolveMovedFile(main, file.u16string(), false)))
            << "slide " << i + 1 << ": " << ToOsText(main);
    }
    EXPECT_GE(mainPictures, 10);

    // Every file the show needs is in the sample's folder.
    TRef<TGetProjFiles> files = CollectProjectFiles(p.Get(), false, false);
    ASSERT_TRUE(files);
    EXPECT_GE(files->UniqueFiles.size(), 12u);
    for (const UnicodeString& name : files->UniqueFiles) {
        const UnicodeString found = ResolveMovedFile(name, file.u16string(), false);
        EXPECT_TRUE(FileExists(found)) << ToOsText(name);
    }

    // Saved again, the file is the same to the byte, but for where it lies: the saver writes
    // the folders of the file and of the program, and each media file by its full name, which
    // the shipped file leaves to the folder it is found in.
    const fs::path copy = Env.Folder().Path() / GetParam();
    ASSERT_TRUE(SaveProject(copy.u16string(), u"Save", 5, p.Get(), u""));
    const std::string before = ReadBytes(file);
    const std::string after = SampleAsShipped(ReadBytes(copy), file.parent_path().string() + "/");
    EXPECT_TRUE(before == after) << "the saved form is " << copy;
}

INSTANTIATE_TEST_SUITE_P(Languages, SampleProject,
                         testing::Values("Sample Project.kov", "Sample Project FR.kov"));

std::vector<std::string> SampleLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

TEST(SampleProjectLanguages, TheFrenchFileDiffersOnlyInItsTexts)
{
    const std::vector<std::string> en = SampleLines(ReadBytes(kSampleFolder / "Sample Project.kov"));
    const std::vector<std::string> fr = SampleLines(ReadBytes(kSampleFolder / "Sample Project FR.kov"));
    ASSERT_FALSE(en.empty());
    ASSERT_EQ(en.size(), fr.size());
    int texts = 0;
    for (size_t i = 0; i < en.size(); ++i) {
        if (en[i] == fr[i])
            continue;
        const std::string key = en[i].substr(0, en[i].find('=') + 1);
        const std::string trimmed = key.substr(key.find_first_not_of(' '));
        EXPECT_TRUE(trimmed == "Text=" || trimmed == "RichText=") << "line " << i + 1 << ": " << en[i];
        EXPECT_EQ(fr[i].substr(0, key.size()), key) << "line " << i + 1;
        ++texts;
    }
    EXPECT_GE(texts, 8);
}

TEST(SampleProjectLanguages, TheProgramNamesTheFileOfItsLanguage)
{
    TProgramEnv env;
    TKovProgram* program = env.Program();
    EXPECT_EQ(program->SampleProjectFolder, program->AllFolder + u"/Examples/Sample Project");
    const UnicodeString was = program->CurrentLanguage;
    program->CurrentLanguage = u"French";
    EXPECT_EQ(program->GetSampleProjectFile(),
              program->SampleProjectFolder + u"/Sample Project FR.kov");
    program->CurrentLanguage = u"English";
    EXPECT_EQ(program->GetSampleProjectFile(),
              program->SampleProjectFolder + u"/Sample Project.kov");
    program->CurrentLanguage = was;
}

}  // namespace
}  // namespace kov::test
