// What running Script nodes costs.
// - A round trip: a host's write to Source reaches Target through a Script (ROUTE in, an eventIn
//   function that assigns its eventOut, ROUTE out), against the same cascade through a
//   Transform relaying the value (ROUTE in, the exposedField sends, ROUTE out).
// - The same in a chain of 1 000 such hops, which leaves out the host's write.
// - A world of 1 000 Script nodes built and initialised, each in a realm of its own of one heap,
//   against making and releasing 1 000 bare Duktape heaps (the least a heap per script would
//   cost), and 1 000 heaps each running the field object prelude.
#include <cstdio>
#include <cstring>
#include <string>

#include <ole2.h>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "duktape.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/script/ScriptPrelude.h"

namespace {

constexpr int kChainHops = 1000;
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

// T0 -> relay 0 -> T1 -> relay 1 -> ... -> T<nHops>; a relay is a Script or a Transform.
std::string Chain(int nHops, bool bScripts) {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i <= nHops; ++i)
        text += "DEF T" + std::to_string(i) + " Transform { }\n";
    for (int i = 0; i < nHops; ++i) {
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
double TimeChain(int nHops, bool bScripts) {
    CComPtr<IEngine> spEngine;
    if (FAILED(standin::CreateStandinEngine(&spEngine)))
        return -1;
    CComPtr<IMFNodeObject> spModel = Build(spEngine, Chain(nHops, bScripts));
    CComPtr<INodeObject> spHead, spTail;
    if (!spModel || FAILED(spModel->get_Element(0, &spHead)) ||
        FAILED(spModel->get_Element(nHops, &spTail)))
        return -1;
    CVelmoraBase host(nullptr);
    float value[3] = {0, 0, 0};
    const double seconds = bench::MedianSeconds(
        [&] {
            value[0] += 1.0f;
            host.OperatorSFVec3fFieldValue(L"translation", spHead, value, false);
        },
        nHops == 1 ? 200 : 1, 15);
    float tail[3] = {};
    host.OperatorSFVec3fFieldValue(L"translation", spTail, tail, true);
    return tail[0] == value[0] ? seconds : -1;
}

std::string ManyScripts() {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < kScripts; ++i)
        text += "Script { field SFInt32 count 0 "
                "url \"javascript: function initialize() { count = 1; }\" }\n";
    return text;
}

int RunScriptBenchmark() {
    const double dRouteTrip = TimeChain(1, false);
    const double dScriptTrip = TimeChain(1, true);
    const double dRouteChain = TimeChain(kChainHops, false);
    const double dScriptChain = TimeChain(kChainHops, true);
    if (dRouteTrip < 0 || dScriptTrip < 0 || dRouteChain < 0 || dScriptChain < 0) {
        std::printf("a chain did not carry its value to the end\n");
        return 1;
    }
    const std::string world = ManyScripts();
    bool bAllRan = true;
    const double dInitialised = bench::MedianSeconds(
        [&] {
            CComPtr<IEngine> spEngine;
            CComPtr<IEngineTestHooks> spHooks;
            BSTR bstrErrors = nullptr;
            if (FAILED(standin::CreateStandinEngine(&spEngine)) ||
                FAILED(spEngine.QueryInterface(&spHooks)) || !Build(spEngine, world) ||
                spHooks->GetRuntimeErrors(&bstrErrors) != S_FALSE)
                bAllRan = false;
            ::SysFreeString(bstrErrors);
        },
        1, 5);
    if (!bAllRan) {
        std::printf("not every Script of the world ran\n");
        return 1;
    }
    const double dBareHeaps = bench::MedianSeconds(
        [&] {
            for (int i = 0; i < kScripts; ++i)
                duk_destroy_heap(duk_create_heap_default());
        },
        1, 5);
    const std::string& prelude = standin::PreludeBytecode();
    const double dPreludes = bench::MedianSeconds(
        [&] {
            for (int i = 0; i < kScripts; ++i) {
                duk_context* pContext = duk_create_heap_default();
                std::memcpy(duk_push_fixed_buffer(pContext, prelude.size()), prelude.data(),
                            prelude.size());
                duk_load_function(pContext);
                duk_push_global_object(pContext);
                duk_push_object(pContext);
                duk_call(pContext, 2);
                duk_destroy_heap(pContext);
            }
        },
        1, 5);
    bench::PrintHeader("Script nodes");
    bench::ReportRatio("a write's round trip: Script vs Transform", dRouteTrip, dScriptTrip, 5.0);
    std::printf("per hop in a chain of 1 000: a Script %.2f us, a Transform %.3f us, %.0fx that "
                "(no target)\n",
                dScriptChain / kChainHops * 1e6, dRouteChain / kChainHops * 1e6,
                dScriptChain / dRouteChain);
    std::printf("1 000 Scripts built and initialised: %.3f s (target 0.5 s); 1 000 bare heaps "
                "made and released: %.3f s, with the prelude run in each: %.3f s\n",
                dInitialised, dBareHeaps, dPreludes);
    return 0;
}

} // namespace

int main() {
    return bench::RunWithOle(RunScriptBenchmark);
}
