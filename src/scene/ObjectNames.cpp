// Unique node names "$<number>" from one process-wide counter, shared by every host object.
#include "VelmoraBase.h"

#include "scene/NameCounter.h"

namespace velmora {

namespace {

// The number used in the most recent name; 0 until the first name of the process.
int g_nNameCounter = 0;

// The engine's seed count, or 0 when the engine offers no seed object. The count is taken as
// the seed object leaves it, whatever its call reports.
LONG ReadSeedCount(IEngine* pEngine) {
    CComPtr<IUnknown> spSeedObject;
    if (FAILED(pEngine->get_Seed(&spSeedObject)) || !spSeedObject)
        return 0;
    CComQIPtr<ISeedObject> spSeed(spSeedObject.p);
    if (!spSeed)
        return 0;
    LONG nCount = 0;
    spSeed->get_Count(&nCount);
    return nCount;
}

} // namespace

} // namespace velmora

bool CVelmoraBase::GetObjectName(CComPtr<IEngine> spEngine, CString& strName) {
    if (!spEngine)
        return false;
    velmora::g_nNameCounter = velmora::NextNameNumber(
        velmora::g_nNameCounter, [&spEngine] { return velmora::ReadSeedCount(spEngine); });
    strName.Format(L"$%d", velmora::g_nNameCounter);
    return true;
}
