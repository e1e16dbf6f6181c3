// The event connection point of the stand-in viewer control.
#include "EventConnectionPoint.h"

#include <algorithm>

#include "StandinComObject.h"

namespace standin {

// The cookies are copied first because a handler may call Advise or Unadvise, which changes
// m_connections and would invalidate a running iterator. Each cookie is looked up afresh, so a
// sink removed earlier in the same event is skipped and one added during it is not called. Results
// of Invoke are ignored.
void CEventConnectionPoint::Fire(DISPID dispid, DISPPARAMS* pParams) {
    std::vector<DWORD> cookies;
    for (const Connection& connection : m_connections)
        cookies.push_back(connection.dwCookie);
    for (DWORD dwCookie : cookies) {
        auto it = std::find_if(m_connections.begin(), m_connections.end(),
                               [&](const Connection& c) { return c.dwCookie == dwCookie; });
        // No reference of our own around the call: a sink that counts nothing may be deleted
        // by the handler it calls, and must not be released afterwards.
        if (it != m_connections.end())
            it->spSink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, pParams,
                               nullptr, nullptr, nullptr);
    }
}

LONG CEventConnectionPoint::SinkCount() const noexcept {
    return static_cast<LONG>(m_connections.size());
}

// Answers only IUnknown and IConnectionPoint, and the AddRef goes to the container.
HRESULT CEventConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT CEventConnectionPoint::GetConnectionInterface(IID* piid) {
    return m_home.Run([&] { return ReturnValue(DIID_ICortonaEvents, piid); });
}

HRESULT
CEventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppContainer) {
    return m_home.Run([&] { return ReturnInterface(m_pContainer, ppContainer); });
}

// The cookie is zeroed before any other check, so every failure after that hands 0 back to the
// caller. Cookies come from a pre-incremented counter, so the first is 1 and each Advise gets a
// new one. A sink that does not give IDispatch is refused with CONNECT_E_CANNOTCONNECT.
HRESULT CEventConnectionPoint::Advise(IUnknown* pSink, DWORD* pdwCookie) {
    return m_home.Run([&] {
        if (!pdwCookie)
            return E_POINTER;
        *pdwCookie = 0;
        if (!pSink)
            return E_POINTER;
        CComPtr<IDispatch> spSink;
        if (FAILED(pSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&spSink))) ||
            !spSink)
            return CONNECT_E_CANNOTCONNECT;
        m_connections.push_back({++m_dwLastCookie, std::move(spSink)});
        *pdwCookie = m_dwLastCookie;
        return S_OK;
    });
}

// An unknown cookie, including one already unadvised, gives CONNECT_E_NOCONNECTION. The moved-out
// sink is released when spSink leaves scope, after the erase.
HRESULT CEventConnectionPoint::Unadvise(DWORD dwCookie) {
    return m_home.Run([&] {
        auto it = std::find_if(m_connections.begin(), m_connections.end(),
                               [&](const Connection& c) { return c.dwCookie == dwCookie; });
        if (it == m_connections.end())
            return CONNECT_E_NOCONNECTION;
        // Out of the list before the sink is released: its Release may call back in.
        CComPtr<IDispatch> spSink(std::move(it->spSink));
        m_connections.erase(it);
        return S_OK;
    });
}

HRESULT CEventConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    return m_home.Run([&] {
        if (ppEnum)
            *ppEnum = nullptr;
        return E_NOTIMPL;
    });
}

} // namespace standin
