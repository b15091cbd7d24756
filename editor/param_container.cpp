/*
 * Lays out one row of controls, as a knob, option menu or toggle button, for a list of parameter
 * tags, plus a row of caption labels. addType and addMenuItem must come before addControls, which
 * reads the stored types and menu entries.
 */
#include "param_container.h"

#include "editor/controls/knob.h"
#include "editor/controls/push_button.h"

using namespace VSTGUI;

namespace {

const CColor kCellColour (0, 174, 239, 255);

} // namespace

ParamContainer::ParamContainer (const CRect& size, const PanelContext& context, int slotIndex)
: CViewContainer (size), slotIndex (slotIndex), context (context)
{
	setBackgroundColor (CColor (255, 255, 255, 0));
}

void ParamContainer::addType (const std::vector<ControlType>& types)
{
	controlTypes = types;
}

void ParamContainer::addMenuItem (const std::vector<std::string>& entries, int32_t tag)
{
	// emplace keeps the first entry list for a tag; a second call with the same tag does not
	// replace it.
	menuEntries.emplace (tag, entries);
}

void ParamContainer::addControls (const std::vector<int32_t>& tags)
{
	// Without a listener no controls are created, so a panel built with an empty context stays
	// empty.
	if (!context.listener)
		return;
	auto* listener = context.listener;
	int k = 0;
	for (size_t i = 0; i < tags.size (); ++i)
	{
		const int32_t tag = tags[i];
		// Tags beyond the stored types default to knobs.
		const int type = i < controlTypes.size () ? controlTypes[i] : kKnob;
		// k counts only the controls actually placed, so the row has no gap. For example, the
		// third control sits at x = 20 + 2·kCellWidth in a 40 × 40 cell from y 16 to 56.
		const double x = 20. + kCellWidth * k;
		const CRect cell (x, 16., x + 40., 56.);
		const auto initial = static_cast<float> (context.parameter (tag));
		if (type == kKnob)
		{
			auto* knob = new Knob (cell, listener, tag);
			knob->arcColor = kCellColour;
			knob->pointerColor = kCellColour;
			knob->setValue (initial);
			addView (knob);
		}
		else if (type == kMenu)
		{
			// The menu is 20 px wider than the cell on each side and 20 px high, centred
			// vertically in the cell.
			auto* menu = new COptionMenu (CRect (cell.left - 20., 26., cell.right + 20., 46.), listener, tag);
			menu->setBackColor (CColor (255, 255, 255, 0));
			menu->setFrameColor (kCellColour);
			menu->setFrameWidth (1.);
			if (auto it = menuEntries.find (tag); it != menuEntries.end ())
				for (const auto& entry : it->second)
					menu->addEntry (entry.c_str ());
			menu->setValueNormalized (initial);
			addView (menu);
		}
		else if (type == kButton)
		{
			auto* button = new Button (CRect (cell.left + 10., 31., cell.right - 10., 41.), listener, tag);
			button->setButtonPix (context.noBitmap, 2);
			button->toggleMode = true;
			button->setValueNormalized (initial);
			addView (button);
		}
		else
			continue;
		++k;
	}
}

void ParamContainer::addLabels (const std::vector<std::string>& captions)
{
	// One font object is shared by every caption label.
	auto font = makeOwned<CFontDesc> ("Tahoma", 9, 0);
	for (size_t i = 0; i < captions.size (); ++i)
	{
		// Labels are placed by caption position i, not by the control count k used for the
		// controls.
		const double x = 10. + kCellWidth * i;
		auto* label = new CTextLabel (CRect (x, 55., x + 70., 65.), captions[i].c_str ());
		label->setTransparency (true);
		label->setBackColor (CColor (255, 255, 255, 0));
		label->setFont (font);
		label->setHoriAlign (kCenterText);
		label->setMouseEnabled (false);
		addView (label);
	}
}
