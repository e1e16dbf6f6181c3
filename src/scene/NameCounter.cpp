/*
 * Advances the name counter; only a counter at 0 consults the seed.
 */
#include "scene/NameCounter.h"

namespace velmora {

int NextNameNumber(int nCounter, const std::function<LONG()>& readSeed) {
    // Unsigned addition wraps instead of overflowing: 2147483647 gives -2147483648.
    if (nCounter != 0)
        return static_cast<int>(static_cast<unsigned>(nCounter) + 1u);
    const LONG nSeed = readSeed();
    return nSeed != 0 ? nSeed : 1;
}

} // namespace velmora
