/*
 * A level meter redrawn every kRedrawMs by its own timer. process stores the latest level. draw
 * calls advance for the ballistics, then fills the lit width and outlines the cells, but only for
 * style 0 on a horizontal meter.
 */
#include "vumeter.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

Vumeter::Vumeter (const CRect& size, int style, VuMeterStyle) : CView (size), horizontal (size.getWidth () > size.getHeight ()), style (style)
{
	// The timer sends its ticks to notify, which invalidates the view.
	timer = makeOwned<CVSTGUITimer> (static_cast<CBaseObject*> (this), kRedrawMs, true);
}

Vumeter::~Vumeter ()
{
	// Stopped here so that no tick arrives after the view is gone.
	if (timer)
		timer->stop ();
}

CMessageResult Vumeter::notify (CBaseObject* sender, IdStringPtr message)
{
	if (sender == timer.get () && message == CVSTGUITimer::kMsgTimer)
	{
		invalid ();
		return kMessageNotified;
	}
	return CView::notify (sender, message);
}

void Vumeter::process (float newLevel)
{
	level = newLevel;
	invalid ();
}

int Vumeter::advance ()
{
	if (level >= shownLevel)
		shownLevel = level;
	else
	{
		shownLevel *= decay;
		// Tiny values are flushed to zero so the decay ends at true silence.
		if (shownLevel < 1e-30f)
			shownLevel = 0.f;
	}
	const double db = shownLevel > 0.f ? 20. * std::log10 (shownLevel) : -INFINITY;
	// Truncates toward zero: a level of 0.5 is −6.02 dB and shows −6. Anything below the range
	// shows one step under it, −31.
	shownDecibels = db >= -range ? static_cast<int> (db) : -range - 1;
	return shownDecibels;
}

int Vumeter::litWidth (int decibels) const
{
	const int w = static_cast<int> (size.getWidth ());
	// For example, a width of 90 at −6 dB gives 90 − 18 = 72 lit pixels; the clamp keeps results
	// within 0..w.
	const int lit = w - static_cast<int> (-(decibels * size.getWidth ()) / range);
	return std::clamp (lit, 0, w);
}

void Vumeter::draw (CDrawContext* context)
{
	const int db = advance ();
	context->setLineWidth (1.);
	setDirty (false);
	if (style != 0 || !horizontal)
		return;
	const int l = static_cast<int> (size.left), t = static_cast<int> (size.top);
	const int w = static_cast<int> (size.getWidth ()), h = static_cast<int> (size.getHeight ());
	const int lit = litWidth (db);
	if (lit > 0)
	{
		context->setFillColor (colour);
		context->drawRect (CRect (l, t, l + lit, t + h), kDrawFilled);
	}
	if (cellWidth != 0)
	{
		context->setFrameColor (CColor (34, 34, 34, 255));
		for (int x = 0; x < w; x += cellWidth)
			context->drawRect (CRect (l + x, t, l + x + cellWidth + 1, t + h), kDrawStroked);
	}
}
