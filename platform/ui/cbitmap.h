#pragma once

#include "cgraphics.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CDrawContext;

// Names a picture of the plug-in's resources folder: "knob.png" or "knob" (".png" is added).
class CResourceDescription
{
public:
	CResourceDescription () = default;
	CResourceDescription (int32_t id) : id (id) {}
	CResourceDescription (const char* name) : name (name ? name : "") {}
	CResourceDescription (std::string name) : name (std::move (name)) {}

	int32_t id {-1};
	std::string name;
};

// Folder that CResourceDescription names are resolved against: the bundle's Contents/Resources.
void setResourceBasePath (const std::string& path);
const std::string& getResourceBasePath ();

// Pixels of one resolution. The scale factor tells how many pixels make one logical pixel:
// a picture for 200 % has scale factor 2 and twice the base width.
class IPlatformBitmap : public NonAtomicReferenceCounted
{
public:
	virtual CPoint getSize () const = 0; // in pixels
	virtual double getScaleFactor () const = 0;
	virtual void setScaleFactor (double factor) = 0;

	// Loads a PNG file; null when it cannot be read.
	static SharedPointer<IPlatformBitmap> createFromPath (const std::string& path);
	// Transparent pixels of the given size.
	static SharedPointer<IPlatformBitmap> create (const CPoint& sizeInPixels);
};

using PlatformBitmapPtr = SharedPointer<IPlatformBitmap>;

// A picture in one or several resolutions. Its size is in logical pixels (the first
// resolution's pixel size divided by its scale factor); drawing picks the resolution that
// best suits the zoom it is drawn at. A picture that failed to load has size 0 x 0.
class CBitmap : public CBaseObject
{
public:
	explicit CBitmap (const CResourceDescription& desc);
	CBitmap (CCoord width, CCoord height);
	explicit CBitmap (const PlatformBitmapPtr& platformBitmap);
	~CBitmap () override;

	CCoord getWidth () const;
	CCoord getHeight () const;
	CPoint getSize () const { return {getWidth (), getHeight ()}; }
	bool isLoaded () const { return !bitmaps.empty (); }
	const CResourceDescription& getResourceDescription () const { return resourceDesc; }

	// Draws the picture's area that starts at `offset` (logical pixels) into `dest`.
	virtual void draw (CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint (0, 0),
	                   float alpha = 1.f);

	IPlatformBitmap* getPlatformBitmap () const;
	void setPlatformBitmap (const PlatformBitmapPtr& bitmap);
	// Adds another resolution; refused when its aspect ratio differs from the first or a
	// resolution of the same scale factor exists.
	bool addBitmap (const PlatformBitmapPtr& platformBitmap);
	PlatformBitmapPtr getBestPlatformBitmapForScaleFactor (double scaleFactor) const;
	size_t getNumPlatformBitmaps () const { return bitmaps.size (); }

private:
	CResourceDescription resourceDesc;
	std::vector<PlatformBitmapPtr> bitmaps;
};

} // namespace VSTGUI
