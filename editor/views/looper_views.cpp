/*
 * Bar views for the looper panel. SliceBarView draws up to kMaxSlices bars filled from the bottom
 * by 0–1 values, numbered, with the highlighted one opaque, and maps a mouse point to a bar and a
 * value. LooperGaterView2 edits its parameters through the context directly, keeping one begin/end
 * gesture open for the bar under the mouse. MidiSlicerView instead sends edits to the listener
 * through hidden Knob proxies, one per bar, given the bar's rectangle, parameter ID and value when
 * a drag reaches it. touched is the dragged bar or -1.
 */
#include "looper_views.h"

#include "editor/controls/knob.h"
#include "editor/view_utils.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace VSTGUI;

SliceBarView::SliceBarView (const CRect& size, const PanelContext& context)
: CView (size), context (context), numberFont (makeOwned<CFontDesc> ("Tahoma", 16, kBoldFace)),
  smallNumberFont (makeOwned<CFontDesc> ("Tahoma", smallFontSize, kBoldFace))
{
}

void SliceBarView::setValue (int paramId, float v)
{
	// Values are ignored until the owner sets firstParamId; the bar is then the offset from it.
	if (firstParamId < 0)
		return;
	const int bar = paramId - firstParamId;
	if (bar < 0 || bar >= kMaxSlices)
		return;
	values[static_cast<size_t> (bar)] = v;
	invalid ();
}

void SliceBarView::setNbSlice (int n)
{
	if (n <= 0)
		return;
	const int old = nbSlices;
	nbSlices = n;
	// Keeps the touched bar at the same relative place: from 8 to 16 slices bar 3 becomes 6, from
	// 16 to 4 bar 7 becomes 1.
	if (touched != -1)
		touched = static_cast<int> (static_cast<double> (n) / old * touched);
	invalid ();
}

void SliceBarView::setNbSlice2 (float v)
{
	// Truncation: values below 0.5 give 4 slices, 0.5 up to 1 give 8, and 1.0 gives 16.
	const int k = static_cast<int> (2.f * v);
	setNbSlice (k <= 0 ? 4 : k == 1 ? 8 : 16);
}

void SliceBarView::highLightSlice (int i)
{
	highlighted = i;
	invalid ();
}

bool SliceBarView::isPlainLeftButton (const CButtonState& buttons)
{
	return buttons.isLeftButton () && !(buttons & (kShift | kControl));
}

int SliceBarView::barAt (const CPoint& where) const
{
	// Clamped, so points beyond either side reach the first or last bar; with 40-pixel bars an
	// offset of 95 gives bar 2.
	return std::clamp (static_cast<int> ((where.x - size.left) / barWidth ()), 0, nbSlices - 1);
}

float SliceBarView::valueAt (const CPoint& where) const
{
	// The last pixel row counts as the bottom, so the lowest click reaches 0.
	const double h = std::max (1., size.getHeight () - 1.);
	// With a height of 65, h is 64: an offset of 0 gives 1, 16 gives 0.75, 64 gives 0.
	return static_cast<float> (std::clamp (1. - (where.y - size.top) / h, 0., 1.));
}

CRect SliceBarView::barRect (int bar) const
{
	const double w = barWidth ();
	return CRect (size.left + bar * w, size.top, size.left + (bar + 1) * w, size.bottom);
}

void SliceBarView::draw (CDrawContext* context)
{
	context->setFillColor (CColor (50, 50, 50, 156));
	context->drawRect (size, kDrawFilled);
	const double h = size.getHeight ();
	context->setFont (nbSlices == 16 ? smallNumberFont : numberFont);
	context->setLineWidth (2.);
	for (int i = 0; i < nbSlices && i < kMaxSlices; ++i)
	{
		const uint8_t alpha = i == highlighted ? 255 : 85;
		const CRect bar = barRect (i);
		// A value of 1 fills from one pixel below the bar's top; a value of 0 puts top below
		// fill.bottom, so the check skips the fill.
		const double top = bar.top + (1. - values[static_cast<size_t> (i)]) * h + 1.;
		const CRect fill (bar.left + 1., top, bar.right - 1., bar.bottom - 1.);
		if (fill.bottom > fill.top)
		{
			context->setFillColor (CColor (0, 0, 255, 255));
			context->drawRect (fill, kDrawFilled);
		}
		context->setFrameColor (CColor (127, 127, 127, alpha));
		context->drawRect (bar, kDrawStroked);
		context->setFontColor (CColor (255, 255, 255, alpha));
		context->drawString (std::to_string (i + 1).c_str (), bar, kCenterText, true);
	}
	setDirty (false);
}

LooperGaterView2::LooperGaterView2 (const CRect& size, const PanelContext& context) : SliceBarView (size, context) {}

void LooperGaterView2::highLightSlice (int i)
{
	highlighted = i;
	touched = i;
	invalid ();
}

void LooperGaterView2::valueChanged (int bar, float v)
{
	if (firstParamId >= 0)
		context.performEdit (firstParamId + bar, v);
}

void LooperGaterView2::holdGesture (int bar)
{
	// At most one gesture stays open: a new bar ends the previous bar's gesture before beginning
	// its own, -1 only ends it, and the same bar changes nothing.
	if (bar == gestureBar || firstParamId < 0)
		return;
	if (gestureBar >= 0)
		context.endEdit (firstParamId + gestureBar);
	gestureBar = bar;
	if (gestureBar >= 0)
		context.beginEdit (firstParamId + gestureBar);
}

void LooperGaterView2::setBar (int bar, float v)
{
	if (setAll)
	{
		// setAll writes every shown bar and sends an edit for each, whichever bar was hit.
		for (int i = 0; i < nbSlices; ++i)
		{
			values[static_cast<size_t> (i)] = v;
			valueChanged (i, v);
		}
	}
	else
	{
		values[static_cast<size_t> (bar)] = v;
		valueChanged (bar, v);
	}
	invalid ();
}

CMouseEventResult LooperGaterView2::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!isPlainLeftButton (buttons))
		return kMouseEventNotHandled;
	touched = barAt (where);
	holdGesture (touched);
	setBar (touched, valueAt (where));
	return kMouseEventHandled;
}

CMouseEventResult LooperGaterView2::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!isPlainLeftButton (buttons) || touched == -1)
		return kMouseEventNotHandled;
	touched = barAt (where);
	holdGesture (touched);
	setBar (touched, valueAt (where));
	return kMouseEventHandled;
}

CMouseEventResult LooperGaterView2::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	holdGesture (-1);
	touched = -1;
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult LooperGaterView2::onMouseCancel ()
{
	holdGesture (-1);
	touched = -1;
	return kMouseEventHandled;
}

MidiSlicerView::MidiSlicerView (const CRect& size, const PanelContext& context)
: SliceBarView (size, context)
{
	// Zero-size, listener-less proxies tagged -1; beginBar sets them up per drag, and the
	// destructor releases them with forget.
	for (auto& proxy : proxies)
		proxy = new Knob (CRect (0, 0, 0, 0), nullptr, -1);
}

MidiSlicerView::~MidiSlicerView ()
{
	for (auto* proxy : proxies)
		proxy->forget ();
}

void MidiSlicerView::highLightSlice (int i)
{
	if (i == highlighted)
		return;
	highlighted = i;
	invalid ();
}

void MidiSlicerView::clearHighLight ()
{
	touched = -1;
	invalid ();
}

void MidiSlicerView::valueChanged (int bar, float v)
{
	// The listener reads tag and value from the proxy, so this relies on beginBar having set them.
	if (context.host && context.listener && bar >= 0 && bar < kMaxSlices)
		context.listener->valueChanged (proxies[static_cast<size_t> (bar)]);
}

void MidiSlicerView::beginBar (int bar, float v)
{
	touched = bar;
	if (!context.host || !context.listener || firstParamId < 0)
		return;
	auto* proxy = proxies[static_cast<size_t> (bar)];
	context.beginEdit (firstParamId + bar);
	proxy->setListener (context.listener);
	const CRect inFrame = frameRectOf (this);
	CRect r = barRect (bar);
	// barRect is in the parent's coordinates; shifting by the view's frame offset puts the proxy
	// over the bar, e.g. size.left 40 at frame x 140 moves 40–80 to 140–180.
	r.offset (inFrame.left - size.left, inFrame.top - size.top);
	proxy->setViewSize (r, false);
	proxy->setTag (firstParamId + bar);
	proxy->setValue (v);
	context.listener->controlBeginEdit (proxy);
}

void MidiSlicerView::endBar ()
{
	if (touched < 0 || !context.host || !context.listener || firstParamId < 0)
		return;
	context.endEdit (firstParamId + touched);
	context.listener->controlEndEdit (proxies[static_cast<size_t> (touched)]);
}

CMouseEventResult MidiSlicerView::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!isPlainLeftButton (buttons))
		return kMouseEventNotHandled;
	const int bar = barAt (where);
	const float v = valueAt (where);
	values[static_cast<size_t> (bar)] = v;
	beginBar (bar, v);
	valueChanged (bar, v);
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult MidiSlicerView::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!isPlainLeftButton (buttons) || touched == -1)
		return kMouseEventNotHandled;
	const int bar = barAt (where);
	const float v = valueAt (where);
	// Crossing into another bar closes the old bar's gesture and opens one for the new bar;
	// beginBar makes touched the new bar.
	if (bar != touched)
	{
		endBar ();
		beginBar (bar, v);
	}
	values[static_cast<size_t> (bar)] = v;
	proxies[static_cast<size_t> (touched)]->setValue (v);
	valueChanged (touched, v);
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult MidiSlicerView::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	// endBar runs before touched is cleared because it needs the bar.
	endBar ();
	touched = -1;
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult MidiSlicerView::onMouseCancel ()
{
	endBar ();
	touched = -1;
	return kMouseEventHandled;
}
