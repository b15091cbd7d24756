#pragma once

#include "editor/panel_context.h"
#include "engine/parameters.h"
#include "platform/ui/vstgui.h"

#include <array>

class LooperGaterView2;
class MidiSlicerView;
class Slider;
class SliderContainer;

// The GATER's panel: its 32 step values as bars in a slider group, the playing step framed.
class GaterContainer : public VSTGUI::CViewContainer, public ParameterSubscriber
{
public:
	static constexpr int kNumSteps = ::kNumSteps;

	GaterContainer (const VSTGUI::CRect& size, const PanelContext& context);

	void setStepValue (int step, float value);
	// Frames the step that plays (−1 or out of range: none).
	void setCurrentStep (int step);
	// Shows the plug-in's step values again, as when the panel comes into view.
	void readParameters ();
	// A step value changed.
	void parameterChanged (int32_t id, double value) override;

	SliderContainer* getSliderContainer () const { return sliderContainer; }
	Slider* getSlider (int step) const;

private:
	PanelContext context;
	SliderContainer* sliderContainer {nullptr};
	std::array<Slider*, kNumSteps> sliders {};
};

// The LOOPER's panel: loop length per slice above, gate length per slice below.
class LooperContainer : public VSTGUI::CViewContainer, public ParameterSubscriber
{
public:
	LooperContainer (const VSTGUI::CRect& size, const PanelContext& context);

	void setSliceSize (int slice, float value);
	void setSliceGate (int slice, float value);
	// The slice count as parameter 143 holds it.
	void setNbSlice (float value);
	void setCurrentSlice (int slice);
	// Shows the plug-in's slice count and lengths again, as when the panel comes into view.
	void readParameters ();
	// A slice length, gate length or the slice count changed.
	void parameterChanged (int32_t id, double value) override;

	MidiSlicerView* slicerView {nullptr};
	LooperGaterView2* gateView {nullptr};

private:
	PanelContext context;
};
