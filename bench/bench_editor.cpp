// Editor speed: a full redraw of the whole window at 100 % and 200 %, the cost of one status
// tick with the window open, and the UI thread's CPU with the window open and audio running.

#include "support/plug_frame_host.h"
#include "support/xtest.h"

#include "editor/tessaro_editor.h"
#include "vst3/tessaro_editor_view.h"
#include "tools/host/plugin_host.h"
#include "vst3/tessaro_controller.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace tessaro::xtest;

namespace {

bool startServer (benchmark::State& state)
{
	if (sharedXvfb ().isRunning ())
		return true;
	state.SkipWithError ("Xvfb could not be started");
	return false;
}

double threadCpuSeconds ()
{
	timespec t {};
	clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
	return t.tv_sec + t.tv_nsec * 1e-9;
}

// The editor built in this process on a controller of its own, attached to a window.
struct LocalEditor
{
	LocalEditor () : plugFrame (*loop), host (760, 470)
	{
		controller->initialize (&application);
		view = TessaroEditorView::create (controller);
		view->setFrame (&plugFrame);
		attached = view->attached (host.handle (), kPlatformTypeX11EmbedWindowID) == kResultOk;
		loop->runFor (50);
	}
	~LocalEditor ()
	{
		view->removed ();
		view->setFrame (nullptr);
		view->release ();
		controller->terminate ();
		controller->release ();
	}
	TessaroEditor* editor () const { return &static_cast<TessaroEditorView*> (view)->getEditor (); }

	TessaroHost::HostApplication application;
	Vst::TessaroController* controller {new Vst::TessaroController};
	VSTGUI::SharedPointer<TestRunLoop> loop {VSTGUI::owned (new TestRunLoop ())};
	TestPlugFrame plugFrame;
	HostWindow host;
	IPlugView* view {nullptr};
	bool attached {false};
};

// Everything invalid: the whole tree drawn into an image surface of the window's size, as the
// window's back buffer gets it.
void BM_EditorFullRedraw (benchmark::State& state)
{
	if (!startServer (state))
		return;
	LocalEditor local;
	if (!local.attached)
	{
		state.SkipWithError ("editor did not open");
		return;
	}
	auto* frame = local.editor ()->getFrame ();
	frame->setZoom (static_cast<double> (state.range (0)) / 100.);
	const int width = static_cast<int> (frame->getWidth ()), height = static_cast<int> (frame->getHeight ());
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
	cairo_t* cr = cairo_create (surface);
	const VSTGUI::CRect all (0, 0, width, height);
	for (auto _ : state)
	{
		VSTGUI::CDrawContext context (cr, all, 1.);
		frame->platformDrawRect (&context, all);
		cairo_surface_flush (surface);
		benchmark::ClobberMemory ();
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.counters["pixels"] = width * height;
}
BENCHMARK (BM_EditorFullRedraw)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The real bundle with its editor open in a window.
struct BundleEditor
{
	BundleEditor () : plugFrame (*loop), host (760, 470)
	{
		std::string error;
		module = TessaroHost::PluginModule::load (TessaroHost::defaultBundlePath (), error);
		if (!module)
			return;
		instance = std::make_unique<TessaroHost::PluginInstance> (*module, application);
		if (!instance->create (error) || !instance->prepare ({}, error))
			return;
		const int effects[] = {kReverb, kStChorus, kDelay, kPhaser};
		for (int slot = 0; slot < 4; ++slot)
			instance->queueParameter (kFx1Id + slot, effectValue (effects[slot]));
		instance->flushParameters ();
		view = instance->controller ()->createView (Vst::ViewType::kEditor);
		if (!view)
			return;
		view->setFrame (&plugFrame);
		attached = view->attached (host.handle (), kPlatformTypeX11EmbedWindowID) == kResultOk;
		loop->runFor (100);
	}
	~BundleEditor ()
	{
		if (view)
		{
			view->removed ();
			view->setFrame (nullptr);
			view->release ();
		}
		if (instance)
		{
			instance->stop ();
			instance->destroy ();
		}
	}
	void processBlock ()
	{
		for (int i = 0; i < kFrames; ++i)
		{
			left[i] = right[i] = 0.5f * static_cast<float> (std::sin (phase));
			phase += 2. * M_PI * 220. / 48000.;
		}
		float* in[] = {left.data (), right.data ()};
		float* out[] = {outLeft.data (), outRight.data ()};
		instance->processBlock (in, out, kFrames);
	}

	static constexpr int kFrames = 512;
	TessaroHost::HostApplication application;
	std::unique_ptr<TessaroHost::PluginModule> module;
	std::unique_ptr<TessaroHost::PluginInstance> instance;
	VSTGUI::SharedPointer<TestRunLoop> loop {VSTGUI::owned (new TestRunLoop ())};
	TestPlugFrame plugFrame;
	HostWindow host;
	IPlugView* view {nullptr};
	bool attached {false};
	std::vector<float> left = std::vector<float> (kFrames), right = std::vector<float> (kFrames);
	std::vector<float> outLeft = std::vector<float> (kFrames), outRight = std::vector<float> (kFrames);
	double phase {0.};
};

// One "linuxtimer" round trip: the processor drains its scope ring and sends the scope block
// and the levels, which the open editor stores in its views.
void BM_StatusTick (benchmark::State& state)
{
	if (!startServer (state))
		return;
	BundleEditor bundle;
	if (!bundle.attached)
	{
		state.SkipWithError ("editor did not open");
		return;
	}
	for (auto _ : state)
	{
		state.PauseTiming ();
		for (int b = 0; b < 9; ++b)
			bundle.processBlock ();
		bundle.instance->messages ().clear ();
		state.ResumeTiming ();
		bundle.instance->sendToProcessor ("IntMessage", "linuxtimer", 1);
	}
}
BENCHMARK (BM_StatusTick)->Unit (benchmark::kMicrosecond);

// The UI thread's CPU time per wall-clock second with the window open (meters redrawing every
// 30 ms, the scope and the status tick every 100 ms) while an audio thread streams blocks in
// real time. The audio thread's own work is not counted.
void BM_IdleCpuWithAudio (benchmark::State& state)
{
	if (!startServer (state))
		return;
	BundleEditor bundle;
	if (!bundle.attached)
	{
		state.SkipWithError ("editor did not open");
		return;
	}
	std::atomic<bool> running {true};
	std::thread audio ([&] {
		const auto period = std::chrono::microseconds (1000000 * BundleEditor::kFrames / 48000);
		auto next = std::chrono::steady_clock::now ();
		while (running)
		{
			bundle.processBlock ();
			next += period;
			std::this_thread::sleep_until (next);
		}
	});
	bundle.loop->runFor (300);
	double cpu = 0., wall = 0.;
	for (auto _ : state)
	{
		const double cpuStart = threadCpuSeconds ();
		const auto wallStart = std::chrono::steady_clock::now ();
		bundle.loop->runFor (static_cast<int> (state.range (0)));
		cpu += threadCpuSeconds () - cpuStart;
		wall += std::chrono::duration<double> (std::chrono::steady_clock::now () - wallStart).count ();
	}
	running = false;
	audio.join ();
	state.counters["cpu_percent"] = wall > 0. ? 100. * cpu / wall : 0.;
}
BENCHMARK (BM_IdleCpuWithAudio)->Arg (2000)->Iterations (2)->Unit (benchmark::kMillisecond)->UseRealTime ();

} // namespace

BENCHMARK_MAIN ();
