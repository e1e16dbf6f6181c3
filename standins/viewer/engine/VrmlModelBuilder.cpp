#include "VrmlModelBuilder.h"

#include <string>
#include <vector>

#include "NodeList.h"

#include "ComObject.h"
#include "GzipData.h"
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

// gzip-compressed files are inflated whole, up to this size, and then read as text.
constexpr size_t kMaxInflatedBytes = size_t{1} << 30;

// Everything from the stream's current position to its end, once its first bytes show a
// VRML97 header or gzip data: anything else is refused before the rest is read.
HRESULT ReadStream(IStream* pStream, std::string& text) {
    constexpr ULONG kChunk = 1 << 16;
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
    STATSTG stat{};
    if (SUCCEEDED(pStream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart < INT32_MAX)
        text.reserve(static_cast<size_t>(stat.cbSize.QuadPart));
    while (bMore) {
        if (text.size() >= INT32_MAX)
            return E_OUTOFMEMORY;
        const HRESULT hr = ReadChunk(pStream, text, kChunk, bMore);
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
        *ppModel = MakeComObject<ModelNodes>(ParseVrmlScene(spState, text)).Detach();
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
