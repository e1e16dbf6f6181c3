// How fast events cascade along ROUTEs: one write at the head of a chain of 10 000 ROUTEs
// between Transforms (translation_changed to set_translation) carries the value to the end in
// one timestamp. The baseline is a plain loop copying the same value along 10 000 slots.
#include <cstdio>
#include <string>
#include <vector>

#include <ole2.h>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlTypes.h"

namespace {

constexpr int kRoutes = 10000;

std::string RouteChain() {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i <= kRoutes; ++i)
        text += "DEF T" + std::to_string(i) + " Transform { }\n";
    for (int i = 0; i < kRoutes; ++i)
        text += "ROUTE T" + std::to_string(i) + ".translation_changed TO T" +
                std::to_string(i + 1) + ".set_translation\n";
    return text;
}

int RunCascadeBenchmark() {
    const std::string text = RouteChain();
    CComPtr<IEngine> spEngine;
    CComPtr<IStream> spStream;
    CComPtr<IMFNodeObject> spModel;
    if (FAILED(standin::CreateStandinEngine(&spEngine)) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &spStream)) ||
        FAILED(spStream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr)) ||
        FAILED(spStream->Seek({}, STREAM_SEEK_SET, nullptr)) ||
        FAILED(spEngine->CreateNodesFromStream(spStream, &spModel)))
        return 1;
    CComPtr<INodeObject> spHead, spTail;
    if (FAILED(spModel->get_Element(0, &spHead)) || FAILED(spModel->get_Element(kRoutes, &spTail)))
        return 1;

    CVelmoraBase host(nullptr);
    float value[3] = {0, 0, 0};
    const double dCascade = bench::MedianSeconds(
        [&] {
            value[0] += 1.0f;
            host.OperatorSFVec3fFieldValue(L"translation", spHead, value, false);
        },
        1, 15);
    float tail[3] = {};
    host.OperatorSFVec3fFieldValue(L"translation", spTail, tail, true);
    if (tail[0] != value[0]) {
        std::printf("the cascade did not reach the end of the chain\n");
        return 1;
    }

    std::vector<standin::FieldValue> slots(kRoutes + 1);
    for (standin::FieldValue& slot : slots)
        slot.floats = {0, 0, 0};
    const double dBaseline = bench::MedianSeconds(
        [&] {
            slots[0].floats[0] += 1.0f;
            for (int i = 0; i < kRoutes; ++i)
                slots[static_cast<size_t>(i) + 1] = slots[static_cast<size_t>(i)];
            bench::KeepAlive(slots.back());
        },
        1, 15);

    bench::PrintHeader("Event cascade");
    bench::ReportRatio("10 000 ROUTEs in one timestamp", dBaseline, dCascade, 3.0);
    return 0;
}

} // namespace

int main() {
    if (FAILED(::OleInitialize(nullptr)))
        return 2;
    const int result = RunCascadeBenchmark();
    ::OleUninitialize();
    return result;
}
