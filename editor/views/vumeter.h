#pragma once

#include "platform/ui/vstgui.h"

enum VuMeterStyle
{
	kVuMeterCells = 0
};

// A level meter: rises at once, falls by a fixed factor per redraw, lights its bar over a
// 30 dB range and divides it into dark-edged cells.
class Vumeter : public VSTGUI::CView
{
public:
	static constexpr uint32_t kRedrawMs = 30;

	Vumeter (const VSTGUI::CRect& size, int style = 0, VuMeterStyle meterStyle = kVuMeterCells);
	~Vumeter () override;

	void process (float newLevel);
	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMessageResult notify (VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

	// Applies one redraw's ballistics and returns the decibels to show.
	int advance ();
	// Pixels lit on a horizontal meter for the given decibels.
	int litWidth (int decibels) const;

	float level {0.f};
	float shownLevel {0.f};
	float decay {0.7f};
	int range {30};
	int shownDecibels {-31};
	bool horizontal;
	int style;
	int cellWidth {3};
	VSTGUI::CColor colour {190, 150, 30, 255};

private:
	VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
};
