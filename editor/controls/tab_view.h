#pragma once

#include "editor/panel_context.h"
#include "platform/ui/vstgui.h"

#include <string>
#include <vector>


// One tab of a TabView: a rounded field with a title, at full strength when selected (value 1).
class TabButton : public VSTGUI::CControl
{
public:
	TabButton (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);

	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	void setValue (float v) override;

	VSTGUI::CColor tabColor {176, 176, 176, 255};
	VSTGUI::CColor highlightColor {0, 143, 214, 254};
	VSTGUI::CColor offTextColor {255, 255, 255, 255};
	VSTGUI::CColor onTextColor {255, 255, 255, 255};
	VSTGUI::CFontDesc* font {nullptr};
	std::string title;
	bool on {false};
};

// Pages behind a row (or column) of tabs; one page is visible at a time. The selected tab can
// be stored in a parameter (tab k of N as k / (N − 1)) so the choice survives the window.
class TabView : public VSTGUI::CViewContainer, public VSTGUI::IControlListener, public ParameterSubscriber
{
public:
	enum Layout
	{
		kTopRow = 0,
		kBottomRow = 1,
		kRightColumn = 3
	};

	// The choice is stored in parameter `parameterTag` through the context, and a change of
	// that parameter selects the tab it names; an empty context or parameterTag −1 stores nothing.
	TabView (const VSTGUI::CRect& size, const PanelContext& context, int32_t parameterTag);

	void addTab (VSTGUI::CViewContainer* page, const std::string& title);
	void selectTab (int index);
	// Selects the tab a stored value names (tab k of N at k / (N − 1)).
	void selectStored (double value);
	int getNbTab () const { return static_cast<int> (tabs.size ()); }
	int getCurrentIndex () const { return currentIndex; }
	TabButton* getTab (int index) const;
	VSTGUI::CViewContainer* getPage (int index) const;

	void setTabColor (const VSTGUI::CColor& colour) { tabColor = colour; }
	void setTabFontColor (const VSTGUI::CColor& colour) { fontColor = colour; }
	void setTabFont (VSTGUI::CFontDesc* font);
	void setTabHighLightColor (const VSTGUI::CColor& colour);

	void valueChanged (VSTGUI::CControl* control) override;
	void parameterChanged (int32_t id, double value) override { selectStored (value); }

	double tabWidth {64.};
	double tabHeight {20.};
	int layout {kBottomRow};

private:
	VSTGUI::CColor tabColor {176, 176, 176, 255};
	VSTGUI::CColor highlightColor {0, 143, 214, 254};
	VSTGUI::CColor fontColor {255, 255, 255, 255};
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> tabFont;
	int currentIndex {-1};
	int32_t parameterTag;
	PanelContext context;
	std::vector<TabButton*> tabs;
	std::vector<VSTGUI::CViewContainer*> pages;
};
