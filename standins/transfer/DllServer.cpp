// The in-process COM server of the stand-in file-transfer component, registered by its CLSID
// only.
#include <new>

#include "InstallCtl.h"
#include "StandinComObject.h"
#include "StandinServer.h"

namespace standin {

namespace {

HRESULT CreateInstallCtl(IUnknown** ppObject) {
    *ppObject = new (std::nothrow) CInstallCtl();
    return *ppObject ? S_OK : E_OUTOFMEMORY;
}

} // namespace

const ServerClass g_serverClass{CLSID_InstallCtl, nullptr, nullptr, CreateInstallCtl,
                                LiveObjects<CInstallCtl>};

} // namespace standin
