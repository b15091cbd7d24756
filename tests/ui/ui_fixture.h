#pragma once

#include "support/gallery.h"
#include "support/xtest.h"

#include "platform/ui/platform_frame.h"
#include "platform/ui/vstgui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaro::xtest {

// Records what controls report.
struct RecordingListener : VSTGUI::IControlListener
{
	void valueChanged (VSTGUI::CControl* control) override
	{
		changes.emplace_back (control->getTag (), control->getValue ());
	}
	void controlBeginEdit (VSTGUI::CControl* control) override { events.push_back ("begin " + std::to_string (control->getTag ())); }
	void controlEndEdit (VSTGUI::CControl* control) override { events.push_back ("end " + std::to_string (control->getTag ())); }
	std::vector<std::pair<int32_t, float>> changes;
	std::vector<std::string> events;
};

// A host window with a frame embedded in it, served by a test run loop.
class FrameTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		ASSERT_TRUE (xvfbRunning) << "Xvfb could not be started";
		ASSERT_TRUE (input.isValid ());
		loop = VSTGUI::owned (new TestRunLoop ());
		VSTGUI::X11::RunLoop::init (loop);
	}

	void TearDown () override
	{
		closeFrame ();
		host.reset ();
		VSTGUI::X11::RunLoop::exit ();
	}

	// Opens a frame of `size` (unzoomed) with `content` as its only child.
	void openFrame (VSTGUI::CView* content, const VSTGUI::CRect& size = VSTGUI::CRect (0, 0, 760, 470),
	                double zoom = 1.)
	{
		host = std::make_unique<HostWindow> (static_cast<int> (size.getWidth () * zoom),
		                                     static_cast<int> (size.getHeight () * zoom));
		ASSERT_TRUE (host->isValid ());
		frame = new VSTGUI::CFrame (size, nullptr);
		if (content)
			frame->addView (content);
		ASSERT_TRUE (frame->open (host->handle ()));
		if (zoom != 1.)
			frame->setZoom (zoom);
		settle ();
	}

	virtual void closeFrame ()
	{
		if (frame)
		{
			frame->close ();
			frame = nullptr;
		}
	}

	// Lets the frame draw and the X server catch up.
	void settle (int ms = 60)
	{
		loop->runFor (ms);
		if (frame)
			frame->flushRedraws ();
		if (host)
			host->sync ();
	}

	// Root position of a point given in the frame's (unzoomed) coordinates.
	void rootPoint (double x, double y, int& rx, int& ry)
	{
		double z = frame->getZoom ();
		host->toRoot (static_cast<int> (std::lround (x * z)), static_cast<int> (std::lround (y * z)), rx, ry,
		              frame->getX11Window ());
	}

	void clickAt (double x, double y, int button = 1)
	{
		int rx, ry;
		rootPoint (x, y, rx, ry);
		input.click (rx, ry, button);
		settle (30);
	}

	Image screenshot (const std::string& name)
	{
		settle ();
		Image image = host->capture (frame->getX11Window ());
		image.savePng (outputFolder () + "/" + name + ".png");
		return image;
	}

	// Declared first: the server must run before the input connection is made.
	bool xvfbRunning {sharedXvfb ().isRunning ()};
	VSTGUI::SharedPointer<TestRunLoop> loop;
	std::unique_ptr<HostWindow> host;
	VSTGUI::CFrame* frame {nullptr};
	Input input;
};

} // namespace tessaro::xtest
