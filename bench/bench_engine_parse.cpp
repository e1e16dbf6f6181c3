// How fast the stand-in engine builds a large exported model: a multi-MiB IndexedFaceSet,
// reported in MiB/s and as a ratio against converting the same numbers with from_chars alone;
// what the load checks cost: the parse with every rule against the parse with syntax only, on
// that file and on a scene of many small nodes, prototypes and routes; and how fast the engine
// inflates a gzip-compressed world against zlib's inflate alone on the same bytes.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include <ole2.h>
#include <zlib.h>

#include "BenchHarness.h"
#include "BenchScenes.h"
#include "VelmoraBase.h"
#include "viewer/engine/GzipData.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlParser.h"

namespace {

std::string LargeFaceSet(int nGrid) {
    std::string text;
    bench::FaceSetText(nGrid, [&](const char* p, size_t n) { text.append(p, n); });
    return text;
}

// Many small animated nodes: prototype instances, DEF names and ROUTEs between them.
std::string AnimatedScene(int nObjects) {
    std::string text = "#VRML V2.0 utf8\n"
                       "PROTO Lamp [ exposedField SFColor tint 1 1 1 eventIn SFFloat set_dim ] {\n"
                       "  Shape { appearance Appearance { material Material {\n"
                       "    diffuseColor IS tint } } geometry Sphere { radius 0.2 } } }\n";
    for (int i = 0; i < nObjects; ++i) {
        const std::string n = std::to_string(i);
        text += "DEF T" + n + " Transform { translation " + n + " 0 0 children [ Lamp { tint 1 " +
                "0.5 0 } DEF S" + n + " TouchSensor {} ] }\nDEF C" + n +
                " TimeSensor { cycleInterval 2 }\nDEF P" + n +
                " PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 0 1 0 ] }\n"
                "ROUTE S" +
                n + ".touchTime TO C" + n + ".set_startTime\nROUTE C" + n +
                ".fraction_changed TO P" + n + ".set_fraction\nROUTE P" + n +
                ".value_changed TO T" + n + ".set_translation\n";
    }
    return text;
}

// Seconds for one parse of the text with the given checks (median of five).
double ParseSeconds(const std::string& text, standin::VrmlChecks checks, bool& bOk) {
    const auto spState = std::make_shared<standin::EngineState>();
    return bench::MedianSeconds(
        [&] {
            try {
                bench::KeepAlive(standin::ParseVrmlScene(spState, text, checks).size());
            } catch (const standin::VrmlSyntaxError&) {
                bOk = false;
            }
        },
        1, 5);
}

// The baseline: every number of the text through from_chars, nothing else.
double ConvertNumbers(const std::string& text) {
    double sum = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            float value = 0;
            const auto result = std::from_chars(p, end, value);
            sum += value;
            p = result.ptr == p ? p + 1 : result.ptr;
        } else {
            ++p;
        }
    }
    return sum;
}

// Parses the file five times and prints its throughput and its ratio to the baseline.
int RunParseBenchmark() {
    const std::string text = LargeFaceSet(300);
    const double dMiB = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    CComPtr<IEngine> spEngine;
    if (FAILED(standin::CreateStandinEngine(&spEngine)))
        return 1;
    CComPtr<IStream> spStream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &spStream)) ||
        FAILED(spStream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr)))
        return 1;

    HRESULT hr = E_FAIL;
    const double dParse = bench::MedianSeconds(
        [&] {
            LARGE_INTEGER start{};
            spStream->Seek(start, STREAM_SEEK_SET, nullptr);
            CComPtr<IMFNodeObject> spModel;
            hr = spEngine->CreateNodesFromStream(spStream, &spModel);
        },
        1, 5);
    if (FAILED(hr))
        return 1;
    double dSum = 0;
    const double dBaseline = bench::MedianSeconds([&] { dSum += ConvertNumbers(text); }, 1, 5);
    bench::KeepAlive(dSum);
    std::printf("parse: %.2f MiB in %.1f ms = %.1f MiB/s; %.2fx the time of from_chars over "
                "its numbers\n",
                dMiB, dParse * 1e3, dMiB / dParse, dParse / dBaseline);

    bool bOk = true;
    const struct {
        const char* pszName;
        std::string text;
    } files[] = {{"face set", text}, {"animated scene", AnimatedScene(5000)}};
    for (const auto& file : files) {
        const double dRules = ParseSeconds(file.text, standin::VrmlChecks::Rules, bOk);
        const double dSyntax = ParseSeconds(file.text, standin::VrmlChecks::SyntaxOnly, bOk);
        const double dFileMiB = static_cast<double>(file.text.size()) / (1024.0 * 1024.0);
        std::printf("checks, %s (%.2f MiB): every rule %.1f MiB/s, syntax only %.1f MiB/s: "
                    "%.2fx\n",
                    file.pszName, dFileMiB, dFileMiB / dRules, dFileMiB / dSyntax,
                    dRules / dSyntax);
    }
    return bOk ? 0 : 1;
}

// The text gzip-compressed as gzip -9 writes it: one member, level 9; empty on failure.
std::string Gzipped(const std::string& text) {
    std::string gz;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return gz;
    gz.resize(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    const bool bDone = deflate(&z, Z_FINISH) == Z_STREAM_END;
    gz.resize(bDone ? z.total_out : 0);
    deflateEnd(&z);
    return gz;
}

// zlib's inflate alone, one call into a buffer of the inflated size; the bytes inflated, 0 on
// failure.
size_t InflateRaw(const std::string& gz, unsigned char* pOut, size_t nSize) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = pOut;
    z.avail_out = static_cast<uInt>(nSize);
    const bool bDone = inflate(&z, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&z);
    bench::KeepAlive(pOut[nSize - 1]);
    return bDone ? z.total_out : 0;
}

// The world bench_load draws (36.4 MB), compressed, inflated by the engine's reader (Gunzip,
// as a model stream or an Inline file is) against the baseline: inflate into a new buffer, as
// any reader of a whole file needs one. Into a buffer used before, inflate shows what the
// decoding alone costs; the rest is the first touch of new memory.
int RunGzipBenchmark() {
    const std::string text = LargeFaceSet(680);
    const std::string gz = Gzipped(text);
    std::string inflated;
    bool bOk = !gz.empty();
    const double dEngine = bench::MedianSeconds(
        [&] {
            // The engine's own limit on inflated text.
            if (standin::Gunzip(gz, size_t{1} << 30, inflated) != standin::GunzipResult::Ok)
                bOk = false;
        },
        1, 5);
    bOk = bOk && inflated == text;
    const size_t nSize = text.size();
    const double dRaw = bench::MedianSeconds(
        [&] {
            const std::unique_ptr<unsigned char[]> spOut(new unsigned char[nSize]);
            if (InflateRaw(gz, spOut.get(), nSize) != nSize)
                bOk = false;
        },
        1, 5);
    const std::unique_ptr<unsigned char[]> spUsed(new unsigned char[nSize]);
    const double dDecode = bench::MedianSeconds(
        [&] {
            if (InflateRaw(gz, spUsed.get(), nSize) != nSize)
                bOk = false;
        },
        1, 5);
    if (!bOk)
        return 1;
    const double dMB = static_cast<double>(nSize) / 1e6;
    bench::PrintHeader("Gzip world: the engine's read against zlib's inflate, same bytes");
    bench::ReportRatio("Gunzip vs inflate, 36.4 MB world at -9", dRaw, dEngine, 1.10);
    std::printf("%.1f MB of gzip to %.1f MB of text: the engine %.1f MB/s, inflate %.1f MB/s, "
                "inflate into a buffer used before %.1f MB/s\n",
                static_cast<double>(gz.size()) / 1e6, dMB, dMB / dEngine, dMB / dRaw,
                dMB / dDecode);
    return 0;
}

} // namespace

int main() {
    return bench::RunWithOle([] {
        const int nParse = RunParseBenchmark();
        const int nGzip = RunGzipBenchmark();
        return nParse != 0 ? nParse : nGzip;
    });
}
