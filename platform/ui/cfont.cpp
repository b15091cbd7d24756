#include "cfont.h"

#include <initializer_list>

namespace VSTGUI {

namespace {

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

namespace {

// The standard fonts live as long as the module. Hosts unload and reload modules, so
// they are released on unload rather than left behind each time; no view outlives the
// module that made it.
struct StandardFontRelease
{
	~StandardFontRelease ()
	{
		for (CFontRef* font : {&kSystemFont, &kNormalFontVeryBig, &kNormalFontBig, &kNormalFont,
		                       &kNormalFontSmall, &kNormalFontSmaller, &kNormalFontVerySmall, &kSymbolFont})
		{
			if (*font)
				(*font)->forget ();
			*font = nullptr;
		}
	}
} standardFontRelease;

} // namespace

} // namespace VSTGUI
