// A published text plays without its fonts: the text saved as a cached text with its fonts'
// glyph caches renders the same pixels in a process whose font configuration names no fonts.
#include "KovTest.h"
#include "qxFileAccessorIntf.h"
#include "qxGlyphCache.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxTextImage.h"
#include "qxTextVectorizer.h"
#include "qxTextElementEx.h"
#include "SysPixelFormat.h"
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace kov {
namespace {

// Entries are files of one folder, named by a hash of their name.
class TFontFolderAccessor : public TFileAccessorIntf {
public:
    // The folder must exist already; nothing here creates it.
    explicit TFontFolderAccessor(std::string folder) : FFolder(std::move(folder)) {}
    // Never offers a finished image, so a text has to be built from the saved streams.
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        // A file that cannot be opened gives null, the answer for an entry that does not exist. An
        // empty file still gives a stream, with no bytes in it.
        std::ifstream in(PathOf(name), std::ios::binary);
        if (!in)
            return nullptr;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto s = New<TMemoryStream>();
        if (!bytes.empty())
            s->Write(std::span<const uint8_t>(bytes), int32_t(bytes.size()));
        // Writing leaves the position at the end; the reader expects to start at the first byte.
        s->SetPosition(0);
        return s;
    }
    void Put(const UnicodeString& name, TMemoryStream& s) const
    {
        std::ofstream out(PathOf(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.Content().data()),
                  std::streamsize(s.Content().size()));
    }
    std::string PathOf(const UnicodeString& name) const
    {
        // The parent process writes under this hash and the child looks the entry up by it, so
        // both must compute the same value for a name. Both run the same executable.
        return FFolder + "/entry-" + std::to_string(std::hash<std::u16string>()(name));
    }

private:
    std::string FFolder;
};

// One name that covers a tag, an underline, a line break and a Chinese character, so the saved
// streams need more than one line and more than one font.
const UnicodeString kName = u"Text: DejaVu Sans:0.4:0.25:0:Underline:2:1:30:0:\"<P>ublished\r\nshow "
                            u"\u4E2D\"";

std::vector<uint8_t> Pixels(const UnicodeString& name, TFileAccessorIntf* accessor)
{
    TRef<TCachedVectorText> text;
    TTextParams p = DefaultTextParams;
    bool perGlyph = false;
    // Fills in text, p and perGlyph besides returning the size, and the store below needs all
    // four. With an accessor the text can come from saved entries; with null it is built from the
    // installed fonts.
    const TSize size = RenderTextImage(name, accessor, text, p, perGlyph);
    // An empty result stands for "no text". The parent checks for it before using the pixels as
    // its reference.
    if (!text)
        return {};
    auto store = New<TTextBitmapStore>(name, size, A8R8G8B8, nullptr, text, p, perGlyph);
    auto image = New<TImage>(store.Get());
    const TDirectBitmap* b = image->GetDirectBitmap();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b->Height(); ++y)
        out.insert(out.end(), b->Row(y), b->Row(y) + b->RowBytes());
    // The low bytes of width and height go at the end, so that two pictures with the same number
    // of bytes but another shape do not compare equal.
    out.push_back(uint8_t(b->Width()));
    out.push_back(uint8_t(b->Height()));
    return out;
}

TEST(NoFonts, PublishedTextRendersIdenticallyWithoutFonts)
{
    test::TTempFolder dir;
    const std::string folder = dir.Path().string();
    // Leftovers from other tests would be counted and saved below, and the expected two caches
    // would not hold.
    FontCache->Clear();
    // Publishing: the cached text as format B, then every font's glyph cache as format A.
    auto accessor = New<TFontFolderAccessor>(folder);
    // This is the reference picture, drawn while fonts are available. The child has to reproduce
    // it byte for byte.
    const std::vector<uint8_t> want = Pixels(kName, nullptr);
    ASSERT_FALSE(want.empty());
    {
        TTextLines lines;
        TFontParams font = DefaultFontParams;
        // The text is built from the unescaped name but stored under the escaped one, because that
        // is the name the child's rendering asks the accessor for.
        NameToVectorTextParams(UnescapeText(TextNameToVectorTextName(kName)), lines, font);
        TRef<TCachedVectorText> text = GetCachedVectorText(font, lines);
        auto b = New<TMemoryStream>();
        text->SaveToStream(*b);
        accessor->Put(EscapeIniText(TextNameToVectorTextName(kName)).ToUnicode(), *b);
    }
    ASSERT_EQ(FontCache->Count(), 2) << "DejaVu Sans and a fallback for the CJK character";
    for (int32_t i = 0; i < FontCache->Count(); ++i) {
        auto a = New<TMemoryStream>();
        FontCache->Items(i)->SaveToStream(*a);
        // One entry per font, named by prefix and font key. The pointers in the saved text carry
        // these keys, which is how the child gets from the text to its glyphs.
        accessor->Put(GlyphCacheEntryPrefix + FontCache->Items(i)->FontKey, *a);
    }
    {
        // The child is a separate process and shares no memory with this one, so the reference
        // goes through a file.
        std::ofstream out(folder + "/want.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(want.data()), std::streamsize(want.size()));
    }
    {
        std::ofstream conf(folder + "/fonts.conf");
        // The configuration names a cache folder and no font folders, so fontconfig finds nothing.
        // The cache lies in the temporary folder as well and leaves the user's own untouched.
        conf << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << folder
             << "/fccache</cachedir></fontconfig>\n";
    }
    // readlink does not end its result with a zero. The cleared buffer and the size of one less
    // than its length make sure that there is one.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Starts this same executable with the two variables set for the child alone. The filter picks
    // the child test, and both output streams go to a log that is shown when something fails.
    const std::string cmd = "KOV_TEST_FONTS_CONF='" + folder + "/fonts.conf' KOV_NOFONTS_DIR='" +
                            folder + "' '" + exe +
                            "' --gtest_filter=NoFontsChild.* > '" + folder + "/child.log' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream log(folder + "/child.log");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_EQ(rc, 0) << text;
    // An exit code of 0 is not enough: a run in which the filter matches nothing, or in which the
    // child skips itself, also ends with 0. The log must say that one test really passed.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    FontCache->Clear();
}

// Runs only inside the process started above.
TEST(NoFontsChild, RendersFromTheStreams)
{
    // In an ordinary run the variable is not set and the test skips itself, since it needs the
    // files that the parent writes.
    const char* folder = std::getenv("KOV_NOFONTS_DIR");
    if (!folder)
        GTEST_SKIP() << "started by NoFonts.PublishedTextRendersIdenticallyWithoutFonts";
    // No fonts here: the system builds texts without a single glyph outline.
    {
        TTextLines lines{u"Published"};
        TFontParams font = DefaultFontParams;
        font.FontName = u"DejaVu Sans";
        TRef<TCachedVectorText> sys = GetCachedVectorText(font, lines);
        int32_t points = 0;
        // Adds up the outline points of a text built from system fonts. A null text counts as
        // none. Any point at all means that a font was found, and then equal pixels further down
        // would prove nothing.
        for (int32_t i = 0; sys && i < sys->GetGlyphCount(0); ++i)
            points += sys->GetGlyphInfo(0, i)->Path.Count;
        ASSERT_EQ(points, 0) << "this process must see no fonts";
        // The probe may have left glyphs without outlines in FontCache under the same font key.
        // They have to go before the real rendering, which would otherwise find them there.
        FontCache->Clear();
    }
    auto accessor = New<TFontFolderAccessor>(folder);
    // The same name and the same code path as in the parent, but text and glyphs now come through
    // the accessor.
    const std::vector<uint8_t> got = Pixels(kName, accessor.Get());
    std::ifstream in(std::string(folder) + "/want.bin", std::ios::binary);
    const std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), {}};
    // Sizes are checked first, so that a picture of other dimensions is told apart from one with
    // wrong pixels.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace kov
