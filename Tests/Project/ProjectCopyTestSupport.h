// Helpers of the slide clipboard, template and backup tests: projects whose slides show files,
// scripted answers for the project dialogs, archive listings through Info-ZIP.
#pragma once
#include "ProjectHostSeam.h"
#include "KovProjectDialogs.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "ProgramTypes.h"
#include "ProjectTestSupport.h"
#include "TestBytes.h"
#include "qxIni.h"
#include <optional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kov::test::copysupport {

namespace fs = std::filesystem;

inline UnicodeString U16(const fs::path& p) { return p.u16string(); }

// A project with default options and slides of the given durations, slide i showing
// pictures[i] (when given) as "Image1".
inline TRef<TKovProject> PictureProject(std::vector<int32_t> durations,
                                        std::vector<UnicodeString> pictures = {})
{
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    for (size_t i = 0; i < durations.size(); ++i) {
        TSlide* s = p->Slides->AddNew(false);
        s->SetDuration(durations[i]);
        if (i < pictures.size() && !pictures[i].empty()) {
            TIniObject* image = TIniObject::Create(s->GetRootContainer(), u"Image1", u"Image");
            TIniList::WriteString(image, u"ImageName", pictures[i]);
        }
    }
    return p;
}

inline UnicodeString PictureOfSlide(TKovProject* p, int32_t slide)
{
    TIniObject* root = p->Slides->GetItem(slide)->GetRootContainer();
    TIniObject* image = root->FindObject(u"Image1");
    return image ? TIniList::ReadString(image, u"ImageName", u"<none>") : u"<no image>";
}

// Output of a shell command (its standard output), and its exit status.
inline std::string RunText(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const int rc = pclose(f);
    if (status)
        *status = rc;
    return out;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The program's navigation-bar schemes in folder, with the default scheme's description (a
// new project names it; the real one lies in the program's folder).
inline void UseNavBarFolder(const fs::path& folder)
{
    WriteBytes(folder / "Video style.kovtpl/NavBar.ini", "[Main]\n");
    GetKovProgram()->NavBarFolder = folder.u16string();
}

// The project host seam of a test: the test writes its answers into Seam and installs it
// whole; when the test ends the seam that was there comes back.
struct THostSeamDouble {
    TProjectHostSeam Seam;
    // Installs Seam as it is now (again after a change).
    void Install()
    {
        Scope.reset();
        Scope.emplace(ProjectHostSeam(), Seam);
    }
    std::optional<TSeamScope<TProjectHostSeam>> Scope;
};

}  // namespace kov::test::copysupport

namespace kov::test::copysupport {

// A small JPEG made by ImageMagick, with an EXIF block holding only the orientation tag when
// orientation is not 0. False when it could not be made.
inline bool WriteOrientedJpeg(const fs::path& file, int orientation)
{
    fs::create_directories(file.parent_path());
    const fs::path plain = file.string() + ".plain.jpg";
    if (std::system(("convert -size 8x6 xc:red -quality 90 -strip '" + plain.string() + "'")
                        .c_str()) != 0)
        return false;
    const std::string jpeg = ReadBytes(plain);
    fs::remove(plain);
    if (jpeg.size() < 2)
        return false;
    std::string out = jpeg.substr(0, 2);
    if (orientation) {
        const char o = char(orientation);
        const char app1[] = {'\xFF', '\xE1', 0, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,
                             8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0,
                             0, 0};
        out.append(app1, sizeof app1);
    }
    out += jpeg.substr(2);
    WriteBytes(file, out);
    return true;
}

}  // namespace kov::test::copysupport
