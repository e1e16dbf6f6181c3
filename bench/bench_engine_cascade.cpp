// How fast events cascade along ROUTEs: one write at the head of a chain of 10 000 ROUTEs
// between Transforms (translation_changed to set_translation) carries the value to the end in
// one timestamp. The baseline is a plain loop copying the same value from field to field of the
// same nodes, with no events; a second row compares with copying along one contiguous array,
// which leaves out what reaching 10 000 separate nodes in memory costs.
#include <cstdio>
#include <string>
#include <vector>

#include <ole2.h>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "viewer/engine/NodeObject.h"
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

    std::vector<standin::NodeObject*> chain;
    for (LONG i = 0; i <= kRoutes; ++i) {
        CComPtr<INodeObject> spNode;
        if (FAILED(spModel->get_Element(i, &spNode)))
            return 1;
        chain.push_back(standin::AsStandinNode(spNode)); // held by the model
    }
    const size_t nTranslation =
        static_cast<size_t>(chain[0]->Type().FindField(std::string_view("translation")));
    const double dFieldCopies = bench::MedianSeconds(
        [&] {
            for (int i = 0; i < kRoutes; ++i)
                chain[static_cast<size_t>(i) + 1]->StoreValue(
                    nTranslation, chain[static_cast<size_t>(i)]->Value(nTranslation));
        },
        1, 15);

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
    bench::ReportRatio("10 000 ROUTEs vs copies between the fields", dFieldCopies, dCascade, 2.0);
    std::printf("copies along one array: %.3f us, the cascade %.2fx that (no target)\n",
                dBaseline * 1e6, dCascade / dBaseline);
    return 0;
}

} // namespace

int main() {
    return bench::RunWithOle(RunCascadeBenchmark);
}
