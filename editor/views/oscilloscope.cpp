/*
 * Shows scope bytes as a waveform. process scales each byte into samples, records the block length
 * and asks for a redraw. draw, only when setStyle has turned mode on, keeps the last nonzero
 * length and builds one path point per pixel column from sampleAtColumn, then strokes and fills
 * that path.
 */
#include "oscilloscope.h"

#include <algorithm>

using namespace VSTGUI;

Oscilloscope::Oscilloscope (const CRect& size) : CView (size)
{
	setAlphaValue (0.86f);
}

void Oscilloscope::setStyle (double x)
{
	// True only for x from 1 up to just below 1.5; x = 0.5 truncates 1.0 to 1 and hides the trace.
	mode = static_cast<int> (2. * x) == 2;
}

void Oscilloscope::process (const char* data, int length)
{
	blockLength = std::max (length, 0);
	// Null data keeps the old samples; bytes past kMaxSamples are dropped.
	const int n = data ? std::min (blockLength, kMaxSamples) : 0;
	for (int i = 0; i < n; ++i)
		samples[i] = static_cast<signed char> (data[i]) / 127.f;
	invalid ();
}

float Oscilloscope::sampleAtColumn (int j) const
{
	// An empty last block falls back to keptLength. Columns spread over the samples: 1024 samples
	// across 256 pixels put column 10 on sample 40.
	const int n = std::min (blockLength != 0 ? blockLength : keptLength, kMaxSamples);
	const int count = static_cast<int> (size.getWidth ());
	if (count <= 0 || n <= 0)
		return 0.f;
	return samples[static_cast<size_t> ((static_cast<long> (j) * n) / count)];
}

void Oscilloscope::draw (CDrawContext* context)
{
	setDirty (false);
	if (!mode)
		return;
	if (blockLength != 0)
		keptLength = blockLength;
	const int l = static_cast<int> (size.left), t = static_cast<int> (size.top);
	const int h = static_cast<int> (size.getHeight ());
	const int count = static_cast<int> (size.getWidth ());
	auto path = owned (context->createGraphicsPath ());
	path->beginSubpath (CPoint (l, t + h * 0.5));
	for (int j = 0; j < count; ++j)
		path->addLine (CPoint (l + j, t + h / 2 + h * sampleAtColumn (j) * 0.5));
	context->setDrawMode (kAntiAliasing);
	context->setLineWidth (2.);
	context->setFrameColor (colour);
	context->drawGraphicsPath (path, CDrawContext::kPathStroked);
	context->setFillColor (CColor (static_cast<uint8_t> (0.75 * colour.red), static_cast<uint8_t> (0.75 * colour.green),
	                               static_cast<uint8_t> (0.75 * colour.blue), 172));
	context->drawGraphicsPath (path, CDrawContext::kPathFilled);
}
