/*
 * Implements the drawing context with cairo, and text with pango. Each context keeps two stacks.
 * The states stack holds colors, line settings, font, alpha and the clip in device pixels, and
 * saveGlobalState pushes it together with cairo_save. The transforms stack is pushed only through
 * pushTransform, and its top is copied into cairo's matrix after each change and each restore.
 * Drawing calls build a cairo path in user units and fill or stroke it with colors whose alpha is
 * scaled by the global alpha. Bitmaps wrap cairo image surfaces, and offscreen contexts draw into
 * one.
 */
#include "../cdrawcontext.h"

#include "cairo_handles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>

namespace VSTGUI {

namespace {

constexpr double kDegrees = M_PI / 180.;

class CairoBitmap : public IPlatformBitmap
{
public:
	explicit CairoBitmap (Cairo::Surface surface) : surface (std::move (surface)) {}

	CPoint getSize () const override
	{
		return {static_cast<double> (cairo_image_surface_get_width (surface.get ())),
		        static_cast<double> (cairo_image_surface_get_height (surface.get ()))};
	}
	double getScaleFactor () const override { return scaleFactor; }
	void setScaleFactor (double factor) override
	{
		// Zero, negative, infinite and NaN factors are ignored, keeping the previous factor.
		if (factor > 0. && std::isfinite (factor))
			scaleFactor = factor;
	}
	cairo_surface_t* getSurface () const { return surface.get (); }

private:
	Cairo::Surface surface;
	double scaleFactor {1.};
};

// Families asked for by name that may be missing: the close face to use instead. fontconfig
// takes the first installed family of the list.
std::string familyList (const std::string& name)
{
	// Names are compared case-insensitively but listed as given. An empty name starts the list
	// with the default family, and every list ends in the generic sans-serif.
	std::string lower;
	for (char c : name)
		lower += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
	std::string list = name.empty () ? std::string ("Arial") : name;
	if (lower == "tahoma")
		list += ",DejaVu Sans";
	else if (lower == "cubano")
		list += ",Open Sans,DejaVu Sans";
	else if (lower == "arial" || lower.empty ())
		list += ",Liberation Sans";
	return list + ",sans-serif";
}

PangoFontDescription* fontDescription (const CFontDesc& font, CCoord size, int32_t style)
{
	// One description per family and style, resized per use.
	static std::map<std::pair<std::string, int32_t>, Cairo::FontDescription> cache;
	// Descriptions are cached per name and style for the life of the process, and the cached one
	// is resized on each call. The returned pointer therefore describes the size of the latest
	// call only.
	auto key = std::make_pair (font.getName ().getString (), style);
	auto it = cache.find (key);
	if (it == cache.end ())
	{
		auto* desc = pango_font_description_new ();
		pango_font_description_set_family (desc, familyList (key.first).c_str ());
		pango_font_description_set_weight (desc, (style & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
		pango_font_description_set_style (desc, (style & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
		it = cache.emplace (key, Cairo::FontDescription (desc)).first;
	}
	// Sizes below 1 become 1, and the size is given in pango units, so 12 becomes 12 × PANGO_SCALE
	// = 12288.
	pango_font_description_set_absolute_size (it->second.get (), std::max (size, 1.) * PANGO_SCALE);
	return it->second.get ();
}

PangoContext* sharedPangoContext ()
{
	// One context serves all draw contexts; makeLayout points it at the current cairo context
	// before each use.
	static Cairo::PangoContextHandle context (
	    pango_font_map_create_context (pango_cairo_font_map_get_default ()));
	return context.get ();
}

} // namespace

SharedPointer<IPlatformBitmap> IPlatformBitmap::createFromPath (const std::string& path)
{
	if (path.empty ())
		return {};
	// Only PNG files load, and cairo reports a failed load through the surface status rather than
	// a null pointer.
	Cairo::Surface surface (cairo_image_surface_create_from_png (path.c_str ()));
	if (cairo_surface_status (surface.get ()) != CAIRO_STATUS_SUCCESS)
		return {};
	return owned<IPlatformBitmap> (new CairoBitmap (std::move (surface)));
}

SharedPointer<IPlatformBitmap> IPlatformBitmap::create (const CPoint& sizeInPixels)
{
	int w = static_cast<int> (std::ceil (sizeInPixels.x));
	int h = static_cast<int> (std::ceil (sizeInPixels.y));
	// Fractional sizes round up, so 100.2 by 50 becomes 101 by 50 pixels. A side of zero, a
	// negative side or a side above 32768 pixels yields no bitmap.
	if (w <= 0 || h <= 0 || w > 32768 || h > 32768)
		return {};
	Cairo::Surface surface (cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w, h));
	if (cairo_surface_status (surface.get ()) != CAIRO_STATUS_SUCCESS)
		return {};
	return owned<IPlatformBitmap> (new CairoBitmap (std::move (surface)));
}

void* getCairoSurface (IPlatformBitmap* bitmap)
{
	auto* cairoBitmap = dynamic_cast<CairoBitmap*> (bitmap);
	// Null for any bitmap not made here.
	return cairoBitmap ? cairoBitmap->getSurface () : nullptr;
}

struct CDrawContext::Impl
{
	// One entry of the save stack. saveGlobalState copies the top entry, so a new level starts
	// with the current settings.
	struct State
	{
		CColor fillColor {kWhiteCColor};
		CColor frameColor {kBlackCColor};
		CColor fontColor {kBlackCColor};
		CCoord lineWidth {1.};
		CLineStyle lineStyle;
		int32_t drawMode {kAliasing};
		SharedPointer<CFontDesc> font;
		float globalAlpha {1.f};
		CRect clip;      // device pixels
		CRect clipLimit; // the clip when the state was saved
	};

	Cairo::Context cr;
	CRect surfaceRect;
	double baseScale;
	std::vector<State> states;
	// Kept apart from states because saveGlobalState pushes no transform. restoreGlobalState
	// reapplies the current top, since cairo_restore brings back the matrix from the time of the
	// save.
	std::vector<CGraphicsTransform> transforms;

	State& state () { return states.back (); }
	const State& state () const { return states.back (); }

	void applyMatrix ()
	{
		const auto& t = transforms.back ();
		cairo_matrix_t m;
		// The top transform already includes the base scale and every pushed transform, so cairo's
		// matrix is replaced, not multiplied.
		cairo_matrix_init (&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
		cairo_set_matrix (cr.get (), &m);
	}

	void setSourceColor (const CColor& c)
	{
		// A color with alpha 0.5 under a global alpha of 0.5 paints at 0.25.
		cairo_set_source_rgba (cr.get (), c.normRed (), c.normGreen (), c.normBlue (),
		                       c.normAlpha () * state ().globalAlpha);
	}

	void applyLine ()
	{
		cairo_set_line_width (cr.get (), state ().lineWidth);
		const auto& style = state ().lineStyle;
		cairo_set_line_cap (cr.get (), style.cap == kLineCapRound ? CAIRO_LINE_CAP_ROUND
		                                 : style.cap == kLineCapSquare ? CAIRO_LINE_CAP_SQUARE
		                                                               : CAIRO_LINE_CAP_BUTT);
		if (style.dashes.empty ())
			cairo_set_dash (cr.get (), nullptr, 0, 0);
		else
		{
			std::vector<double> dashes;
			// Dash lengths are counted in line widths, so a dash of 2 at width 3 becomes 6 user
			// units.
			for (auto d : style.dashes)
				dashes.push_back (d * state ().lineWidth);
			cairo_set_dash (cr.get (), dashes.data (), static_cast<int> (dashes.size ()), 0);
		}
	}

	void applyAntialias ()
	{
		cairo_set_antialias (cr.get (), (state ().drawMode & kAntiAliasing) ? CAIRO_ANTIALIAS_DEFAULT
		                                                                     : CAIRO_ANTIALIAS_NONE);
	}

	void applyClip ()
	{
		// The clip belongs to cairo's saved state, so no cairo_save/restore around it.
		cairo_reset_clip (cr.get ());
		// The clip rectangle is in device pixels, so it is set under the identity matrix and the
		// current matrix is put back afterwards. Negative sizes become zero, which clips
		// everything away.
		cairo_matrix_t matrix;
		cairo_get_matrix (cr.get (), &matrix);
		cairo_identity_matrix (cr.get ());
		const CRect& c = state ().clip;
		cairo_new_path (cr.get ());
		cairo_rectangle (cr.get (), c.left, c.top, std::max (0., c.getWidth ()), std::max (0., c.getHeight ()));
		cairo_clip (cr.get ());
		cairo_set_matrix (cr.get (), &matrix);
	}

	void fillOrStroke (CDrawStyle style)
	{
		if (style == kDrawFilled || style == kDrawFilledAndStroked)
		{
			setSourceColor (state ().fillColor);
			// fill_preserve keeps the path so the stroke below can use it; line settings are
			// applied only when stroking.
			if (style == kDrawFilledAndStroked)
				cairo_fill_preserve (cr.get ());
			else
				cairo_fill (cr.get ());
		}
		if (style == kDrawStroked || style == kDrawFilledAndStroked)
		{
			applyLine ();
			setSourceColor (state ().frameColor);
			cairo_stroke (cr.get ());
		}
	}

	void ellipsePath (const CRect& r, double startDeg, double endDeg, bool fromCenter)
	{
		if (r.getWidth () <= 0. || r.getHeight () <= 0.)
			return;
		// The unit circle is scaled into the rectangle, and the path keeps the scaled shape after
		// cairo_restore brings back the matrix, because cairo stores path points in device space.
		// Empty rectangles add nothing.
		cairo_save (cr.get ());
		cairo_translate (cr.get (), r.left + r.getWidth () / 2., r.top + r.getHeight () / 2.);
		cairo_scale (cr.get (), r.getWidth () / 2., r.getHeight () / 2.);
		// Drawn from the center, the arc becomes a closed pie wedge; otherwise it is a separate
		// open curve.
		if (fromCenter)
			cairo_move_to (cr.get (), 0., 0.);
		else
			cairo_new_sub_path (cr.get ());
		cairo_arc (cr.get (), 0., 0., 1., startDeg * kDegrees, endDeg * kDegrees);
		if (fromCenter)
			cairo_close_path (cr.get ());
		cairo_restore (cr.get ());
	}

	void roundRectPath (const CRect& r, double radius)
	{
		// The radius is limited to half the shorter side, so a 40 by 10 rectangle with radius 8
		// uses 5. A radius of zero or less gives a plain rectangle.
		radius = std::min ({radius, r.getWidth () / 2., r.getHeight () / 2.});
		if (radius <= 0.)
		{
			cairo_rectangle (cr.get (), r.left, r.top, r.getWidth (), r.getHeight ());
			return;
		}
		cairo_new_sub_path (cr.get ());
		cairo_arc (cr.get (), r.right - radius, r.top + radius, radius, -90. * kDegrees, 0.);
		cairo_arc (cr.get (), r.right - radius, r.bottom - radius, radius, 0., 90. * kDegrees);
		cairo_arc (cr.get (), r.left + radius, r.bottom - radius, radius, 90. * kDegrees, 180. * kDegrees);
		cairo_arc (cr.get (), r.left + radius, r.top + radius, radius, 180. * kDegrees, 270. * kDegrees);
		cairo_close_path (cr.get ());
	}

	void buildPath (const CGraphicsPath& path)
	{
		cairo_new_path (cr.get ());
		for (const auto& e : path.getElements ())
		{
			using Op = CGraphicsPath::Op;
			switch (e.op)
			{
				case Op::BeginSubpath:
					cairo_move_to (cr.get (), e.points[0].x, e.points[0].y);
					break;
				case Op::Line:
					// A line or curve without a current point starts a subpath at its first point
					// instead.
					if (cairo_has_current_point (cr.get ()))
						cairo_line_to (cr.get (), e.points[0].x, e.points[0].y);
					else
						cairo_move_to (cr.get (), e.points[0].x, e.points[0].y);
					break;
				case Op::Bezier:
					if (!cairo_has_current_point (cr.get ()))
						cairo_move_to (cr.get (), e.points[0].x, e.points[0].y);
					cairo_curve_to (cr.get (), e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
					                e.points[2].x, e.points[2].y);
					break;
				case Op::Arc:
				{
					const CRect& r = e.rect;
					if (r.getWidth () <= 0. || r.getHeight () <= 0.)
						break;
					cairo_save (cr.get ());
					cairo_translate (cr.get (), r.left + r.getWidth () / 2., r.top + r.getHeight () / 2.);
					cairo_scale (cr.get (), r.getWidth () / 2., r.getHeight () / 2.);
					// clockwise uses cairo_arc, whose angles grow clockwise on a y-down surface;
					// otherwise the arc runs the other way.
					if (e.clockwise)
						cairo_arc (cr.get (), 0., 0., 1., e.startAngle * kDegrees, e.endAngle * kDegrees);
					else
						cairo_arc_negative (cr.get (), 0., 0., 1., e.startAngle * kDegrees, e.endAngle * kDegrees);
					cairo_restore (cr.get ());
					break;
				}
				case Op::Ellipse:
					ellipsePath (e.rect, 0., 360., false);
					cairo_close_path (cr.get ());
					break;
				case Op::Rect:
					cairo_rectangle (cr.get (), e.rect.left, e.rect.top, e.rect.getWidth (), e.rect.getHeight ());
					break;
				case Op::RoundRect:
					roundRectPath (e.rect, e.radius);
					break;
				case Op::Close:
					cairo_close_path (cr.get ());
					break;
			}
		}
	}

	Cairo::Layout makeLayout (const UTF8String& string, bool antialias)
	{
		PangoContext* context = sharedPangoContext ();
		pango_cairo_update_context (cr.get (), context);
		cairo_font_options_t* options = cairo_font_options_create ();
		// Font options are set on the shared context every time, so text antialiasing follows this
		// call's flag rather than an earlier one.
		cairo_font_options_set_antialias (options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
		cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
		pango_cairo_context_set_font_options (context, options);
		cairo_font_options_destroy (options);
		Cairo::Layout layout (pango_layout_new (context));
		const CFontDesc* font = state ().font ? state ().font.get () : kNormalFont;
		pango_layout_set_font_description (layout.get (), fontDescription (*font, font->getSize (), font->getStyle ()));
		pango_layout_set_text (layout.get (), string.data (), static_cast<int> (string.length ()));
		if (font->getStyle () & (kUnderlineFace | kStrikethroughFace))
		{
			PangoAttrList* attrs = pango_attr_list_new ();
			if (font->getStyle () & kUnderlineFace)
				pango_attr_list_insert (attrs, pango_attr_underline_new (PANGO_UNDERLINE_SINGLE));
			if (font->getStyle () & kStrikethroughFace)
				pango_attr_list_insert (attrs, pango_attr_strikethrough_new (TRUE));
			pango_layout_set_attributes (layout.get (), attrs);
			// The layout holds its own reference to the attribute list, so this one is dropped.
			pango_attr_list_unref (attrs);
		}
		return layout;
	}
};

CDrawContext::CDrawContext (void* cairoContext, const CRect& surfaceRect, double scaleFactor)
: impl (std::make_unique<Impl> ())
{
	// The context takes its own reference, so the caller may release the cairo context it passed.
	impl->cr = Cairo::Context (cairo_reference (static_cast<cairo_t*> (cairoContext)));
	impl->surfaceRect = surfaceRect;
	impl->baseScale = scaleFactor;
	Impl::State s;
	s.font = kSystemFont;
	double x1, y1, x2, y2;
	// The initial clip and its limit are read before the base scale is set on cairo's matrix.
	cairo_clip_extents (impl->cr.get (), &x1, &y1, &x2, &y2);
	s.clip = CRect (x1, y1, x2, y2);
	s.clipLimit = s.clip;
	impl->states.push_back (s);
	// The bottom transform is the base scale: at 2, one user unit covers two device pixels.
	impl->transforms.push_back (CGraphicsTransform ().scale (scaleFactor, scaleFactor));
	impl->applyMatrix ();
	impl->applyAntialias ();
}

CDrawContext::~CDrawContext () = default;

void CDrawContext::setLineWidth (CCoord width)
{
	impl->state ().lineWidth = width;
}

CCoord CDrawContext::getLineWidth () const
{
	return impl->state ().lineWidth;
}

void CDrawContext::setLineStyle (const CLineStyle& style)
{
	impl->state ().lineStyle = style;
}

void CDrawContext::setDrawMode (int32_t mode)
{
	impl->state ().drawMode = mode;
	impl->applyAntialias ();
}

int32_t CDrawContext::getDrawMode () const
{
	return impl->state ().drawMode;
}

void CDrawContext::setFillColor (const CColor& color)
{
	impl->state ().fillColor = color;
}

CColor CDrawContext::getFillColor () const
{
	return impl->state ().fillColor;
}

void CDrawContext::setFrameColor (const CColor& color)
{
	impl->state ().frameColor = color;
}

CColor CDrawContext::getFrameColor () const
{
	return impl->state ().frameColor;
}

void CDrawContext::setFontColor (const CColor& color)
{
	impl->state ().fontColor = color;
}

CColor CDrawContext::getFontColor () const
{
	return impl->state ().fontColor;
}

void CDrawContext::setFont (const CFontDesc* font, const CCoord& size, const int32_t& style)
{
	if (!font)
		return;
	// A copy: views often pass a font that lives only during their draw call.
	auto copy = makeOwned<CFontDesc> (*font);
	// A size of 0 keeps the font's size, and a negative style keeps its style.
	if (size != 0.)
		copy->setSize (size);
	if (style >= 0)
		copy->setStyle (style);
	impl->state ().font = copy;
}

const CFontDesc* CDrawContext::getFont () const
{
	return impl->state ().font;
}

void CDrawContext::setGlobalAlpha (float alpha)
{
	impl->state ().globalAlpha = std::clamp (alpha, 0.f, 1.f);
}

float CDrawContext::getGlobalAlpha () const
{
	return impl->state ().globalAlpha;
}

void CDrawContext::saveGlobalState ()
{
	Impl::State s = impl->state ();
	// The current clip becomes the limit for the new level, so clips set inside that level can
	// only shrink it.
	s.clipLimit = s.clip;
	impl->states.push_back (s);
	cairo_save (impl->cr.get ());
}

void CDrawContext::restoreGlobalState ()
{
	// The bottom state always stays, and an extra restore does nothing.
	if (impl->states.size () <= 1)
		return;
	impl->states.pop_back ();
	cairo_restore (impl->cr.get ());
	impl->applyMatrix ();
	impl->applyAntialias ();
}

void CDrawContext::setClipRect (const CRect& clip)
{
	CRect device (clip);
	// Example: under a scale of 2, clip (10,10,20,20) becomes device (20,20,40,40) and is then cut
	// to the limit of the last save.
	impl->transforms.back ().transform (device);
	device.bound (impl->state ().clipLimit);
	impl->state ().clip = device;
	impl->applyClip ();
}

CRect& CDrawContext::getClipRect (CRect& clip) const
{
	clip = impl->state ().clip;
	// Converted back into current user units, so it matches what was set whenever the limit did
	// not cut it.
	return impl->transforms.back ().inverseTransform (clip);
}

void CDrawContext::resetClipRect ()
{
	impl->state ().clip = impl->state ().clipLimit;
	impl->applyClip ();
}

void CDrawContext::pushTransform (const CGraphicsTransform& t)
{
	// Each pushed transform is composed with the one below, so popping restores the previous
	// mapping exactly. The base transform is never popped.
	impl->transforms.push_back (impl->transforms.back () * t);
	impl->applyMatrix ();
}

void CDrawContext::popTransform ()
{
	if (impl->transforms.size () <= 1)
		return;
	impl->transforms.pop_back ();
	impl->applyMatrix ();
}

const CGraphicsTransform& CDrawContext::getCurrentTransform () const
{
	return impl->transforms.back ();
}

void CDrawContext::drawLine (const CPoint& start, const CPoint& end)
{
	cairo_t* cr = impl->cr.get ();
	cairo_new_path (cr);
	cairo_move_to (cr, start.x, start.y);
	cairo_line_to (cr, end.x, end.y);
	impl->applyLine ();
	impl->setSourceColor (impl->state ().frameColor);
	cairo_stroke (cr);
}

void CDrawContext::drawLines (const std::vector<LinePair>& lines)
{
	cairo_t* cr = impl->cr.get ();
	cairo_new_path (cr);
	for (const auto& line : lines)
	{
		cairo_move_to (cr, line.first.x, line.first.y);
		cairo_line_to (cr, line.second.x, line.second.y);
	}
	impl->applyLine ();
	impl->setSourceColor (impl->state ().frameColor);
	cairo_stroke (cr);
}

void CDrawContext::drawPolygon (const PointList& polygon, CDrawStyle style)
{
	if (polygon.size () < 2)
		return;
	cairo_t* cr = impl->cr.get ();
	cairo_new_path (cr);
	cairo_move_to (cr, polygon[0].x, polygon[0].y);
	for (size_t i = 1; i < polygon.size (); ++i)
		cairo_line_to (cr, polygon[i].x, polygon[i].y);
	cairo_close_path (cr);
	impl->fillOrStroke (style);
}

void CDrawContext::drawRect (const CRect& rect, CDrawStyle style)
{
	cairo_t* cr = impl->cr.get ();
	cairo_new_path (cr);
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	impl->fillOrStroke (style);
}

void CDrawContext::drawEllipse (const CRect& rect, CDrawStyle style)
{
	cairo_new_path (impl->cr.get ());
	impl->ellipsePath (rect, 0., 360., false);
	cairo_close_path (impl->cr.get ());
	impl->fillOrStroke (style);
}

void CDrawContext::drawArc (const CRect& rect, float startAngle, float endAngle, CDrawStyle style)
{
	cairo_new_path (impl->cr.get ());
	// Filled arcs are drawn as pie wedges closed to the center, and stroked arcs as open curves.
	impl->ellipsePath (rect, startAngle, endAngle, style != kDrawStroked);
	impl->fillOrStroke (style);
}

void CDrawContext::drawPoint (const CPoint& point, const CColor& color)
{
	cairo_t* cr = impl->cr.get ();
	cairo_new_path (cr);
	// A point is a square one user unit wide, so it covers two by two pixels at a scale of 2.
	cairo_rectangle (cr, point.x, point.y, 1., 1.);
	impl->setSourceColor (color);
	cairo_fill (cr);
}

void CDrawContext::clearRect (const CRect& rect)
{
	cairo_t* cr = impl->cr.get ();
	// The CLEAR operator makes the area fully transparent, and the save and restore put the
	// operator back.
	cairo_save (cr);
	cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	cairo_fill (cr);
	cairo_restore (cr);
}

void CDrawContext::fillRectWithColor (const CRect& rect, const CColor& color)
{
	cairo_t* cr = impl->cr.get ();
	cairo_new_path (cr);
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	impl->setSourceColor (color);
	cairo_fill (cr);
}

CGraphicsPath* CDrawContext::createGraphicsPath ()
{
	return new CGraphicsPath ();
}

CGraphicsPath* CDrawContext::createRoundRectGraphicsPath (const CRect& rect, CCoord radius)
{
	auto* path = new CGraphicsPath ();
	path->addRoundRect (rect, radius);
	return path;
}

void CDrawContext::drawGraphicsPath (CGraphicsPath* path, PathDrawMode mode, CGraphicsTransform* transformation)
{
	if (!path || path->isEmpty ())
		return;
	cairo_t* cr = impl->cr.get ();
	if (transformation)
		pushTransform (*transformation);
	// The extra transform only affects building the path. Cairo keeps the path in device space, so
	// popping the transform before the stroke leaves the line width unaffected by it.
	impl->buildPath (*path);
	if (transformation)
		popTransform ();
	if (mode == kPathStroked)
	{
		impl->applyLine ();
		impl->setSourceColor (impl->state ().frameColor);
		cairo_stroke (cr);
	}
	else
	{
		// The fill rule is set for each fill because it stays in cairo's state.
		cairo_set_fill_rule (cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
		impl->setSourceColor (impl->state ().fillColor);
		cairo_fill (cr);
	}
}

void CDrawContext::drawString (const UTF8String& string, const CRect& rect, CHoriTxtAlign align, bool antialias)
{
	if (string.empty ())
		return;
	cairo_t* cr = impl->cr.get ();
	auto layout = impl->makeLayout (string, antialias);
	PangoRectangle ink, logical;
	pango_layout_get_pixel_extents (layout.get (), &ink, &logical);
	double x = rect.left;
	if (align == kCenterText)
		x = rect.left + (rect.getWidth () - logical.width) / 2.;
	else if (align == kRightText)
		x = rect.right - logical.width;
	// Text is centered vertically on its logical height, so a rect 20 high with text 14 high
	// starts 3 below the top. The text is clipped to the rectangle.
	double y = rect.top + (rect.getHeight () - logical.height) / 2.;
	cairo_save (cr);
	cairo_new_path (cr);
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	cairo_clip (cr);
	impl->setSourceColor (impl->state ().fontColor);
	cairo_move_to (cr, x, y);
	pango_cairo_show_layout (cr, layout.get ());
	cairo_restore (cr);
}

void CDrawContext::drawString (const UTF8String& string, const CPoint& where, bool antialias)
{
	if (string.empty ())
		return;
	cairo_t* cr = impl->cr.get ();
	auto layout = impl->makeLayout (string, antialias);
	// `where` is the baseline, and the baseline offset comes in pango units and is converted to
	// user units.
	double baseline = pango_layout_get_baseline (layout.get ()) / static_cast<double> (PANGO_SCALE);
	impl->setSourceColor (impl->state ().fontColor);
	cairo_move_to (cr, where.x, where.y - baseline);
	pango_cairo_show_layout (cr, layout.get ());
}

CCoord CDrawContext::getStringWidth (const UTF8String& string)
{
	if (string.empty ())
		return 0.;
	auto layout = impl->makeLayout (string, true);
	PangoRectangle logical;
	pango_layout_get_extents (layout.get (), nullptr, &logical);
	// Pango units keep the fractional width that pixel extents would round.
	return logical.width / static_cast<double> (PANGO_SCALE);
}

void CDrawContext::drawBitmap (CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha)
{
	if (!bitmap)
		return;
	// Uses the variant the bitmap gives for the current scale; a bitmap not backed by a cairo
	// surface draws nothing.
	auto platformBitmap = bitmap->getBestPlatformBitmapForScaleFactor (getScaleFactor ());
	auto* surface = static_cast<cairo_surface_t*> (getCairoSurface (platformBitmap));
	if (!surface)
		return;
	cairo_t* cr = impl->cr.get ();
	double scale = platformBitmap->getScaleFactor ();
	cairo_save (cr);
	cairo_new_path (cr);
	cairo_rectangle (cr, dest.left, dest.top, dest.getWidth (), dest.getHeight ());
	cairo_clip (cr);
	cairo_translate (cr, dest.left - offset.x, dest.top - offset.y);
	// Scaling by the inverse of the bitmap's factor maps its pixels to user units, so 200 pixels
	// at factor 2 cover 100 units. `offset` selects which part of the bitmap appears at the
	// rectangle's top-left.
	cairo_scale (cr, 1. / scale, 1. / scale);
	cairo_set_source_surface (cr, surface, 0., 0.);
	cairo_pattern_set_filter (cairo_get_source (cr), CAIRO_FILTER_GOOD);
	cairo_paint_with_alpha (cr, std::clamp (alpha * impl->state ().globalAlpha, 0.f, 1.f));
	cairo_restore (cr);
}

double CDrawContext::getScaleFactor () const
{
	const auto& t = impl->transforms.back ();
	// The square root of the determinant's magnitude: a scale of 2 on both axes gives determinant
	// 4 and factor 2, and a rotation leaves the factor unchanged.
	return std::sqrt (std::abs (t.m11 * t.m22 - t.m12 * t.m21));
}

const CRect& CDrawContext::getSurfaceRect () const
{
	return impl->surfaceRect;
}

void* CDrawContext::getCairoContext () const
{
	return impl->cr.get ();
}

COffscreenContext::COffscreenContext (SharedPointer<CBitmap> bitmap, void* cairoContext, const CRect& rect,
                                      double scaleFactor)
: CDrawContext (cairoContext, rect, scaleFactor), bitmap (std::move (bitmap))
{
}

COffscreenContext::~COffscreenContext () = default;

SharedPointer<COffscreenContext> COffscreenContext::create (const CPoint& size, double scaleFactor)
{
	// Written as a negated test so that a NaN scale factor is rejected too.
	if (!(scaleFactor > 0.) || size.x <= 0. || size.y <= 0.)
		return {};
	// Pixel size rounds up, so 100.5 by 50 at scale 2 gives 201 by 100 pixels. The surface rect
	// stays in user units.
	auto platformBitmap = IPlatformBitmap::create (CPoint (std::ceil (size.x * scaleFactor), std::ceil (size.y * scaleFactor)));
	if (!platformBitmap)
		return {};
	platformBitmap->setScaleFactor (scaleFactor);
	auto bitmap = makeOwned<CBitmap> (platformBitmap);
	auto* surface = static_cast<cairo_surface_t*> (getCairoSurface (platformBitmap));
	Cairo::Context cr (cairo_create (surface));
	return owned (new COffscreenContext (bitmap, cr.get (), CRect (CPoint (), size), scaleFactor));
}

SharedPointer<COffscreenContext> COffscreenContext::create (CFrame* frame, CCoord width, CCoord height,
                                                           double scaleFactor)
{
	return create (CPoint (width, height), scaleFactor);
}

void COffscreenContext::beginDraw ()
{
	saveGlobalState ();
}

void COffscreenContext::endDraw ()
{
	restoreGlobalState ();
	// Flushing makes cairo finish pending drawing on the surface before its pixels are used.
	cairo_surface_flush (cairo_get_target (static_cast<cairo_t*> (getCairoContext ())));
}

} // namespace VSTGUI
