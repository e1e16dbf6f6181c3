// The test data folder (tests/data/) as a test process sees it, defined once by the build.
#pragma once

#include <string>

inline std::wstring TestDataPath(const wchar_t* pszName) {
    return std::wstring(VELMORA_TEST_DATA_DIR) + pszName;
}
