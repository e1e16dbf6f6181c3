#include "TestData.h"

// Only this file sees the folder's path, so the other test sources compile the same in every
// checkout (and a compiler cache serves them all).
std::wstring TestDataPath(const wchar_t* pszName) {
    return std::wstring(VELMORA_TEST_DATA_DIR) + pszName;
}
