#pragma once

#include "vstguibase.h"

namespace VSTGUI {

enum CTxtFace : int32_t
{
	kNormalFace = 0,
	kBoldFace = 1 << 1,
	kItalicFace = 1 << 2,
	kUnderlineFace = 1 << 3,
	kStrikethroughFace = 1 << 4
};

// A font request: family name, size in pixels and CTxtFace style bits. The family is looked up
// through fontconfig when text is drawn; a missing family is replaced by a close installed face.
class CFontDesc : public CBaseObject
{
public:
	CFontDesc (const UTF8String& name = "", CCoord size = 0, int32_t style = 0)
	: name (name), size (size), style (style)
	{
	}
	CFontDesc (const CFontDesc& other) : CBaseObject (), name (other.name), size (other.size), style (other.style) {}

	const UTF8String& getName () const { return name; }
	CCoord getSize () const { return size; }
	int32_t getStyle () const { return style; }
	void setName (const UTF8String& newName) { name = newName; }
	void setSize (CCoord newSize) { size = newSize; }
	void setStyle (int32_t newStyle) { style = newStyle; }

	bool operator== (const CFontDesc& other) const
	{
		return name == other.name && size == other.size && style == other.style;
	}
	bool operator!= (const CFontDesc& other) const { return !(*this == other); }

private:
	UTF8String name;
	CCoord size;
	int32_t style;
};

using CFontRef = CFontDesc*;

// Shared fonts that live for the whole process; never forget() them.
extern CFontRef kSystemFont;
extern CFontRef kNormalFontVeryBig;
extern CFontRef kNormalFontBig;
extern CFontRef kNormalFont;
extern CFontRef kNormalFontSmall;
extern CFontRef kNormalFontSmaller;
extern CFontRef kNormalFontVerySmall;
extern CFontRef kSymbolFont;

} // namespace VSTGUI
