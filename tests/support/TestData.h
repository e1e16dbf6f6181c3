// The test data folder (tests/data/) as a test process sees it, defined once by the build.
#pragma once

#include <string>

std::wstring TestDataPath(const wchar_t* pszName);
