// qxKovFileSources - the file sources of a player's show.
#include "qxKovFileSources.h"
#include "qxIni.h"
#include "qxKovUnpack.h"
#include "qxStream.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <charconv>
#include <string>

namespace kov {

namespace {

// The whole text of a section's line: text lines keep it as their value.
UnicodeString LineText(TIniItem* item)
{
    const UnicodeString name = item->GetName();
    const UnicodeString value = TIniItem::GetValue(item);
    // A line that has a name is joined again with its equals sign, so the split functions below
    // see one text whichever way the section stored the line.
    return name.empty() ? value : name + u"=" + value;
}

UnicodeString Unquote(const UnicodeString& s)
{
    // The size test keeps a lone quote as it is: one character would otherwise count as both the
    // opening and the closing quote. It also guards front() and back() against empty text.
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

// Looks for the first equals sign outside quotes, so ;"a=b"="c.jpg" gives the name a=b and the
// path c.jpg. The outputs may already be overwritten when the result is false, so callers must use
// them only on true.
bool SplitFileMapLine(const UnicodeString& line, UnicodeString& name, UnicodeString& path)
{
    const size_t start = !line.empty() && line[0] == u';' ? 1 : 0;
    bool quoted = false;
    size_t eq = UnicodeString::npos;
    for (size_t i = start; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u'=' && !quoted) {
            eq = i;
            break;
        }
    }
    if (eq == UnicodeString::npos || eq + 1 >= line.size())
        return false;
    name = Unquote(Trim(line.substr(start, eq - start)));
    path = Unquote(Trim(line.substr(eq + 1)));
    // Quotes around nothing pass the search above but unquote to empty text, so ;""="x" is refused
    // here.
    return !name.empty() && !path.empty();
}

// Stricter than the file-map split: the leading ;" is required, and the name ends at the first
// quote directly followed by an equals sign. Both outputs are written only on success.
bool SplitRotationLine(const UnicodeString& line, UnicodeString& name, int32_t& code)
{
    if (line.size() < 2 || line[0] != u';' || line[1] != u'"')
        return false;
    const UnicodeString rest = line.substr(2);
    const size_t end = rest.find(u"\"=");
    if (end == UnicodeString::npos || end == 0)
        return false;
    const std::string digits = UnicodeToUTF8(rest.substr(end + 2));
    int32_t value = 0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    // std::from_chars does not accept a plus sign, so one is stepped over first.
    if (first != last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The number must fill the rest of the line: "6 " or "6x" stops before last and is refused, as
    // is a value too large for int32_t.
    if (ec != std::errc() || ptr != last || first == last)
        return false;
    if (value != 1 && value != 3 && value != 6 && value != 8)
        return false;
    // Upper-cased because GetRotation looks names up in that form.
    name = UpperCase(rest.substr(0, end));
    code = value;
    return true;
}

// ---- The disk source ----

void TMappedFileSource::LoadFileMap(TIniSection* section)
{
    if (!section)
        return;
    // Lines that do not split are skipped. A repeated name gathers its paths in line order, and
    // since MappedPath takes the front one, the earliest line wins.
    for (int32_t i = 0; i < section->Count(); ++i) {
        UnicodeString name, path;
        if (SplitFileMapLine(LineText(section->Items(i)), name, path))
            FileMap[UpperCase(name)].push_back(path);
    }
}

void TMappedFileSource::LoadRotationState(TIniSection* section)
{
    if (!section)
        return;
    // Unlike the file map, a repeated name overwrites its code here, so the last line wins.
    for (int32_t i = 0; i < section->Count(); ++i) {
        UnicodeString name;
        int32_t code = 0;
        if (SplitRotationLine(LineText(section->Items(i)), name, code))
            Rotations[name] = code;
    }
    // The hook holds a plain pointer to this source and must not be called once the source is
    // gone.
    if (!Rotations.empty())
        LoadCallback = [this](TImageParams& info) { return GetRotation(info); };
}

TPostLoadProc TMappedFileSource::GetRotation(TImageParams& info)
{
    const auto it = Rotations.find(UpperCase(info.FileName));
    if (it == Rotations.end())
        return nullptr;
    switch (it->second) {
    case 3:
        return &RotateLevel180;
    case 6:
        // The swap changes the caller's record: 640x480 with code 6 becomes 480x640. A second call
        // with the same record would swap it back.
        std::swap(info.Width, info.Height);
        return &RotateLevel90CW;
    case 8:
        std::swap(info.Width, info.Height);
        return &RotateLevel90CCW;
    default:
        return nullptr;
    }
}

TPostLoadProc TMappedFileSource::GetLoadRotation(TImageParams& params,
                                                const UnicodeString& filePath)
{
    // With a list present, a picture it does not name stays unturned; the base class is not asked.
    if (!Rotations.empty())
        return GetRotation(params);
    return TRealFileSource::GetLoadRotation(params, filePath);
}

bool TMappedFileSource::MappedPath(const UnicodeString& name, UnicodeString& path) const
{
    if (FileMap.empty())
        return false;
    const auto it = FileMap.find(UpperCase(name));
    if (it == FileMap.end() || it->second.empty())
        return false;
    path = it->second.front();
    return true;
}

TRef<TStream> TMappedFileSource::OpenStream(const UnicodeString& name,
                                            const UnicodeString& projectFolder)
{
    // OpenAtDepth is virtual, so this one entry also serves the packed source.
    return OpenAtDepth(name, projectFolder, 0);
}

TRef<TStream> TMappedFileSource::OpenAtDepth(const UnicodeString& name,
                                             const UnicodeString& projectFolder, int32_t depth)
{
    try {
        UnicodeString mapped;
        // The map is asked before the disk, so a mapped name hides a real file of that name.
        // Depths 0 to 15 each follow one more mapping; a name still mapped at depth 16 gives an
        // empty stream, which ends circles such as a to b to a.
        if (MappedPath(name, mapped))
            return depth < kMaxFileMapDepth ? OpenAtDepth(mapped, projectFolder, depth + 1)
                                            : TRef<TStream>();
        // The project's own folder first, then the folder it is published to.
        TRef<TStream> stream = TRealFileSource::OpenStream(name, projectFolder);
        // The second search is skipped when both folders are the same text, as it would only
        // repeat the first.
        if (!stream && !FallbackFolder.empty() && FallbackFolder != projectFolder)
            stream = TRealFileSource::OpenStream(name, FallbackFolder);
        return stream;
    } catch (const std::exception&) {
        return {};
    }
}

// ---- The packed source ----

TPackedFileSource::TPackedFileSource(TKovUnpack* unpack)
    : FUnpack(TRef<TKovUnpack>::Share(unpack))
{
}

void TPackedFileSource::Dispose()
{
    FUnpack.Reset();
    TMappedFileSource::Dispose();
}

TRef<TStream> TPackedFileSource::OpenAtDepth(const UnicodeString& name,
                                             const UnicodeString& projectFolder, int32_t depth)
{
    try {
        UnicodeString mapped;
        if (MappedPath(name, mapped))
            return depth < kMaxFileMapDepth ? OpenAtDepth(mapped, projectFolder, depth + 1)
                                            : TRef<TStream>();
        // Dispose drops the unpacker, so an open after it ends here with an empty stream.
        if (!FUnpack)
            return {};
        TPackEntry entry;
        if (!FUnpack->FindEntry(name, entry))
            return {};
        // Each entry reads through a handle of its own: readers on other threads never share
        // a file position.
        TRef<TFileStream> handle = FUnpack->OpenFileStream();
        if (!handle)
            return {};
        // By now name is the end of the map chain, so the inflate limit follows the entry really
        // read, not the name first asked for.
        return OpenPackEntry(handle.Get(), entry.Pos, entry.Size, entry.Method, true,
                             FUnpack->Key(), PackEntryInflateLimit(name));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kov
