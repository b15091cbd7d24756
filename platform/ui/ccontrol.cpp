/*
 * Keeps a control's value inside its range, maps it to and from 0..1, and counts nested edits.
 * Only the outermost beginEdit/endEdit pair reaches the frame and the listener, each with the tag.
 */
#include "ccontrol.h"

#include "cframe.h"

#include <algorithm>

namespace VSTGUI {

int32_t CControl::kZoomModifier = kShift;
int32_t CControl::kDefaultValueModifier = kControl;

CControl::CControl (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
: CView (size), listener (listener), tag (tag)
{
	if (background)
		setBackground (background);
	setWantsFocus (false);
}

CControl::~CControl () = default;

void CControl::setValue (float newValue)
{
	// min/max also allow vmin above vmax.
	value = std::clamp (newValue, std::min (vmin, vmax), std::max (vmin, vmax));
}

void CControl::setValueNormalized (float normValue)
{
	normValue = std::clamp (normValue, 0.f, 1.f);
	// With vmin 10 and vmax 0, 0.25 gives -10 * 0.25 + 10 = 7.5.
	setValue (getRange () * normValue + vmin);
}

float CControl::getValueNormalized () const
{
	float range = getRange ();
	// A zero range returns 0 instead of dividing by zero.
	if (range == 0.f)
		return 0.f;
	return (value - vmin) / range;
}

void CControl::bounceValue ()
{
	value = std::clamp (value, std::min (vmin, vmax), std::max (vmin, vmax));
}

bool CControl::checkDefaultValue (CButtonState button)
{
	// The modifiers must match exactly. When the value already equals the default, the click is
	// still consumed.
	if (!button.isLeftButton () || button.getModifierState () != kDefaultValueModifier)
		return false;
	float defValue = getDefaultValue ();
	if (defValue != getValue ())
	{
		beginEdit ();
		setValue (defValue);
		valueChanged ();
		endEdit ();
		invalid ();
	}
	return true;
}

void CControl::setTag (int32_t newTag)
{
	if (listener)
		listener->controlTagWillChange (this);
	tag = newTag;
	if (listener)
		listener->controlTagDidChange (this);
}

void CControl::beginEdit ()
{
	// The guard keeps the control alive while the listener or frame runs.
	if (++editing != 1)
		return;
	SharedPointer<CControl> guard (this);
	if (auto* frame = getFrame ())
		frame->beginEdit (tag);
	if (listener)
		listener->controlBeginEdit (this);
}

void CControl::endEdit ()
{
	// Unmatched calls at zero are ignored. Notifications run in reverse order of beginEdit's.
	if (editing == 0)
		return;
	if (--editing != 0)
		return;
	SharedPointer<CControl> guard (this);
	if (listener)
		listener->controlEndEdit (this);
	if (auto* frame = getFrame ())
		frame->endEdit (tag);
}

void CControl::valueChanged ()
{
	if (listener)
	{
		SharedPointer<CControl> guard (this);
		listener->valueChanged (this);
	}
}

bool CControl::isDirty () const
{
	return dirty;
}

void CControl::setDirty (bool state)
{
	CView::setDirty (state);
}

} // namespace VSTGUI
