#pragma once

#include "platform/ui/vstgui.h"

#include <functional>
#include <string>


// What the two push-button kinds share: pictures, texts, colours and the drawing. A button
// draws a picture with stacked sub-images when it has one, else a vector look in the
// highlight colour.
class ButtonLook : public VSTGUI::CControl
{
public:
	ButtonLook (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);

	void setButtonPix (VSTGUI::CBitmap* bitmap, int subImages);
	void setNormalPix (VSTGUI::CBitmap* bitmap);
	void setPressedPix (VSTGUI::CBitmap* bitmap);
	void setActivePix (VSTGUI::CBitmap* bitmap);

	void draw (VSTGUI::CDrawContext* context) override;

	VSTGUI::SharedPointer<VSTGUI::CBitmap> normalPix;
	VSTGUI::SharedPointer<VSTGUI::CBitmap> pressedPix;
	VSTGUI::SharedPointer<VSTGUI::CBitmap> activePix;
	VSTGUI::SharedPointer<VSTGUI::CBitmap> buttonPix;
	int subImageCount {0};
	bool on {false};
	bool toggleMode {false};
	bool held {false};
	double threshold {0.5};
	std::string text;
	std::string onText;
	VSTGUI::CColor offTextColor {0, 80, 0, 255};
	VSTGUI::CColor onTextColor {180, 180, 180, 255};
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> font;
	VSTGUI::CColor highlightColor {28, 172, 245, 255};

protected:
	struct VectorColours
	{
		VSTGUI::CColor fill;
		VSTGUI::CColor frame;
		double radius;
	};
	// Which sub-image the current state shows: 0 off, 1 on or held, 2 the extra toggle state.
	int subImageIndex () const;
	virtual bool showsVectorLook () const { return true; }
	virtual VectorColours vectorColours (int subImage) const = 0;
	virtual VSTGUI::CColor textColour () const;
	void drawText (VSTGUI::CDrawContext* context);
	void updateOverlay ();
	virtual bool redrawsTextOverOverlay () const { return false; }

	VSTGUI::CBitmap* overlay {nullptr};
};

// The editor's buttons (bypass, random, the settings panel's): reports values to its
// listener only for parameter tags, and can call back on a press.
class PushButton : public ButtonLook
{
public:
	using PressCallback = std::function<void ()>;

	PushButton (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);

	void setValue (float v) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

	PressCallback pressCallback;
	float buttonValue {0.f};

protected:
	VectorColours vectorColours (int subImage) const override;
	bool redrawsTextOverOverlay () const override { return true; }

private:
	void notifyParameter ();
};

// The toggles inside effect panels: they edit their parameter like any control.
class Button : public ButtonLook
{
public:
	Button (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);

	void setValue (float v) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

protected:
	bool showsVectorLook () const override { return highlightColor != VSTGUI::CColor (255, 255, 255, 0); }
	VectorColours vectorColours (int subImage) const override;
	VSTGUI::CColor textColour () const override;
};
