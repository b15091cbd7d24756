// Toolkit speed: a full redraw of an editor-sized frame full of widgets, and the CPU an
// attached frame costs while idle with a 100 ms timer running.

#include "support/gallery.h"
#include "support/xtest.h"

#include "platform/ui/vstgui.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <chrono>

using namespace VSTGUI;
using namespace tessaro::xtest;

namespace {

// The whole frame drawn into an image surface of the window's size, as the window's back
// buffer gets it when everything is invalid.
void BM_FullRedraw (benchmark::State& state)
{
	double zoom = static_cast<double> (state.range (0)) / 100.;
	auto* frame = new CFrame (CRect (0, 0, 760, 470), nullptr);
	frame->addView (createGallery (nullptr, createTestBitmap ("/tmp")));
	frame->setZoom (zoom);
	int width = static_cast<int> (frame->getWidth ()), height = static_cast<int> (frame->getHeight ());
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
	cairo_t* cr = cairo_create (surface);
	CRect all (0, 0, width, height);
	for (auto _ : state)
	{
		CDrawContext context (cr, all, 1.);
		frame->platformDrawRect (&context, all);
		cairo_surface_flush (surface);
		benchmark::ClobberMemory ();
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	frame->close ();
	state.counters["pixels"] = width * height;
}
BENCHMARK (BM_FullRedraw)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

double processCpuSeconds ()
{
	rusage usage {};
	getrusage (RUSAGE_SELF, &usage);
	return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A frame embedded in a window under Xvfb, idle but for a 100 ms timer that (like the
// editor's) sends a status request and redraws nothing: CPU time per wall-clock second.
void BM_IdleCpu (benchmark::State& state)
{
	if (!sharedXvfb ().isRunning ())
	{
		state.SkipWithError ("Xvfb could not be started");
		return;
	}
	auto loop = owned (new TestRunLoop ());
	X11::RunLoop::init (loop);
	HostWindow host (760, 470);
	auto* frame = new CFrame (CRect (0, 0, 760, 470), nullptr);
	frame->addView (createGallery (nullptr, nullptr));
	frame->open (host.handle ());
	int ticks = 0;
	auto idle = makeOwned<CVSTGUITimer> ([&] (CVSTGUITimer*) { ++ticks; }, 100);
	loop->runFor (300);
	double cpu = 0., wall = 0.;
	for (auto _ : state)
	{
		double cpuStart = processCpuSeconds ();
		auto wallStart = std::chrono::steady_clock::now ();
		loop->runFor (static_cast<int> (state.range (0)));
		cpu += processCpuSeconds () - cpuStart;
		wall += std::chrono::duration<double> (std::chrono::steady_clock::now () - wallStart).count ();
	}
	idle->stop ();
	frame->close ();
	X11::RunLoop::exit ();
	state.counters["cpu_percent_of_one_core"] = wall > 0. ? 100. * cpu / wall : 0.;
	state.counters["timer_ticks"] = ticks;
}
BENCHMARK (BM_IdleCpu)->Arg (5000)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();
