#pragma once

#include "platform/ui/vstgui.h"

#include <array>

// The waveform of the last block of scope bytes the processor sent, as a filled line.
class Oscilloscope : public VSTGUI::CView
{
public:
	static constexpr int kMaxSamples = 16384;

	explicit Oscilloscope (const VSTGUI::CRect& size);

	void process (const char* data, int length);
	void setStyle (double x);
	void draw (VSTGUI::CDrawContext* context) override;

	// The sample drawn at column j for the current block.
	float sampleAtColumn (int j) const;

	std::array<float, kMaxSamples> samples {};
	int blockLength {1024};
	int keptLength {1024};
	bool mode {false};
	VSTGUI::CColor colour {12, 255, 4, 255};
};
