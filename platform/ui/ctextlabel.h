#pragma once

#include "ccontrol.h"
#include "cfont.h"

#include <vector>

namespace VSTGUI {

enum CParamDisplayStyle : int32_t
{
	kShadowText = 1 << 0,
	k3DIn = 1 << 1,
	k3DOut = 1 << 2,
	kNoTextStyle = 1 << 3,
	kNoDrawStyle = 1 << 4,
	kRoundRectStyle = 1 << 5,
	kNoFrame = 1 << 6
};

// A control that shows its value (or, in subclasses, a text) on a coloured field with a frame.
class CParamDisplay : public CControl
{
public:
	CParamDisplay (const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
	~CParamDisplay () override;

	virtual void setFont (CFontRef font);
	CFontRef getFont () const { return font; }
	virtual void setFontColor (const CColor& color);
	const CColor& getFontColor () const { return fontColor; }
	virtual void setBackColor (const CColor& color);
	const CColor& getBackColor () const { return backColor; }
	virtual void setFrameColor (const CColor& color);
	const CColor& getFrameColor () const { return frameColor; }
	virtual void setShadowColor (const CColor& color);
	const CColor& getShadowColor () const { return shadowColor; }
	virtual void setFrameWidth (CCoord width);
	CCoord getFrameWidth () const { return frameWidth; }
	virtual void setRoundRectRadius (CCoord radius);
	CCoord getRoundRectRadius () const { return roundRectRadius; }
	virtual void setHoriAlign (CHoriTxtAlign align);
	CHoriTxtAlign getHoriAlign () const { return horiTxtAlign; }
	virtual void setTextInset (const CPoint& inset);
	const CPoint& getTextInset () const { return textInset; }
	virtual void setStyle (int32_t newStyle);
	int32_t getStyle () const { return style; }
	virtual void setAntialias (bool state) { antialias = state; }
	bool getAntialias () const { return antialias; }
	void setPrecision (uint8_t digits) { valuePrecision = digits; }

	void draw (CDrawContext* context) override;

protected:
	virtual std::string getDisplayText () const;
	void drawBack (CDrawContext* context, CBitmap* newBack = nullptr);
	void drawPlatformText (CDrawContext* context, const UTF8String& string);
	void drawPlatformText (CDrawContext* context, const UTF8String& string, const CRect& area);

	CFontRef font;
	CColor fontColor {kWhiteCColor};
	CColor backColor {kBlackCColor};
	CColor frameColor {kBlackCColor};
	CColor shadowColor {kRedCColor};
	CCoord frameWidth {1.};
	CCoord roundRectRadius {6.};
	CHoriTxtAlign horiTxtAlign {kCenterText};
	CPoint textInset;
	int32_t style;
	uint8_t valuePrecision {2};
	bool antialias {true};
};

// Shows a fixed text.
class CTextLabel : public CParamDisplay
{
public:
	CTextLabel (const CRect& size, UTF8StringPtr text = nullptr, CBitmap* background = nullptr,
	            int32_t style = 0);

	virtual void setText (const UTF8String& text);
	const UTF8String& getText () const { return text; }
	bool sizeToFit () override;

protected:
	std::string getDisplayText () const override { return text.getString (); }
	UTF8String text;
};

class CTextEdit;

class ITextEditListener
{
public:
	virtual ~ITextEditListener () noexcept = default;
	virtual void onTextEditPlatformControlTookFocus (CTextEdit* textEdit) = 0;
	virtual void onTextEditPlatformControlLostFocus (CTextEdit* textEdit) = 0;
};

// What the keyboard side of a text edit reports back to the control.
class IPlatformTextEditCallback
{
public:
	virtual ~IPlatformTextEditCallback () noexcept = default;
	virtual CColor platformGetBackColor () const = 0;
	virtual CColor platformGetFontColor () const = 0;
	virtual CFontRef platformGetFont () const = 0;
	// The edit ends; `returnPressed` when Enter ended it.
	virtual void platformLooseFocus (bool returnPressed) = 0;
	// true when the key was used.
	virtual bool platformOnKeyDown (const VstKeyCode& key) = 0;
	virtual void platformTextDidChange () = 0;
};

// A single-line text field. A click takes the keyboard focus of the frame's window; typed keys
// edit the text (UTF-8), Enter or a click elsewhere commits, Escape restores the text it had
// when the edit began. The listener's valueChanged reports a committed text.
class CTextEdit : public CTextLabel, public IPlatformTextEditCallback
{
public:
	CTextEdit (const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr text = nullptr,
	           CBitmap* background = nullptr, int32_t style = 0);
	~CTextEdit () override;

	void setText (const UTF8String& text) override;
	void setImmediateTextChange (bool state) { immediateTextChange = state; }
	bool getImmediateTextChange () const { return immediateTextChange; }
	void setPlaceholderString (const UTF8String& str) { placeholder = str; }
	const UTF8String& getPlaceholderString () const { return placeholder; }

	void registerTextEditListener (ITextEditListener* listener);
	void unregisterTextEditListener (ITextEditListener* listener);

	void takeFocus () override;
	void looseFocus () override;
	bool hasFocus () const { return focused; }

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	int32_t onKeyDown (VstKeyCode& keyCode) override;
	bool removed (CView* parent) override;

	CColor platformGetBackColor () const override { return backColor; }
	CColor platformGetFontColor () const override { return fontColor; }
	CFontRef platformGetFont () const override { return font; }
	void platformLooseFocus (bool returnPressed) override;
	bool platformOnKeyDown (const VstKeyCode& key) override;
	void platformTextDidChange () override;

	// Byte offset of the caret in the text while editing.
	size_t getCaretPosition () const { return caret; }
	bool isTextSelected () const { return allSelected; }

private:
	void endEditing (bool commit);

	std::vector<ITextEditListener*> textEditListeners;
	UTF8String placeholder;
	std::string textBeforeEdit;
	size_t caret {0};
	bool focused {false};
	bool allSelected {false};
	bool immediateTextChange {false};
	bool ending {false};
};

} // namespace VSTGUI
