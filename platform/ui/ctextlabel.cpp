/*
 * Implements three layered text controls. CParamDisplay draws a background (a bitmap, or a filled
 * and optionally framed rect or round rect) and then the text from getDisplayText: by default the
 * value with valuePrecision decimals, in CTextLabel a fixed string. CTextEdit adds in-place
 * editing: takeFocus saves the text and selects all of it, and platformOnKeyDown edits a copy of
 * the UTF-8 text around a caret held as a byte offset. endEditing either commits through
 * valueChanged or restores the saved text, then tells the registered text-edit listeners. While
 * focused, draw adds a selection band and a caret.
 */
#include "ctextlabel.h"

#include "cframe.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay (const CRect& size, CBitmap* background, int32_t style)
: CControl (size, nullptr, -1, background), font (kNormalFont), style (style)
{
	// The control holds its own font reference, released in the destructor.
	font->remember ();
}

CParamDisplay::~CParamDisplay ()
{
	if (font)
		font->forget ();
}

void CParamDisplay::setFont (CFontRef newFont)
{
	if (!newFont || newFont == font)
		return;
	// The new font is retained before the old one is released, keeping exactly one reference held
	// by the control.
	newFont->remember ();
	if (font)
		font->forget ();
	font = newFont;
	invalid ();
}

void CParamDisplay::setFontColor (const CColor& color)
{
	// Only a real change redraws; the shadow colour and the setters after it redraw
	// unconditionally.
	if (fontColor != color)
	{
		fontColor = color;
		invalid ();
	}
}

void CParamDisplay::setBackColor (const CColor& color)
{
	if (backColor != color)
	{
		backColor = color;
		invalid ();
	}
}

void CParamDisplay::setFrameColor (const CColor& color)
{
	if (frameColor != color)
	{
		frameColor = color;
		invalid ();
	}
}

void CParamDisplay::setShadowColor (const CColor& color)
{
	shadowColor = color;
	invalid ();
}

void CParamDisplay::setFrameWidth (CCoord width)
{
	frameWidth = width;
	invalid ();
}

void CParamDisplay::setRoundRectRadius (CCoord radius)
{
	roundRectRadius = radius;
	invalid ();
}

void CParamDisplay::setHoriAlign (CHoriTxtAlign align)
{
	horiTxtAlign = align;
	invalid ();
}

void CParamDisplay::setTextInset (const CPoint& inset)
{
	textInset = inset;
	invalid ();
}

void CParamDisplay::setStyle (int32_t newStyle)
{
	style = newStyle;
	invalid ();
}

std::string CParamDisplay::getDisplayText () const
{
	char text[64];
	// E.g. value 0.5 with precision 2 gives "0.50"; longer output is cut to the 64-byte buffer.
	std::snprintf (text, sizeof (text), "%.*f", static_cast<int> (valuePrecision), value);
	return text;
}

void CParamDisplay::draw (CDrawContext* context)
{
	if (style & kNoDrawStyle)
		return;
	drawBack (context);
	if (!(style & kNoTextStyle))
		drawPlatformText (context, getDisplayText ());
	setDirty (false);
}

void CParamDisplay::drawBack (CDrawContext* context, CBitmap* newBack)
{
	// A loaded bitmap replaces the drawn background entirely, with no fill and no frame.
	CBitmap* back = newBack ? newBack : getBackground ();
	if (back && back->isLoaded ())
	{
		back->draw (context, size, backOffset);
		return;
	}
	// A transparent display without a bitmap draws nothing behind the text.
	if (getTransparency ())
		return;
	context->setDrawMode (kAntiAliasing);
	// A frame is stroked only without 3D or no-frame styles and with a positive width.
	bool drawFrame = !(style & (k3DIn | k3DOut | kNoFrame)) && frameWidth > 0.;
	if (style & kRoundRectStyle)
	{
		CRect r (size);
		// The stroke is centred on the path, so insetting by half the width keeps it inside size;
		// e.g. width 2 on a 100-wide field gives a 98-wide path whose stroke spans 0 to 100.
		if (drawFrame)
			r.inset (frameWidth / 2., frameWidth / 2.);
		auto path = owned (context->createRoundRectGraphicsPath (r, roundRectRadius));
		context->setFillColor (backColor);
		context->drawGraphicsPath (path, CDrawContext::kPathFilled);
		if (drawFrame)
		{
			context->setFrameColor (frameColor);
			context->setLineWidth (frameWidth);
			context->drawGraphicsPath (path, CDrawContext::kPathStroked);
		}
		return;
	}
	context->setFillColor (backColor);
	context->drawRect (size, kDrawFilled);
	if (drawFrame)
	{
		CRect r (size);
		r.inset (frameWidth / 2., frameWidth / 2.);
		context->setFrameColor (frameColor);
		context->setLineWidth (frameWidth);
		context->drawRect (r, kDrawStroked);
	}
}

void CParamDisplay::drawPlatformText (CDrawContext* context, const UTF8String& string)
{
	drawPlatformText (context, string, size);
}

void CParamDisplay::drawPlatformText (CDrawContext* context, const UTF8String& string, const CRect& area)
{
	// Empty strings draw nothing, not even a shadow.
	if (string.empty ())
		return;
	CRect r (area);
	r.inset (textInset.x, textInset.y);
	context->setFont (font);
	if (style & kShadowText)
	{
		CRect shadow (r);
		// The shadow is the same text one pixel right and down, drawn first so the main text
		// covers it.
		shadow.offset (1., 1.);
		context->setFontColor (shadowColor);
		context->drawString (string, shadow, horiTxtAlign, antialias);
	}
	context->setFontColor (fontColor);
	context->drawString (string, r, horiTxtAlign, antialias);
}

CTextLabel::CTextLabel (const CRect& size, UTF8StringPtr text, CBitmap* background, int32_t style)
: CParamDisplay (size, background, style), text (text)
{
}

void CTextLabel::setText (const UTF8String& newText)
{
	if (text == newText)
		return;
	text = newText;
	invalid ();
}

bool CTextLabel::sizeToFit ()
{
	if (!font)
		return false;
	auto context = COffscreenContext::create (CPoint (1, 1));
	context->setFont (font);
	// Width is text width plus both horizontal insets plus 4; e.g. 50 px of text with inset 2
	// gives 58. The height is kept.
	CCoord width = context->getStringWidth (text) + textInset.x * 2. + 4.;
	CRect r (size);
	r.setWidth (width);
	setViewSize (r);
	setMouseableArea (r);
	return true;
}

namespace {

size_t previousCharStart (const std::string& s, size_t pos)
{
	if (pos == 0)
		return 0;
	--pos;
	// UTF-8 continuation bytes look like 10xxxxxx; stepping back over them lands on the first byte
	// of the previous character. E.g. in "aé" (é two bytes, size 3), pos 3 returns 1.
	while (pos > 0 && (static_cast<unsigned char> (s[pos]) & 0xC0) == 0x80)
		--pos;
	return pos;
}

size_t nextCharStart (const std::string& s, size_t pos)
{
	if (pos >= s.size ())
		return s.size ();
	++pos;
	// In the same string, pos 1 returns 3, skipping both bytes of é.
	while (pos < s.size () && (static_cast<unsigned char> (s[pos]) & 0xC0) == 0x80)
		++pos;
	return pos;
}

std::string encodeUtf8 (uint32_t cp)
{
	// Code points that are not valid Unicode, such as surrogates, give an empty string, which the
	// caller treats as an unused key.
	if (!g_unichar_validate (cp))
		return {};
	char bytes[6];
	return std::string (bytes, static_cast<size_t> (g_unichar_to_utf8 (cp, bytes)));
}

} // namespace

CTextEdit::CTextEdit (const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr text,
                      CBitmap* background, int32_t style)
: CTextLabel (size, text, background, style)
{
	this->listener = listener;
	this->tag = tag;
	// Asks for focus so the frame sends keys to this control.
	setWantsFocus (true);
}

CTextEdit::~CTextEdit () = default;

void CTextEdit::setText (const UTF8String& newText)
{
	CTextLabel::setText (newText);
	// A shorter new text could leave the caret past its end, so it is clamped.
	caret = std::min (caret, text.length ());
}

void CTextEdit::registerTextEditListener (ITextEditListener* l)
{
	// Null and duplicate listeners are ignored.
	if (l && std::find (textEditListeners.begin (), textEditListeners.end (), l) == textEditListeners.end ())
		textEditListeners.push_back (l);
}

void CTextEdit::unregisterTextEditListener (ITextEditListener* l)
{
	textEditListeners.erase (std::remove (textEditListeners.begin (), textEditListeners.end (), l),
	                         textEditListeners.end ());
}

void CTextEdit::takeFocus ()
{
	// A call while already focused returns at once, so the saved text is not overwritten mid-edit.
	if (focused)
		return;
	CFrame* frame = getFrame ();
	if (!frame)
		return;
	focused = true;
	textBeforeEdit = text.getString ();
	caret = textBeforeEdit.size ();
	// The edit starts with all text selected, so the first typed character replaces it.
	allSelected = true;
	if (frame->getFocusView () != this)
		frame->setFocusView (this);
	// The guard keeps the control alive while listeners run, and the list is copied so a listener
	// may unregister during the loop.
	SharedPointer<CTextEdit> guard (this);
	auto listeners = textEditListeners;
	for (auto* l : listeners)
		l->onTextEditPlatformControlTookFocus (this);
	invalid ();
}

void CTextEdit::looseFocus ()
{
	endEditing (true);
}

void CTextEdit::platformLooseFocus (bool returnPressed)
{
	// Enter and losing focus both commit; returnPressed does not change that.
	endEditing (true);
}

void CTextEdit::endEditing (bool commit)
{
	// ending blocks re-entry while an edit is being finished, e.g. through the focus-view change
	// below.
	if (!focused || ending)
		return;
	SharedPointer<CTextEdit> guard (this);
	ending = true;
	focused = false;
	allSelected = false;
	if (!commit)
		text = textBeforeEdit;
	if (auto* frame = getFrame ())
		if (frame->getFocusView () == this)
			frame->setFocusView (nullptr);
	invalid ();
	if (commit)
	{
		// Only a commit is reported; a cancelled edit sends nothing, even if immediate changes
		// were sent while typing.
		beginEdit ();
		valueChanged ();
		endEdit ();
	}
	auto listeners = textEditListeners;
	for (auto* l : listeners)
		l->onTextEditPlatformControlLostFocus (this);
	ending = false;
}

bool CTextEdit::removed (CView* oldParent)
{
	// Leaving the tree (the frame closes) ends an edit without reporting it.
	focused = false;
	allSelected = false;
	return CTextLabel::removed (oldParent);
}

CMouseEventResult CTextEdit::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!(buttons & kLButton))
		return kMouseEventNotHandled;
	// A click on a field that already has focus does not move the caret.
	if (!focused)
		takeFocus ();
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t CTextEdit::onKeyDown (VstKeyCode& keyCode)
{
	if (!focused)
		return -1;
	return platformOnKeyDown (keyCode) ? 1 : -1;
}

bool CTextEdit::platformOnKeyDown (const VstKeyCode& key)
{
	// Edits a copy; the text is replaced only when a key is used.
	std::string s = text.getString ();
	switch (key.virt)
	{
		case VKEY_RETURN:
		case VKEY_ENTER:
			platformLooseFocus (true);
			return true;
		case VKEY_ESCAPE:
			endEditing (false);
			return true;
		case VKEY_BACK:
			// With all text selected, Backspace and Delete clear everything.
			if (allSelected)
			{
				s.clear ();
				caret = 0;
			}
			else if (caret > 0)
			{
				// Removes every byte of the previous character, not just one byte.
				size_t start = previousCharStart (s, caret);
				s.erase (start, caret - start);
				caret = start;
			}
			break;
		case VKEY_DELETE:
			if (allSelected)
			{
				s.clear ();
				caret = 0;
			}
			else if (caret < s.size ())
				s.erase (caret, nextCharStart (s, caret) - caret);
			break;
		case VKEY_LEFT:
			// With all text selected, Left and Right move to the start or end and drop the
			// selection.
			caret = allSelected ? 0 : previousCharStart (s, caret);
			break;
		case VKEY_RIGHT:
			caret = allSelected ? s.size () : nextCharStart (s, caret);
			break;
		case VKEY_HOME:
			caret = 0;
			break;
		case VKEY_END:
			caret = s.size ();
			break;
		// virt 0 is a plain character key whose code point is in key.character.
		case 0:
		case VKEY_SPACE:
		{
			uint32_t cp = key.virt == VKEY_SPACE ? ' ' : static_cast<uint32_t> (key.character);
			// Control characters, DEL and Ctrl or Alt combinations are refused, leaving them to
			// other handlers such as shortcuts.
			if (cp < 0x20 || cp == 0x7F || (key.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE)))
				return false;
			std::string bytes = encodeUtf8 (cp);
			if (bytes.empty ())
				return false;
			if (allSelected)
			{
				s.clear ();
				caret = 0;
			}
			// Inserts at the byte caret and moves past all bytes of the new character, e.g. 2 for
			// é.
			s.insert (caret, bytes);
			caret += bytes.size ();
			break;
		}
		default:
			return false;
	}
	// Any used key ends the select-all state; Enter and Escape returned earlier.
	allSelected = false;
	text = s;
	platformTextDidChange ();
	return true;
}

void CTextEdit::platformTextDidChange ()
{
	invalid ();
	// With immediate changes on, every edit reaches the listener, not only the commit.
	if (immediateTextChange)
		valueChanged ();
}

void CTextEdit::draw (CDrawContext* context)
{
	drawBack (context);
	const std::string& s = text.getString ();
	CRect r (size);
	r.inset (textInset.x, textInset.y);
	if (focused)
	{
		context->setFont (font);
		CCoord width = context->getStringWidth (s);
		// The x start follows the alignment so the selection band and caret line up with the drawn
		// text; e.g. 40 px of text centred in 100 starts at left + 30.
		CCoord x = r.left;
		if (horiTxtAlign == kCenterText)
			x = r.left + (r.getWidth () - width) / 2.;
		else if (horiTxtAlign == kRightText)
			x = r.right - width;
		CCoord fontHeight = font ? font->getSize () : 12.;
		// The line box is font size times 1.2, centred vertically; e.g. a 12 px font in a 30 px
		// field gives top + 7.8. Without a font, 12 is used.
		CCoord top = r.top + (r.getHeight () - fontHeight * 1.2) / 2.;
		if (allSelected && !s.empty ())
		{
			CColor selection (fontColor);
			selection.alpha = 80;
			context->setFillColor (selection);
			context->drawRect (CRect (x, top, x + width, top + fontHeight * 1.2), kDrawFilled);
		}
		drawPlatformText (context, s);
		// The caret x is the width of the text before the caret's byte offset.
		CCoord caretX = x + context->getStringWidth (s.substr (0, caret));
		context->setFrameColor (fontColor);
		context->setLineWidth (1.);
		context->setDrawMode (kAliasing);
		// Flooring and adding 0.5 puts the 1-pixel line on a pixel centre, so it stays sharp
		// without antialiasing.
		context->drawLine (CPoint (std::floor (caretX) + 0.5, top), CPoint (std::floor (caretX) + 0.5, top + fontHeight * 1.2));
	}
	else if (s.empty () && !placeholder.empty ())
	{
		CColor faded (fontColor);
		// The placeholder appears at half the text alpha, only when unfocused and the text is
		// empty.
		faded.alpha = fontColor.alpha / 2;
		context->setFont (font);
		context->setFontColor (faded);
		context->drawString (placeholder, r, horiTxtAlign, antialias);
	}
	else
		drawPlatformText (context, s);
	setDirty (false);
}

} // namespace VSTGUI
