#pragma once

#include "editor/panel_context.h"
#include "platform/ui/vstgui.h"

#include <map>
#include <string>
#include <vector>

// One effect's controls in a row of 70 px cells: knobs, menus or toggle buttons with a caption
// under each cell.
class ParamContainer : public VSTGUI::CViewContainer
{
public:
	enum ControlType
	{
		kKnob = 0,
		kMenu = 1,
		kButton = 2
	};

	static constexpr double kCellWidth = 70.;

	ParamContainer (const VSTGUI::CRect& size, const PanelContext& context, int slotIndex);

	void addType (const std::vector<ControlType>& types);
	// The first entries given for a tag stay.
	void addMenuItem (const std::vector<std::string>& entries, int32_t tag);
	void addControls (const std::vector<int32_t>& tags);
	void addLabels (const std::vector<std::string>& captions);

	int slotIndex;

private:
	PanelContext context;
	std::vector<ControlType> controlTypes;
	std::map<int32_t, std::vector<std::string>> menuEntries;
};
