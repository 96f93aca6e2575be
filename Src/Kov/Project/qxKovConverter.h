// qxKovConverter - the converter chain every opened project file passes before it is parsed.
//
// The chain reads the layout number a file states ("MinorVersion" of its section "main"),
// asks the converter factory for a converter that rewrites that layout into the current one,
// and hands its output to the INI engine. A file of the current layout passes unchanged; a
// file written by a newer program passes unchanged too, marked by a TNewerVersionConverter.
// The factory is a hook: a converter library for older layouts installs its own and asks the
// one it replaced for what it does not handle. The default here knows only the current layout
// (34) and newer ones; older layouts raise EProjectLayoutError with a clear message.
//
// Not the project loader (OpenKovProjectFile) and not the conversions themselves. One thread at
// a time per converter; the hook is set at start-up only. Converters and documents returned
// belong to the caller.
#pragma once
#include "KovShowDocument.h"
#include "SysObj.h"
#include "qyExceptions.h"
#include <cstdint>
#include <functional>

namespace kov {

class TIniFile;
class TStream;

// A project file whose layout this program cannot read; the message names the file and its
// layout.
KOV_EXCEPTION(EProjectLayoutError, TCommonException)

// Version numbers of the chain.
inline constexpr int32_t kCurrentLayout = DocKey::kCurrentLayout;
inline constexpr int32_t kCurrentLayoutVersion = 1100;
inline constexpr int32_t kNewerLayoutVersion = 1101;

// The caller's answers to numbered questions: kind 0 the buttons folder (with a trailing
// separator), kind 1 "1" when a transition source is opened rather than a project. Other kinds
// leave value as it is.
using TConvertQuery = std::function<void(UnicodeString& value, uint8_t kind)>;

class TKovConverter : public TRefObject {
public:
    // stream is borrowed: it must outlive the converter.
    TKovConverter(TStream* stream, const UnicodeString& fileName, int32_t sourceVersion);

    TStream* Stream;         // the file's bytes, at position 0
    TRef<TStream> StreamHolder;  // holds Stream when the chain made it (a converter's output)
    UnicodeString FileName;  // may be empty
    int32_t SourceVersion;
    int32_t TargetVersion;
    // Opens further files a conversion may need (the chain sets it); the caller owns the stream.
    std::function<TRef<TStream>(const UnicodeString& fileName)> OpenFile;
    TConvertQuery Query;

    // Writes the converted file as complete INI text to dest.
    virtual bool Convert(TStream& dest) = 0;
};

// A file of a layout newer than any this program knows: it passes unchanged.
class TNewerVersionConverter : public TKovConverter {
public:
    // Source and target are both version.
    TNewerVersionConverter(TStream* stream, const UnicodeString& fileName, int32_t version);
    bool Convert(TStream& dest) override;  // writes nothing, false
};

// A file of the current layout: its conversion is a copy.
class TCurrentLayoutConverter : public TKovConverter {
public:
    TCurrentLayoutConverter(TStream* stream, const UnicodeString& fileName);
    bool Convert(TStream& dest) override;
};

// A converter factory: a converter for the file, or none when the factory does not know it.
// Raises EProjectLayoutError for a layout it knows it cannot read. The chain starts at the
// back end's (ProjectBackEnd().ConverterFactory).
using TProjectConverterFactory = TRef<TKovConverter> (*)(TStream* stream,
                                                         const UnicodeString& fileName,
                                                         const TConvertQuery& query);
// The default factory: layout 34 gives a TCurrentLayoutConverter, layouts above it a
// TNewerVersionConverter, layouts 1 to 33 raise EProjectLayoutError, and a missing or unreadable
// layout gives none.
TRef<TKovConverter> CurrentLayoutConverterFactory(TStream* stream, const UnicodeString& fileName,
                                                  const TConvertQuery& query);

// The version number of a layout: 1-9 448, 10 500, 11 558, 12 559, 13 560, 14 570, 15 600,
// 16 650, 17 700, 18 750, 19 752, 20 799, 21 800, 22-33 889-900, 34 1100, above 1101; 0 for
// none (0 or below).
int32_t LayoutVersionNumber(int32_t layout);

// The text of "MinorVersion" in the first section "main" (names without case, keys of object
// blocks not counted), read from the stream's position without parsing the document; found
// false when there is none. The stream is left at the position it had. Raises what the stream
// raises.
UnicodeString ReadMainMinorVersion(TStream& stream, bool& found);

// The converter whose output the caller loads, or none. The stream is borrowed by the result.
TRef<TKovConverter> RunConverterChain(TStream* stream, int32_t wantedVersion,
                                      const UnicodeString& fileName, const TConvertQuery& query);
// The document the converter yields, or none when its text does not load.
TRef<TIniFile> LoadConvertedProject(TKovConverter* converter);
// A project file as the programs that play or render shows read it: through the chain, the
// converters given buttonsFolder as the button themes' folder (with its trailing separator;
// empty: none, old buttons keep their scales and name no folder; not empty: also the folder the
// document names when it names none or one that is not there); a file that states no layout
// is read as it stands. None when its text does not load; raises EFileError for a file that
// cannot be opened and what the converters raise (EProjectLayoutError among them).
TRef<TIniFile> LoadShowDocument(const UnicodeString& fileName, const UnicodeString& buttonsFolder);
TRef<TIniFile> LoadShowDocument(const UnicodeString& fileName);

// The program's version text ("12.04") with its first "." removed, as a decimal number;
// EConvertError for a text that is not one.
int32_t VersionTextNumber(const UnicodeString& versionText);

}  // namespace kov
