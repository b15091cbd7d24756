#pragma once

#include "platform/ui/vstgui.h"
#include "vst3/plugin_wrapper.h"

// Writes the controls of hidden values (the editor size) into the controller's store. Their
// tags lie outside the parameter IDs: a control carrying a parameter's tag would bracket its
// changes with that parameter's edit gestures, and a host in touch or latch mode would write
// automation for it.
class HiddenParamListener : public VSTGUI::IControlListener
{
public:
	static constexpr int32_t kFirstTag = 0x2000;
	static constexpr int32_t tagFor (int32_t hiddenIndex) { return kFirstTag + hiddenIndex; }

	explicit HiddenParamListener (PluginWrapper* wrapper) : wrapper (wrapper) {}

	void valueChanged (VSTGUI::CControl* control) override
	{
		if (control && wrapper)
			wrapper->setHiddenParameter (control->getTag () - kFirstTag, control->getValueNormalized ());
	}

private:
	PluginWrapper* wrapper;
};
