/*
 * Turns resource names into file paths against one process-wide base folder, and keeps a picture
 * as a list of platform bitmaps at several scale factors. The first bitmap in the list defines the
 * logical size. addBitmap accepts further resolutions only when their scale is new and their
 * logical size matches, and drawing code asks getBestPlatformBitmapForScaleFactor for the
 * resolution to use.
 */
#include "cbitmap.h"

#include "cdrawcontext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

std::string& resourceBasePath ()
{
	static std::string path;
	return path;
}

// Names without a dot get ".png". Absolute names are returned as they are, and others are joined
// to the base: "knob" with base "/res" gives "/res/knob.png". An empty name gives an empty path.
std::string resourcePath (const CResourceDescription& desc)
{
	if (desc.name.empty ())
		return {};
	std::string name = desc.name;
	if (name.find ('.') == std::string::npos)
		name += ".png";
	if (name.front () == '/')
		return name;
	const std::string& base = resourceBasePath ();
	if (base.empty ())
		return name;
	return base.back () == '/' ? base + name : base + "/" + name;
}

} // namespace

void setResourceBasePath (const std::string& path)
{
	resourceBasePath () = path;
}

const std::string& getResourceBasePath ()
{
	return resourceBasePath ();
}

CBitmap::CBitmap (const CResourceDescription& desc) : resourceDesc (desc)
{
	if (auto bitmap = IPlatformBitmap::createFromPath (resourcePath (desc)))
		bitmaps.push_back (bitmap);
}

CBitmap::CBitmap (CCoord width, CCoord height)
{
	// Sizes round up to whole pixels, so 10.2 x 5 asks for 11 x 5. A zero or negative size leaves
	// the picture unloaded.
	if (width > 0. && height > 0.)
		if (auto bitmap = IPlatformBitmap::create (CPoint (std::ceil (width), std::ceil (height))))
			bitmaps.push_back (bitmap);
}

CBitmap::CBitmap (const PlatformBitmapPtr& platformBitmap)
{
	if (platformBitmap)
		bitmaps.push_back (platformBitmap);
}

CBitmap::~CBitmap () = default;

CCoord CBitmap::getWidth () const
{
	if (bitmaps.empty ())
		return 0.;
	// Logical size is pixels divided by scale: 200 pixels at scale 2 gives 100.
	return bitmaps.front ()->getSize ().x / bitmaps.front ()->getScaleFactor ();
}

CCoord CBitmap::getHeight () const
{
	if (bitmaps.empty ())
		return 0.;
	return bitmaps.front ()->getSize ().y / bitmaps.front ()->getScaleFactor ();
}

void CBitmap::draw (CDrawContext* context, const CRect& dest, const CPoint& offset, float alpha)
{
	if (context && !bitmaps.empty ())
		context->drawBitmap (this, dest, offset, alpha);
}

IPlatformBitmap* CBitmap::getPlatformBitmap () const
{
	return bitmaps.empty () ? nullptr : bitmaps.front ().get ();
}

void CBitmap::setPlatformBitmap (const PlatformBitmapPtr& bitmap)
{
	// Replaces every resolution, not just the first.
	bitmaps.clear ();
	if (bitmap)
		bitmaps.push_back (bitmap);
}

bool CBitmap::addBitmap (const PlatformBitmapPtr& platformBitmap)
{
	if (!platformBitmap)
		return false;
	if (bitmaps.empty ())
	{
		bitmaps.push_back (platformBitmap);
		return true;
	}
	double scale = platformBitmap->getScaleFactor ();
	for (auto& b : bitmaps)
		if (b->getScaleFactor () == scale)
			return false;
	// Example: a base of 100 x 50 accepts 201 x 100 pixels at scale 2, because 100.5 is within one
	// pixel.
	CPoint size = platformBitmap->getSize ();
	// Logical sizes must agree within a pixel (rounding of the larger pictures).
	if (std::abs (size.x / scale - getWidth ()) > 1. || std::abs (size.y / scale - getHeight ()) > 1.)
		return false;
	bitmaps.push_back (platformBitmap);
	return true;
}

PlatformBitmapPtr CBitmap::getBestPlatformBitmapForScaleFactor (double scaleFactor) const
{
	if (bitmaps.empty ())
		return {};
	// The smallest picture that is at least as fine as the device, else the finest one.
	PlatformBitmapPtr best;
	// The 0.01 tolerance lets a scale of 1 serve a device at 0.995. With scales 1 and 2, a device
	// at 1.5 gets 2, and a device at 3 falls through to the finest, 2.
	for (auto& b : bitmaps)
		if (b->getScaleFactor () >= scaleFactor - 0.01 && (!best || b->getScaleFactor () < best->getScaleFactor ()))
			best = b;
	if (best)
		return best;
	for (auto& b : bitmaps)
		if (!best || b->getScaleFactor () > best->getScaleFactor ())
			best = b;
	return best;
}

} // namespace VSTGUI
