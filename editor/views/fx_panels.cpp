/*
 * Builds two effect panels that mirror plug-in parameters. GaterContainer lays its step sliders
 * side by side, each tagged with its step's parameter ID, and subscribes to those IDs so
 * parameterChanged can turn an ID back into a step. LooperContainer stacks a slice-size bar view
 * over a gate bar view beside two labels, subscribes to every slice's size and gate ID and to the
 * slice count, and routes each change to the matching view. readParameters refreshes either panel
 * from the plug-in and does nothing without a host; setCurrentStep and setCurrentSlice mark the
 * playing position.
 */
#include "fx_panels.h"

#include "editor/controls/slider.h"
#include "editor/controls/slider_container.h"
#include "editor/views/looper_views.h"
#include "engine/parameters.h"

#include <cmath>

using namespace VSTGUI;

GaterContainer::GaterContainer (const CRect& size, const PanelContext& context)
: CViewContainer (size), context (context)
{
	setTransparency (true);
	const double w = size.getWidth ();
	const double h = size.getHeight ();
	sliderContainer = new SliderContainer (CRect (0, 0, w, h - 1.));
	sliderContainer->setBackgroundColor (CColor (40, 40, 40, 255));
	for (int k = 0; k < kNumSteps; ++k)
	{
		// Equal widths: with w = 640 and 32 steps each slider is 20 pixels wide, step 3 spanning
		// 60 to 80; the tag is the step's parameter ID.
		auto* slider = new Slider (CRect (k * w / kNumSteps, 0, (k + 1) * w / kNumSteps, h - 1.), context.listener,
		                           kStepValue1 + k);
		slider->whiteFrame = false;
		slider->fillColor = CColor (0, 12, 180, 128);
		slider->frameColor = CColor (0, 0, 255, 255);
		slider->lighterColor = CColor (100, 120, 255, 255);
		slider->invertedColor = CColor (255, 170, 0, 255);
		if (context.host)
			slider->setValue (static_cast<float> (context.parameter (kStepValue1 + k)));
		context.enter (slider);
		context.subscribe (kStepValue1 + k, this);
		sliders[static_cast<size_t> (k)] = slider;
		sliderContainer->addView (slider);
	}
	addView (sliderContainer);
	sliderContainer->setCurrentLoopColor (0.8);
}

Slider* GaterContainer::getSlider (int step) const
{
	// An out-of-range step yields null, which setStepValue treats as a no-op.
	return step >= 0 && step < kNumSteps ? sliders[static_cast<size_t> (step)] : nullptr;
}

void GaterContainer::setStepValue (int step, float value)
{
	if (auto* slider = getSlider (step))
	{
		slider->setValueNormalized (value);
		slider->invalid ();
	}
}

void GaterContainer::parameterChanged (int32_t id, double value)
{
	// IDs below kStepValue1 or past the last step give an index that getSlider rejects.
	setStepValue (id - kStepValue1, static_cast<float> (value));
}

void GaterContainer::readParameters ()
{
	if (!context.host)
		return;
	for (int k = 0; k < kNumSteps; ++k)
		setStepValue (k, static_cast<float> (context.parameter (kStepValue1 + k)));
}

void GaterContainer::setCurrentStep (int step)
{
	for (int k = 0; k < kNumSteps; ++k)
	{
		// Every slider is redrawn so the previous step loses its frame; a step matching none
		// clears them all.
		sliders[static_cast<size_t> (k)]->whiteFrame = k == step;
		sliders[static_cast<size_t> (k)]->invalid ();
	}
}

LooperContainer::LooperContainer (const CRect& size, const PanelContext& context)
: CViewContainer (size), context (context)
{
	setTransparency (true);
	const double w = size.getWidth ();
	const double h = size.getHeight ();
	const auto value = [&context] (int id) { return context.parameter (id); };

	// The count is stored normalized: 0.5 gives lround(1.0) = 1, so 8 slices; 1.0 gives 16; 0.0 or
	// anything else gives 4.
	const long slices = std::lround (2. * value (kLoopNbSlice));
	const int n = slices == 1 ? 8 : slices == 2 ? 16 : 4;

	auto font = makeOwned<CFontDesc> ("Tahoma", 10, 0);
	for (const auto& [text, rect] : {std::pair {"LOOP", CRect (0, 12, 40, 32)}, std::pair {"GATE", CRect (0, 44, 40, 64)}})
	{
		auto* label = new CTextLabel (rect, text);
		label->setFont (font);
		label->setFontColor (kWhiteCColor);
		label->setTransparency (true);
		label->setMouseEnabled (false);
		addView (label);
	}

	// Slice sizes take the top two thirds to the right of the 40-pixel label column, gates the
	// bottom third; with h = 96 that is 0–64 and 64–96.
	slicerView = new MidiSlicerView (CRect (40, 0, w, 2. * h / 3.), context);
	slicerView->firstParamId = kLoopSize1;
	gateView = new LooperGaterView2 (CRect (40, 2. * h / 3., w, h), context);
	gateView->firstParamId = kLoopGate1;
	gateView->setAll = false;
	// firstParamId is set above first because setValue ignores calls while it is negative.
	for (int k = 0; k < SliceBarView::kMaxSlices; ++k)
	{
		slicerView->setValue (kLoopSize1 + k, static_cast<float> (value (kLoopSize1 + k)));
		gateView->setValue (kLoopGate1 + k, static_cast<float> (value (kLoopGate1 + k)));
	}
	slicerView->setNbSlice (n);
	gateView->setNbSlice (n);
	addView (slicerView);
	addView (gateView);
	for (int k = 0; k < SliceBarView::kMaxSlices; ++k)
	{
		context.subscribe (kLoopSize1 + k, this);
		context.subscribe (kLoopGate1 + k, this);
	}
	context.subscribe (kLoopNbSlice, this);
}

void LooperContainer::parameterChanged (int32_t id, double value)
{
	const auto v = static_cast<float> (value);
	if (id >= kLoopSize1 && id < kLoopSize1 + SliceBarView::kMaxSlices)
		setSliceSize (id - kLoopSize1, v);
	else if (id >= kLoopGate1 && id < kLoopGate1 + SliceBarView::kMaxSlices)
		setSliceGate (id - kLoopGate1, v);
	else if (id == kLoopNbSlice)
		setNbSlice (v);
}

void LooperContainer::setSliceSize (int slice, float value)
{
	slicerView->setValue (kLoopSize1 + slice, value);
}

void LooperContainer::setSliceGate (int slice, float value)
{
	gateView->setValue (kLoopGate1 + slice, value);
}

void LooperContainer::setNbSlice (float value)
{
	slicerView->setNbSlice2 (value);
	gateView->setNbSlice2 (value);
}

void LooperContainer::setCurrentSlice (int slice)
{
	slicerView->highLightSlice (slice);
	gateView->highLightSlice (slice);
}

void LooperContainer::readParameters ()
{
	if (!context.host)
		return;
	const auto nbSlices = static_cast<float> (context.parameter (kLoopNbSlice));
	gateView->setNbSlice2 (nbSlices);
	slicerView->setNbSlice2 (nbSlices);
	for (int k = 0; k < kNumSteps; ++k)
	{
		gateView->setValue (kLoopGate1 + k, static_cast<float> (context.parameter (kLoopGate1 + k)));
		slicerView->setValue (kLoopSize1 + k, static_cast<float> (context.parameter (kLoopSize1 + k)));
	}
}
