// Reserved device names: a path component such as "CON", "aux.txt" or "COM1" names a device, not
// a file, wherever it stands in a path, so a transfer to or from it would never touch a file.
#pragma once

#include "atl/AtlString.h"

namespace velmora {

// Whether any component of strPath (split at '\' and '/') is a reserved device name: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9 (also with the superscript digits 1,
// 2 and 3), in any case, with or without an extension and trailing spaces or dots.
bool NamesReservedDevice(const CString& strPath);

} // namespace velmora
