// Every project stored in the tree (the program's data and the tests' show files; the old layouts,
// which this program refuses without the converters, also as their converted golden documents)
// opened as the editor opens it and saved again: what the loader read (the model the player
// plays), the slides' durations and the saved bytes stay what StoredProjects.golden.txt records
// (KOV_WRITE_GOLDEN=1 writes it anew after a reviewed change). A file the loader refuses keeps
// its message.
#include "KovProjectFile.h"
#include "KovShowModel.h"
#include "OpenKovProjectFile.h"
#include "OsText.h"
#include "ProjectTestSupport.h"
#include "TestBytes.h"
#include "qyFileUtils.h"
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::u8path(KOV_SOURCE_DIR);

// The stored projects below the tree's data folders, as paths relative to the tree, sorted.
std::vector<std::string> StoredProjects()
{
    std::vector<std::string> files;
    for (const char* folder : {"Data", "Tests/Data"})
        for (const auto& e : fs::recursive_directory_iterator(kRoot / folder)) {
            const std::string name = e.path().filename().string();
            const bool golden = name.size() > 11 && name.ends_with(".golden.ini") &&
                                e.path().parent_path().filename() == "OldLayouts";
            if (e.is_regular_file() && (e.path().extension() == ".kov" || golden))
                files.push_back(fs::relative(e.path(), kRoot).generic_string());
        }
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t Fnv(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// One line of what a stored project is to the programs: refused with the loader's message, or
// the loader's slide count and length and a digest of the model the player plays (end times, the
// options it plays by, size and layout); then, for a project, a digest of the durations the
// editor's slides take and one of the bytes the editor saves. The file is opened from a copy in
// folder (its media names stay as stored: nothing here reads a medium).
std::string Record(const fs::path& file, const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path copy = folder / file.filename();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const UnicodeString name = copy.u16string();
    UnicodeString error;
    bool newer = false, converted = false;
    TRef<TShowModel> checked;
    TRef<TIniFile> doc = OpenProjectFile(name, u"", u"12.04", false, newer, converted, false,
                                         &error, &checked);
    if (!doc || !checked) {
        std::string message = ToOsText(error);
        for (size_t at; (at = message.find(folder.string())) != std::string::npos;)
            message.replace(at, folder.string().size(), "<folder>");
        fs::remove(copy);
        return "refused: " + message;
    }
    std::ostringstream model;
    for (const int32_t end : checked->Times.Ends)
        model << end << ' ';
    const TShowOptions& o = checked->Options;
    model << "| " << o.Repeat << ' ' << o.FullScreen << ' ' << o.ControlPanel << ' '
          << o.PauseWhenInactive << ' ' << o.ManualShow << ' ' << o.HiderColor << ' '
          << o.UnsharpAmount << ' ' << o.HideCursor << " | " << checked->Size.Width << 'x'
          << checked->Size.Height << ' ' << checked->Layout;
    const std::string loaded = "slides " + std::to_string(checked->Times.Count()) +
                               ", length " + std::to_string(checked->Times.Length()) +
                               ", model " + Hex(Fnv(model.str()));
    // A show written for the player (no project's file type) is no project for the editor.
    GetKovProgram()->CurrentProjectFile = name;
    auto p = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), p.Get(), &error, checked.Get())) {
        fs::remove(copy);
        return loaded + ", no project: " + ToOsText(error);
    }
    std::ostringstream durations;
    for (int32_t i = 0; i < p->Slides->GetCount(); ++i)
        durations << p->Slides->GetItem(i)->GetDuration() << ' ';

    const fs::path saved = folder / "saved.kov";
    const bool ok = SaveProject(saved.u16string(), u"Save", 5, p.Get(), u"");
    std::string bytes = ok ? FileText(saved) : std::string();
    fs::remove(saved);
    fs::remove(copy);
    // The saver names the file's folder: the record holds it as "<folder>".
    for (size_t at; (at = bytes.find(folder.string())) != std::string::npos;)
        bytes.replace(at, folder.string().size(), "<folder>");
    return loaded + ", slides' durations " + Hex(Fnv(durations.str())) +
           (ok ? ", saved " + Hex(Fnv(bytes)) : ", not saved");
}

TEST(StoredProjects, OpenAndSaveAsRecorded)
{
    TProgramEnv env;
    const fs::path golden = kRoot / "Tests/Data/StoredProjects.golden.txt";
    std::string text;
    for (const std::string& file : StoredProjects())
        text += file + ": " + Record(kRoot / file, env.Folder().Path() / "stored") + "\n";
    if (std::getenv("KOV_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, FileText(golden));
}

}  // namespace
}  // namespace kov::test
