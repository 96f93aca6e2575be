// Shared fixtures of the style tests: a temporary store folder that "%store%" names, and small
// styles (a "style.xml" and its "source.kov") written at test time.
#pragma once
#include "KovTest.h"
#include "TestBytes.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include <filesystem>
#include <set>
#include <string>

namespace kov::test {

namespace fs = std::filesystem;

inline UnicodeString U(const std::string& s) { return UTF8ToUnicode(s); }
inline std::string S8(const UnicodeString& s) { return UnicodeToUTF8(s); }

// A GUID text of the style fixtures: n in the last group.
inline std::string Guid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", n);
    return text;
}

// One slide of a fixture: 'F' fixed or 'R' repeatable; links name sections of the project.
struct TSlideSpec {
    char Kind = 'R';
    std::string Links;  // the "sectionlink" elements; empty: one link to its own section
    std::string Inner;  // more children (properties, subst)
};

struct TStyleSpec {
    std::string GuidText = Guid(1);
    std::string Name = "Style";
    std::string Subtype = "Cat";
    std::string Aspect = "16:9";
    std::string Version = "34";
    std::string Comment;
    std::string SourceName = "%store%\\Slide Styles\\x\\source.kov";  // only its name counts
    std::vector<TSlideSpec> Slides = {{'R', "", ""}};
    int ExtraSections = 0;    // sections beyond one per slide (for the variant links)
    std::string BodyInner;    // the style's own "properties"
};

inline std::string StyleXml(const TStyleSpec& s)
{
    std::string x = "<template name=\"" + s.Name + "\" subtype=\"" + s.Subtype + "\" author=\"A\""
                    " guid=\"" + s.GuidText + "\" aspect=\"" + s.Aspect + "\"";
    if (!s.Version.empty())
        x += " minorversion=\"" + s.Version + "\"";
    if (!s.Comment.empty())
        x += " comment=\"" + s.Comment + "\"";
    x += " tags=\"a,b\" filename=\"" + s.SourceName + "\"><body>" + s.BodyInner;
    int n = 0;
    for (const TSlideSpec& slide : s.Slides) {
        ++n;
        x += std::string("<slide repeat=\"") + (slide.Kind == 'F' ? "False" : "True") + "\">";
        x += slide.Links.empty() ? "<sectionlink section=\"Slide" + std::to_string(n) + "\"/>"
                                 : slide.Links;
        x += slide.Inner + "</slide>";
    }
    return x + "</body></template>";
}

// Sections Slide1..SlideN, each with one picture placeholder numbered like the slide and one
// second-long slide time.
inline std::string SourceKov(int sections)
{
    std::string k = "[Main]\nglobalversion=1\nminorversion=34\n";
    for (int i = 1; i <= sections; ++i)
        k += "[Slide" + std::to_string(i) + "]\nobject Root:Root\n  object Pic:Image\n"
             "    ImageIndex=" + std::to_string(i) + "\n    ImageName=p" + std::to_string(i) +
             ".jpg\n  end\nend\n";
    k += "[Times]\nopt_slidescount=" + std::to_string(sections) + "\n";
    for (int i = 1; i <= sections; ++i)
        k += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 1000) + "\n";
    return k;
}

// Writes the style into folder/<GUID>/ with a media file beside it; returns that folder.
inline fs::path WriteStyle(const fs::path& storeFolder, const TStyleSpec& s)
{
    const fs::path folder = storeFolder / s.GuidText;
    WriteBytes(folder / "style.xml", StyleXml(s));
    WriteBytes(folder / "source.kov",
               SourceKov(int(s.Slides.size()) + s.ExtraSections));
    WriteBytes(folder / "p1.jpg", "picture");
    return folder;
}

// An index section as the store writes it (CR LF lines).
inline std::string IndexEntry(const TStyleSpec& s, const fs::path& storeFolder)
{
    return "[" + s.GuidText + "]\r\nfilename=" + (storeFolder / s.GuidText / "style.xml").string() +
           "\r\nname=" + s.Name + "\r\nGUID=" + s.GuidText + "\r\nsubtype=" + s.Subtype +
           "\r\nauthor=A\r\ntags=a,b\r\naspect=" + s.Aspect + "\r\ncomment=\r\nminorversion=" +
           s.Version + "\r\ncount=" + std::to_string(s.Slides.size()) + "\r\nfixed=0\r\n";
}

// Every path below folder (relative, "/"), links not followed.
inline std::set<std::string> TreeOf(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

// A temporary tree whose "Slide Styles" folder is the user's store ("%store%" names the root).
class TStoreFolder {
public:
    TStoreFolder()
    {
        fs::create_directories(Store());
        SetResourceRoots(U(Temp.Path().string()), 0);
    }
    ~TStoreFolder() { FreeResourceRoots(); }
    fs::path Root() const { return Temp.Path(); }
    fs::path Store() const { return Temp.Path() / "Slide Styles"; }
    UnicodeString IndexPath() const { return U((Store() / "styles.ini").string()); }

private:
    TTempFolder Temp;
};

}  // namespace kov::test
