// The face and character cell the demo's tips are shown in.
#pragma once

#include "VelmoraBase.h"

struct TipFace {
    CString strName;
    CSize sizeChar; // the cell the tip lays its text out in; its width also sets the glyphs'
};

// The tip lays its text out in equal cells and draws it in a font of that cell's width, so the
// text fits only in a fixed-pitch face: the first of a few common ones that is installed, with
// the cell widened until strText fits it.
TipFace ChooseTipFace(const CString& strText);
