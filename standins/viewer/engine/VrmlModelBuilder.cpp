#include "VrmlModelBuilder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NodeList.h"

#include "ComObject.h"
#include "GzipData.h"
#include "ModelUrls.h"
#include "NodeObject.h"
#include "SceneRuntime.h"
#include "VrmlParser.h"

namespace standin {

namespace {

// The root nodes of a model.
class ModelNodes final : public EngineComObject<IMFNodeObject> {
public:
    explicit ModelNodes(std::vector<CComPtr<INodeObject>> nodes) : m_nodes(std::move(nodes)) {}

    HRESULT STDMETHODCALLTYPE get_Count(LONG* pnCount) override {
        return m_home.Run([&] { return NodeListCount(m_nodes, pnCount); });
    }
    HRESULT STDMETHODCALLTYPE get_Element(LONG nIndex, INodeObject** ppNode) override {
        return m_home.Run([&] { return NodeListItem(m_nodes, nIndex, ppNode); });
    }

private:
    std::vector<CComPtr<INodeObject>> m_nodes;
};

constexpr HRESULT kNotVrml = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
// A byte order mark, "#VRML V2.0 utf8" and the character after it.
constexpr size_t kHeaderBytes = 19;

// The most text one stream may give.
constexpr size_t kMaxTextBytes = INT32_MAX;

// Appends up to nBytes from the stream; bMore turns false at its end.
HRESULT ReadChunk(IStream* pStream, std::string& text, ULONG nBytes, bool& bMore) {
    const size_t nOld = text.size();
    text.resize(nOld + nBytes);
    ULONG nRead = 0;
    const HRESULT hr = pStream->Read(text.data() + nOld, nBytes, &nRead);
    text.resize(nOld + (SUCCEEDED(hr) ? nRead : 0));
    bMore = SUCCEEDED(hr) && nRead > 0;
    return hr;
}

// The bytes the stream says are left after its current position, when it says.
std::optional<uint64_t> BytesLeft(IStream* pStream) {
    STATSTG stat{};
    ULARGE_INTEGER position{};
    if (FAILED(pStream->Stat(&stat, STATFLAG_NONAME)) ||
        FAILED(pStream->Seek({}, STREAM_SEEK_CUR, &position)) ||
        position.QuadPart > stat.cbSize.QuadPart)
        return std::nullopt;
    return stat.cbSize.QuadPart - position.QuadPart;
}

// Reads the rest of the stream into text. The buffer takes the size the stream reports, and
// a read at that size goes to a small buffer first: a stream that ends where it said costs
// its size once, never a doubled buffer beside the full one. One that goes on grows the
// buffer up to the limit, not past it.
HRESULT ReadRest(IStream* pStream, std::string& text) {
    constexpr ULONG kChunk = 1 << 16;
    if (const std::optional<uint64_t> nLeft = BytesLeft(pStream)) {
        if (*nLeft > kMaxTextBytes - text.size())
            return E_OUTOFMEMORY;
        text.reserve(text.size() + static_cast<size_t>(*nLeft));
    }
    for (bool bMore = true; bMore;) {
        const size_t nRoom = text.capacity() - text.size();
        if (nRoom > 0) {
            const HRESULT hr = ReadChunk(
                pStream, text, static_cast<ULONG>(std::min<size_t>(nRoom, kChunk)), bMore);
            if (FAILED(hr))
                return hr;
            continue;
        }
        char probe[4096];
        ULONG nRead = 0;
        const HRESULT hr = pStream->Read(probe, sizeof probe, &nRead);
        if (FAILED(hr))
            return hr;
        if (nRead == 0)
            break;
        if (nRead > kMaxTextBytes - text.size())
            return E_OUTOFMEMORY;
        text.reserve(std::min(kMaxTextBytes, std::max(text.size() * 2, text.size() + nRead)));
        text.append(probe, nRead);
    }
    return S_OK;
}

// gzip-compressed files are inflated whole, up to this size, and then read as text.
constexpr size_t kMaxInflatedBytes = size_t{1} << 30;

// Everything from the stream's current position to its end, once its first bytes show a
// VRML97 header or gzip data: anything else is refused before the rest is read.
HRESULT ReadStream(IStream* pStream, std::string& text) {
    bool bMore = true;
    while (bMore && text.size() < kHeaderBytes) {
        const HRESULT hr =
            ReadChunk(pStream, text, static_cast<ULONG>(kHeaderBytes - text.size()), bMore);
        if (FAILED(hr))
            return hr;
    }
    const bool bGzip = IsGzip(text);
    if (!bGzip && !HasVrmlHeader(text))
        return kNotVrml;
    if (bMore) {
        const HRESULT hr = ReadRest(pStream, text);
        if (FAILED(hr))
            return hr;
    }
    if (bGzip) {
        std::string inflated;
        if (Gunzip(text, kMaxInflatedBytes, inflated) != GunzipResult::Ok ||
            !HasVrmlHeader(inflated))
            return kNotVrml;
        text = std::move(inflated);
    }
    return S_OK;
}

// The file a stream reads, as its Stat names it; empty for a stream without a name, whose urls
// keep the viewer's own base.
std::wstring NameOfStream(IStream* pStream) {
    STATSTG stat{};
    if (FAILED(pStream->Stat(&stat, STATFLAG_DEFAULT)))
        return {};
    std::wstring name = stat.pwcsName ? stat.pwcsName : L"";
    ::CoTaskMemFree(stat.pwcsName);
    return name;
}

void KeepLoadError(EngineState& state, std::string reason, LONG nLine, LONG nColumn) {
    state.loadError = std::move(reason);
    state.nLoadErrorLine = nLine;
    state.nLoadErrorColumn = nColumn;
}

} // namespace

HRESULT BuildModelFromStream(const EngineStatePtr& spState, IStream* pStream,
                             IMFNodeObject** ppModel) {
    if (!ppModel)
        return E_POINTER;
    *ppModel = nullptr;
    if (!pStream)
        return E_POINTER;
    try {
        KeepLoadError(*spState, std::string(), 0, 0);
        std::string text;
        const HRESULT hr = ReadStream(pStream, text);
        if (hr == kNotVrml)
            KeepLoadError(*spState, "not VRML97 text: no VRML V2.0 utf8 header", 1, 1);
        if (FAILED(hr))
            return hr;
        std::vector<CComPtr<NodeObject>> scripts;
        std::vector<CComPtr<INodeObject>> roots =
            ParseVrmlScene(spState, text, VrmlChecks::Rules, &scripts);
        const std::wstring name = NameOfStream(pStream);
        const std::wstring folder = FolderOf(name);
        if (!folder.empty())
            for (const CComPtr<INodeObject>& spRoot : roots)
                AsStandinNode(spRoot)->SetBaseFolder(folder);
        if (spState->spRuntime)
            spState->spRuntime->ModelBuilt(folder);
        if (!scripts.empty() && spState->spRuntime)
            spState->spRuntime->ScriptsLoaded(scripts, folder, name);
        *ppModel = MakeComObject<ModelNodes>(std::move(roots)).Detach();
        return S_OK;
    } catch (const VrmlSyntaxError& error) {
        KeepLoadError(*spState, error.reason, error.nLine, error.nColumn);
        return kNotVrml;
    } catch (const std::bad_alloc&) {
        KeepLoadError(*spState, "out of memory", 0, 0);
        return E_OUTOFMEMORY;
    }
}

} // namespace standin
