/*
 * Records a graphics path as a flat list of elements, each an operation tag plus either up to
 * three points or a rectangle with arc angles, direction or corner radius. The begin, add and
 * close methods only append, so the order of calls is the element order, and nothing is checked or
 * drawn here. addPath copies another path's elements, moving each through an optional transform.
 * getBoundingBox folds every element's extent into one rectangle.
 */
#include "cdrawcontext.h"

#include <cmath>

namespace VSTGUI {

const CLineStyle kLineSolid {};
const CLineStyle kLineOnOffDash {kLineCapButt, {1., 1.}};

void CGraphicsPath::beginSubpath (const CPoint& start)
{
	Element e {Op::BeginSubpath, {}};
	e.points[0] = start;
	elements.push_back (e);
}

void CGraphicsPath::addLine (const CPoint& to)
{
	Element e {Op::Line, {}};
	e.points[0] = to;
	elements.push_back (e);
}

void CGraphicsPath::addBezierCurve (const CPoint& control1, const CPoint& control2, const CPoint& end)
{
	Element e {Op::Bezier, {}};
	e.points[0] = control1;
	e.points[1] = control2;
	e.points[2] = end;
	elements.push_back (e);
}

void CGraphicsPath::addArc (const CRect& rect, double startAngle, double endAngle, bool clockwise)
{
	Element e {Op::Arc, rect};
	e.startAngle = startAngle;
	e.endAngle = endAngle;
	e.clockwise = clockwise;
	elements.push_back (e);
}

void CGraphicsPath::addEllipse (const CRect& rect)
{
	elements.push_back (Element {Op::Ellipse, rect});
}

void CGraphicsPath::addRect (const CRect& rect)
{
	elements.push_back (Element {Op::Rect, rect});
}

void CGraphicsPath::addRoundRect (const CRect& rect, CCoord radius)
{
	Element e {Op::RoundRect, rect};
	e.radius = radius;
	elements.push_back (e);
}

void CGraphicsPath::closeSubpath ()
{
	elements.push_back (Element {Op::Close, {}});
}

void CGraphicsPath::addPath (const CGraphicsPath& path, CGraphicsTransform* transformation)
{
	// Each element is copied by value, so transforming it leaves the source path unchanged.
	for (Element e : path.elements)
	{
		if (transformation)
		{
			// Both the rect and every point are transformed whatever the op, whether or not that
			// op uses them.
			transformation->transform (e.rect);
			for (auto& p : e.points)
				transformation->transform (p);
		}
		elements.push_back (e);
	}
}

CRect CGraphicsPath::getBoundingBox () const
{
	CRect box;
	bool first = true;
	// The first rectangle seeds the box and later ones only widen it; with no elements, or only
	// Close elements, the default-constructed box is returned.
	auto add = [&] (const CRect& r) {
		if (first)
			box = r;
		else
		{
			box.left = std::min (box.left, r.left);
			box.top = std::min (box.top, r.top);
			box.right = std::max (box.right, r.right);
			box.bottom = std::max (box.bottom, r.bottom);
		}
		first = false;
	};
	for (const auto& e : elements)
	{
		switch (e.op)
		{
			case Op::BeginSubpath:
			case Op::Line:
				add (CRect (e.points[0], CPoint ()));
				break;
			// Both control points count as well as the end point, so the box can be larger than
			// the drawn curve.
			case Op::Bezier:
				for (const auto& p : e.points)
					add (CRect (p, CPoint ()));
				break;
			case Op::Close:
				break;
			// Arc, Ellipse, Rect and RoundRect add their whole rect, even when an arc covers only
			// part of it.
			default:
				add (e.rect);
		}
	}
	return box;
}

} // namespace VSTGUI
