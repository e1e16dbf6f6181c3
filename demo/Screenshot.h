// Saves what a window shows on the screen, tips and popups over it included, as a PNG file
// written by the platform's imaging component.
#pragma once

#include <windows.h>

bool SaveWindowScreenshot(HWND hWnd, const wchar_t* pszPath);
