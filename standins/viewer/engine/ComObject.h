// COM objects made by the stand-in engine, counted together so that tests can check every path
// gives back what it made, and used on the thread that made them only.
#pragma once

#include "HomeThread.h"
#include "StandinComObject.h"
#include "ViewerInterfaces.h"

namespace standin {

// The kind every engine-made object is counted as.
struct EngineObjects;

// Answers on the thread that made it only: every interface method's body runs in m_home.Run.
template <class... Interfaces>
class EngineComObject : public ComObject<EngineObjects, Interfaces...> {
protected:
    EngineComObject() noexcept = default;

    HomeThread m_home;
};

// Engine-made COM objects alive in this process.
inline LONG LiveEngineObjects() {
    return LiveObjects<EngineObjects>();
}

} // namespace standin
