#pragma once

#include "editor/panel_context.h"
#include "platform/ui/vstgui.h"

#include <array>

class Knob;

// A bar graph of the looper's slices: one bar per slice (4, 8 or 16), numbered from 1, the
// current slice at full strength. Bar i shows parameter firstParamId + i.
class SliceBarView : public VSTGUI::CView
{
public:
	static constexpr int kMaxSlices = 32;

	// With an empty context the bars show and take values but tell nobody.
	SliceBarView (const VSTGUI::CRect& size, const PanelContext& context);

	void setValue (int paramId, float v);
	void setNbSlice (int n);
	// The slice count as parameter 143 holds it: 0, 0.5 and 1 give 4, 8 and 16 bars.
	void setNbSlice2 (float v);
	virtual void highLightSlice (int i);
	void draw (VSTGUI::CDrawContext* context) override;

	float getBarValue (int bar) const { return bar >= 0 && bar < kMaxSlices ? values[static_cast<size_t> (bar)] : 0.f; }

	PanelContext context;
	int32_t nbSlices {8};
	int32_t touched {-1};
	int32_t highlighted {0};
	int32_t smallFontSize {7};
	int32_t firstParamId {-1};
	std::array<float, kMaxSlices> values {};

protected:
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> numberFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> smallNumberFont;

	static bool isPlainLeftButton (const VSTGUI::CButtonState& buttons);
	double barWidth () const { return size.getWidth () / nbSlices; }
	int barAt (const VSTGUI::CPoint& where) const;
	float valueAt (const VSTGUI::CPoint& where) const;
	VSTGUI::CRect barRect (int bar) const;
};

// The gate length of each slice: a press or drag sets the bar under the mouse, inside an
// edit gesture on that bar's parameter that lasts while the mouse stays on the bar.
class LooperGaterView2 : public SliceBarView
{
public:
	LooperGaterView2 (const VSTGUI::CRect& size, const PanelContext& context);

	void highLightSlice (int i) override;
	void valueChanged (int bar, float v);
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseCancel () override;

	bool setAll {false};

private:
	void setBar (int bar, float v);
	// Moves the open gesture to `bar` (−1: closes it).
	void holdGesture (int bar);

	int gestureBar {-1};
};

// The loop length of each slice. Each bar the mouse edits runs through the usual control
// path by way of a hidden knob reporting to the context's listener, so the host sees one
// edit gesture per bar and the value readout follows the bar.
class MidiSlicerView : public SliceBarView
{
public:
	MidiSlicerView (const VSTGUI::CRect& size, const PanelContext& context);
	~MidiSlicerView () override;

	void highLightSlice (int i) override;
	void clearHighLight ();
	void valueChanged (int bar, float v);
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseCancel () override;

	std::array<Knob*, kMaxSlices> proxies {};

private:
	void beginBar (int bar, float v);
	void endBar ();
};
