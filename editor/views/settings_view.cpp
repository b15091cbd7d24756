/*
 * Builds the settings overlay in its constructor: a title label, close and help buttons, and a tab
 * view with a graphics page and an about page, whose starting tab comes from the host. The close
 * button only hides the overlay. Help and the about page's button call openManual, which does
 * nothing without a host. The size menu reports to sizeListener only when there is a host. Presses
 * and wheel events are swallowed, so the window below sees none of them.
 */
#include "settings_view.h"

#include "editor/controls/push_button.h"
#include "editor/controls/tab_view.h"
#include "editor/hidden_param_listener.h"
#include "editor/editor_host.h"
#include "editor/open_document.h"
#include "engine/parameters.h"

#include <cmath>

using namespace VSTGUI;

namespace {

const CColor kLightGrey (0xC8, 0xC8, 0xC8, 255);

// Labels take no mouse input, so a press on one goes to the container instead. A null font keeps
// the label's default.
CTextLabel* makeText (const CRect& r, const char* text, CFontDesc* font, CHoriTxtAlign align)
{
	auto* label = new CTextLabel (r, text);
	label->setTransparency (true);
	label->setFontColor (kWhiteCColor);
	if (font)
		label->setFont (font);
	label->setHoriAlign (align);
	label->setMouseEnabled (false);
	return label;
}

// The same colour is used on and off, and the tag is −1; the caller acts through pressCallback.
PushButton* makeTextButton (const CRect& r, IControlListener* listener, const char* text, const CColor& colour)
{
	auto* button = new PushButton (r, listener, -1);
	button->text = text;
	button->onText = text;
	button->offTextColor = colour;
	button->onTextColor = colour;
	button->font = makeOwned<CFontDesc> ("Tahoma", 14, kBoldFace);
	return button;
}

// The 150 % and 200 % pictures beside a picture, so zoomed windows draw it sharp.
void addScaledPictures (CBitmap* bitmap, const std::string& stem)
{
	// Each larger picture is optional: a file that fails to load is skipped, and the base picture
	// still draws.
	for (const auto& [suffix, scale] : {std::pair {"_1.5x.png", 1.5}, std::pair {"_2x.png", 2.}})
		if (auto larger = IPlatformBitmap::createFromPath (getResourceBasePath () + "/" + stem + suffix))
		{
			larger->setScaleFactor (scale);
			bitmap->addBitmap (larger);
		}
}

} // namespace

SettingsView2::SettingsView2 (const CRect& size, const PanelContext& context, IControlListener* sizeListener)
: CViewContainer (size), host (context.host), sizeListener (sizeListener)
{
	const double w = size.getWidth ();
	const double h = size.getHeight ();
	setBackgroundColor (kBlackCColor);
	setAlphaValue (0.92f);

	auto* title = makeText (CRect (0, 0, w, 34), "SETTINGS", makeOwned<CFontDesc> ("TAHOMA", 23, kBoldFace),
	                        kCenterText);
	title->setTransparency (false);
	title->setBackColor (CColor (0x7F, 0x7F, 0x7F, 255));
	title->setFrameColor (CColor (0x7F, 0x7F, 0x7F, 255));
	title->setAlphaValue (0.4f);
	addView (title);

	auto quit = owned (new CBitmap (CResourceDescription ("quit.png")));
	// If quit.png does not load, a text "X" button takes its place; a missing pressed picture
	// reuses the normal one.
	if (quit->isLoaded ())
	{
		closeButton = new PushButton (CRect (CPoint (w - 36, 6), quit->getSize ()), this, -1);
		addScaledPictures (quit, "quit");
		auto pressed = owned (new CBitmap (CResourceDescription ("quit_pressed.png")));
		addScaledPictures (pressed, "quit_pressed");
		closeButton->setNormalPix (quit);
		closeButton->setPressedPix (pressed->isLoaded () ? pressed.get () : quit.get ());
	}
	else
		closeButton = makeTextButton (CRect (w - 36, 6, w - 12, 30), this, "X", kLightGrey);
	// Hiding keeps the overlay in the frame, so it can be shown again without being rebuilt.
	closeButton->pressCallback = [this] { setVisible (false); };
	addView (closeButton);

	auto* help = makeTextButton (CRect (12, 6, 36, 30), this, "?", kLightGrey);
	help->pressCallback = [this] { openManual (); };
	addView (help);

	tabView = new TabView (CRect (0, 34, w, h), context, kSettingsTab);
	tabView->setBackgroundColor (CColor (0x30, 0x30, 0x30, 230));
	tabView->setTabColor (kWhiteCColor);
	tabView->setTabHighLightColor (CColor (0x1C, 0xAC, 0xF5, 255));
	tabView->setTabFont (makeOwned<CFontDesc> ("Tahoma", 12, 0));
	tabView->setTabFontColor (CColor (0xA4, 0xA4, 0xA4, 255));
	// Pages are as tall as the tab view minus its tab strip, so they fit below the tabs.
	const CRect pageRect (0, 0, w, tabView->getHeight () - tabView->tabHeight);
	tabView->addTab (makeGraphicsPage (pageRect), "GRAPHICS");
	tabView->addTab (makeAboutPage (pageRect), "ABOUT");
	// Without a host, the first tab is selected.
	tabView->selectStored (host ? host->getParameter (kSettingsTab) : 0.);
	addView (tabView);
}

CViewContainer* SettingsView2::makeGraphicsPage (const CRect& pageRect)
{
	auto* page = new CViewContainer (pageRect);
	page->setTransparency (true);
	auto* label = makeText (CRect (200, 20, 330, 44), "VIEW SIZE:", nullptr, kLeftText);
	label->setTextInset (CPoint (2, 0));
	page->addView (label);

	// The tag from tagFor(0) ties the menu to hidden value 0. With no host the listener is null,
	// so choices change only the menu.
	sizeMenu = new COptionMenu (CRect (300, 20, 360, 44), host ? sizeListener : nullptr, HiddenParamListener::tagFor (0));
	for (const char* entry : {"75%", "100%", "125%", "150%", "175%", "200%"})
		sizeMenu->addEntry (entry);
	sizeMenu->setFontColor (kWhiteCColor);
	sizeMenu->setBackColor (CColor (0x20, 0x20, 0x20, 255));
	sizeMenu->setFrameColor (CColor (0x1C, 0xAC, 0xF5, 255));
	if (host)
		sizeMenu->setValueNormalized (static_cast<float> (host->getHiddenParameter (0)));
	page->addView (sizeMenu);
	return page;
}

CViewContainer* SettingsView2::makeAboutPage (const CRect& pageRect)
{
	auto* page = new CViewContainer (pageRect);
	page->setTransparency (true);
	page->addView (makeText (CRect (20, 40, 260, 72), "Tessaro", makeOwned<CFontDesc> ("TAHOMA", 20, kBoldFace),
	                         kLeftText));
	page->addView (makeText (CRect (20, 220, 240, 260), "Online Manual:", nullptr, kLeftText));
	auto* manual = makeTextButton (CRect (20, 270, 160, 310), this, "OPEN MANUAL", kWhiteCColor);
	manual->onTextColor = CColor (0x00, 0x00, 0xFF, 255);
	manual->pressCallback = [this] { openManual (); };
	page->addView (manual);
	const std::string version = std::string ("Tessaro v") + kVersionText;
	page->addView (makeText (CRect (580, 370, 760, 410), version.c_str (), nullptr, kLeftText));
	page->addView (makeText (CRect (20, 370, 400, 410), kLicenseText, nullptr, kLeftText));
	return page;
}

void SettingsView2::openManual ()
{
	if (host)
		host->openDocument (manualLocation ());
}

CMouseEventResult SettingsView2::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	const CMouseEventResult result = CViewContainer::onMouseDown (where, buttons);
	// Presses no child handled are reported as handled, so they never fall through to views under
	// the overlay.
	return result == kMouseEventNotHandled ? kMouseEventHandled : result;
}

bool SettingsView2::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons)
{
	// The children's result is ignored; returning true keeps the wheel from scrolling anything
	// underneath.
	CViewContainer::onWheel (where, axis, distance, buttons);
	return true;
}

void SettingsView2::colorChanged (CColorChooser*, const CColor& color)
{
	// Ignored until the tab view exists.
	if (tabView)
		tabView->setTabHighLightColor (color);
}
