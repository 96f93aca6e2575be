// kov_respack - packs the resource sources kept in the repository at build time.
//
//   kov_respack container <out.qxres> <group>=<file.ico> ...
//       A resource container: each icon file becomes an icon group named <group> whose images
//       are icon resources numbered from 1 across the container.
//   kov_respack source <out.cpp> <function> <name>=<file> | <name>=icon:<file.ico> ...
//       A C++ source with one compiled-in block per resource and the function
//       `std::span<const kov::TCompiledResource> <function>()` listing them: plain files as raw
//       data (type 10), icon files as an icon group (type 14) named <name> with its images as
//       icons (type 3) numbered from 1 across the source.
// The inputs are the repository's own files; anything malformed stops the build with a message.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Resource {
    std::string Name;
    int Type;  // 3 icon, 14 icon group, 10 raw data
    Bytes Data;
};

Bytes ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

uint32_t Le(const Bytes& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

void PutLe(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// An icon file split into its group directory (icons numbered from nextId) and its images.
void SplitIcon(const std::string& name, const std::string& path, uint16_t& nextId,
               std::vector<Resource>& out)
{
    const Bytes ico = ReadWhole(path);
    if (ico.size() < 6 || Le(ico, 0, 2) != 0 || Le(ico, 2, 2) != 1 || Le(ico, 4, 2) == 0)
        throw std::runtime_error(path + ": no icon file");
    const uint32_t count = Le(ico, 4, 2);
    if (ico.size() < 6 + 16 * size_t(count))
        throw std::runtime_error(path + ": directory cut");
    Resource group{name, 14, {}};
    PutLe(group.Data, 0, 2);
    PutLe(group.Data, 1, 2);
    PutLe(group.Data, count, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * size_t(i);
        const uint32_t size = Le(ico, e + 8, 4), offset = Le(ico, e + 12, 4);
        if (size == 0 || offset > ico.size() || size > ico.size() - offset)
            throw std::runtime_error(path + ": image " + std::to_string(i) + " outside the file");
        group.Data.insert(group.Data.end(), ico.begin() + long(e), ico.begin() + long(e + 12));
        const uint16_t id = nextId++;
        PutLe(group.Data, id, 2);
        out.push_back({std::to_string(id), 3,
                       Bytes(ico.begin() + long(offset), ico.begin() + long(offset + size))});
    }
    out.insert(out.end() - long(count), std::move(group));
}

std::pair<std::string, std::string> SplitArg(const std::string& arg)
{
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size())
        throw std::runtime_error("expected name=file, got " + arg);
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// The index key of a name: one more "_" in front of a leading digit or "_".
std::string ContainerKey(const std::string& name)
{
    const char c = name[0];
    return (c >= '0' && c <= '9') || c == '_' ? "_" + name : name;
}

void WriteContainer(const std::string& outPath, const std::vector<Resource>& resources)
{
    Bytes file = {'Q', 'X', 'R', 'E', 'S', '0'};
    std::string groups = "[icogrp]\r\n", icons = "[icon]\r\n";
    for (const Resource& r : resources) {
        const std::string line =
            ContainerKey(r.Name) + "=" + std::to_string(file.size()) + "\r\n";
        (r.Type == 14 ? groups : icons) += line;
        PutLe(file, uint32_t(r.Data.size()), 4);
        file.insert(file.end(), r.Data.begin(), r.Data.end());
    }
    const std::string index = groups + icons;
    file.insert(file.end(), index.begin(), index.end());
    PutLe(file, uint32_t(index.size()), 4);
    WriteWhole(outPath, file.data(), file.size());
}

// One compiled-in block of one part: payload size, name length, name, zeros to a multiple of
// four, payload.
Bytes Block(const Resource& r)
{
    Bytes b;
    PutLe(b, uint32_t(r.Data.size()), 4);
    PutLe(b, uint32_t(r.Name.size()), 4);
    b.insert(b.end(), r.Name.begin(), r.Name.end());
    while (b.size() % 4 != 0)
        b.push_back(0);
    b.insert(b.end(), r.Data.begin(), r.Data.end());
    return b;
}

void WriteSource(const std::string& outPath, const std::string& function,
                 const std::vector<Resource>& resources)
{
    std::string s = "// Generated by kov_respack at build time; do not edit.\n"
                    "#include \"qxPasRes.h\"\n#include <cstdint>\n#include <span>\n\n"
                    "namespace {\n\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const std::string id = function + "_" + std::to_string(i);
        const Bytes b = Block(resources[i]);
        s += "alignas(4) const uint8_t k" + id + "[] = {";
        char hex[16];
        for (size_t j = 0; j < b.size(); ++j) {
            std::snprintf(hex, sizeof hex, "%s%u,", j % 24 == 0 ? "\n    " : "", b[j]);
            s += hex;
        }
        s += "\n};\n\nvoid Read" + id +
             "(uint8_t* dest, int32_t, int32_t offset, int32_t count)\n{\n"
             "    kov::CopyCompiledBlock(k" + id + ", dest, offset, count);\n}\n\n";
    }
    s += "const kov::TCompiledResource k" + function + "Table[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i)
        s += "    {\"" + resources[i].Name + "\", " + std::to_string(resources[i].Type) +
             ", &Read" + function + "_" + std::to_string(i) + "},\n";
    s += "};\n\n}  // namespace\n\nnamespace kov {\n\nstd::span<const TCompiledResource> " +
         function + "()\n{\n    return k" + function + "Table;\n}\n\n}  // namespace kov\n";
    WriteWhole(outPath, s.data(), s.size());
}

bool PlainName(const std::string& name)
{
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            return false;
    return !name.empty();
}

int Run(int argc, char** argv)
{
    if (argc < 3)
        throw std::runtime_error("usage: kov_respack container|source <out> ...");
    const std::string mode = argv[1], out = argv[2];
    std::vector<Resource> resources;
    uint16_t nextId = 1;
    if (mode == "container") {
        for (int i = 3; i < argc; ++i) {
            const auto [name, file] = SplitArg(argv[i]);
            if (!PlainName(name))
                throw std::runtime_error("bad resource name " + name);
            SplitIcon(name, file, nextId, resources);
        }
        WriteContainer(out, resources);
        return 0;
    }
    if (mode == "source" && argc >= 4) {
        const std::string function = argv[3];
        for (int i = 4; i < argc; ++i) {
            const auto [name, file] = SplitArg(argv[i]);
            if (!PlainName(name))
                throw std::runtime_error("bad resource name " + name);
            if (file.rfind("icon:", 0) == 0)
                SplitIcon(name, file.substr(5), nextId, resources);
            else
                resources.push_back({name, 10, ReadWhole(file)});
        }
        WriteSource(out, function, resources);
        return 0;
    }
    throw std::runtime_error("unknown mode " + mode);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kov_respack: %s\n", e.what());
        return 1;
    }
}
