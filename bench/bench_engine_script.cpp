// What running Script nodes costs. A chain of 1 000 hops carries one write from its head to its
// end in one timestamp: through a Script per hop (ROUTE in, an eventIn function that assigns
// its eventOut, ROUTE out) against the same chain through a Transform per hop (ROUTE in, the
// exposedField relays, ROUTE out): the same routes and events, with an ECMAScript call in place
// of the relay. And a world of 1 000 Script nodes built and initialised (each in a heap of its
// own) against the same world whose scripts have no code to run.
#include <cstdio>
#include <string>

#include <ole2.h>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "viewer/engine/StandinEngine.h"

namespace {

constexpr int kHops = 1000;
constexpr int kScripts = 1000;

CComPtr<IMFNodeObject> Build(IEngine* pEngine, const std::string& text) {
    CComPtr<IStream> spStream;
    CComPtr<IMFNodeObject> spModel;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &spStream)) ||
        FAILED(spStream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr)) ||
        FAILED(spStream->Seek({}, STREAM_SEEK_SET, nullptr)) ||
        FAILED(pEngine->CreateNodesFromStream(spStream, &spModel)))
        return nullptr;
    return spModel;
}

// T0 -> relay 0 -> T1 -> relay 1 -> ... -> T<kHops>; a relay is a Script or a Transform.
std::string Chain(bool bScripts) {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i <= kHops; ++i)
        text += "DEF T" + std::to_string(i) + " Transform { }\n";
    for (int i = 0; i < kHops; ++i) {
        const std::string relay = "R" + std::to_string(i);
        if (bScripts)
            text += "DEF " + relay +
                    " Script { eventIn SFVec3f set_in eventOut SFVec3f out "
                    "url \"javascript: function set_in(value) { out = value; }\" }\n";
        else
            text += "DEF " + relay + " Transform { }\n";
        text += "ROUTE T" + std::to_string(i) + ".translation_changed TO " + relay +
                (bScripts ? ".set_in\n" : ".set_translation\n");
        text += "ROUTE " + relay + (bScripts ? ".out" : ".translation_changed") + " TO T" +
                std::to_string(i + 1) + ".set_translation\n";
    }
    return text;
}

// Seconds per write at the head of the chain; negative when the value does not reach its end.
double TimeChain(bool bScripts) {
    CComPtr<IEngine> spEngine;
    if (FAILED(standin::CreateStandinEngine(&spEngine)))
        return -1;
    CComPtr<IMFNodeObject> spModel = Build(spEngine, Chain(bScripts));
    CComPtr<INodeObject> spHead, spTail;
    if (!spModel || FAILED(spModel->get_Element(0, &spHead)) ||
        FAILED(spModel->get_Element(kHops, &spTail)))
        return -1;
    CVelmoraBase host(nullptr);
    float value[3] = {0, 0, 0};
    const double seconds = bench::MedianSeconds(
        [&] {
            value[0] += 1.0f;
            host.OperatorSFVec3fFieldValue(L"translation", spHead, value, false);
        },
        1, 15);
    float tail[3] = {};
    host.OperatorSFVec3fFieldValue(L"translation", spTail, tail, true);
    return tail[0] == value[0] ? seconds : -1;
}

std::string ManyScripts(bool bCode) {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < kScripts; ++i)
        text += std::string("Script { field SFInt32 count 0 url \"") +
                (bCode ? "javascript: function initialize() { count = 1; }" : "none.class") +
                "\" }\n";
    return text;
}

double TimeBuild(const std::string& text) {
    return bench::MedianSeconds(
        [&] {
            CComPtr<IEngine> spEngine;
            if (SUCCEEDED(standin::CreateStandinEngine(&spEngine)))
                bench::KeepAlive(Build(spEngine, text));
        },
        1, 5);
}

int RunScriptBenchmark() {
    const double dRoutes = TimeChain(false);
    const double dScripts = TimeChain(true);
    if (dRoutes < 0 || dScripts < 0) {
        std::printf("a chain did not carry its value to the end\n");
        return 1;
    }
    const double dNoCode = TimeBuild(ManyScripts(false));
    const double dInitialised = TimeBuild(ManyScripts(true));
    bench::PrintHeader("Script nodes");
    bench::ReportRatio("1 000 hops: a Script each vs a Transform", dRoutes, dScripts, 5.0);
    std::printf("1 000 Scripts built and initialised: %.3f s (target 0.5 s), %.1fx the same "
                "world without code to run\n",
                dInitialised, dInitialised / dNoCode);
    return 0;
}

} // namespace

int main() {
    return bench::RunWithOle(RunScriptBenchmark);
}
