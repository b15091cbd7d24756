#pragma once

#include "editor/panel_context.h"
#include "platform/ui/vstgui.h"
#include "tessaro_version.h"

#include <string>

class PushButton;
class EditorHost;
class TabView;

// The settings overlay: a title bar with help and close buttons over two tabs, GRAPHICS
// with the window size and ABOUT with the version, the licence and the manual. Built hidden when the window
// opens; its close button hides it again. The chosen tab is stored in the host's parameter,
// the window size goes to `sizeListener`, which writes the hidden value.
class SettingsView2 : public VSTGUI::CViewContainer,
                      public VSTGUI::IControlListener,
                      public VSTGUI::IColorChooserDelegate
{
public:
	static constexpr const char* kVersionText = TESSARO_VERSION_STRING;
	static constexpr const char* kLicenseText = "License: " TESSARO_LICENSE;

	// With an empty context the overlay shows defaults and stores nothing.
	SettingsView2 (const VSTGUI::CRect& size, const PanelContext& context, VSTGUI::IControlListener* sizeListener);

	// An overlay: presses and the wheel never reach the window underneath.
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	bool onWheel (const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
	              const VSTGUI::CButtonState& buttons) override;

	void valueChanged (VSTGUI::CControl* control) override {}
	void colorChanged (VSTGUI::CColorChooser* chooser, const VSTGUI::CColor& color) override;

	TabView* getTabView () const { return tabView; }
	VSTGUI::COptionMenu* getSizeMenu () const { return sizeMenu; }

private:
	VSTGUI::CViewContainer* makeGraphicsPage (const VSTGUI::CRect& pageRect);
	VSTGUI::CViewContainer* makeAboutPage (const VSTGUI::CRect& pageRect);
	// The installed manual, or the online copy, in the desktop's browser.
	void openManual ();

	EditorHost* host;
	VSTGUI::IControlListener* sizeListener;
	PushButton* closeButton {nullptr};
	TabView* tabView {nullptr};
	VSTGUI::COptionMenu* sizeMenu {nullptr};
};
