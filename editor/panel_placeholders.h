#pragma once

// The gater and looper panels and the settings panel as empty containers, so that every slot
// row and the window are complete while their own views are built elsewhere.

#include "platform/ui/vstgui.h"

class TessaroEditor;

class GaterContainer : public VSTGUI::CViewContainer
{
public:
	GaterContainer (const VSTGUI::CRect& size, TessaroEditor* listener) : CViewContainer (size)
	{
		setTransparency (true);
	}

	void setStepValue (int step, float value) {}
	void setCurrentStep (int step) {}
};

class LooperContainer : public VSTGUI::CViewContainer
{
public:
	LooperContainer (const VSTGUI::CRect& size, TessaroEditor* listener) : CViewContainer (size)
	{
		setTransparency (true);
	}

	void setSliceSize (int slice, float value) {}
	void setSliceGate (int slice, float value) {}
	void setNbSlice (float value) {}
	void setCurrentSlice (int slice) {}
};

class SettingsView2 : public VSTGUI::CViewContainer
{
public:
	SettingsView2 (const VSTGUI::CRect& size, TessaroEditor* editor) : CViewContainer (size)
	{
		setBackgroundColor (VSTGUI::CColor (25, 25, 25, 240));
	}
};
