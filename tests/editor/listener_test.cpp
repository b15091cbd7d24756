// The editor's link to parameter changes, counted: the controller and editor code the bundle
// is built from, run in this process so every notification the editor receives can be seen.

#include "editor_fixture.h"

#include "editor/tessaro_editor.h"
#include "vst3/tessaro_editor_view.h"
#include "vst3/tessaro_controller.h"

namespace tessaro::editortest {
namespace {

using namespace Steinberg;

constexpr int32_t kMasterVol = 178;

class CountingEditor : public TessaroEditor
{
public:
	CountingEditor (EditorHost& host, int& count) : TessaroEditor (host), count (count) {}
	void setParameter (int32_t id, double value) override
	{
		count += id == kMasterVol;
		TessaroEditor::setParameter (id, value);
	}

private:
	int& count;
};

TEST_F (EditorTest, EveryOpeningHearsEachParameterChangeOnce)
{
	auto* controller = new Vst::TessaroController;
	ASSERT_EQ (controller->initialize (&hostApp), kResultOk);
	int count = 0;
	double value = 0.;
	auto change = [&] {
		count = 0;
		value = value == 0.25 ? 0.75 : 0.25;
		controller->setParamNormalized (kMasterVol, value);
		return count;
	};
	// A fresh view for each opening, and one view opened twice, as hosts do both.
	ViewRect size (0, 0, kBaseWidth, kBaseHeight);
	auto makeView = [&] {
		return Steinberg::owned (new TessaroEditorView (controller, &size, [&] (EditorHost& host) {
			return std::make_unique<CountingEditor> (host, count);
		}));
	};
	IPtr<TessaroEditorView> reused = makeView ();
	for (int opening = 0; opening < 6; ++opening)
	{
		SCOPED_TRACE (opening);
		IPtr<TessaroEditorView> fresh = makeView ();
		TessaroEditorView* editor = opening % 2 ? reused.get () : fresh.get ();
		editor->setFrame (plugFrame.get ());
		ASSERT_EQ (editor->attached (host->handle (), kPlatformTypeX11EmbedWindowID), kResultOk);
		settle ();
		EXPECT_EQ (change (), 1) << "open";
		editor->removed ();
		editor->setFrame (nullptr);
		settle (20);
		EXPECT_EQ (change (), 0) << "closed";
	}
	reused = nullptr;
	controller->terminate ();
	controller->release ();
}

} // namespace
} // namespace tessaro::editortest
