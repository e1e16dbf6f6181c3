// The host object: defaults, copying, destruction and the default event handlers.
//
// Copies share the event sinks and the tip dialog object with their source. Each of those
// carries a count of the host objects that hold it, and the last holder deletes it, so copying,
// assigning and destroying in any order deletes every shared object exactly once.
#include "VelmoraBase.h"

#include <tuple>

namespace velmora {

namespace {

// Never contacted: hosts and tests pass the address of their own server.
constexpr wchar_t kDefaultServerAddress[] = L"192.168.61.20";
constexpr wchar_t kDefaultServiceName[] = L"quorbelV4";
constexpr int kDefaultServerPort = 2006;

// Every member that copies as a plain value (the borrowed main window, the settings, the timing
// values, the counted interface pointers and the strings), listed once for both copy
// operations. The sinks and the tip dialog are shared by count and copied apart.
template <class Host> auto CopiedValues(Host& host) noexcept {
    return std::tie(host.m_hInstance, host.m_nHostSetting1, host.m_nHostSetting2,
                    host.m_nHostSetting3, host.m_pMainWnd, host.m_liStartCounter,
                    host.m_liFrequency, host.m_spModelReader, host.m_spInstallCtl,
                    host.m_strServiceName, host.m_strServerAddress, host.m_nServerPort,
                    host.m_strLocalFolder, host.m_nScreenWidth, host.m_nScreenHeight);
}

} // namespace

} // namespace velmora

CVelmoraBase::CVelmoraBase(CWindow* pMainWnd)
    : m_hInstance(::GetModuleHandleW(nullptr)), m_nHostSetting1(2), m_nHostSetting2(1),
      m_nHostSetting3(1), m_pMainWnd(pMainWnd), m_pTipDlg(nullptr), m_liStartCounter(),
      m_liFrequency(), m_strServiceName(velmora::kDefaultServiceName),
      m_strServerAddress(velmora::kDefaultServerAddress),
      m_nServerPort(velmora::kDefaultServerPort), m_nScreenWidth(::GetSystemMetrics(SM_CXSCREEN)),
      m_nScreenHeight(::GetSystemMetrics(SM_CYSCREEN)) {
    // The frequency first, then the counter, so the counter is as close to "now" as possible.
    // Both are for the host; on every system since Windows XP they cannot fail, and the library
    // reads neither, so their results are not examined.
    ::QueryPerformanceFrequency(&m_liFrequency);
    ::QueryPerformanceCounter(&m_liStartCounter);
}

CVelmoraBase::CVelmoraBase(const CVelmoraBase& other)
    : m_pTipDlg(other.m_pTipDlg), m_vecSinks(other.m_vecSinks) {
    velmora::CopiedValues(*this) = velmora::CopiedValues(other);
    AdoptShared(*this);
}

CVelmoraBase& CVelmoraBase::operator=(const CVelmoraBase& other) {
    if (this == &other)
        return *this;
    // Copy the list first: it can throw, and nothing has changed hands yet.
    std::vector<CCortonaSink*> vecSinks(other.m_vecSinks);
    AdoptShared(other);
    ReleaseShared();
    m_vecSinks.swap(vecSinks);
    m_pTipDlg = other.m_pTipDlg;
    velmora::CopiedValues(*this) = velmora::CopiedValues(other);
    return *this;
}

CVelmoraBase::~CVelmoraBase() {
    // The tip window goes with the first host object destroyed, so that copies find none.
    if (m_pTipDlg && m_pTipDlg->IsWindow())
        m_pTipDlg->DestroyWindow();
    ReleaseShared();
}

// Counts this object as one more holder of the sinks and tip dialog that `from` holds.
void CVelmoraBase::AdoptShared(const CVelmoraBase& from) {
    for (CCortonaSink* pSink : from.m_vecSinks)
        if (pSink)
            ++pSink->m_nOwners;
    if (from.m_pTipDlg)
        ++from.m_pTipDlg->m_nOwners;
}

// Gives up this object's hold on its sinks and tip dialog, deleting those it held last.
void CVelmoraBase::ReleaseShared() {
    for (CCortonaSink* pSink : m_vecSinks)
        if (pSink && --pSink->m_nOwners == 0)
            delete pSink;
    m_vecSinks.clear();
    if (m_pTipDlg && --m_pTipDlg->m_nOwners == 0) {
        // The window goes with its last owner: left behind, it would stay on screen, topmost,
        // with no object to hide it.
        if (m_pTipDlg->IsWindow())
            m_pTipDlg->DestroyWindow();
        delete m_pTipDlg;
    }
    m_pTipDlg = nullptr;
}

void CVelmoraBase::Click(CComPtr<IEngine>) {}
void CVelmoraBase::DblClick(CComPtr<IEngine>) {}
void CVelmoraBase::MouseMove(CComPtr<IEngine>, short, short, long, long) {}
void CVelmoraBase::MouseDown(CComPtr<IEngine>, short, short, long, long) {}
void CVelmoraBase::MouseUp(CComPtr<IEngine>, short, short, long, long) {}
void CVelmoraBase::OnKeyDown(CComPtr<IEngine>, short, short) {}
void CVelmoraBase::OnKeyUp(CComPtr<IEngine>, short, short) {}
void CVelmoraBase::OnMouseEnter(CComPtr<IEngine>) {}
void CVelmoraBase::OnMouseOut(CComPtr<IEngine>) {}
void CVelmoraBase::OnEventOut(CComPtr<IEngine>, IDispatch*, wchar_t*, wchar_t*, double) {}
void CVelmoraBase::OnSceneLoaded(CComPtr<IEngine>, short) {}
void CVelmoraBase::OnAnchor(CComPtr<IEngine>, wchar_t*, wchar_t*, wchar_t*, wchar_t*) {}
void CVelmoraBase::OnSceneUnloaded(CComPtr<IEngine>) {}
void CVelmoraBase::OnDrag(CComPtr<IEngine>, wchar_t*, short, short, long, long) {}
void CVelmoraBase::OnDrop(CComPtr<IEngine>, wchar_t*, short, short, long, long) {}
void CVelmoraBase::OnFrameRateMeasured(CComPtr<IEngine>, float) {}
void CVelmoraBase::OnCameraMove(CComPtr<IEngine>, long) {}
