// qxKovConverter - the converter chain every opened project file passes before it is parsed.
#include "qxKovConverter.h"
#include "ProjectBackEnd.h"
#include "KovShowDocument.h"
#include "OsText.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <array>
#include <charconv>
#include <string>

namespace kov {

namespace {

// A line longer than this is no header line or key of interest: it is skipped unread.
constexpr size_t kMaxScanLine = 4096;

// Reads a stream line by line in 8-bit form: UTF-8 and 8-bit text as they are, UTF-16
// little-endian (with its mark) by the low byte of each code unit, which keeps the ASCII
// names and digits the scan looks for.
class TLineScanner {
public:
    explicit TLineScanner(TStream& stream) : FStream(stream)
    {
        Fill();
        if (FEnd - FPos >= 3 && FBuffer[0] == 0xEF && FBuffer[1] == 0xBB && FBuffer[2] == 0xBF) {
            FPos = 3;
        } else if (FEnd - FPos >= 2 && FBuffer[0] == 0xFF && FBuffer[1] == 0xFE) {
            FPos = 2;
            FWide = true;
        }
    }

    // The next line without its end; false at the end of the stream. Longer lines come back
    // cut to kMaxScanLine bytes.
    bool Next(std::string& line)
    {
        line.clear();
        bool any = false;
        for (;;) {
            if (FPos >= FEnd && !Fill())
                return any;
            any = true;
            const uint8_t c = NextByte();
            if (c == '\n')
                return true;
            if (c != '\r' && line.size() < kMaxScanLine)
                line.push_back(char(c));
        }
    }

private:
    uint8_t NextByte()
    {
        if (!FWide)
            return FBuffer[FPos++];
        const uint8_t low = FBuffer[FPos++];
        if (FPos >= FEnd && !Fill())
            return low;
        const uint8_t high = FBuffer[FPos++];
        return high == 0 ? low : uint8_t('?');
    }
    bool Fill()
    {
        FPos = 0;
        FEnd = size_t(FStream.ReadUpTo(std::span(FBuffer)));
        return FEnd > 0;
    }

    TStream& FStream;
    std::array<uint8_t, 16384> FBuffer{};
    size_t FPos = 0, FEnd = 0;
    bool FWide = false;
};

std::string_view TrimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool SameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool StartsWithWord(std::string_view line, std::string_view word)
{
    return line.size() > word.size() && SameAscii(line.substr(0, word.size()), word) &&
           (line[word.size()] == ' ' || line[word.size()] == '\t');
}

// Restores a stream's position when the scan ends, however it ends.
class TPositionKeeper {
public:
    explicit TPositionKeeper(TStream& stream) : FStream(stream), FPos(stream.GetPosition()) {}
    ~TPositionKeeper()
    {
        try {
            FStream.SetPosition(FPos);
        } catch (const std::exception&) {
            // The stream failed already; its reader will see that again.
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    TStream& FStream;
    int64_t FPos;
};

// The layout key's name as the bytes of a file (ASCII).
std::string_view LayoutKeyName()
{
    static const std::string name = ToOsText(DocKey::Layout.Name);
    return name;
}

bool ParseInt32(std::string_view text, int32_t& value)
{
    text = TrimSpaces(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// ---- Converters ----

TKovConverter::TKovConverter(TStream* stream, const UnicodeString& fileName,
                             int32_t sourceVersion)
    : Stream(stream), FileName(fileName), SourceVersion(sourceVersion),
      TargetVersion(sourceVersion)
{
}

TNewerVersionConverter::TNewerVersionConverter(TStream* stream, const UnicodeString& fileName,
                                               int32_t version)
    : TKovConverter(stream, fileName, version)
{
}

bool TNewerVersionConverter::Convert(TStream&) { return false; }

TCurrentLayoutConverter::TCurrentLayoutConverter(TStream* stream, const UnicodeString& fileName)
    : TKovConverter(stream, fileName, kCurrentLayoutVersion)
{
}

bool TCurrentLayoutConverter::Convert(TStream& dest)
{
    Stream->SetPosition(0);
    dest.CopyFrom(*Stream, Stream->GetSize());
    return true;
}

// ---- The factory ----

int32_t LayoutVersionNumber(int32_t layout)
{
    static constexpr int32_t kVersions[] = {500, 558, 559, 560, 570, 600, 650,
                                            700, 750, 752, 799, 800};  // layouts 10..21
    if (layout <= 0)
        return 0;
    if (layout <= 9)
        return 448;
    if (layout <= 21)
        return kVersions[layout - 10];
    if (layout <= 33)
        return 889 + (layout - 22);
    if (layout == kCurrentLayout)
        return kCurrentLayoutVersion;
    return kNewerLayoutVersion;
}

UnicodeString ReadMainMinorVersion(TStream& stream, bool& found)
{
    found = false;
    TPositionKeeper keep(stream);
    TLineScanner scanner(stream);
    std::string line;
    bool inMain = false;
    int32_t depth = 0;  // object blocks open inside the section
    std::string value;
    while (scanner.Next(line)) {
        const std::string_view t = TrimSpaces(line);
        if (!t.empty() && t.front() == '[') {
            if (inMain)
                break;  // the first "main" section ended
            const size_t close = t.find(']');
            inMain = close != std::string_view::npos && SameAscii(t.substr(1, close - 1), "main");
            depth = 0;
            continue;
        }
        if (!inMain || t.empty() || t.front() == ';')
            continue;
        if (StartsWithWord(t, "object")) {
            ++depth;
            continue;
        }
        if (SameAscii(t, "end")) {
            depth = std::max(0, depth - 1);
            continue;
        }
        const size_t eq = t.find('=');
        if (depth == 0 && eq != std::string_view::npos &&
            SameAscii(TrimSpaces(t.substr(0, eq)), LayoutKeyName())) {
            value.assign(t.substr(eq + 1));  // the last one counts, as in the document
            found = true;
        }
    }
    return found ? FromOsText(value) : UnicodeString();
}

TRef<TKovConverter> CurrentLayoutConverterFactory(TStream* stream, const UnicodeString& fileName,
                                                  const TConvertQuery&)
{
    if (!stream)
        return {};
    bool found = false;
    const UnicodeString text = ReadMainMinorVersion(*stream, found);
    stream->SetPosition(0);
    int32_t layout = 0;
    if (!found || !ParseInt32(ToOsText(text), layout))
        return {};
    const int32_t version = LayoutVersionNumber(layout);
    if (version <= 0)
        return {};
    if (version == kNewerLayoutVersion)
        return TRef<TKovConverter>(New<TNewerVersionConverter>(stream, fileName, version));
    if (version == kCurrentLayoutVersion)
        return TRef<TKovConverter>(New<TCurrentLayoutConverter>(stream, fileName));
    throw EProjectLayoutError(u"The project file \"" + fileName + u"\" has layout " +
                              IntToStr(layout) +
                              u" of an older program; this program opens layout " +
                              IntToStr(kCurrentLayout) + u" and newer.");
}

// ---- The chain ----

TRef<TKovConverter> RunConverterChain(TStream* stream, int32_t wantedVersion,
                                      const UnicodeString& fileName, const TConvertQuery& query)
{
    const TProjectConverterFactory factory = ProjectBackEnd().ConverterFactory;
    if (!factory || !stream)
        return {};
    TStream* current = stream;
    TRef<TMemoryStream> intermediate;
    TRef<TKovConverter> previous;
    // A converter's output is a file of its target layout: asking again converges, so the chain
    // ends after as many rounds as there are layouts.
    for (int32_t round = 0; round < 64; ++round) {
        TRef<TKovConverter> candidate = factory(current, fileName, query);
        if (candidate && intermediate)
            candidate->StreamHolder = TRef<TStream>(intermediate);
        if (candidate && dynamic_cast<TNewerVersionConverter*>(candidate.Get()))
            return candidate;
        if (!candidate || candidate->TargetVersion > wantedVersion ||
            (previous && previous->TargetVersion == candidate->TargetVersion))
            return previous;
        candidate->OpenFile = [](const UnicodeString& name) -> TRef<TStream> {
            return TRef<TStream>(New<TFileStream>(name, GENERIC_READ, FILE_SHARE_READ,
                                                  OPEN_EXISTING));
        };
        if (candidate->TargetVersion == wantedVersion)
            return candidate;
        // A file already of the converter's target: its output is its input, and the factory
        // would only meet the same layout again.
        if (candidate->SourceVersion == candidate->TargetVersion && !previous)
            return candidate;
        // The next round reads what this converter wrote: it must not be the stream the
        // converter reads from.
        TRef<TMemoryStream> next = New<TMemoryStream>();
        candidate->Convert(*next);
        next->SetPosition(0);
        previous = candidate;
        intermediate = next;
        current = intermediate.Get();
    }
    return previous;
}

TRef<TIniFile> LoadConvertedProject(TKovConverter* converter)
{
    if (!converter)
        return {};
    auto doc = New<TIniFile>();
    if (converter->SourceVersion == converter->TargetVersion) {
        converter->Stream->SetPosition(0);
        if (!doc->LoadFromStream(converter->Stream))
            return {};
        return doc;
    }
    auto text = New<TMemoryStream>();
    converter->Convert(*text);
    text->SetPosition(0);
    if (!doc->LoadFromStream(text.Get()))
        return {};
    return doc;
}

namespace {

TRef<TIniFile> ReadShowDocument(const UnicodeString& fileName, const UnicodeString& buttonsFolder)
{
    {
        auto stream = New<TFileStream>(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        const TConvertQuery query = [&buttonsFolder](UnicodeString& value, uint8_t kind) {
            if (kind == 0)
                value = buttonsFolder;
            else if (kind == 1)
                value = u"0";
        };
        if (TRef<TKovConverter> converter =
                RunConverterChain(stream.Get(), kCurrentLayoutVersion, fileName, query))
            return LoadConvertedProject(converter.Get());
    }
    auto doc = New<TIniFile>();
    if (!doc->LoadFromFile(fileName))
        return {};
    return doc;
}

}  // namespace

TRef<TIniFile> LoadShowDocument(const UnicodeString& fileName, const UnicodeString& buttonsFolder)
{
    TRef<TIniFile> doc = ReadShowDocument(fileName, buttonsFolder);
    // A saved project names no buttons folder, and one naming a folder that is not here was
    // made on another machine or by a moved program: its buttons are this program's.
    if (doc && !buttonsFolder.empty()) {
        const UnicodeString named = ReadDoc(doc.Get(), DocKey::ButtonsFolder);
        if (named.empty() || !DirectoryExists(named))
            WriteDoc(doc.Get(), DocKey::ButtonsFolder, buttonsFolder);
    }
    return doc;
}

TRef<TIniFile> LoadShowDocument(const UnicodeString& fileName)
{
    return LoadShowDocument(fileName, UnicodeString());
}

int32_t VersionTextNumber(const UnicodeString& versionText)
{
    UnicodeString t = versionText;
    const size_t dot = t.find(u'.');
    if (dot != UnicodeString::npos)
        t.erase(dot, 1);
    int32_t n = 0;
    if (!ParseInt32(ToOsText(t), n))
        throw EConvertError(u"\"" + versionText + u"\" is not a valid version number");
    return n;
}

}  // namespace kov
