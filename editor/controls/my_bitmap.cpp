/*
 * Builds one multi-resolution bitmap from a base picture plus any higher-resolution files that
 * load.
 */
#include "my_bitmap.h"

using namespace VSTGUI;

SharedPointer<MyBitmap> MyBitmap::loadWithVariants (const std::string& name)
{
	auto base = owned (new MyBitmap (CResourceDescription (name + ".png")));
	// A missing or zero-width base is returned without variants, which also keeps the scale
	// division below from dividing by zero.
	if (!base->isLoaded () || base->getWidth () <= 0)
		return base;
	const double baseWidth = base->getWidth ();
	for (const char* suffix : {"_1.5x.png", "_2x.png"})
	{
		auto variant = owned (new CBitmap (CResourceDescription (name + suffix)));
		auto* platform = variant->getPlatformBitmap ();
		if (!platform)
			continue;
		// A 200-pixel-wide variant of a 100-pixel base registers at scale 2.
		platform->setScaleFactor (platform->getSize ().x / baseWidth);
		base->addBitmap (shared (platform));
	}
	return base;
}
