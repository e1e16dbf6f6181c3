// The scripted tour: every capability of the library, step by step, each step checked.
#pragma once

#include "DemoHost.h"

// Runs every step against the host and its main window; true when all of them passed. The
// tour ends in the interactive world, in a viewer that replaced the first one. With bPictures
// it saves two pictures in the current folder: kDemoPicture of the three models before the world
// opens, and demo-study-screenshot.png of the world.
bool RunDemoTour(CDemoHost& host, CWindow& mainWnd, bool bPictures);
