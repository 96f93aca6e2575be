// Parsing a 50 MB JSON document into the tree, against nlohmann-json (and RapidJSON's figure
// beside it), and loading a 50 MB XML document, against libxml2's DOM parser, on the same text
// in the same run, and one element of 100,000 attributes loaded and searched by name, against
// libxml2 too. Each iteration builds the whole tree and frees it, for every contender; one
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
#include <vector>

namespace kov {
namespace {

// Times parsers on large texts that are generated in memory. The text functions keep their string
// in a local static, so the first call pays for building it, and the rows make that call before
// their timed loop. The Kov rows first take a TOffTheLiveList, then parse from a byte string or a
// rewound memory stream into a tree held by a TRef. The parsing rows report bytes per second. The
// lookup rows load one tree ahead of the loop, time only the searches in it and report items per
// second.
constexpr size_t kDocumentBytes = 50'000'000;

// Rich-text-like records: names, texts with escapes, integers, floats, booleans, nulls, nested
// objects and arrays.
const std::string& JSONText()
{
    // The generator has a fixed seed, so repeated runs of one build parse the same text. Records
    // are added whole until the size is reached, so the text ends a little above kDocumentBytes.
    static const std::string text = [] {
        std::mt19937 rng(11);
        // The literal is split before the last "e" because a hex escape takes in as many hex
        // digits as follow, and "e" is one.
        const char* words[] = {"Fade", "Zoom", "Slide", "title", "caption", "Stra\xC3\x9F" "e",
                               "\xE5\xB9\xBB\xE7\x81\xAF", "music", "frame", "shadow"};
        std::string s = "[\n";
        char buf[64];
        for (int64_t id = 0; s.size() < kDocumentBytes; ++id) {
            // The comma goes before a record, not after it, because JSON allows none after the
            // last element.
            if (id > 0)
                s += ",\n";
            s += "  {\"id\":" + std::to_string(id) + ",\"name\":\"";
            s += words[rng() % 10];
            s += ' ';
            s += words[rng() % 10];
            s += "\",\"x\":";
            // The largest value is 99999 / 97, printed as "1030.9175", so 64 bytes are ample.
            std::snprintf(buf, sizeof buf, "%.4f", double(rng() % 100000) / 97.0);
            s += buf;
            s += ",\"visible\":true,\"locked\":false,\"note\":null,";
            // Sizes run from 8 to 67.
            s += "\"font\":{\"family\":\"DejaVu Sans\",\"size\":" + std::to_string(8 + rng() % 60) +
                 ",\"bold\":" + (rng() % 2 ? "true" : "false") + "},";
            // The doubled escapes leave \" and \n as JSON escapes in the text, so a parser has to
            // decode them and cannot just copy the string.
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
            // Styles 0, 10, 20 and so on get a comment.
            if (id % 10 == 0)
                s += "    <!-- generated -->\n";
            for (int i = 0; i < 4; ++i) {
                s += "    <object type=\"text\" x=\"" + std::to_string(rng() % 1920) + "\" y=\"" +
                     std::to_string(rng() % 1080) + "\" opacity=\"0.75\">\n";
                // With i = 0 the text decodes to a caption ending in "<0>", so three references
                // are resolved per text element, next to two-byte UTF-8 characters.
                s += "      <text font=\"DejaVu Sans\" size=\"24\">Caption &amp; title "
                     "\xC3\xA9t\xC3\xA9 &lt;" + std::to_string(i) + "&gt;</text>\n";
                s += "      <animation effect=\"fade\" duration=\"1500\"/>\n";
                s += "    </object>\n";
            }
            // CDATA lets the script hold a bare "<", which would start a tag in ordinary text.
            if (id % 25 == 0)
                s += "    <script><![CDATA[if (a < b) run();]]></script>\n";
            s += "  </style>\n";
        }
        s += "</styles>\n";
        return s;
    }();
    return text;
}

// Switches the live-object list off for a scope and puts the earlier setting back at its end. The
// rows declare it before their trees and streams, so these are destroyed first, while the list is
// still off.
class TOffTheLiveList {
public:
    // FWas is read in the initializer, before the body changes the setting it has to remember.
    TOffTheLiveList() : FWas(LiveObjectListOn()) { SetLiveObjectList(false); }
    ~TOffTheLiveList() { SetLiveObjectList(FWas); }

private:
    bool FWas;
};

void BM_JSONParse_Kov(benchmark::State& state)
{
    TOffTheLiveList off;
    TByteString text;
    // The length is passed as int32_t, so the text must stay below 2 GiB. Keep that in mind when
    // raising kDocumentBytes; the XML stream and libxml2 calls narrow the size in the same way.
    text.SetBuffer(JSONText().data(), int32_t(JSONText().size()));
    // The untimed round; its result is dropped at once.
    ParseJSON(text);
    for (auto _ : state) {
        // The tree is local to the loop body, so releasing it falls within the measured time.
        TRef<TJSONItem> tree = ParseJSON(text);
        if (!tree)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(tree.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JSONText().size()));
}
// The fixed count keeps the library from rerunning the row to search for a suitable number of
// iterations.
BENCHMARK(BM_JSONParse_Kov)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JSONParse_Nlohmann(benchmark::State& state)
{
    const std::string& text = JSONText();
    benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
    for (auto _ : state) {
        // With its default arguments parse throws on malformed text, so there is no error state to
        // test here.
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
        // Size() may only be asked of an array, which the outermost value of this text is.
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
    // One complete load, shared by the untimed round and the timed loop. The root is created and
    // released inside the call, so both costs are measured; the caller gets only the result code,
    // where 0 means success.
    auto load = [&] {
        // Writing the text, or an earlier load, has moved the position, so it goes back to the
        // start before reading.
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
    // xmlFreeDoc accepts null, so the untimed round needs no check of its own.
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

// One element of 100,000 attributes (about 1.5 MB): loading must stay linear in their number,
// and a lookup by name must not walk them all.
constexpr int32_t kManyAttributes = 100'000;

// The text reads <e a0="0" a1="7" a2="14" and so on up to a99999="699993"/>. The names are all
// different, as XML demands within one element, and no value is empty, which the lookup row relies
// on.
const std::string& ManyAttributesText()
{
    static const std::string text = [] {
        std::string s = "<e";
        for (int32_t i = 0; i < kManyAttributes; ++i)
            s += " a" + std::to_string(i) + "=\"" + std::to_string(i * 7) + "\"";
        s += "/>";
        return s;
    }();
    return text;
}

// The names looked up: 1,000 spread over the element, first to last.
std::vector<std::string> LookedUpNames()
{
    std::vector<std::string> names;
    // The step is 100, giving a0, a100, up to a99900. With fewer than 1,000 attributes the step
    // would become 0 and the loop would not end.
    for (int32_t i = 0; i < kManyAttributes; i += kManyAttributes / 1000)
        names.push_back("a" + std::to_string(i));
    return names;
}

// Loads the element below a fresh root and returns the root, or a null reference if loading fails,
// the root has other than one child, or the attribute count is wrong. A load that lost attributes
// therefore cannot pass as a fast one.
TRef<TNamedXMLElement> LoadManyAttributes(TMemoryStream* stream)
{
    stream->SetPosition(0);
    TRef<TNamedXMLElement> root = NewNamedElement(u"root");
    if (LoadXML(stream, root.Get()) != 0 || root->GetChildCount() != 1 ||
        root->GetChild(0)->GetAttributeCount() != kManyAttributes)
        return {};
    return root;
}

// The stream is returned positioned after the written text; LoadManyAttributes rewinds it.
TRef<TMemoryStream> ManyAttributesStream()
{
    const std::string& text = ManyAttributesText();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    return stream;
}

void BM_XMLManyAttributes_Kov(benchmark::State& state)
{
    TOffTheLiveList off;
    auto stream = ManyAttributesStream();
    LoadManyAttributes(stream.Get());
    for (auto _ : state) {
        TRef<TNamedXMLElement> root = LoadManyAttributes(stream.Get());
        if (!root)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(root.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ManyAttributesText().size()));
}
BENCHMARK(BM_XMLManyAttributes_Kov)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XMLManyAttributes_LibXml2(benchmark::State& state)
{
    // libxml2 checks each attribute against those before it: about a minute a load, so one
    // load without a round before it.
    const std::string& text = ManyAttributesText();
    for (auto _ : state) {
        // XML_PARSE_HUGE lifts the parser's built-in size limits.
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_HUGE);
        if (!doc)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XMLManyAttributes_LibXml2)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000 lookups by name in the loaded element.
void BM_XMLAttributeLookup_Kov(benchmark::State& state)
{
    TOffTheLiveList off;
    auto stream = ManyAttributesStream();
    TRef<TNamedXMLElement> root = LoadManyAttributes(stream.Get());
    if (!root) {
        state.SkipWithError("load failed");
        return;
    }
    // The element is reached through a plain pointer, so root stays in scope for as long as e is
    // used.
    TXMLElement* e = root->GetChild(0);
    std::vector<UnicodeString> names;
    // The names are widened character by character, which is enough for plain ASCII, and before
    // the loop, so that the conversion is not timed.
    for (const std::string& n : LookedUpNames())
        names.emplace_back(n.begin(), n.end());
    for (auto _ : state) {
        int32_t found = 0;
        // An empty result counts as not found. This works because the generated values have at
        // least one digit.
        for (const UnicodeString& n : names)
            found += !GetAttribute(e, n).empty();
        if (found != int32_t(names.size()))
            state.SkipWithError("not found");
    }
    // One item is one lookup, so an iteration counts for 1,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_XMLAttributeLookup_Kov)->Unit(benchmark::kMicrosecond);

void BM_XMLAttributeLookup_LibXml2(benchmark::State& state)
{
    const std::string& text = ManyAttributesText();
    // The slow load happens once, outside the timed loop.
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_HUGE);
    if (!doc) {
        state.SkipWithError("load failed");
        return;
    }
    xmlNodePtr e = xmlDocGetRootElement(doc);
    const std::vector<std::string> names = LookedUpNames();
    for (auto _ : state) {
        int32_t found = 0;
        for (const std::string& n : names) {
            // xmlGetProp walks the element's attribute list, passing about 50,000 attributes on
            // average for these names. It returns an allocated copy of the value, or null if the
            // name is absent, so the copy and its release are part of the measured lookup.
            xmlChar* v = xmlGetProp(e, reinterpret_cast<const xmlChar*>(n.c_str()));
            found += v != nullptr;
            xmlFree(v);
        }
        if (found != int32_t(names.size()))
            state.SkipWithError("not found");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
    // Freed only after the loop, since e points into this document.
    xmlFreeDoc(doc);
}
BENCHMARK(BM_XMLAttributeLookup_LibXml2)->Unit(benchmark::kMicrosecond)->Iterations(2);

}  // namespace
}  // namespace kov
