/*
 * Builds a row or column of tab buttons, one per added page; selecting a tab shows its page and
 * hides the others. A clicked tab reports value 1 to the TabView, which selects it. When the view
 * is bound to a parameter, it also sends the tab index scaled to 0..1 through the panel context,
 * and selectStored maps such a value back to an index.
 */
#include "tab_view.h"

#include <cmath>

using namespace VSTGUI;

TabButton::TabButton (const CRect& size, IControlListener* listener, int32_t tag) : CControl (size, listener, tag) {}

void TabButton::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	context->setLineWidth (2.);
	const bool selected = value >= 0.5f;
	CColor shape = highlightColor;
	shape.alpha = selected ? 255 : 32;
	const CRect inner (size.left + 1., size.top + 1., size.right - 1., size.bottom - 1.);
	auto path = owned (context->createRoundRectGraphicsPath (inner, 3.));
	context->setFillColor (shape);
	context->drawGraphicsPath (path, CDrawContext::kPathFilled);
	if (font)
		context->setFont (font);
	context->setFontColor (selected ? onTextColor : offTextColor);
	const CRect textRect (size.left, size.top - 1., size.right, size.bottom - 1.);
	context->drawString (title.c_str (), textRect, kCenterText, true);
	setDirty (false);
}

CMouseEventResult TabButton::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton () && !on)
	{
		value = 1.f;
		// The listener is the TabView, which selects this tab by its tag.
		valueChanged ();
		invalid ();
	}
	return kMouseEventHandled;
}

CMouseEventResult TabButton::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton ())
		on = !on;
	return kMouseEventHandled;
}

void TabButton::setValue (float v)
{
	// Values outside 0..1 and repeats are rejected; 0.5 and above mark the tab on.
	if (v < 0.f || v > 1.f || v == value)
		return;
	value = v;
	on = v >= 0.5f;
	invalid ();
}

TabView::TabView (const CRect& size, const PanelContext& context, int32_t parameterTag)
: CViewContainer (size), parameterTag (parameterTag), context (context)
{
	// A parameter tag of -1 means unbound: nothing is subscribed and no edits are sent.
	if (parameterTag != -1)
		context.subscribe (parameterTag, this);
}

TabButton* TabView::getTab (int index) const
{
	return index >= 0 && index < getNbTab () ? tabs[static_cast<size_t> (index)] : nullptr;
}

CViewContainer* TabView::getPage (int index) const
{
	return index >= 0 && index < static_cast<int> (pages.size ()) ? pages[static_cast<size_t> (index)] : nullptr;
}

void TabView::addTab (CViewContainer* page, const std::string& title)
{
	const int n = getNbTab ();
	double left = 0., top = 0.;
	switch (layout)
	{
	case kTopRow:
		// Horizontal tabs overlap by 2 pixels: with width 80, tab 3 starts at 234.
		left = n == 0 ? 0. : static_cast<int> ((tabWidth - 2.) * n);
		break;
	case kBottomRow:
		left = n == 0 ? 0. : static_cast<int> ((tabWidth - 2.) * n);
		// Bottom-row tabs sit flush with the container's bottom, while right-column tabs stack
		// down its right edge without overlapping.
		top = static_cast<int> (size.getHeight () - tabHeight);
		break;
	case kRightColumn:
		left = static_cast<int> (size.getWidth () - tabWidth);
		top = static_cast<int> (n * tabHeight);
		break;
	default:
		break;
	}
	// The tab's tag is its index, which valueChanged uses to pick the page, and the view itself is
	// the listener.
	auto* tab = new TabButton (CRect (left, top, left + tabWidth, top + tabHeight), this, n);
	tab->font = tabFont;
	tab->offTextColor = fontColor;
	tab->tabColor = tabColor;
	tab->highlightColor = highlightColor;
	tab->title = title;
	addView (tab);
	// A null page still takes a slot in pages, so page indices keep matching tab indices.
	if (page)
		addView (page);
	tabs.push_back (tab);
	pages.push_back (page);
}

void TabView::selectTab (int index)
{
	// Reselecting the current tab is ignored, so the loop does not run again.
	if (index < 0 || index >= getNbTab () || index == currentIndex)
		return;
	for (int k = 0; k < getNbTab (); ++k)
	{
		tabs[static_cast<size_t> (k)]->setValue (k == index ? 1.f : 0.f);
		if (auto* page = pages[static_cast<size_t> (k)])
			page->setVisible (k == index);
	}
	currentIndex = index;
}

void TabView::selectStored (double value)
{
	if (getNbTab () > 0 && value >= 0. && value <= 1.)
		selectTab (static_cast<int> (std::lround ((getNbTab () - 1) * value)));
}

void TabView::setTabFont (CFontDesc* font)
{
	tabFont = font;
	for (auto* tab : tabs)
		tab->font = font;
}

void TabView::setTabHighLightColor (const CColor& colour)
{
	highlightColor = colour;
	for (auto* tab : tabs)
	{
		tab->highlightColor = colour;
		tab->invalid ();
	}
}

void TabView::valueChanged (CControl* control)
{
	// Only a control reporting exactly 1 selects a tab.
	if (control && control->getValue () == 1.f)
	{
		const int32_t tag = control->getTag ();
		selectTab (tag);
		// The index is spread over 0..1, the inverse of selectStored: tab 2 of 5 sends 0.5. With a
		// single tab nothing is sent, which avoids dividing by zero.
		if (parameterTag != -1 && getNbTab () >= 2)
			context.performEdit (parameterTag, static_cast<double> (tag) / (getNbTab () - 1));
	}
	invalid ();
}
