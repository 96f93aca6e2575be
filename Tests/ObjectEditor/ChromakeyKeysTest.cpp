// The chroma-key dialog's stored key: the older form converted and dropped, the stored form of
// a picked byte and its way back, the tolerance text, hostile key texts and the video position
// the dialog opens at.
#include "KovChromakeyKeys.h"

#include "IniTestDoc.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include "qxVideoFrameUtils.h"
#include "qyTypes.h"
#include <cmath>
#include <string>

namespace kov::test {
namespace {

// Non-empty keys must end in a newline, since the object's "end" line follows them directly.
TRef<TIniFile> ChromaDoc(const std::string& keys)
{
    return IniDocFromText("[S]\nobject V:Video\n" + keys + "end\n");
}

// A failed parse is reported and gives 0. EXPECT is used because the ASSERT macros need a function
// that returns void.
double StrToFloatText(const UnicodeString& t)
{
    double v = 0;
    EXPECT_TRUE(TryLocalStrToFloat(t, v));
    return v;
}

// The result points into the document, so the caller has to keep its reference to doc while using
// it.
TIniObject* VideoOf(TIniFile* doc)
{
    return TIniFile::FindSection(doc, u"S")->FindObject(u"V");
}

TEST(ChromakeyKeys, APickedByteIsStoredOver256AndReopensAsTheSameByte)
{
    // Both ends of the byte range, their neighbours and the two values around the middle are where
    // a rounding slip would show as a drift by one.
    for (int c : {0, 1, 127, 128, 254, 255}) {
        const float stored = ChromaComponentOfByte(uint8_t(c));
        EXPECT_FLOAT_EQ(stored, c / 256.0f);
        EXPECT_EQ(ChromaByteOfComponent(stored), c) << "byte " << c << " drifts";
    }
    auto doc = ChromaDoc("");
    TChromaKeyValues red;
    red.Color[0] = ChromaComponentOfByte(255);
    red.Tolerance = 0.1f;
    WriteChromaKey(VideoOf(doc.Get()), red);
    // 255/256 is exact in binary and in eight decimals, so the stored text can be compared
    // literally.
    EXPECT_EQ(TIniList::ReadString(VideoOf(doc.Get()), u"Chromakey2", u""), u"0.99609375,0,0");
    const TChromaKeyValues back = ReadChromaKey(VideoOf(doc.Get()));
    // The comparison covers the tolerance too, so 0.1f also has to come back from its decimal text
    // as the same float.
    EXPECT_EQ(back, red) << "a stored key reopens unchanged";
    EXPECT_EQ(ChromaByteOfComponent(back.Color[0]), 255) << "red shows as 255, not 254";
}

TEST(ChromakeyKeys, TheOlderFormIsConvertedAndGoesOnTheNextWrite)
{
    const float red[3] = {ChromaComponentOfByte(255), 0, 0};
    const std::array<float, 3> yuv = RGBToKeyYUV(red);
    // Both forms are present and disagree: the older one holds red in YUV, the newer one half
    // green. The result therefore shows which of them was read.
    auto doc = ChromaDoc("Chromakey=" + UnicodeToUTF8(FloatToStrTrim(yuv[0], 10)) + "," +
                         UnicodeToUTF8(FloatToStrTrim(yuv[1], 10)) + "," +
                         UnicodeToUTF8(FloatToStrTrim(yuv[2], 10)) +
                         "\nChromakey2=0,0.5,0\nChromaDelta=0.2\n");
    TChromaKeyValues k = ReadChromaKey(VideoOf(doc.Get()));
    // The older key wins over "Chromakey2" and is converted as the video drawer converts it.
    const float stored[3] = {float(StrToFloatText(FloatToStrTrim(yuv[0], 10))),
                             float(StrToFloatText(FloatToStrTrim(yuv[1], 10))),
                             float(StrToFloatText(FloatToStrTrim(yuv[2], 10)))};
    // The expected colour starts from the numbers as parsed back out of their text, so any
    // rounding in the stored text affects both sides alike.
    const std::array<float, 3> rgb = YUVToRGB(stored);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(k.Color[i], rgb[size_t(i)]) << i;
    // These limits compare with the red the test began with, not with another conversion. Half
    // green from "Chromakey2" would fail both.
    EXPECT_GT(k.Color[0], 0.9f) << "red stays red";
    EXPECT_LT(k.Color[1], 0.1f);
    EXPECT_FLOAT_EQ(k.Tolerance, 0.2f);
    WriteChromaKey(VideoOf(doc.Get()), k);
    // The older key has to go on a write. It wins when both are present, so leaving it would hide
    // the colour just stored.
    EXPECT_EQ(TIniList::FindKey(VideoOf(doc.Get()), u"Chromakey"), nullptr);
    EXPECT_NE(TIniList::FindKey(VideoOf(doc.Get()), u"Chromakey2"), nullptr);
}

TEST(ChromakeyKeys, HostileKeyTextsGiveBlackAndNoTolerance)
{
    // A key needs exactly three readable numbers, or the whole colour is black. Numbers that read
    // but lie out of range are clamped: 2 becomes 255/256 and -1 becomes 0. A negative or infinite
    // tolerance gives 0, not the 5 percent default.
    struct {
        const char* Keys;
        float R, Tolerance;
        const char* Why;
    } const cases[] = {
        {"Chromakey2=0.5,0,0\n", 0.5f, 0, "three numbers"},
        {"Chromakey2=0.5,0\n", 0, 0, "two numbers"},
        {"Chromakey2=0.5,0,0,0\n", 0, 0, "four numbers"},
        {"Chromakey2=nan,0,0\n", 0, 0, "not a number"},
        {"Chromakey2=2,0,0\nChromaDelta=-3\n", 255 / 256.0f, 0, "above 1: at most 255/256"},
        {"Chromakey2=1e300,0,0\n", 0, 0, "an exponent is no stored number"},
        {"Chromakey2=-1,0,0\nChromaDelta=inf\n", 0, 0, "negative"},
        {"ChromaDelta=0.05\n", 0, 0.05f, "no key: black"},
        {"Chromakey=x,y,z\n", 0, 0, "an older key that does not read"},
    };
    for (const auto& c : cases) {
        auto doc = ChromaDoc(c.Keys);
        const TChromaKeyValues k = ReadChromaKey(VideoOf(doc.Get()));
        EXPECT_FLOAT_EQ(k.Color[0], c.R) << c.Why;
        EXPECT_FLOAT_EQ(k.Tolerance, c.Tolerance) << c.Why;
    }
}

TEST(ChromakeyKeys, ToleranceTextAndOpeningPosition)
{
    EXPECT_FLOAT_EQ(ChromaToleranceOfText(u"12.5"), 0.125f);
    // Spaces around the number are ignored.
    EXPECT_FLOAT_EQ(ChromaToleranceOfText(u" 7 "), 0.07f);
    // Unreadable and empty text both give the default, so the caller can't tell a typing error
    // from a typed default.
    EXPECT_FLOAT_EQ(ChromaToleranceOfText(u"abc"), kDefaultChromaTolerance);
    EXPECT_FLOAT_EQ(ChromaToleranceOfText(u""), kDefaultChromaTolerance);
    // (3000 - 1000) * 2 + 500 = 4500; at the start time itself only the video offset is left, here
    // 0.
    EXPECT_DOUBLE_EQ(ChromakeyVideoPosition(3000, 1000, 500, 2), 4500);
    EXPECT_DOUBLE_EQ(ChromakeyVideoPosition(1000, 1000, 0, 1), 0);
}

}  // namespace
}  // namespace kov::test
