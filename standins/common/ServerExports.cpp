// The four entry points of a stand-in server DLL, for the class the DLL describes.
#include <objbase.h>

#include "StandinServer.h"

namespace standin {
namespace {
ClassFactory g_factory(g_serverClass);
} // namespace
} // namespace standin

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return standin::g_factory.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return standin::g_factory.CanUnloadNow();
}

STDAPI DllRegisterServer() {
    return standin::RegisterServer(standin::g_serverClass);
}

STDAPI DllUnregisterServer() {
    return standin::UnregisterServer(standin::g_serverClass);
}
