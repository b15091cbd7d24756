// The editor glue: a VSTGUIEditor attached to a host window through a host plug frame.

#ifdef TESSARO_XTEST_HAVE_GLUE

#include "ui_fixture.h"

#include "support/plug_frame_host.h"

#include "vst3/vstgui_editor.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"


using namespace VSTGUI;
using namespace Steinberg;

namespace tessaro::xtest {
namespace {

// Stands in for the host's component handler. Gestures become "begin N" and "end N" strings, and
// performEdit keeps the last value and a count. addRef and release return 1 and never delete, so a
// fixture member can be handed to the controller.
class RecordingHandler : public Vst::IComponentHandler
{
public:
	tresult PLUGIN_API beginEdit (Vst::ParamID id) override
	{
		gestures.push_back ("begin " + std::to_string (id));
		return kResultOk;
	}
	tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
	{
		lastValue = value;
		++performs;
		return kResultOk;
	}
	tresult PLUGIN_API endEdit (Vst::ParamID id) override
	{
		gestures.push_back ("end " + std::to_string (id));
		return kResultOk;
	}
	tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
	tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
	{
		if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
		{
			*obj = static_cast<Vst::IComponentHandler*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

	std::vector<std::string> gestures;
	double lastValue {-1.};
	int performs {0};
};

// Registers one automatable parameter, id 178, with default 0.5; the editor's knob uses the same
// id as its tag.
class TestController : public Vst::EditController
{
public:
	tresult PLUGIN_API initialize (FUnknown* context) override
	{
		tresult result = EditController::initialize (context);
		parameters.addParameter (u"Volume", nullptr, 0, 0.5, Vst::ParameterInfo::kCanAutomate, 178);
		return result;
	}
};

// Opens a 300 by 200 frame holding one knob tagged 178 and sends that knob's normalised value
// changes to performEdit. opens counts open calls. notify counts idle-timer messages and then
// passes every message on to the base.
class TestEditor : public Vst::VSTGUIEditor, public IControlListener
{
public:
	TestEditor (Vst::EditController* controller, ViewRect* rect) : VSTGUIEditor (controller, rect) {}

	bool PLUGIN_API open (void* parent, const PlatformType& type) override
	{
		frame = new CFrame (CRect (0, 0, 300, 200), this);
		auto* root = new CViewContainer (CRect (0, 0, 300, 200));
		root->setBackgroundColor (CColor (25, 25, 25));
		knob = new GalleryKnob (CRect (100, 50, 160, 110), this, 178);
		knob->setValue (0.5f);
		root->addView (knob);
		frame->addView (root);
		++opens;
		return frame->open (parent, type);
	}

	void PLUGIN_API close () override
	{
		if (frame)
		{
			frame->close ();
			frame = nullptr;
		}
		// knob was added to the frame, so close only drops the pointer.
		knob = nullptr;
	}

	void valueChanged (CControl* control) override { performEdit (control->getTag (), control->getValueNormalized ()); }

	CMessageResult notify (CBaseObject* sender, IdStringPtr message) override
	{
		if (message == CVSTGUITimer::kMsgTimer)
			++ticks;
		return VSTGUIEditor::notify (sender, message);
	}

	GalleryKnob* knob {nullptr};
	int ticks {0};
	int opens {0};
};

class GlueTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		ASSERT_TRUE (xvfbRunning);
		controller = new TestController ();
		controller->initialize (nullptr);
		controller->setComponentHandler (&handler);
		host = std::make_unique<HostWindow> (300, 200);
		plugFrame = std::make_unique<TestPlugFrame> (loop);
	}

	void TearDown () override
	{
		plugFrame.reset ();
		host.reset ();
		controller->terminate ();
		controller->release ();
	}

	// Each editor starts on the fixture's plug frame; a test may swap it with setFrame and must
	// release the editor itself.
	TestEditor* makeEditor ()
	{
		ViewRect rect (0, 0, 300, 200);
		auto* editor = new TestEditor (controller, &rect);
		editor->setFrame (plugFrame.get ());
		return editor;
	}

	bool xvfbRunning {sharedXvfb ().isRunning ()};
	RecordingHandler handler;
	TestController* controller {nullptr};
	TestRunLoop loop;
	std::unique_ptr<HostWindow> host;
	std::unique_ptr<TestPlugFrame> plugFrame;
	Input input;
};

TEST_F (GlueTest, AttachesEmbedsTicksAndRemovesCleanly)
{
	auto* editor = makeEditor ();
	// Only X11 embedding is supported, and attaching with another platform type fails.
	EXPECT_EQ (editor->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
	EXPECT_EQ (editor->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
	EXPECT_EQ (editor->attached (host->handle (), kPlatformTypeHWND), kResultFalse);
	ASSERT_EQ (editor->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultTrue);
	host->sync ();
	auto children = host->children ();
	ASSERT_EQ (children.size (), 1u);
	// _XEMBED_INFO {0, 1} is XEmbed version 0 with the mapped flag set.
	EXPECT_EQ (host->property (children[0], "_XEMBED_INFO"), (std::vector<uint32_t> {0, 1}));
	EXPECT_GE (plugFrame->eventHandlerCount (), 1u) << "the X connection is served by the host's run loop";
	EXPECT_GE (plugFrame->timerCount (), 1u);
	ViewRect size;
	EXPECT_EQ (editor->getSize (&size), kResultTrue);
	EXPECT_EQ (size.getWidth (), 300);

	// 450 ms at the 100 ms idle interval allows 3 to 5 ticks.
	loop.runFor (450);
	EXPECT_GE (editor->ticks, 3) << "the idle timer ticks every 100 ms";
	EXPECT_LE (editor->ticks, 5);

	// removed takes away the embedded window and every handler and timer it registered, and no
	// tick arrives after that.
	EXPECT_EQ (editor->removed (), kResultTrue);
	host->sync ();
	EXPECT_TRUE (host->children ().empty ());
	EXPECT_EQ (plugFrame->eventHandlerCount (), 0u);
	EXPECT_EQ (plugFrame->timerCount (), 0u);
	int ticks = editor->ticks;
	loop.runFor (150);
	EXPECT_EQ (editor->ticks, ticks);
	editor->release ();
}

TEST_F (GlueTest, RefusesAHostWithoutARunLoop)
{
	// This plug frame answers no interface and so offers no run loop. Attaching therefore fails
	// before open is reached, and no window is created.
	struct BareFrame : IPlugFrame
	{
		tresult PLUGIN_API resizeView (IPlugView*, ViewRect*) override { return kResultTrue; }
		tresult PLUGIN_API queryInterface (const TUID, void** obj) override
		{
			*obj = nullptr;
			return kNoInterface;
		}
		uint32 PLUGIN_API addRef () override { return 1; }
		uint32 PLUGIN_API release () override { return 1; }
	} bare;
	auto* editor = makeEditor ();
	editor->setFrame (&bare);
	EXPECT_EQ (editor->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultFalse);
	EXPECT_EQ (editor->opens, 0);
	EXPECT_TRUE (host->children ().empty ());
	editor->release ();
}

TEST_F (GlueTest, ControlGesturesReachTheHost)
{
	auto* editor = makeEditor ();
	ASSERT_EQ (editor->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultTrue);
	loop.runFor (50);
	int fx, fy, tx, ty;
	// Drags from the knob's centre (130,80) 32 pixels up in 8 steps. The expected 0.75 from a
	// start of 0.5 means those 32 pixels add 0.25. The host sees one begin and one end for 178,
	// and the controller holds the new value.
	host->toRoot (130, 80, fx, fy);
	host->toRoot (130, 80 - 32, tx, ty);
	input.drag (fx, fy, tx, ty, 8);
	loop.runUntil ([&] { return handler.gestures.size () >= 2; }, 2000);
	EXPECT_EQ (handler.gestures, (std::vector<std::string> {"begin 178", "end 178"}));
	EXPECT_GE (handler.performs, 1);
	EXPECT_NEAR (handler.lastValue, 0.75, 0.01);
	EXPECT_NEAR (controller->getParamNormalized (178), 0.75, 0.01);

	// Gestures of controls that are not parameters stay inside the editor.
	editor->beginEdit (16384);
	editor->endEdit (16384);
	// 16384 is not a registered parameter, so its begin and end add nothing to the host's list.
	EXPECT_EQ (handler.gestures.size (), 2u);
	editor->removed ();
	editor->release ();
}

TEST_F (GlueTest, ResizeRequestsAndHostResizesReachTheFrame)
{
	auto* editor = makeEditor ();
	ASSERT_EQ (editor->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultTrue);
	// requestResize sends one request to the plug frame and resizes both the frame and its X
	// window to 450 by 300.
	EXPECT_TRUE (editor->requestResize (450, 300));
	ASSERT_EQ (plugFrame->resizeRequests.size (), 1u);
	EXPECT_EQ (plugFrame->resizeRequests[0].getWidth (), 450);
	EXPECT_EQ (editor->getFrame ()->getWidth (), 450);
	int x, y, w, h;
	host->sync ();
	ASSERT_TRUE (host->geometry (editor->getFrame ()->getX11Window (), x, y, w, h));
	EXPECT_EQ (w, 450);
	EXPECT_EQ (h, 300);

	// A host that only resizes its window: the view follows.
	host->resize (500, 320);
	// The frame follows the host's resize through the run loop, and getSize then reports the new
	// height.
	ASSERT_TRUE (loop.runUntil ([&] { return editor->getFrame ()->getWidth () == 500; }));
	ViewRect size;
	editor->getSize (&size);
	EXPECT_EQ (size.getHeight (), 320);

	// A null rectangle is rejected; checkSizeConstraint replaces the proposed width with the
	// current 500.
	EXPECT_EQ (editor->onSize (nullptr), kInvalidArgument);
	ViewRect constraint (0, 0, 10, 10);
	EXPECT_EQ (editor->checkSizeConstraint (&constraint), kResultTrue);
	EXPECT_EQ (constraint.getWidth (), 500);
	editor->removed ();
	editor->release ();
}

TEST_F (GlueTest, TwoInstancesKeepToTheirOwnHostRunLoops)
{
	// Both plug frames share one test run loop, but each editor registers with its own plug frame,
	// and the counts below tell them apart.
	HostWindow secondHost (300, 200, 400, 40);
	TestPlugFrame secondPlugFrame (loop);
	auto* first = makeEditor ();
	auto* second = makeEditor ();
	second->setFrame (&secondPlugFrame);
	ASSERT_EQ (first->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultTrue);
	ASSERT_EQ (second->attached (secondHost.handle (), kPlatformTypeX11EmbedWindowID), kResultTrue);
	EXPECT_GE (secondPlugFrame.eventHandlerCount (), 1u) << "the second window is served by its own host";

	// The first instance goes; the second keeps ticking on its host's run loop.
	first->removed ();
	EXPECT_EQ (plugFrame->eventHandlerCount (), 0u);
	EXPECT_EQ (plugFrame->timerCount (), 0u);
	int ticks = second->ticks;
	loop.runFor (350);
	// 350 ms at 100 ms gives the second editor at least two more ticks.
	EXPECT_GE (second->ticks, ticks + 2);
	second->removed ();
	EXPECT_EQ (secondPlugFrame.eventHandlerCount (), 0u);
	EXPECT_EQ (secondPlugFrame.timerCount (), 0u);
	first->release ();
	second->release ();
}

TEST_F (GlueTest, AHundredAttachCyclesLeaveNothingBehind)
{
	size_t descriptorsBefore = openDescriptors ();
	auto* editor = makeEditor ();
	// A hundred attach and remove cycles, with one loop pass each, must leave no window, popup,
	// registration or descriptor behind. Once the last editor is gone, no global X11 run loop
	// remains either.
	for (int i = 0; i < 100; ++i)
	{
		ASSERT_EQ (editor->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultTrue) << i;
		loop.iterate (0);
		ASSERT_EQ (editor->removed (), kResultTrue) << i;
	}
	editor->release ();
	host->sync ();
	EXPECT_TRUE (host->children ().empty ());
	EXPECT_TRUE (host->popupWindows ().empty ());
	EXPECT_EQ (plugFrame->eventHandlerCount (), 0u);
	EXPECT_EQ (plugFrame->timerCount (), 0u);
	EXPECT_EQ (loop.timerCount (), 0u);
	EXPECT_EQ (loop.eventHandlerCount (), 0u);
	EXPECT_EQ (openDescriptors (), descriptorsBefore);
	EXPECT_EQ (X11::RunLoop::get (), nullptr);
}

} // namespace
} // namespace tessaro::xtest

#endif
