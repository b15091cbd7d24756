#pragma once

#include "cview.h"

namespace VSTGUI {

class CControl;

class IControlListener
{
public:
	virtual ~IControlListener () noexcept = default;
	virtual void valueChanged (CControl* control) = 0;
	virtual int32_t controlModifierClicked (CControl* control, CButtonState button) { return 0; }
	virtual void controlBeginEdit (CControl* control) {}
	virtual void controlEndEdit (CControl* control) {}
	virtual void controlTagWillChange (CControl* control) {}
	virtual void controlTagDidChange (CControl* control) {}
};

// A view with a value between min and max (0 and 1 unless set), a tag (the parameter ID) and a
// default value (0.5). User edits are bracketed by beginEdit and endEdit, which reach the
// listener and, through the frame, the plug-in editor with the tag.
class CControl : public CView
{
public:
	CControl (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
	          CBitmap* background = nullptr);
	~CControl () override;

	virtual void setValue (float value);
	float getValue () const { return value; }
	virtual void setValueNormalized (float normValue);
	float getValueNormalized () const;
	virtual void setMin (float newMin) { vmin = newMin; }
	float getMin () const { return vmin; }
	virtual void setMax (float newMax) { vmax = newMax; }
	float getMax () const { return vmax; }
	float getRange () const { return vmax - vmin; }
	virtual void setDefaultValue (float newDefault) { defaultValue = newDefault; }
	float getDefaultValue () const { return defaultValue; }
	void setOldValue (float v) { oldValue = v; }
	float getOldValue () const { return oldValue; }
	virtual void bounceValue ();
	// Sets the default value when the buttons hold Ctrl alone and a left click; true if so.
	virtual bool checkDefaultValue (CButtonState button);
	void setWheelInc (float inc) { wheelInc = inc; }
	float getWheelInc () const { return wheelInc; }

	virtual void setTag (int32_t newTag);
	int32_t getTag () const { return tag; }

	virtual void beginEdit ();
	virtual void endEdit ();
	bool isEditing () const { return editing > 0; }

	IControlListener* getListener () const { return listener; }
	void setListener (IControlListener* newListener) { listener = newListener; }
	// Reports the value to the listener.
	virtual void valueChanged ();
	virtual bool isDirty () const;
	void setDirty (bool state = true) override;

	static int32_t kZoomModifier;
	static int32_t kDefaultValueModifier;

protected:
	IControlListener* listener;
	int32_t tag;
	float value {0.f};
	float oldValue {1.f};
	float vmin {0.f};
	float vmax {1.f};
	float defaultValue {0.5f};
	float wheelInc {0.1f};
	int32_t editing {0};
};

} // namespace VSTGUI
