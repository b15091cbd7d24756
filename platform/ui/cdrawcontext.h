#pragma once

#include "cbitmap.h"
#include "cfont.h"
#include "cgraphics.h"

#include <memory>
#include <vector>

namespace VSTGUI {

class CFrame;

// A path built in logical coordinates; drawn with CDrawContext::drawGraphicsPath. Angles are in
// degrees, clockwise from 3 o'clock.
class CGraphicsPath : public CBaseObject
{
public:
	enum class Op
	{
		BeginSubpath,
		Line,
		Bezier,
		Arc,
		Ellipse,
		Rect,
		RoundRect,
		Close
	};
	struct Element
	{
		Op op;
		CRect rect;           // Arc, Ellipse, Rect, RoundRect
		CPoint points[3] {};  // BeginSubpath and Line use points[0]; Bezier all three
		double startAngle {0};
		double endAngle {0};
		double radius {0};
		bool clockwise {true};
	};

	void beginSubpath (const CPoint& start);
	void addLine (const CPoint& to);
	void addBezierCurve (const CPoint& control1, const CPoint& control2, const CPoint& end);
	void addArc (const CRect& rect, double startAngle, double endAngle, bool clockwise);
	void addEllipse (const CRect& rect);
	void addRect (const CRect& rect);
	void addRoundRect (const CRect& rect, CCoord radius);
	void closeSubpath ();
	void addPath (const CGraphicsPath& path, CGraphicsTransform* transformation = nullptr);

	CRect getBoundingBox () const;
	const std::vector<Element>& getElements () const { return elements; }
	bool isEmpty () const { return elements.empty (); }
	void clear () { elements.clear (); }

private:
	std::vector<Element> elements;
};

enum CLineCap
{
	kLineCapButt = 0,
	kLineCapRound,
	kLineCapSquare
};

struct CLineStyle
{
	CLineCap cap {kLineCapButt};
	std::vector<CCoord> dashes;
};

extern const CLineStyle kLineSolid;
extern const CLineStyle kLineOnOffDash;

// Draws on a cairo surface. Coordinates are logical pixels: the context's transform stack maps
// them onto device pixels (the frame's zoom, container offsets). Every setter applies to the
// drawing operations that follow it until restoreGlobalState.
class CDrawContext : public CBaseObject
{
public:
	enum PathDrawMode
	{
		kPathFilled,
		kPathFilledEvenOdd,
		kPathStroked
	};
	using PointList = std::vector<CPoint>;
	using LinePair = std::pair<CPoint, CPoint>;

	struct Impl;

	// Wraps an existing cairo context (cairo_t*); used by the frame and the offscreen context.
	CDrawContext (void* cairoContext, const CRect& surfaceRect, double scaleFactor);
	~CDrawContext () override;

	void setLineWidth (CCoord width);
	CCoord getLineWidth () const;
	void setLineStyle (const CLineStyle& style);
	void setDrawMode (int32_t mode);
	int32_t getDrawMode () const;
	void setFillColor (const CColor& color);
	CColor getFillColor () const;
	void setFrameColor (const CColor& color);
	CColor getFrameColor () const;
	void setFontColor (const CColor& color);
	CColor getFontColor () const;
	// size 0 keeps the font's own size; style −1 keeps the font's own style.
	void setFont (const CFontDesc* font, const CCoord& size = 0, const int32_t& style = -1);
	const CFontDesc* getFont () const;
	void setGlobalAlpha (float alpha);
	float getGlobalAlpha () const;

	void saveGlobalState ();
	void restoreGlobalState ();

	// Clip rectangle in the current logical coordinates; intersected with the clip of the
	// surrounding state.
	void setClipRect (const CRect& clip);
	CRect& getClipRect (CRect& clip) const;
	void resetClipRect ();

	void pushTransform (const CGraphicsTransform& transformation);
	void popTransform ();
	const CGraphicsTransform& getCurrentTransform () const;

	void drawLine (const CPoint& start, const CPoint& end);
	void drawLine (const LinePair& line) { drawLine (line.first, line.second); }
	void drawLines (const std::vector<LinePair>& lines);
	void drawPolygon (const PointList& polygon, CDrawStyle style = kDrawStroked);
	void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked);
	void drawEllipse (const CRect& rect, CDrawStyle style = kDrawStroked);
	void drawArc (const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked);
	void drawPoint (const CPoint& point, const CColor& color);
	void clearRect (const CRect& rect);
	void fillRectWithColor (const CRect& rect, const CColor& color);

	CGraphicsPath* createGraphicsPath (); // the caller owns the returned reference
	CGraphicsPath* createRoundRectGraphicsPath (const CRect& rect, CCoord radius);
	void drawGraphicsPath (CGraphicsPath* path, PathDrawMode mode = kPathFilled,
	                       CGraphicsTransform* transformation = nullptr);

	void drawString (const UTF8String& string, const CRect& rect, CHoriTxtAlign align = kCenterText,
	                 bool antialias = true);
	// Baseline-left origin.
	void drawString (const UTF8String& string, const CPoint& where, bool antialias = true);
	CCoord getStringWidth (const UTF8String& string);

	void drawBitmap (CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint (0, 0),
	                 float alpha = 1.f);

	// Device pixels per logical pixel at this point, including the transforms.
	double getScaleFactor () const;
	double getHiDPIScaleFactor () const { return getScaleFactor (); }
	const CRect& getSurfaceRect () const;
	void* getCairoContext () const;

	// Scoped transform: pushes on construction and pops on destruction.
	struct Transform
	{
		Transform (CDrawContext& context, const CGraphicsTransform& t) : context (context)
		{
			context.pushTransform (t);
		}
		~Transform () { context.popTransform (); }
		Transform (const Transform&) = delete;
		Transform& operator= (const Transform&) = delete;

	private:
		CDrawContext& context;
	};

	virtual void beginDraw () {}
	virtual void endDraw () {}

protected:
	std::unique_ptr<Impl> impl;
};

// Draws into a bitmap of its own. Size in logical pixels; the bitmap has size × scaleFactor
// device pixels and that scale factor.
class COffscreenContext : public CDrawContext
{
public:
	static SharedPointer<COffscreenContext> create (const CPoint& size, double scaleFactor = 1.);
	static SharedPointer<COffscreenContext> create (CFrame* frame, CCoord width, CCoord height,
	                                                double scaleFactor = 1.);
	~COffscreenContext () override;

	CBitmap* getBitmap () const { return bitmap; }
	void beginDraw () override;
	void endDraw () override;

private:
	COffscreenContext (SharedPointer<CBitmap> bitmap, void* cairoContext, const CRect& rect,
	                   double scaleFactor);
	SharedPointer<CBitmap> bitmap;
};

} // namespace VSTGUI
