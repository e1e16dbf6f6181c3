// Brings a model file into the scene: the engine builds the model's nodes from the file's
// stream (plain form first, packed form second), and the model's root nodes are offered to the
// scene one after the other until one has been added and named.
#include <cwchar>
#include <string>
#include <utility>

#include "VelmoraBase.h"

#include "atl/AtlResource.h"

namespace velmora {

namespace {

// Appends a node to the scene's collection: the position argument is "missing" (VT_ERROR 0).
bool AppendToScene(INodesCollection* pNodes, INodeObject* pNode) {
    VARIANT varMissing;
    ::VariantInit(&varMissing);
    varMissing.vt = VT_ERROR;
    varMissing.scode = 0;
    const HRESULT hr = pNodes->Add(pNode, &varMissing);
    ::VariantClear(&varMissing);
    return SUCCEEDED(hr);
}

// The file's stream as the engine gets it: every call goes to the stream over the block, and
// Stat also names the file, so that the engine takes urls in the model relative to the file's
// folder.
class CNamedStream final : public IStream {
public:
    CNamedStream(CComPtr<IStream> spStream, CString strPath) noexcept
        : m_spStream(std::move(spStream)), m_strPath(std::move(strPath)) {}
    CNamedStream(const CNamedStream&) = delete;
    CNamedStream& operator=(const CNamedStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&m_nRefs); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG nRefs = ::InterlockedDecrement(&m_nRefs);
        if (nRefs == 0)
            delete this;
        return nRefs;
    }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        return m_spStream->Read(pv, cb, pcbRead);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        return m_spStream->Write(pv, cb, pcbWritten);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                   ULARGE_INTEGER* plibNewPosition) override {
        return m_spStream->Seek(dlibMove, dwOrigin, plibNewPosition);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
        return m_spStream->SetSize(libNewSize);
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override {
        return m_spStream->CopyTo(pstm, cb, pcbRead, pcbWritten);
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override {
        return m_spStream->Commit(grfCommitFlags);
    }
    HRESULT STDMETHODCALLTYPE Revert() override { return m_spStream->Revert(); }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                         DWORD dwLockType) override {
        return m_spStream->LockRegion(libOffset, cb, dwLockType);
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                           DWORD dwLockType) override {
        return m_spStream->UnlockRegion(libOffset, cb, dwLockType);
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        const HRESULT hr = m_spStream->Stat(pstatstg, STATFLAG_NONAME);
        if (FAILED(hr) || grfStatFlag != STATFLAG_DEFAULT)
            return hr;
        const size_t nBytes = (static_cast<size_t>(m_strPath.GetLength()) + 1) * sizeof(wchar_t);
        pstatstg->pwcsName = static_cast<LPOLESTR>(::CoTaskMemAlloc(nBytes));
        if (!pstatstg->pwcsName)
            return STG_E_INSUFFICIENTMEMORY;
        std::wmemcpy(pstatstg->pwcsName, m_strPath.GetString(),
                     static_cast<size_t>(m_strPath.GetLength()) + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
        if (!ppstm)
            return E_POINTER;
        *ppstm = nullptr;
        CComPtr<IStream> spClone;
        const HRESULT hr = m_spStream->Clone(&spClone);
        if (FAILED(hr))
            return hr;
        *ppstm = new CNamedStream(std::move(spClone), m_strPath);
        return S_OK;
    }

private:
    ~CNamedStream() = default;

    CComPtr<IStream> m_spStream;
    const CString m_strPath;
    LONG m_nRefs = 1;
};

// The full path of a file, so that the name stays right when the current folder changes.
CString FullPath(const CString& strPath) {
    const DWORD nLength = ::GetFullPathNameW(strPath, 0, nullptr, nullptr);
    if (nLength == 0)
        return strPath;
    std::wstring full(nLength, L'\0');
    const DWORD nWritten = ::GetFullPathNameW(strPath, nLength, full.data(), nullptr);
    if (nWritten == 0 || nWritten >= nLength)
        return strPath;
    full.resize(nWritten);
    return CString(full.c_str());
}

// What AddObjectFromModelFile reports through its optional out-parameters.
struct AddedObject {
    CComPtr<INodeObject> spNode;
    CString strNodeName;
    CString strObjectName;
};

void Report(AddedObject& added, CComPtr<INodeObject>* pspNode, CString* pstrNodeName,
            CString* pstrObjectName) {
    if (pspNode)
        *pspNode = std::move(added.spNode);
    if (pstrNodeName)
        *pstrNodeName = added.strNodeName;
    if (pstrObjectName)
        *pstrObjectName = added.strObjectName;
}

} // namespace

} // namespace velmora

CComPtr<IMFNodeObject> CVelmoraBase::CreateModelFromStream(CComPtr<IEngine> spEngine,
                                                           CString strPath, bool bPacked) {
    CComPtr<IMFNodeObject> spModel;
    if (!spEngine)
        return spModel;
    CComPtr<IStream> spStream;
    void* hGlobal = nullptr;
    if (!CreateStreamFromFile(spEngine, strPath, &spStream, hGlobal, bPacked))
        return spModel;
    // The stream owns the block: releasing the stream (which the named one holds) is what
    // frees it.
    CComPtr<IStream> spNamed;
    spNamed.Attach(new velmora::CNamedStream(std::move(spStream), velmora::FullPath(strPath)));
    if (FAILED(spEngine->CreateNodesFromStream(spNamed, &spModel)) || !hGlobal)
        spModel.Release();
    return spModel;
}

bool CVelmoraBase::AddObjectFromModelFile(CComPtr<IEngine> spEngine,
                                          CComPtr<INodesCollection> spNodes, CString strPath,
                                          CComPtr<INodeObject>* pspNode, CString* pstrNodeName,
                                          CString* pstrObjectName) {
    if (!spEngine || !spNodes || strPath.IsEmpty())
        return false;
    // A file that loads in the plain form never reaches the model reader.
    CComPtr<IMFNodeObject> spModel = CreateModelFromStream(spEngine, strPath, false);
    if (!spModel)
        spModel = CreateModelFromStream(spEngine, strPath, true);
    if (!spModel)
        return false;
    LONG nCount = 0;
    if (FAILED(spModel->get_Count(&nCount)))
        return false;

    // The last node fetched, the last name generated and the last object name read: what a
    // failed call reports.
    velmora::AddedObject last;
    for (LONG i = 0; i < nCount; ++i) {
        last.spNode.Release();
        if (FAILED(spModel->get_Element(i, &last.spNode)) || !last.spNode)
            continue;
        CString strObjectName;
        if (OperatorSFStringFieldValue(L"_object_name_", last.spNode, strObjectName, true))
            last.strObjectName = strObjectName;
        if (!velmora::AppendToScene(spNodes, last.spNode))
            continue;
        // The number is used up even when naming fails; the node then stays in the scene
        // under the name it came with.
        GetObjectName(spEngine, last.strNodeName);
        if (FAILED(last.spNode->put_Name(MakeBstr(last.strNodeName).get())))
            continue;
        velmora::AddedObject added{last.spNode, last.strNodeName, strObjectName};
        velmora::Report(added, pspNode, pstrNodeName, pstrObjectName);
        return true;
    }
    velmora::Report(last, pspNode, pstrNodeName, pstrObjectName);
    return false;
}
