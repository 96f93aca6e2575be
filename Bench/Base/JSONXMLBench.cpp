// Parsing a 50 MB JSON document into the tree, against nlohmann-json (and RapidJSON's figure
// beside it), and loading a 50 MB XML document, against libxml2's DOM parser, on the same text
// in the same run. Each iteration builds the whole tree and frees it, for every contender; one
// untimed round first leaves the heap in the same state for each. The objects are made off the
// live-object list, as in the programs, which switch it off at start.
#include "SysObj.h"
#include "qxByteString.h"
#include "qxDOM.h"
#include "qxJSON.h"
#include "qxStream.h"
#include "qxXMLAnalyzer.h"
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <random>
#include <string>

namespace kov {
namespace {

constexpr size_t kDocumentBytes = 50'000'000;

// Rich-text-like records: names, texts with escapes, integers, floats, booleans, nulls, nested
// objects and arrays.
const std::string& JSONText()
{
    static const std::string text = [] {
        std::mt19937 rng(11);
        const char* words[] = {"Fade", "Zoom", "Slide", "title", "caption", "Stra\xC3\x9F" "e",
                               "\xE5\xB9\xBB\xE7\x81\xAF", "music", "frame", "shadow"};
        std::string s = "[\n";
        char buf[64];
        for (int64_t id = 0; s.size() < kDocumentBytes; ++id) {
            if (id > 0)
                s += ",\n";
            s += "  {\"id\":" + std::to_string(id) + ",\"name\":\"";
            s += words[rng() % 10];
            s += ' ';
            s += words[rng() % 10];
            s += "\",\"x\":";
            std::snprintf(buf, sizeof buf, "%.4f", double(rng() % 100000) / 97.0);
            s += buf;
            s += ",\"visible\":true,\"locked\":false,\"note\":null,";
            s += "\"font\":{\"family\":\"DejaVu Sans\",\"size\":" + std::to_string(8 + rng() % 60) +
                 ",\"bold\":" + (rng() % 2 ? "true" : "false") + "},";
            s += "\"runs\":[{\"text\":\"Hello \\\"world\\\"\\n\",\"color\":\"#FF8800\"},"
                 "{\"text\":\"second line with a longer text in it\",\"color\":\"#202020\"}],";
            s += "\"keys\":[" + std::to_string(rng() % 1000) + "," + std::to_string(rng() % 1000) +
                 "," + std::to_string(rng() % 1000) + "]}";
        }
        s += "\n]\n";
        return s;
    }();
    return text;
}

// A style-template-like document: nested elements with attributes, indented, with text,
// references, comments and a CDATA section now and then.
const std::string& XMLText()
{
    static const std::string text = [] {
        std::mt19937 rng(12);
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<styles version=\"2\">\n";
        for (int64_t id = 0; s.size() < kDocumentBytes; ++id) {
            s += "  <style name=\"Style " + std::to_string(id) + "\" kind=\"slide\">\n";
            if (id % 10 == 0)
                s += "    <!-- generated -->\n";
            for (int i = 0; i < 4; ++i) {
                s += "    <object type=\"text\" x=\"" + std::to_string(rng() % 1920) + "\" y=\"" +
                     std::to_string(rng() % 1080) + "\" opacity=\"0.75\">\n";
                s += "      <text font=\"DejaVu Sans\" size=\"24\">Caption &amp; title "
                     "\xC3\xA9t\xC3\xA9 &lt;" + std::to_string(i) + "&gt;</text>\n";
                s += "      <animation effect=\"fade\" duration=\"1500\"/>\n";
                s += "    </object>\n";
            }
            if (id % 25 == 0)
                s += "    <script><![CDATA[if (a < b) run();]]></script>\n";
            s += "  </style>\n";
        }
        s += "</styles>\n";
        return s;
    }();
    return text;
}

class TOffTheLiveList {
public:
    TOffTheLiveList() : FWas(LiveObjectListOn()) { SetLiveObjectList(false); }
    ~TOffTheLiveList() { SetLiveObjectList(FWas); }

private:
    bool FWas;
};

void BM_JSONParse_Kov(benchmark::State& state)
{
    TOffTheLiveList off;
    TByteString text;
    text.SetBuffer(JSONText().data(), int32_t(JSONText().size()));
    ParseJSON(text);
    for (auto _ : state) {
        TRef<TJSONItem> tree = ParseJSON(text);
        if (!tree)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(tree.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JSONText().size()));
}
BENCHMARK(BM_JSONParse_Kov)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JSONParse_Nlohmann(benchmark::State& state)
{
    const std::string& text = JSONText();
    benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONParse_Nlohmann)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JSONParse_RapidJSON(benchmark::State& state)
{
    const std::string& text = JSONText();
    rapidjson::Document().Parse(text.c_str(), text.size());
    for (auto _ : state) {
        rapidjson::Document tree;
        tree.Parse(text.c_str(), text.size());
        if (tree.HasParseError())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(tree.Size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONParse_RapidJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XMLLoad_Kov(benchmark::State& state)
{
    TOffTheLiveList off;
    const std::string& text = XMLText();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    auto load = [&] {
        stream->SetPosition(0);
        TRef<TNamedXMLElement> root = NewNamedElement(u"root");
        const int32_t result = LoadXML(stream.Get(), root.Get());
        benchmark::DoNotOptimize(root.Get());
        return result;
    };
    load();
    for (auto _ : state) {
        if (load() != 0)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XMLLoad_Kov)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XMLLoad_LibXml2(benchmark::State& state)
{
    const std::string& text = XMLText();
    xmlFreeDoc(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, 0));
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, 0);
        if (!doc)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XMLLoad_LibXml2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kov
