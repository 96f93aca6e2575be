// Fuzz target: fuzzed ".kovlnk" texts in a scratch pair of resource roots, then fuzzed names
// resolved, asked, opened, written, linked and deleted through the chain. Nothing may crash or
// trip an assertion, and nothing outside the roots may be read into them, changed or deleted:
// a sentinel folder beside the roots is checked after every input.
//
// Input: lines. The first four are the texts of the link files "x.jpg.kovlnk",
// "S/y.jpg.kovlnk", "Mirror/z.jpg.kovlnk" (writable root) and "w.jpg.kovlnk" (read-only root);
// "\t" in them stands for a line break. Every further line is an operation: its first character
// picks it (R resolve, E exists, O open and read, W open and write, K link "source\tdest",
// D delete, F delete folder, L list folder), the rest is the name, relative to the roots.
#include "FuzzCommon.h"
#include "FileAccessStartup.h"
#include "ImagingStartup.h"
#include "qxFileLinker.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include "qyFileUtils.h"
#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

fs::path gScratch, gWritable, gReadOnly, gOutside;
constexpr const char* kSecret = "outside the roots";

UnicodeString Text16(const std::string& s)
{
    UnicodeString r;
    for (unsigned char c : s)
        r += char16_t(c);  // bytes as Latin-1: any byte is a character
    return r;
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void CheckOutside()
{
    size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(gOutside)) {
        (void)e;
        ++entries;
    }
    if (entries != 3 || Read(gOutside / "secret.txt") != kSecret ||
        Read(gOutside / "sub/secret.jpg") != kSecret)
        fuzz::FuzzFail("something outside the roots changed");
    // Nothing may arrive beside the roots either.
    size_t top = 0;
    for (const auto& e : fs::directory_iterator(gScratch)) {
        (void)e;
        ++top;
    }
    if (top != 3)
        fuzz::FuzzFail("a file appeared beside the roots");
}

bool InsideRoots(const std::string& path)
{
    return path.rfind(gWritable.string() + "/", 0) == 0 ||
           path.rfind(gReadOnly.string() + "/", 0) == 0;
}

void Reset()
{
    fs::remove_all(gWritable);
    fs::remove_all(gReadOnly);
    Write(gWritable / "a.jpg", "A");
    Write(gWritable / "S/b.jpg", "B");
    Write(gReadOnly / "c.jpg", "C");
    Write(gReadOnly / "S/d.jpg", "D");
}

std::string Unescape(std::string s)
{
    for (char& c : s)
        if (c == '\t')
            c = '\n';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps(), FileAccessModuleSteps()});
    gScratch = fuzz::FuzzScratch("kov-fuzz-links");
    gWritable = gScratch / "user";
    gReadOnly = gScratch / "store";
    gOutside = gScratch / "outside";
    Write(gOutside / "secret.txt", kSecret);
    Write(gOutside / "sub/secret.jpg", kSecret);
    Reset();
    SetResourceRoots(Text16(gWritable.string() + "|" + gReadOnly.string()), 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Reset();
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
    lines.push_back(line);
    const fs::path linkFiles[] = {gWritable / "x.jpg.kovlnk", gWritable / "S/y.jpg.kovlnk",
                                  gWritable / "Mirror/z.jpg.kovlnk", gReadOnly / "w.jpg.kovlnk"};
    for (size_t i = 0; i < 4 && i < lines.size(); ++i)
        Write(linkFiles[i], Unescape(lines[i]));
    for (size_t i = 4; i < lines.size() && i < 40; ++i) {
        if (lines[i].empty())
            continue;
        const char op = lines[i][0];
        const UnicodeString name = Text16(lines[i].substr(1));
        // Names from data are relative to the roots: an absolute one is a file the caller
        // chose (the name "/" would list the whole disk), so the fuzzer gives none.
        if (!IsVirtualRelative(NormalizeSlashes(name)))
            continue;
        try {
            switch (op) {
            case 'R': {
                const UnicodeString r = ResolveResourcePath(name);
                // A relative name resolves inside a root or to nothing.
                if (!r.empty() && !InsideRoots(kov::UnicodeToUTF8(r)))
                    fuzz::FuzzFail("a relative name resolved outside the roots");
                break;
            }
            case 'E': ResourceExists(name); break;
            case 'O':
                if (TRef<TVirtualStream> s = OpenResourceStream(name)) {
                    if (s->GetSize() > 0 && !InsideRoots(kov::UnicodeToUTF8(s->FileName())))
                        fuzz::FuzzFail("a stream reads outside the roots");
                    uint8_t buffer[64];
                    s->Read(buffer, 64);
                }
                break;
            case 'W':
                if (TRef<TVirtualStream> s = OpenResourceStream(name)) {
                    const uint8_t bytes[] = {'n', 'e', 'w'};
                    s->SetPosition(1);
                    s->Write(bytes, 3);
                }
                break;
            case 'K': {
                const size_t tab = name.find(u'\t');
                if (tab == UnicodeString::npos)
                    break;
                const UnicodeString dest = name.substr(tab + 1);
                if (!IsVirtualRelative(NormalizeSlashes(dest)))
                    break;
                LinkResource(name.substr(0, tab), dest, nullptr);
                break;
            }
            case 'D': DeleteResource(name); break;
            case 'F': DeleteResourceFolder(name, nullptr); break;
            case 'L': {
                std::vector<UnicodeString> list;
                ListResourceFolder(name, list);
                for (const UnicodeString& file : list)
                    if (!InsideRoots(kov::UnicodeToUTF8(file)))
                        fuzz::FuzzFail("a folder of the roots lists a file outside them");
                break;
            }
            default: break;
            }
        } catch (const EFileError&) {
            // Files the operation could not open or delete: an answer, not a finding.
        } catch (const EStreamError&) {
        }
        CheckOutside();
    }
    return 0;
}
