// What the stand-in engine holds for what it reads: memory in proportion to the input (a file's
// text read once, nodes that keep little beyond what the file gave them, PROTO defaults shared
// by their instances) and geometry that is refused past a stated size. The memory tests come
// first: they measure the process's peak, which later tests would raise.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/StandinComObject.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/VrmlParser.h"
#include "viewer/render/GeometryBuilder.h"

namespace {

// K32GetProcessMemoryInfo needs cb set to the structure's size. Its result is not checked, so on
// failure the zeroed counters come back.
PROCESS_MEMORY_COUNTERS Memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// A one-line VRML file made as it is read: the header, then a comment of nBytes. The size it
// reports may differ from what it gives, as with streams that do not know their length.
class OneLineStream final : public standin::ComObject<OneLineStream, IStream> {
public:
    // The stream holds the header plus nBytes of filler; nReported is only what Stat claims.
    OneLineStream(uint64_t nBytes, uint64_t nReported)
        : m_nSize(kHeader.size() + nBytes), m_nReported(nReported) {}

    // Counted so the refusal test can bound how much was read before refusing.
    uint64_t nReadCalls = 0;

    // Hands out up to cb bytes, the header first, then 'x'. At the end it returns S_OK with zero
    // bytes, which is how the end is signalled.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        ++nReadCalls;
        const ULONG nGiven = static_cast<ULONG>(std::min<uint64_t>(cb, m_nSize - m_nPosition));
        char* p = static_cast<char*>(pv);
        for (ULONG i = 0; i < nGiven; ++i, ++m_nPosition)
            p[i] = m_nPosition < kHeader.size() ? kHeader[m_nPosition] : 'x';
        if (pcbRead)
            *pcbRead = nGiven;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Only the query of the current position (a zero move from the current position) is supported;
    // every other seek returns E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* pPosition) override {
        if (origin != STREAM_SEEK_CUR || move.QuadPart != 0)
            return E_NOTIMPL;
        if (pPosition)
            pPosition->QuadPart = m_nPosition;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    // Reports m_nReported as the size, which may differ from what Read gives.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pStat, DWORD) override {
        *pStat = STATSTG{};
        pStat->type = STGTY_STREAM;
        pStat->cbSize.QuadPart = m_nReported;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    // The header's final '#' makes all the filler one comment line. Its length of 17 is why the
    // first test reports kBytes + 17, the exact size.
    static constexpr std::string_view kHeader = "#VRML V2.0 utf8\n#";
    uint64_t m_nSize;
    uint64_t m_nReported;
    uint64_t m_nPosition = 0;
};

// Each load uses its own engine and discards the model; only the HRESULT is returned.
HRESULT LoadStream(IStream* pStream) {
    CComPtr<IEngine> spEngine;
    EXPECT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&spEngine));
    CComPtr<IMFNodeObject> spModel;
    return spEngine->CreateNodesFromStream(pStream, &spModel);
}

TEST(EngineLimits, AFileIsHeldOnceWhileItIsRead) {
    // 64 MiB of filler.
    constexpr uint64_t kBytes = uint64_t{64} << 20;
    const SIZE_T nBefore = Memory().WorkingSetSize;
    CComPtr<OneLineStream> spStream(standin::MakeComObject<OneLineStream>(kBytes, kBytes + 17));
    ASSERT_HRESULT_SUCCEEDED(LoadStream(spStream));
    // Peak growth under 1.25 times the size means the text is held about once while it is read.
    const double ratio = static_cast<double>(Memory().PeakWorkingSetSize - nBefore) / kBytes;
    EXPECT_LT(ratio, 1.25) << "peak working set growth over the file's size";
    std::printf("[ measured ] peak working set growth %.2fx the file's size\n", ratio);

    // A stream that says less than it holds is still read whole; one that says more than the
    // limit is refused before its text is read.
    CComPtr<OneLineStream> spShort(standin::MakeComObject<OneLineStream>(1 << 20, 1000));
    EXPECT_HRESULT_SUCCEEDED(LoadStream(spShort));
    // A stream that both reports and holds 3 GiB.
    CComPtr<OneLineStream> spHuge(
        standin::MakeComObject<OneLineStream>(uint64_t{3} << 30, uint64_t{3} << 30));
    EXPECT_EQ(E_OUTOFMEMORY, LoadStream(spHuge));
    EXPECT_LE(spHuge->nReadCalls, 20u) << "read before it was refused";
}

// The working set a parse adds, per node, while the text is held throughout.
double BytesPerNode(const std::string& text, size_t nNodes) {
    const SIZE_T nBefore = Memory().WorkingSetSize;
    std::vector<CComPtr<INodeObject>> roots =
        standin::ParseVrmlScene(std::make_shared<standin::EngineState>(), text);
    const SIZE_T nAfter = Memory().WorkingSetSize;
    EXPECT_EQ(nNodes, roots.size());
    return static_cast<double>(nAfter - std::min(nAfter, nBefore)) / nNodes;
}

// 200000 empty Groups must cost under 400 bytes each.
TEST(EngineLimits, NodesWithDefaultFieldsAreSmall) {
    constexpr size_t kNodes = 200000;
    std::string text = "#VRML V2.0 utf8\n";
    for (size_t i = 0; i < kNodes; ++i)
        text += "Group { }\n";
    const double bytes = BytesPerNode(text, kNodes);
    EXPECT_LT(bytes, 400) << "bytes per Group { }";
    std::printf("[ measured ] %.0f bytes per Group { }\n", bytes);
}

// A default of 100000 floats written as " 0.5" is 400 KB of text; 100 instances must each add
// under 20000 bytes, so the default cannot be held per instance.
TEST(EngineLimits, ProtoInstancesShareTheirDefaults) {
    constexpr size_t kFloats = 100000;
    constexpr size_t kInstances = 100;
    std::string text = "#VRML V2.0 utf8\nPROTO Keys [ field MFFloat k [";
    for (size_t i = 0; i < kFloats; ++i)
        text += " 0.5";
    text += " ] ] { ScalarInterpolator { key IS k } }\n";
    for (size_t i = 0; i < kInstances; ++i)
        text += "Keys { }\n";
    const double bytes = BytesPerNode(text, kInstances);
    // One copy of the default would be 400 KB per instance, twice that with its body.
    EXPECT_LT(bytes, 20000) << "bytes per instance of a PROTO with a 400 KB default";
    std::printf("[ measured ] %.0f bytes per instance with a %zu-float default\n", bytes, kFloats);
}

// Two instances of a PROTO share the default [1 2 3]. Writing {9} into the first body's key must
// leave the second body's key and its own k field at [1 2 3].
TEST(EngineLimits, ASharedValueIsCopiedWhenOneHolderChangesIt) {
    const std::vector<CComPtr<INodeObject>> roots =
        standin::ParseVrmlScene(std::make_shared<standin::EngineState>(), R"(#VRML V2.0 utf8
PROTO Keys [ exposedField MFFloat k [ 1 2 3 ] ] { ScalarInterpolator { key IS k } }
Keys { } Keys { }
)");
    ASSERT_EQ(2u, roots.size());
    // The first body node inside the PROTO instance at root nRoot.
    const auto Body = [&](size_t nRoot) {
        return standin::AsStandinNode(standin::AsStandinNode(roots[nRoot])->BodyNodes().at(0));
    };
    const auto Key = [&](size_t nRoot) -> const std::vector<float>& {
        standin::NodeObject* pBody = Body(nRoot);
        return pBody->Value(static_cast<size_t>(pBody->Type().FindField("key"))).floats;
    };
    standin::FieldValue changed;
    changed.floats = {9};
    standin::NodeObject* pFirst = Body(0);
    ASSERT_HRESULT_SUCCEEDED(
        pFirst->StoreValue(static_cast<size_t>(pFirst->Type().FindField("key")), changed));
    EXPECT_EQ(std::vector<float>{9}, Key(0));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Key(1));
    const standin::NodeObject* pSecond = standin::AsStandinNode(roots[1]);
    EXPECT_EQ((std::vector<float>{1, 2, 3}),
              pSecond->Value(static_cast<size_t>(pSecond->Type().FindField("k"))).floats);
}

// nPoints tuples of small integers: the first component is i % 7, each later one (i + c) % 5. For
// example, Points(2, 2) gives "[ 0 1 1 2 ]".
std::string Points(size_t nPoints, int nComponents) {
    std::string text = "[";
    for (size_t i = 0; i < nPoints; ++i) {
        text += ' ' + std::to_string(i % 7);
        for (int c = 1; c < nComponents; ++c)
            text += ' ' + std::to_string((i + static_cast<size_t>(c)) % 5);
    }
    return text + " ]";
}

// Cross-section points times spine points: 40 x 40 = 1600 is built, while 1001 x 1000 = 1,001,000,
// 1500 x 1500 and 2 x 600000 are not. An empty positions list means the mesh was refused.
TEST(EngineLimits, ExtrusionsPastAMillionPointsAreNotBuilt) {
    const struct {
        size_t nCross, nSpine;
        bool bBuilt;
    } cases[] = {{40, 40, true}, {1001, 1000, false}, {1500, 1500, false}, {2, 600000, false}};
    for (const auto& c : cases) {
        const std::vector<CComPtr<INodeObject>> roots = standin::ParseVrmlScene(
            std::make_shared<standin::EngineState>(), "#VRML V2.0 utf8\nExtrusion { crossSection " +
                                                          Points(c.nCross, 2) + " spine " +
                                                          Points(c.nSpine, 3) + " }\n");
        ASSERT_EQ(1u, roots.size());
        const standin::Mesh mesh = standin::BuildExtrusion(standin::SceneNode(roots[0]));
        EXPECT_EQ(c.bBuilt, !mesh.positions.empty()) << c.nCross << " x " << c.nSpine;
    }
}

} // namespace
