/*
 * Interface through which a color chooser reports color changes; the begin and end notifications
 * default to doing nothing.
 */
#pragma once

#include "cgraphics.h"

namespace VSTGUI {

class CColorChooser;

class IColorChooserDelegate
{
public:
	virtual ~IColorChooserDelegate () noexcept = default;
	virtual void colorChanged (CColorChooser* chooser, const CColor& color) = 0;
	virtual void onBeginColorChange (CColorChooser* chooser) {}
	virtual void onEndColorChange (CColorChooser* chooser) {}
};

} // namespace VSTGUI
