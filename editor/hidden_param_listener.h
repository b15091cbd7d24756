#pragma once

#include "platform/ui/vstgui.h"
#include "vst3/plugin_wrapper.h"

// Writes the controls of hidden values (the editor size) into the controller's store.
class HiddenParamListener : public VSTGUI::IControlListener
{
public:
	explicit HiddenParamListener (PluginWrapper* wrapper) : wrapper (wrapper) {}

	void valueChanged (VSTGUI::CControl* control) override
	{
		if (control && wrapper)
			wrapper->setHiddenParameter (control->getTag (), control->getValueNormalized ());
	}

private:
	PluginWrapper* wrapper;
};
