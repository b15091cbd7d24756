#include "cfont.h"

namespace VSTGUI {

namespace {

// Allocated once and never released: views keep references to them until the process ends.
CFontRef makeFont (const char* name, CCoord size, int32_t style = kNormalFace)
{
	return new CFontDesc (name, size, style);
}

} // namespace

CFontRef kSystemFont = makeFont ("Arial", 12);
CFontRef kNormalFontVeryBig = makeFont ("Arial", 18);
CFontRef kNormalFontBig = makeFont ("Arial", 14);
CFontRef kNormalFont = makeFont ("Arial", 12);
CFontRef kNormalFontSmall = makeFont ("Arial", 11);
CFontRef kNormalFontSmaller = makeFont ("Arial", 10);
CFontRef kNormalFontVerySmall = makeFont ("Arial", 9);
CFontRef kSymbolFont = makeFont ("Symbol", 12);

} // namespace VSTGUI
