// The stand-in model reader: a COM object offering IModelReader, registered as an in-process
// server (standin_reader.dll) and also made directly for tests and the demo.
#pragma once

#include "ViewerInterfaces.h"

namespace standin {

// A reader without the registry. ReadPackedFile fills the caller's buffer when it holds at
// least the content's size in bytes and fails otherwise; a missing, damaged or truncated
// packed file fails and leaves the buffer untouched.
HRESULT CreateStandinModelReader(IModelReader** ppReader);

// Reader objects alive in this process (the server's unload check).
LONG LiveModelReaders();

} // namespace standin
