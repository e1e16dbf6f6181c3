// COM objects made by the stand-in engine, counted together so that tests can check every path
// gives back what it made.
#pragma once

#include "StandinComObject.h"
#include "ViewerInterfaces.h"

namespace standin {

// The kind every engine-made object is counted as.
struct EngineObjects;

template <class... Interfaces> using EngineComObject = ComObject<EngineObjects, Interfaces...>;

// Engine-made COM objects alive in this process.
inline LONG LiveEngineObjects() {
    return LiveObjects<EngineObjects>();
}

} // namespace standin
