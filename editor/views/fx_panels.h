#pragma once

#include "engine/parameters.h"
#include "platform/ui/vstgui.h"

#include <array>

class LooperGaterView2;
class MidiSlicerView;
class Slider;
class SliderContainer;
class TessaroEditor;

// The GATER's panel: its 32 step values as bars in a slider group, the playing step framed.
class GaterContainer : public VSTGUI::CViewContainer
{
public:
	static constexpr int kNumSteps = ::kNumSteps;

	// editorListener is the editor's control listener; the editor is found from it.
	GaterContainer (const VSTGUI::CRect& size, VSTGUI::IControlListener* editorListener);

	void setStepValue (int step, float value);
	// Frames the step that plays (−1 or out of range: none).
	void setCurrentStep (int step);

	SliderContainer* getSliderContainer () const { return sliderContainer; }
	Slider* getSlider (int step) const;

private:
	TessaroEditor* editor;
	SliderContainer* sliderContainer {nullptr};
	std::array<Slider*, kNumSteps> sliders {};
};

// The LOOPER's panel: loop length per slice above, gate length per slice below.
class LooperContainer : public VSTGUI::CViewContainer
{
public:
	LooperContainer (const VSTGUI::CRect& size, VSTGUI::IControlListener* editorListener);

	void setSliceSize (int slice, float value);
	void setSliceGate (int slice, float value);
	// The slice count as parameter 143 holds it.
	void setNbSlice (float value);
	void setCurrentSlice (int slice);

	MidiSlicerView* slicerView {nullptr};
	LooperGaterView2* gateView {nullptr};

private:
	TessaroEditor* editor;
};
