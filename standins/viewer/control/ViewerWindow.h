// The stand-in viewer's own child window: draws the scene with OpenGL and turns mouse and key
// input into the control's events.
#pragma once

#include <windows.h>

namespace standin {

class CViewerControl;
class SceneView;

// A visible child of hWndParent at rc, reporting to pControl until it is destroyed.
HWND CreateViewerWindow(CViewerControl* pControl, HWND hWndParent, const RECT& rc);

// The control is going: the window calls it no more.
void DetachViewerWindow(HWND hWnd);

// The window's drawing of the scene; null when OpenGL could not be had for it.
SceneView* ViewerSceneView(HWND hWnd);

} // namespace standin
