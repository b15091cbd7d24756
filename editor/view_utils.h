#pragma once

#include "platform/ui/vstgui.h"

// A view's rectangle in unzoomed frame coordinates.
VSTGUI::CRect frameRectOf (const VSTGUI::CView* view);

// A transparent label that does not take the mouse.
VSTGUI::CTextLabel* makeLabel (const VSTGUI::CRect& r, const char* text, VSTGUI::CFontDesc* font,
                               const VSTGUI::CColor& colour);
