/*
 * Value types shared by the drawing and event code: points and rectangles in CCoord, 8-bit RGBA
 * colours, a 2-D affine transform, mouse button and modifier bits, event result codes and key
 * codes. A CRect holds edges, not an origin and size, and includes its left and top edges but not
 * its right and bottom ones. CGraphicsTransform maps CPoint and CRect values in place and returns
 * them, so calls can be chained.
 */
#pragma once

#include "vstguibase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VSTGUI {

struct CPoint
{
	CCoord x {0.};
	CCoord y {0.};

	constexpr CPoint () = default;
	constexpr CPoint (CCoord x, CCoord y) : x (x), y (y) {}

	CPoint& offset (CCoord dx, CCoord dy)
	{
		x += dx;
		y += dy;
		return *this;
	}
	CPoint& offset (const CPoint& p) { return offset (p.x, p.y); }
	CPoint& offsetInverse (const CPoint& p) { return offset (-p.x, -p.y); }
	CPoint& operator() (CCoord nx, CCoord ny)
	{
		x = nx;
		y = ny;
		return *this;
	}
	CPoint operator+ (const CPoint& p) const { return {x + p.x, y + p.y}; }
	CPoint operator- (const CPoint& p) const { return {x - p.x, y - p.y}; }
	CPoint operator- () const { return {-x, -y}; }
	CPoint& operator+= (const CPoint& p) { return offset (p); }
	CPoint& operator-= (const CPoint& p) { return offsetInverse (p); }
	bool operator== (const CPoint& p) const { return x == p.x && y == p.y; }
	bool operator!= (const CPoint& p) const { return !(*this == p); }
	// Rounds halves upward: 2.5 becomes 3 and -2.5 becomes -2.
	CPoint& makeIntegral ()
	{
		x = std::floor (x + 0.5);
		y = std::floor (y + 0.5);
		return *this;
	}
};

struct CRect
{
	CCoord left {0.};
	CCoord top {0.};
	CCoord right {0.};
	CCoord bottom {0.};

	constexpr CRect () = default;
	constexpr CRect (CCoord left, CCoord top, CCoord right, CCoord bottom)
	: left (left), top (top), right (right), bottom (bottom)
	{
	}
	// The second point is a width and height, not a corner.
	constexpr CRect (const CPoint& origin, const CPoint& size)
	: left (origin.x), top (origin.y), right (origin.x + size.x), bottom (origin.y + size.y)
	{
	}

	CRect& operator() (CCoord l, CCoord t, CCoord r, CCoord b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
		return *this;
	}
	bool operator== (const CRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	bool operator!= (const CRect& r) const { return !(*this == r); }

	CCoord getWidth () const { return right - left; }
	CCoord getHeight () const { return bottom - top; }
	// The left edge stays put and the right edge moves; setHeight does the same with top and
	// bottom.
	CRect& setWidth (CCoord w)
	{
		right = left + w;
		return *this;
	}
	CRect& setHeight (CCoord h)
	{
		bottom = top + h;
		return *this;
	}
	CPoint getTopLeft () const { return {left, top}; }
	CPoint getTopRight () const { return {right, top}; }
	CPoint getBottomLeft () const { return {left, bottom}; }
	CPoint getBottomRight () const { return {right, bottom}; }
	CPoint getCenter () const { return {left + getWidth () / 2., top + getHeight () / 2.}; }
	CPoint getSize () const { return {getWidth (), getHeight ()}; }
	CRect& setTopLeft (const CPoint& p)
	{
		left = p.x;
		top = p.y;
		return *this;
	}
	CRect& setSize (const CPoint& s)
	{
		setWidth (s.x);
		return setHeight (s.y);
	}

	CRect& offset (CCoord dx, CCoord dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	CRect& offset (const CPoint& p) { return offset (p.x, p.y); }
	CRect& offsetInverse (const CPoint& p) { return offset (-p.x, -p.y); }
	// Moves the rectangle so its top-left corner is at x, y while keeping its size.
	CRect& moveTo (CCoord x, CCoord y) { return offset (x - left, y - top); }
	CRect& moveTo (const CPoint& p) { return moveTo (p.x, p.y); }
	CRect& inset (CCoord dx, CCoord dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	CRect& inset (const CPoint& p) { return inset (p.x, p.y); }
	// Grows each side outward: extend(2, 3) on 0,0,10,10 gives -2,-3,12,13.
	CRect& extend (CCoord dx, CCoord dy) { return inset (-dx, -dy); }
	CRect& originize () { return offset (-left, -top); }
	CRect& normalize ()
	{
		if (left > right)
			std::swap (left, right);
		if (top > bottom)
			std::swap (top, bottom);
		return *this;
	}
	// Rounds outward so the result covers the original: 0.2,0.7,3.1,4.9 becomes 0,0,4,5.
	CRect& makeIntegral ()
	{
		left = std::floor (left);
		top = std::floor (top);
		right = std::ceil (right);
		bottom = std::ceil (bottom);
		return *this;
	}

	// Zero and negative widths or heights both count as empty.
	bool isEmpty () const { return right <= left || bottom <= top; }
	bool pointInside (const CPoint& p) const
	{
		return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
	}
	// Rectangles that only touch along an edge do not overlap.
	bool rectOverlap (const CRect& r) const
	{
		return right > r.left && left < r.right && bottom > r.top && top < r.bottom;
	}
	// Intersection; an empty result collapses onto this rectangle's corner.
	CRect& bound (const CRect& r)
	{
		// Example: 0,0,10,10 bounded by 20,20,30,30 gives left and top 20, then right = max (20,
		// min (10, 30)) = 20 and bottom likewise, an empty rectangle at 20,20.
		left = std::max (left, r.left);
		top = std::max (top, r.top);
		right = std::max (left, std::min (right, r.right));
		bottom = std::max (top, std::min (bottom, r.bottom));
		return *this;
	}
	CRect& unite (const CRect& r)
	{
		// Empty rectangles add nothing, and an empty receiver is replaced by `r` instead of
		// growing toward its own position.
		if (r.isEmpty ())
			return *this;
		if (isEmpty ())
			return *this = r;
		left = std::min (left, r.left);
		top = std::min (top, r.top);
		right = std::max (right, r.right);
		bottom = std::max (bottom, r.bottom);
		return *this;
	}
};

struct CColor
{
	// The default colour is opaque white.
	uint8_t red {255};
	uint8_t green {255};
	uint8_t blue {255};
	uint8_t alpha {255};

	constexpr CColor () = default;
	constexpr CColor (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
	: red (red), green (green), blue (blue), alpha (alpha)
	{
	}
	constexpr bool operator== (const CColor& c) const
	{
		return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
	}
	constexpr bool operator!= (const CColor& c) const { return !(*this == c); }

	double normRed () const { return red / 255.; }
	double normGreen () const { return green / 255.; }
	double normBlue () const { return blue / 255.; }
	double normAlpha () const { return alpha / 255.; }
	void setNormAlpha (double a)
	{
		// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5, so 128.
		alpha = static_cast<uint8_t> (std::clamp (a, 0., 1.) * 255. + 0.5);
	}
};

constexpr CColor kTransparentCColor {255, 255, 255, 0};
constexpr CColor kBlackCColor {0, 0, 0, 255};
constexpr CColor kWhiteCColor {255, 255, 255, 255};
constexpr CColor kGreyCColor {127, 127, 127, 255};
constexpr CColor kRedCColor {255, 0, 0, 255};
constexpr CColor kGreenCColor {0, 255, 0, 255};
constexpr CColor kBlueCColor {0, 0, 255, 255};
constexpr CColor kYellowCColor {255, 255, 0, 255};

// Affine transform: x' = m11 x + m12 y + dx, y' = m21 x + m22 y + dy.
struct CGraphicsTransform
{
	double m11 {1.};
	double m12 {0.};
	double m21 {0.};
	double m22 {1.};
	double dx {0.};
	double dy {0.};

	CGraphicsTransform () = default;
	CGraphicsTransform (double m11, double m12, double m21, double m22, double dx, double dy)
	: m11 (m11), m12 (m12), m21 (m21), m22 (m22), dx (dx), dy (dy)
	{
	}

	CGraphicsTransform& translate (double x, double y)
	{
		dx += x;
		dy += y;
		return *this;
	}
	CGraphicsTransform& translate (const CPoint& p) { return translate (p.x, p.y); }
	CGraphicsTransform& scale (double x, double y)
	{
		m11 *= x;
		m12 *= x;
		// The translation is scaled too, so the scale applies after what the transform already
		// does: translate (10, 0) then scale (2, 2) maps 0,0 to 20,0.
		dx *= x;
		m21 *= y;
		m22 *= y;
		dy *= y;
		return *this;
	}
	CGraphicsTransform& scale (const CPoint& p) { return scale (p.x, p.y); }

	bool isInvariant () const
	{
		return m11 == 1. && m12 == 0. && m21 == 0. && m22 == 1. && dx == 0. && dy == 0.;
	}

	// (this * t)(p) = this (t (p)).
	CGraphicsTransform operator* (const CGraphicsTransform& t) const
	{
		return {m11 * t.m11 + m12 * t.m21, m11 * t.m12 + m12 * t.m22,
		        m21 * t.m11 + m22 * t.m21, m21 * t.m12 + m22 * t.m22,
		        m11 * t.dx + m12 * t.dy + dx, m21 * t.dx + m22 * t.dy + dy};
	}

	CGraphicsTransform inverse () const
	{
		double det = m11 * m22 - m12 * m21;
		// A singular matrix gives the identity transform.
		if (det == 0.)
			return {};
		double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
		// The new translation is minus the inverted matrix applied to the old one: for m11 = m22 =
		// 2 and dx = 20, i11 = 0.5 and the new dx is -10, so x = 20 maps back to 0.
		return {i11, i12, i21, i22, -(i11 * dx + i12 * dy), -(i21 * dx + i22 * dy)};
	}

	CPoint& transform (CPoint& p) const
	{
		double x = m11 * p.x + m12 * p.y + dx;
		double y = m21 * p.x + m22 * p.y + dy;
		p.x = x;
		p.y = y;
		return p;
	}
	CRect& transform (CRect& r) const
	{
		// Only the two corners are mapped and then put back in order; with no rotation or shear
		// this is the exact image of the rectangle.
		CPoint a = r.getTopLeft (), b = r.getBottomRight ();
		transform (a);
		transform (b);
		r (a.x, a.y, b.x, b.y);
		return r.normalize ();
	}
	// The inverse is computed anew on each call.
	CPoint& inverseTransform (CPoint& p) const { return inverse ().transform (p); }
	CRect& inverseTransform (CRect& r) const { return inverse ().transform (r); }
};

enum CButton : int32_t
{
	kLButton = 1 << 1,
	kMButton = 1 << 2,
	kRButton = 1 << 3,
	kShift = 1 << 4,
	kControl = 1 << 5,
	kAlt = 1 << 6,
	kApple = 1 << 7,
	kButton4 = 1 << 8,
	kButton5 = 1 << 9,
	kDoubleClick = 1 << 10,
	kMouseWheelInverted = 1 << 11
};

// Mouse buttons and modifiers use separate bits, so one CButtonState carries both.
constexpr int32_t kMouseButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
constexpr int32_t kModifierMask = kShift | kControl | kAlt | kApple;

// The mouse buttons held (or the one that changed), the modifier keys and the double-click flag.
class CButtonState
{
public:
	constexpr CButtonState (int32_t state = 0) : state (state) {}

	int32_t getButtonState () const { return state & kMouseButtonMask; }
	int32_t getModifierState () const { return state & kModifierMask; }
	// True only when the left button is the only button bit set; modifiers do not count, so
	// kLButton | kShift passes while kLButton | kRButton does not.
	bool isLeftButton () const { return getButtonState () == kLButton; }
	bool isRightButton () const { return getButtonState () == kRButton; }
	bool isDoubleClick () const { return (state & kDoubleClick) != 0; }

	bool operator== (const CButtonState& other) const { return state == other.state; }
	bool operator!= (const CButtonState& other) const { return state != other.state; }
	int32_t operator& (int32_t mask) const { return state & mask; }
	int32_t operator| (int32_t mask) const { return state | mask; }
	CButtonState& operator|= (int32_t mask)
	{
		state |= mask;
		return *this;
	}
	CButtonState& operator&= (int32_t mask)
	{
		state &= mask;
		return *this;
	}
	// The implicit conversion lets a state be passed where a plain int32_t is wanted, as in
	// updateMouseOver (where, 0).
	operator int32_t () const { return state; }

private:
	int32_t state;
};

enum CMouseEventResult
{
	kMouseEventNotImplemented = 0,
	kMouseEventHandled,
	kMouseEventNotHandled,
	kMouseDownEventHandledButDontNeedMovedOrUpEvents,
	kMouseMoveEventHandledButDontNeedMoreEvents
};

enum CMouseWheelAxis
{
	kMouseWheelAxisX = 0,
	kMouseWheelAxisY
};

enum CHoriTxtAlign
{
	kLeftText = 0,
	kCenterText,
	kRightText
};

enum CDrawStyle
{
	kDrawStroked = 0,
	kDrawFilled,
	kDrawFilledAndStroked
};

enum CDrawModeFlags : int32_t
{
	kAliasing = 0,
	kAntiAliasing = 1,
	// This flag sits apart from the antialiasing values so it can be combined with either.
	kNonIntegralMode = 0x10000
};

enum VirtualKey : uint8_t
{
	// Numbering starts at 1 so that 0 in VstKeyCode::virt can mean no virtual key.
	VKEY_BACK = 1,
	VKEY_TAB,
	VKEY_CLEAR,
	VKEY_RETURN,
	VKEY_PAUSE,
	VKEY_ESCAPE,
	VKEY_SPACE,
	VKEY_NEXT,
	VKEY_END,
	VKEY_HOME,
	VKEY_LEFT,
	VKEY_UP,
	VKEY_RIGHT,
	VKEY_DOWN,
	VKEY_PAGEUP,
	VKEY_PAGEDOWN,
	VKEY_SELECT,
	VKEY_PRINT,
	VKEY_ENTER,
	VKEY_SNAPSHOT,
	VKEY_INSERT,
	VKEY_DELETE
};

enum VstModifierKey : uint8_t
{
	// These key-code bits are separate from the CButton modifier bits and use other values.
	MODIFIER_SHIFT = 1 << 0,
	MODIFIER_ALTERNATE = 1 << 1,
	MODIFIER_COMMAND = 1 << 2,
	MODIFIER_CONTROL = 1 << 3
};

// A key press: `character` is the Unicode code point the key produced (0 for none), `virt` a
// VirtualKey for keys that produce no text, `modifier` VstModifierKey flags.
struct VstKeyCode
{
	int32_t character {0};
	uint8_t virt {0};
	uint8_t modifier {0};
};

} // namespace VSTGUI
