#pragma once

#include "platform/ui/vstgui.h"

#include <string>

// A menu entry that carries what its handler acts on (a file path, a pattern name) beside
// the title the user sees.
class MyMenuItem : public VSTGUI::CMenuItem
{
public:
	MyMenuItem (const VSTGUI::UTF8String& title, std::string extra) : CMenuItem (title), extra (std::move (extra)) {}

	std::string extra;
};
