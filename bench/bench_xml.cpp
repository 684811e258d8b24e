// Parse speed of generated documents in the parser's subset (declaration,
// nesting, single-quoted properties, CDATA), beside expat (no handlers) and
// pugixml (load_buffer). Throughput is bytes of document per CPU second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "os/mem/mem.h"
#include "os/xml/xmlparser.h"

#if defined(BENCH_WITH_EXPAT)
#include <expat.h>
#endif
#if defined(BENCH_WITH_PUGIXML)
#include <pugixml.hpp>
#endif

namespace {

// Records of a scanner's job list: a few levels, properties, text and CDATA.
std::string MakeDocument(size_t a_sizeBytes) {
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<jobs count='many'>\n";
    char record[512];
    for (int i = 0; text.size() < a_sizeBytes; ++i) {
        std::snprintf(record, sizeof(record),
                      "\t<job id='%d' kind='scan' pages='%d'>\n"
                      "\t\t<source device='feeder' duplex='yes'/>\n"
                      "\t\t<path><![CDATA[C:\\scans\\batch %d\\page<%d>.tif]]></path>\n"
                      "\t\t<settings><dpi>300</dpi><mode>color</mode><depth>24</depth></settings>\n"
                      "\t\t<note>plain text of the job, a line or so long</note>\n"
                      "\t</job>\n",
                      i, i % 50 + 1, i / 100, i);
        text += record;
    }
    text += "</jobs>\n";
    return text;
}

const std::string& Document(int64_t a_i64Megabytes) {
    static const std::string one = MakeDocument(1 << 20);
    static const std::string ten = MakeDocument(10 << 20);
    return a_i64Megabytes == 1 ? one : ten;
}

void BM_OsXml(benchmark::State& a_state) {
    static COsMem* s_posmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    (void)s_posmem;
    const std::string& text = Document(a_state.range(0));
    COsXml xml;
    for (auto _ : a_state) {
        if (xml.Load(text.c_str(), static_cast<int32_t>(text.size())) != EOSSTS_SUCCESS) a_state.SkipWithError("load");
        benchmark::DoNotOptimize(xml.NodeGetOsXmlAtom());
    }
    a_state.SetBytesProcessed(a_state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OsXml)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// A small document on an object that held a large one, beside the same
// document on a fresh object: the load costs the small document's size
// only (goal: within 1.2 times the fresh object's time).
const char kSmall[] =
    "<?xml version='1.0'?>\n<task id='1'>\n\t<reportstatus>\n\t\t<status>success</status>\n"
    "\t</reportstatus>\n</task>\n";

void BM_OsXmlSmallAfterLarge(benchmark::State& a_state) {
    static COsMem* s_posmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    (void)s_posmem;
    COsXml xml;
    if (a_state.range(0)) {
        const std::string& large = Document(1);
        if (xml.Load(large.c_str(), static_cast<int32_t>(large.size())) != EOSSTS_SUCCESS) a_state.SkipWithError("load");
    }
    for (auto _ : a_state) {
        if (xml.Load(kSmall, static_cast<int32_t>(sizeof(kSmall) - 1)) != EOSSTS_SUCCESS) a_state.SkipWithError("load");
        benchmark::DoNotOptimize(xml.NodeGetOsXmlAtom());
    }
}
// 0: a fresh object; 1: after a 1 MiB document.
BENCHMARK(BM_OsXmlSmallAfterLarge)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if defined(BENCH_WITH_EXPAT)
void BM_Expat(benchmark::State& a_state) {
    const std::string& text = Document(a_state.range(0));
    for (auto _ : a_state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK)
            a_state.SkipWithError("expat");
        XML_ParserFree(parser);
    }
    a_state.SetBytesProcessed(a_state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Expat)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
#endif

#if defined(BENCH_WITH_PUGIXML)
void BM_Pugixml(benchmark::State& a_state) {
    const std::string& text = Document(a_state.range(0));
    for (auto _ : a_state) {
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size())) a_state.SkipWithError("pugixml");
        benchmark::DoNotOptimize(document.first_child());
    }
    a_state.SetBytesProcessed(a_state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Pugixml)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
