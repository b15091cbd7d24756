#pragma once

#include "platform/ui/vstgui.h"

#include <string>

// A picture with its 150 % and 200 % variants ("name_1.5x.png", "name_2x.png") added as
// further resolutions, so it stays sharp at every editor size.
class MyBitmap : public VSTGUI::CBitmap
{
public:
	using CBitmap::CBitmap;

	// Loads "<name>.png" and whichever variants exist.
	static VSTGUI::SharedPointer<MyBitmap> loadWithVariants (const std::string& name);
};
