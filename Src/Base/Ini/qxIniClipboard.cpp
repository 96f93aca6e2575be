// qxIniClipboard - whole INI documents carried over the clipboard as plain text.
#include "qxIniClipboard.h"
#include "qxByteString.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <cstdint>
#include <span>
#include <string>

namespace kov {

namespace {

constexpr uint8_t kIniClipBOM[] = {0xEF, 0xBB, 0xBF};

// A new memory stream holding the mark and the text, positioned at its start.
TRef<TMemoryStream> IniClipStream(const UnicodeString& text, int32_t from)
{
    const int32_t count = int32_t(text.size()) - from + 1;
    const std::string bytes = count > 0 ? UnicodeToUTF8Part(text, from, count) : std::string();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(kIniClipBOM), 3);
    stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size()),
                  int32_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

}  // namespace

void CopyIniToClipboard(TIniFile* document, const UnicodeString& header)
{
    TClipbrd* clipbrd = Clipbrd();
    if (!document || !clipbrd)
        return;
    auto stream = New<TMemoryStream>();
    document->SaveToStream(stream.Get(), true);
    std::span<const uint8_t> content = stream->Content();
    content = content.size() >= 3 ? content.subspan(3) : std::span<const uint8_t>();
    // The document's bytes came from files and may be damaged: the tolerant decoder turns what
    // is no UTF-8 into U+FFFD instead of failing.
    TByteString bytes;
    bytes.SetBytes(content);
    const UnicodeString body = bytes.ToUnicode();
    clipbrd->SetData(header + u"\r\n" + body);
}

bool PasteIniFromClipboard(TIniFile* document, const UnicodeString& header)
{
    TClipbrd* clipbrd = Clipbrd();
    if (!document || !clipbrd)
        return false;
    const UnicodeString text = clipbrd->GetText();
    if (text.compare(0, header.size(), header) != 0)
        return false;
    // The header's line break goes with it, whatever the two characters are.
    const int32_t from = header.empty() ? 1 : int32_t(header.size()) + 3;
    // A text that does not load must not cost the caller the document it holds: try a scratch
    // document first, then load the caller's (the same text loads the same way).
    auto scratch = New<TIniFile>();
    if (!scratch->LoadFromStream(IniClipStream(text, from).Get()))
        return false;
    scratch.Reset();
    return document->LoadFromStream(IniClipStream(text, from).Get());
}

}  // namespace kov
