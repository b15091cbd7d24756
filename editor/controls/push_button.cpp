/*
 * Draws and drives two button kinds that share one look: a stacked sub-image strip, or a rounded
 * vector shape in the highlight colour when no picture is usable, then the text, then an overlay
 * picture. The mouse handlers set held, on and value, and subImageIndex and overlay turn these
 * into what draw shows. PushButton reports to its listener only for parameter tags and may run a
 * press callback. Button brackets each change with beginEdit and endEdit, so the host sees one
 * gesture per click.
 */
#include "push_button.h"

#include "engine/parameters.h"

using namespace VSTGUI;

namespace {

CColor withAlpha (const CColor& c, uint8_t alpha)
{
	return CColor (c.red, c.green, c.blue, alpha);
}

bool isParameterTag (int32_t tag)
{
	// Tags from 0 to kNumParameters - 1 count as parameters; any other tag, negative ones
	// included, sends nothing.
	return tag >= 0 && tag < kNumParameters;
}

} // namespace

ButtonLook::ButtonLook (const CRect& size, IControlListener* listener, int32_t tag)
: CControl (size, listener, tag), font (kSystemFont)
{
}

void ButtonLook::setButtonPix (CBitmap* bitmap, int subImages)
{
	buttonPix = bitmap;
	subImageCount = subImages;
	invalid ();
}

void ButtonLook::setNormalPix (CBitmap* bitmap)
{
	normalPix = bitmap;
	// While the button is held, the pressed overlay stays up instead of being replaced; when there
	// is no overlay yet, the normal picture is taken.
	if (!overlay || !held)
		overlay = normalPix;
	invalid ();
}

void ButtonLook::setPressedPix (CBitmap* bitmap)
{
	pressedPix = bitmap;
}

void ButtonLook::setActivePix (CBitmap* bitmap)
{
	activePix = bitmap;
}

int ButtonLook::subImageIndex () const
{
	if (held)
		return 1;
	// The third sub-image appears only for toggles whose strip has at least three images; a toggle
	// with a two-image strip shows image 1.
	if (value >= threshold)
		return toggleMode && subImageCount >= 3 ? 2 : 1;
	return 0;
}

void ButtonLook::updateOverlay ()
{
	if (on)
		overlay = activePix ? activePix.get () : pressedPix.get ();
	else
		overlay = normalPix;
}

CColor ButtonLook::textColour () const
{
	return on ? onTextColor : offTextColor;
}

void ButtonLook::drawText (CDrawContext* context)
{
	if (text.empty ())
		return;
	context->setFont (font);
	context->setFontColor (textColour ());
	// onText replaces text only while on and only when it is non-empty; an empty text hides the
	// label in both states.
	const std::string& shown = on && !onText.empty () ? onText : text;
	context->drawString (shown.c_str (), size, kCenterText, true);
}

void ButtonLook::draw (CDrawContext* context)
{
	const int k = subImageIndex ();
	if (buttonPix && buttonPix->getWidth () > 0 && subImageCount > 0)
	{
		// The strip's height is split evenly and truncated to whole pixels: a 90-pixel strip of 3
		// gives 30-pixel slices, and state k is drawn from y = 30k.
		const double subHeight = static_cast<int> (buttonPix->getHeight () / subImageCount);
		buttonPix->draw (context, size, CPoint (0, subHeight * k));
	}
	const bool noPicture = !buttonPix && !(normalPix && normalPix->getWidth () > 0);
	// The vector look is drawn when the strip has zero width, or when there is neither a strip nor
	// a usable normal picture, and only if the subclass allows it.
	if (((buttonPix && buttonPix->getWidth () <= 0) || noPicture) && showsVectorLook ())
	{
		const auto look = vectorColours (k);
		context->setDrawMode (kAntiAliasing);
		auto fill = owned (context->createRoundRectGraphicsPath (size, look.radius));
		context->setFillColor (look.fill);
		context->drawGraphicsPath (fill, CDrawContext::kPathFilled);
		CRect edge (size);
		edge.inset (1., 1.);
		auto frame = owned (context->createRoundRectGraphicsPath (edge, look.radius));
		context->setLineWidth (2.);
		context->setFrameColor (look.frame);
		context->drawGraphicsPath (frame, CDrawContext::kPathStroked);
	}
	drawText (context);
	if (overlay && overlay->getWidth () > 0)
	{
		overlay->draw (context, size);
		// PushButton returns true here, so its label stays visible above an opaque overlay.
		if (redrawsTextOverOverlay ())
			drawText (context);
	}
	setDirty (false);
}

PushButton::PushButton (const CRect& size, IControlListener* listener, int32_t tag)
: ButtonLook (size, listener, tag)
{
}

void PushButton::notifyParameter ()
{
	if (isParameterTag (tag))
		valueChanged ();
}

CMouseEventResult PushButton::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventHandled;
	held = true;
	overlay = pressedPix;
	// A toggle changes only on release, while a plain button reports 1 at once.
	if (!toggleMode)
	{
		buttonValue = 1.f;
		value = 1.f;
		notifyParameter ();
	}
	invalid ();
	// The press callback runs only for an unmodified click.
	if (!(buttons & (kShift | kControl | kAlt)) && pressCallback)
		pressCallback ();
	return kMouseEventHandled;
}

CMouseEventResult PushButton::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	// Handling continues for a left-button release, or for any release while the button is held.
	if (!buttons.isLeftButton () && !held)
		return kMouseEventHandled;
	if (toggleMode)
	{
		on = !on;
		updateOverlay ();
		buttonValue = on ? 1.f : 0.f;
	}
	else
	{
		overlay = normalPix;
		buttonValue = 0.f;
	}
	value = buttonValue;
	held = false;
	notifyParameter ();
	invalid ();
	return kMouseEventHandled;
}

void PushButton::setValue (float v)
{
	// Repeating the current value does nothing, so a host echo of the button's own report causes
	// no redraw.
	if (v == buttonValue)
		return;
	if (toggleMode)
	{
		// For a toggle, values at or above the threshold, 0.5 by default, mean on.
		on = v >= threshold;
		updateOverlay ();
	}
	else
		overlay = v < threshold ? normalPix.get () : pressedPix.get ();
	buttonValue = v;
	CControl::setValue (v);
	invalid ();
}

ButtonLook::VectorColours PushButton::vectorColours (int k) const
{
	const CColor& h = highlightColor;
	// The extra toggle state gets a solid highlight frame and the on state a white one. Off gets a
	// faint frame over an even fainter fill.
	if (k == 2)
		return {withAlpha (h, 96), h, 2.};
	if (k == 1)
		return {withAlpha (h, 96), CColor (255, 255, 255, 255), 2.};
	return {withAlpha (h, 64), withAlpha (h, 112), 2.};
}

Button::Button (const CRect& size, IControlListener* listener, int32_t tag) : ButtonLook (size, listener, tag) {}

CMouseEventResult Button::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventHandled;
	held = true;
	if (!toggleMode)
	{
		beginEdit ();
		value = 1.f;
		valueChanged ();
	}
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult Button::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton () && !held)
		return kMouseEventHandled;
	if (toggleMode)
	{
		// A toggle opens its gesture only at release, while a plain button opens it at press;
		// either way, one beginEdit pairs with the endEdit below.
		beginEdit ();
		on = !on;
		value = on ? 1.f : 0.f;
		valueChanged ();
	}
	else
	{
		value = 0.f;
		valueChanged ();
	}
	endEdit ();
	held = false;
	invalid ();
	return kMouseEventHandled;
}

void Button::setValue (float v)
{
	CControl::setValue (v);
	if (toggleMode)
		on = value >= threshold;
	invalid ();
}

ButtonLook::VectorColours Button::vectorColours (int k) const
{
	const CColor& h = highlightColor;
	if (k == 2)
		return {withAlpha (h, 112), h, 1.};
	if (k == 1)
		return toggleMode ? VectorColours {withAlpha (h, 148), withAlpha (h, 112), 1.}
		                  : VectorColours {withAlpha (h, 112), CColor (255, 255, 255, 255), 1.};
	return toggleMode ? VectorColours {withAlpha (h, 32), withAlpha (h, 64), 1.}
	                  : VectorColours {withAlpha (h, 64), withAlpha (h, 112), 1.};
}

CColor Button::textColour () const
{
	// With the transparent-white highlight, which also turns off the vector look, a set button's
	// text takes the same blue as the default highlight.
	if (value >= 0.5f && highlightColor == CColor (255, 255, 255, 0))
		return CColor (28, 172, 245, 255);
	return ButtonLook::textColour ();
}
