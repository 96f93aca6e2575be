// Shared helpers of the rich-text tests: a store measuring 10 pixels per character with fixed
// font metrics that keeps layout's placements, JSON helpers and a recording listener.
#pragma once
#include "RichTextStore.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace kov::RichTextStore::test {

// The built-in sample of the rich-text object, as stored in projects.
constexpr const char* kSampleJson =
    "{size:[1024,185],storesize:1,styles:[[36,29,\"Arial\",24,0,16777215],[103,77,\"Courier "
    "New\",72,0,16777215]],blocks:[{runs:[[54,\"The\",1],[9],[74,\"quick\"],[9],[86,\"brown\"],"
    "[9],[41,\"fox\"],[9],[87,\"jumps\"],[9],[61,\"over\"],[9],[44,\"the\"],[9],[54,\"lazy\"],"
    "[9],[60,\"dog.\"]]},{runs:[[232,\"Text\",2],[58],[406,\"sample.\"]]}]}";

inline TRef<TJSONItem> Json(const std::string& text)
{
    TRef<TJSONItem> t = ParseJSONString(text);
    EXPECT_TRUE(t) << text;
    return t;
}

inline std::string JsonText(const TJSONItem* item)
{
    std::string s;
    JSONToString(s, item);
    return s;
}

class TFixedRun : public TTextRun {
public:
    using TTextRun::TTextRun;
    TRunPlacement Placement;
    void SetPlacement(int32_t x, int32_t line) override { Placement = {x, line}; }
    TRunPlacement GetPlacement() const override { return Placement; }
    int32_t Measure(int32_t start, int32_t count) override
    {
        const int32_t rest = GetLength() - (start - 1);
        return 10 * std::max(0, std::min(count, rest));
    }
};

// 10 pixels per character, every font 20 high with ascent 16.
class TFixedStore : public TTextStore {
public:
    TTextFontMetrics GetFontMetrics(TTextFont*) override { return {20, 16}; }
    TTextRun* CreateRun(TTextStyle* style) override { return New<TFixedRun>(style).Detach(); }
};

inline std::vector<std::u16string> RunTexts(const TTextBlock* block)
{
    std::vector<std::u16string> texts;
    for (const TTextRun* run : block->RunList)
        texts.push_back(run->Text);
    return texts;
}

// Records listener calls as text lines: "begin", "run b:text", "break b", "insert", "end".
class TRecordingListener : public TTextStoreEvents {
public:
    std::vector<std::string> Calls;
    void BeginChange(TTextStore*) override { Calls.push_back("begin"); }
    void RunDeleting(TTextStore*, TTextBlock* block, TTextRun* run) override
    {
        Calls.push_back("run " + std::to_string(block->Index) + ":" + UnicodeToUTF8(run->Text));
    }
    void ParagraphBreakDeleting(TTextStore*, TTextBlock* block) override
    {
        Calls.push_back("break " + std::to_string(block->Index));
    }
    TRef<TFormatedText> GetInsertText(TTextStore*, const UnicodeString&) override
    {
        Calls.push_back("insert");
        return Replacement;
    }
    void EndChange(TTextStore*) override { Calls.push_back("end"); }
    TRef<TFormatedText> Replacement;
};

}  // namespace kov::RichTextStore::test
