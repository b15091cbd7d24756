#pragma once

// A view holding one of every widget kind the toolkit draws, at the editor's 760 x 470 size.
// Used only by tests and benchmarks.

#include "platform/ui/vstgui.h"

namespace tessaro::xtest {

// A knob drawn with ellipses, an arc and a pointer line; vertical drags change the value.
class GalleryKnob : public VSTGUI::CControl
{
public:
	GalleryKnob (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);
	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	bool onWheel (const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
	              const VSTGUI::CButtonState& buttons) override;

	// What the last mouse-down received, for tests.
	VSTGUI::CPoint lastDownPoint;
	VSTGUI::CButtonState lastDownButtons;
	int downCount {0};

private:
	double lastY {0.};
};

// A rounded panel: a dark rim and a coloured face.
class GalleryPanel : public VSTGUI::CViewContainer
{
public:
	GalleryPanel (const VSTGUI::CRect& size, const VSTGUI::CColor& color);
	void drawBackgroundRect (VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) override;
	VSTGUI::CColor color;
};

// Vertical bar, triangle path, lines and a bitmap in one view.
class GalleryShapes : public VSTGUI::CView
{
public:
	GalleryShapes (const VSTGUI::CRect& size, VSTGUI::CBitmap* bitmap);
	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::SharedPointer<VSTGUI::CBitmap> bitmap;
};

// Builds the gallery: every widget is a child of the returned container, which has the
// size (0, 0, 760, 470). `bitmap` may be null.
VSTGUI::CViewContainer* createGallery (VSTGUI::IControlListener* listener, VSTGUI::CBitmap* bitmap);

// A bitmap of 24 x 24 logical pixels with resolutions 1x (red), 1.5x (green) and 2x (blue),
// written as PNG files into `folder` and loaded the way the editor loads its pictures.
VSTGUI::SharedPointer<VSTGUI::CBitmap> createTestBitmap (const std::string& folder);

} // namespace tessaro::xtest
