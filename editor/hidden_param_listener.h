#pragma once

#include "platform/ui/vstgui.h"
#include "editor/editor_host.h"

// Writes the controls of hidden values (the editor size) into the plug-in's store. Their
// tags lie outside the parameter IDs: a control carrying a parameter's tag would bracket its
// changes with that parameter's edit gestures, and a host in touch or latch mode would write
// automation for it.
class HiddenParamListener : public VSTGUI::IControlListener
{
public:
	static constexpr int32_t kFirstTag = 0x2000;
	static constexpr int32_t tagFor (int32_t hiddenIndex) { return kFirstTag + hiddenIndex; }

	explicit HiddenParamListener (EditorHost* host) : host (host) {}

	void valueChanged (VSTGUI::CControl* control) override
	{
		if (control && host)
			host->setHiddenParameter (control->getTag () - kFirstTag, control->getValueNormalized ());
	}

private:
	EditorHost* host;
};
