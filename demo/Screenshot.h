// Saves what a window shows on the screen, tips and popups over it included, as a PNG file
// written by the platform's imaging component.
#pragma once

#include <windows.h>

bool SaveWindowScreenshot(HWND hWnd, const wchar_t* pszPath);

// The demo's picture: the tour's of its three models, or the world given on the command line.
constexpr wchar_t kDemoPicture[] = L"demo-screenshot.png";

// A picture of the demo: once what was sent to the windows is handled, the window saved as pszFile
// in the current folder, its full path logged ("screenshot: path", or "screenshot: FAILED").
bool SaveDemoPicture(HWND hWnd, const wchar_t* pszFile);
