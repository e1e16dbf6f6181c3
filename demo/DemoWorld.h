// Opening a VRML97 world file (plain or gzip-compressed text) in the demo: every root node of
// the file goes into the scene of a new viewer, which then takes the place of the current one.
#pragma once

#include "DemoHost.h"

// A file's full path, a relative one taken from the current folder.
CString FullPath(const CString& strPath);

// Opens the world in a new viewer over the main window and closes the current viewer. On
// failure the current viewer stays, and strProblem says why, starting with the file's path:
// "no such file", "the file is empty", or the engine's reason after the line and column where
// it stopped ("path:3:14: unknown node type 'Cube'").
bool OpenWorld(CDemoHost& host, const CString& strPath, CString& strProblem);
