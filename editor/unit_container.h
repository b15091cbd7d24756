#pragma once

#include "platform/ui/vstgui.h"

// The rounded panel used throughout the editor: a dark rim around a coloured field.
class UnitContainer : public VSTGUI::CViewContainer
{
public:
	explicit UnitContainer (const VSTGUI::CRect& size);

	void drawRect (VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

	VSTGUI::CColor colour {55, 55, 75, 255};
	double cornerRadius {0.};
};
