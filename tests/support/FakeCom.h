// Fake COM objects for tests: each counts its references so that tests can check that every
// path gives back what it took, and records the calls it gets. The fakes of the viewer's
// objects are strict: a call that the test has not allowed fails the test, naming the call.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraBase.h"
#include "common/StandinComObject.h"

// IUnknown with a visible reference count, for objects that live on the test's stack: the
// count starts at 1 for the test's own reference and is never used to delete the object.
template <class... Interfaces> class FakeComObject : public Interfaces... {
public:
    LONG m_nRefs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = standin::FindListedInterface<Interfaces...>(this, riid);
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_nRefs; }

protected:
    virtual ~FakeComObject() = default;
};

// The calls a strict fake has had, as "method argument...", in order; and the methods a test
// allows. Any other call is recorded too, and fails the test where it happens.
class StrictCalls {
public:
    std::vector<std::string> m_calls;

    void Allow(std::initializer_list<const char*> methods) {
        m_allowed.insert(methods.begin(), methods.end());
    }

protected:
    void Called(const char* pszMethod, const std::string& args = {}) {
        m_calls.push_back(args.empty() ? pszMethod : pszMethod + (" " + args));
        if (!m_allowed.count(pszMethod))
            ADD_FAILURE() << "unexpected call " << m_calls.back();
    }
    // For methods whose only answer is E_NOTIMPL.
    HRESULT NotImplemented(const char* pszMethod) {
        Called(pszMethod);
        return E_NOTIMPL;
    }

private:
    std::set<std::string> m_allowed;
};

// An engine that counts references and answers no call; strict.
class FakeEngine : public FakeComObject<IEngine>, public StrictCalls {
public:
    HRESULT STDMETHODCALLTYPE get_Nodes(INodesCollection** ppNodes) override {
        *ppNodes = nullptr;
        return NotImplemented("get_Nodes");
    }
    HRESULT STDMETHODCALLTYPE CreateNodesFromStream(IStream*, IMFNodeObject** ppModel) override {
        *ppModel = nullptr;
        return NotImplemented("CreateNodesFromStream");
    }
    HRESULT STDMETHODCALLTYPE get_Seed(IUnknown** ppSeed) override {
        *ppSeed = nullptr;
        return NotImplemented("get_Seed");
    }
};

// A dispatch object that counts references and answers no call, such as an event's node
// argument; strict.
class FakeDispatch : public FakeComObject<IDispatch>, public StrictCalls {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override {
        return NotImplemented("GetTypeInfoCount");
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
        return NotImplemented("GetTypeInfo");
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return NotImplemented("GetIDsOfNames");
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return NotImplemented("Invoke");
    }
};

// A file-transfer component that records every call with its argument, such as
// "current car.wrl", and answers as configured. Tests compare the whole list with the calls
// they expect, in order.
class FakeInstallCtl : public FakeComObject<IInstallCtl> {
public:
    std::vector<std::wstring> m_calls;
    long m_nSizeAsked = 0; // by the last IsLocalFileCurrent
    VARIANT_BOOL m_bCurrent = VARIANT_FALSE;
    HRESULT m_hrTransfer = S_OK;

    HRESULT STDMETHODCALLTYPE SetServiceName(BSTR bstrName) override {
        return Record(L"service ", bstrName, S_OK);
    }
    HRESULT STDMETHODCALLTYPE SetServerAddress(BSTR bstrAddress) override {
        return Record(L"address ", bstrAddress, S_OK);
    }
    HRESULT STDMETHODCALLTYPE SetServerPort(int nPort) override {
        return Record(L"port ", std::to_wstring(nPort).c_str(), S_OK);
    }
    HRESULT STDMETHODCALLTYPE GetLocalFolder(BSTR* pbstrFolder) override {
        *pbstrFolder = ::SysAllocString(L"C:\\cache\\");
        return Record(L"folder", L"", S_OK);
    }
    HRESULT STDMETHODCALLTYPE IsLocalFileCurrent(BSTR bstrName, long nSize,
                                                 VARIANT_BOOL* pbCurrent) override {
        m_nSizeAsked = nSize;
        *pbCurrent = m_bCurrent;
        return Record(L"current ", bstrName, S_OK);
    }
    HRESULT STDMETHODCALLTYPE Download(BSTR bstrName) override {
        return Record(L"download ", bstrName, m_hrTransfer);
    }
    HRESULT STDMETHODCALLTYPE Upload(BSTR bstrPath) override {
        return Record(L"upload ", bstrPath, m_hrTransfer);
    }

private:
    HRESULT Record(const wchar_t* pszCall, const wchar_t* pszArgument, HRESULT hr) {
        m_calls.push_back(pszCall + std::wstring(pszArgument ? pszArgument : L""));
        return hr;
    }
};

// The viewer's event connection point: keeps its sinks (without references, as the sinks of
// the library count none) and can fire an event to all of them.
class FakeConnectionPoint : public FakeComObject<IConnectionPoint>, public StrictCalls {
public:
    std::vector<IDispatch*> m_sinks; // indexed by cookie - 1; null once unadvised
    HRESULT m_hrAdvise = S_OK;

    size_t ConnectedCount() const {
        size_t n = 0;
        for (IDispatch* p : m_sinks)
            n += p != nullptr;
        return n;
    }
    void Fire(DISPID dispid, DISPPARAMS* pParams) {
        for (IDispatch* p : std::vector<IDispatch*>(m_sinks))
            if (p)
                p->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, pParams, nullptr, nullptr, nullptr);
    }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* piid) override {
        *piid = DIID_ICortonaEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override {
        return NotImplemented("GetConnectionPointContainer");
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pSink, DWORD* pdwCookie) override {
        if (FAILED(m_hrAdvise))
            return m_hrAdvise;
        IDispatch* pDispatch = nullptr;
        pSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch));
        m_sinks.push_back(pDispatch);
        *pdwCookie = static_cast<DWORD>(m_sinks.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
        if (dwCookie == 0 || dwCookie > m_sinks.size() || !m_sinks[dwCookie - 1])
            return CONNECT_E_NOCONNECTION;
        m_sinks[dwCookie - 1] = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override {
        return NotImplemented("EnumConnections");
    }
};

// A viewer control with the event connection point (or, with bOfferEvents false, without any
// connection-point container).
class FakeCortona : public FakeComObject<ICortona, IConnectionPointContainer>, public StrictCalls {
public:
    FakeConnectionPoint m_point;
    bool m_bOfferEvents = true;
    HRESULT m_hrFindConnectionPoint = S_OK;
    IUnknown* m_pEngineObject = nullptr; // what GetEngine hands out; null: no engine

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!m_bOfferEvents && riid == IID_IConnectionPointContainer) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return FakeComObject::QueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE GetEngine(IUnknown** ppEngine) override {
        *ppEngine = m_pEngineObject;
        if (!m_pEngineObject)
            return E_NOTIMPL;
        m_pEngineObject->AddRef();
        return S_OK;
    }
    // The navigation settings: none is expected unless a test allows it (or overrides it).
    HRESULT STDMETHODCALLTYPE put_Headlight(LONG) override {
        return NotImplemented("put_Headlight");
    }
    HRESULT STDMETHODCALLTYPE get_Headlight(LONG*) override {
        return NotImplemented("get_Headlight");
    }
    HRESULT STDMETHODCALLTYPE put_Speed(SHORT) override { return NotImplemented("put_Speed"); }
    HRESULT STDMETHODCALLTYPE get_Speed(SHORT*) override { return NotImplemented("get_Speed"); }
    HRESULT STDMETHODCALLTYPE put_NavigationType(BSTR) override {
        return NotImplemented("put_NavigationType");
    }
    HRESULT STDMETHODCALLTYPE get_NavigationType(BSTR*) override {
        return NotImplemented("get_NavigationType");
    }
    HRESULT STDMETHODCALLTYPE put_TransitionType(BSTR) override {
        return NotImplemented("put_TransitionType");
    }
    HRESULT STDMETHODCALLTYPE get_TransitionType(BSTR*) override {
        return NotImplemented("get_TransitionType");
    }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
        return NotImplemented("EnumConnectionPoints");
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        *ppCP = nullptr;
        if (riid != DIID_ICortonaEvents || FAILED(m_hrFindConnectionPoint))
            return FAILED(m_hrFindConnectionPoint) ? m_hrFindConnectionPoint
                                                   : CONNECT_E_NOCONNECTION;
        *ppCP = &m_point;
        m_point.AddRef();
        return S_OK;
    }
};
