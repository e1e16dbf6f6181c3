// Packed model files (the form itself is in PackedForm.h): reading, writing and packing them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "PackedForm.h"

namespace standin {

// The content of the packed file at pszPath, written to pContent only when magic, version, size
// and checksum are right and nCapacity is large enough. The header is read and checked first:
// a file that is not a packed model, or whose content would not fit, is refused without
// reading or allocating for the rest.
HRESULT UnpackModelFile(LPCWSTR pszPath, uint8_t* pContent, size_t nCapacity);

HRESULT ReadWholeFile(LPCWSTR pszPath, std::vector<uint8_t>& bytes);
HRESULT WriteWholeFile(LPCWSTR pszPath, const std::vector<uint8_t>& bytes);

// Packs the file at pszSource into a new file at pszTarget.
HRESULT PackModelFile(LPCWSTR pszSource, LPCWSTR pszTarget);

} // namespace standin
