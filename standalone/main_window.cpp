/*
 * Puts the editor in an X11 window drawn through XCB, with a Cairo status strip below it showing
 * the JACK figures. X11MainWindow plays three roles. As the Application's MainWindow, its serve is
 * called from the main loop to run VSTGUI's idle loop and read X events. As the editor's host, it
 * forwards edits, hidden settings, resizes and MIDI-learn menu choices to the Application and its
 * audio side. As the preset messenger, it answers the editor's messages at once from the instance.
 * open must succeed before any other method is used, since they all rely on the connection, window
 * and editor it makes.
 */
#include "standalone/main_window.h"

#include <cairo/cairo-xcb.h>
#include <cairo/cairo.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

#include "editor/editor_host.h"
#include "editor/tessaro_editor.h"
#include "platform/ui/linux/idle_run_loop.h"
#include "platform/ui/platform_frame.h"
#include "platform/ui/vstgui.h"
#include "standalone/application.h"
#include "settings/settings_file.h"
#include "standalone/window_icon.h"

namespace {

// This is the strip's height in pixels; the window is always this much taller than the editor's
// area.
constexpr int kStatusHeight = 22;

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name)
{
    // Each call is a server round trip. The reply is freed here, and a failed request yields
    // XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_visualtype_t* visualOf(xcb_screen_t* screen)
{
    // Searches every depth for the root window's visual, which the window is created with. Without
    // its visualtype, no Cairo surface is made.
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen->root_visual)
                return visual.data;
    return nullptr;
}

class X11MainWindow : public MainWindow, public EditorHost, public PresetMessenger
{
public:
    explicit X11MainWindow(Application& app) : app(app), loop(VSTGUI::makeOwned<VSTGUI::X11::IdleRunLoop>()) {}

    ~X11MainWindow() override
    {
        // Teardown reverses open. The timer stops first so it no longer calls the editor. The
        // editor closes while the run loop and window still exist. Then the run loop is left, and
        // the surface is destroyed before the window and connection it draws to.
        if (timer)
            timer->stop();
        timer = nullptr;
        if (editor && editor->isOpen())
            editor->close();
        editor.reset();
        if (runLoopInstalled)
            VSTGUI::X11::RunLoop::exit(loop);
        if (surface)
            cairo_surface_destroy(surface);
        if (connection)
        {
            if (window)
                xcb_destroy_window(connection, window);
            xcb_disconnect(connection);
        }
    }

    bool open(std::string& error)
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (!connection || xcb_connection_has_error(connection))
        {
            error = "no X display";
            return false;
        }
        auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // xcb_connect reports the default screen's number, and stepping the roots iterator that
        // many times reaches that screen.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        screen = it.data;
        if (!screen)
        {
            error = "no X screen";
            return false;
        }
        // An existing resource path is kept, so only the first window in the process sets it.
        if (VSTGUI::getResourceBasePath().empty())
            VSTGUI::setResourceBasePath(findResources());

        editor = std::make_unique<TessaroEditor>(*this);
        // Hidden setting 0 holds the editor size. scaleForSize turns it into a factor for the base
        // size, rounded to whole pixels.
        const double scale = TessaroEditor::scaleForSize(app.instance().editorSettings().value(0));
        width = static_cast<int>(std::lround(TessaroEditor::kBaseWidth * scale));
        height = static_cast<int>(std::lround(TessaroEditor::kBaseHeight * scale));

        window = xcb_generate_id(connection);
        // The values follow the order of the mask bits: background pixel first, then the event
        // mask asking for expose and structure events.
        const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height + kStatusHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        setTitle(app.clientName());
        // WM_CLASS holds an instance name and a class name, each ending in NUL. sizeof counts the
        // final terminator, so both names are sent whole.
        static const char wmClass[] = "tessaro\0Tessaro";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        deleteWindow = atomOf(connection, "WM_DELETE_WINDOW");
        const xcb_atom_t protocols = atomOf(connection, "WM_PROTOCOLS");
        // Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes the window manager send a client message
        // on close, which serve turns into a false return.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        const std::vector<uint32_t> icon = windowIconPixels();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atomOf(connection, "_NET_WM_ICON"),
                            XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()), icon.data());
        // The size hints are set before the window is mapped, so the window manager sees them from
        // the start.
        fixSize();
        if (xcb_visualtype_t* visual = visualOf(screen))
            surface = cairo_xcb_surface_create(connection, window, visual, width, height + kStatusHeight);

        // runLoopInstalled records that init ran, so the destructor leaves the loop only in that
        // case, including when the editor fails to open below.
        VSTGUI::X11::RunLoop::init(loop);
        runLoopInstalled = true;
        // The X window id is handed to the editor as its parent, widened to a pointer.
        if (!editor->open(reinterpret_cast<void*>(static_cast<uintptr_t>(window))))
        {
            error = "the editor cannot open";
            return false;
        }
        // The editor and its frame idle on this repeating timer, which fires through loop->idle in
        // serve.
        timer = VSTGUI::makeOwned<VSTGUI::CVSTGUITimer>(
            [this](VSTGUI::CVSTGUITimer*) {
                editor->idle();
                if (auto* frame = editor->getFrame())
                    frame->idle();
            },
            TessaroEditor::kIdleRateMs, true);
        xcb_map_window(connection, window);
        visible = true;
        xcb_flush(connection);
        return true;
    }

    // MainWindow
    bool serve() override
    {
        // The VSTGUI run loop gets its turn first; then every queued X event is read without
        // blocking.
        loop->idle();
        bool open = true;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        {
            // The top bit marks events sent by other clients. Masking it lets the window manager's
            // client messages match.
            switch (event->response_type & 0x7F)
            {
                case XCB_CLIENT_MESSAGE:
                {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    if (message->data.data32[0] == deleteWindow)
                        open = false;
                    break;
                }
                // An expose loses the strip's pixels, so the cached text is cleared to force a
                // redraw below.
                case XCB_EXPOSE: statusShown.clear(); break;
                default: break;
            }
            std::free(event);
        }
        const auto now = std::chrono::steady_clock::now();
        // The strip is refreshed at most every 500 ms, or at once when the cache was cleared.
        // drawStatus still skips the drawing if the text has not changed.
        if (now - lastStatus >= std::chrono::milliseconds(500) || statusShown.empty())
        {
            lastStatus = now;
            drawStatus();
        }
        // A broken X connection ends the window just as a close request does.
        if (xcb_connection_has_error(connection))
            return false;
        return open;
    }

    void setVisible(bool show) override
    {
        // visible tracks the mapped state, so no request is sent when nothing changes.
        if (show == visible)
            return;
        visible = show;
        if (show)
            xcb_map_window(connection, window);
        else
            xcb_unmap_window(connection, window);
        xcb_flush(connection);
    }
    bool isVisible() const override { return visible; }

    void setTitle(const std::string& title) override
    {
        // The same bytes are set as WM_NAME and as the UTF-8 _NET_WM_NAME, for window managers
        // that read either property.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atomOf(connection, "_NET_WM_NAME"),
                            atomOf(connection, "UTF8_STRING"), 8, static_cast<uint32_t>(title.size()), title.data());
        xcb_flush(connection);
    }

    void parameterChanged(int32_t id, double value) override { editor->setParameter(id, value); }

    void programApplied(const ProgramList::Program& program) override
    {
        // Only ids known to both the program's state and the engine are sent, bounded by the
        // state's count and kNumParameters.
        for (int32_t id = 0; id < program.state.count && id < kNumParameters; ++id)
            editor->setParameter(id, program.state.values[static_cast<size_t>(id)]);
        editor->updatePresetName(program.name);
    }

    // A learn needs no display, because the control menu reads the mapping afresh each time it
    // opens.
    void learned(int32_t, uint8_t) override {}

    // EditorHost
    double getParameter(int32_t id) const override { return app.parameter(id); }
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
    bool performEdit(int32_t id, double value) override
    {
        // Out-of-range ids and values outside 0 to 1 are refused; the negated test also refuses
        // NaN.
        if (id < 0 || id >= kNumParameters || !(value >= 0.0 && value <= 1.0))
            return false;
        // The value goes to the Application first, then back to the editor so its control matches.
        app.setParameter(id, value);
        editor->setParameter(id, value);
        return true;
    }
    double getHiddenParameter(int32_t index) const override { return app.instance().editorSettings().value(index); }
    bool setHiddenParameter(int32_t index, double value) override
    {
        // A scratch HiddenParameters checks the index and value. Only if it accepts them is the
        // whole set read, changed at index and stored back.
        HiddenParameters check;
        if (!check.setParamValue(index, value))
            return false;
        TessaroMessage::HiddenValues values = app.instance().editorSettings().values();
        values[static_cast<size_t>(index)] = value;
        app.instance().editorSettings().store(values);
        editor->setHiddenParameter(index, value);
        return true;
    }
    std::string getHostName() const override { return {}; }
    PresetMessenger& messenger() override { return *this; }
    bool requestResize(int32_t w, int32_t h) override
    {
        // w and h are the editor's area. The window and surface add the strip, and the size hints
        // are renewed so the window manager allows the new fixed size.
        if (w <= 0 || h <= 0)
            return false;
        width = w;
        height = h;
        fixSize();
        const uint32_t size[] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h + kStatusHeight)};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        if (surface)
            cairo_xcb_surface_set_size(surface, w, h + kStatusHeight);
        xcb_flush(connection);
        editor->takeHostWidth(w);
        // Clearing the cache redraws the strip at its new place below the editor on the next
        // serve.
        statusShown.clear();
        return true;
    }
    VSTGUI::X11::IRunLoop* runLoop() const override { return loop.get(); }
    // The factory presets are read from the Presets folder under the resources found for the
    // editor.
    std::string factoryPresetsFolder() const override { return findResources() + "/Presets"; }
    bool writeEditorSettings(double size, const std::string& colour) override
    {
        // The size is part of the standalone's own state; the settings file keeps it for
        // the plug-ins' new instances as they keep it for each other.
        return ::writeEditorSettings(size, colour);
    }

    std::vector<std::string> controlMenuEntries(int32_t id) const override
    {
        // Entry 0 is always MIDI Learn. Entry 1, Forget MIDI, appears only when some CC maps to
        // this control, matching the indexes that controlMenuChosen expects.
        std::vector<std::string> entries{"MIDI Learn"};
        for (uint8_t cc = 0; cc < 128; ++cc)
            if (app.audio().mapping(cc) == id)
            {
                entries.push_back("Forget MIDI");
                break;
            }
        return entries;
    }

    void controlMenuChosen(int32_t id, int32_t entry) override
    {
        // Learning waits for the next CC on the audio thread; forgetting clears every CC mapped to
        // this id.
        if (entry == 0)
            app.audio().learn_ui(id);
        else if (entry == 1)
            app.audio().forget_ui(id);
    }

    // PresetMessenger: the audio side's answers, given at once on this thread.
    bool send(const TessaroMessage::Message& message) override
    {
        using TessaroMessage::Kind;
        TessaroInstance& instance = app.instance();
        switch (message.kind)
        {
            case Kind::StatusTick:
            {
                // takeEditorStatus hands over what the engine reported. The sequencer and looper
                // are updated only when they changed; the scope and meters are updated on every
                // tick.
                const TessaroInstance::EditorStatus status = instance.takeEditorStatus();
                if (status.stepChanged)
                    editor->updateSequencer(status.step);
                if (status.sliceChanged)
                    editor->updateLooper(status.slice);
                editor->processOscilloscope(status.scope, status.scopeCount, 0);
                editor->processMasterVumeter(status.peaks);
                return true;
            }
            case Kind::GetPresetName:
            {
                const std::string name = instance.presetName_ui();
                // An empty preset name leaves the editor's display as it was.
                if (!name.empty())
                    editor->updatePresetName(name);
                return true;
            }
            case Kind::GetPresetIndex: editor->setCurrentPresetIndex(instance.presetIndex()); return true;
            case Kind::SavePresetIndex: instance.setPresetIndex(message.number32()); return true;
            case Kind::GetChunk:
            {
                const std::string chunk = instance.chunk_ui();
                editor->copyComponentChunk(chunk.data(), static_cast<int32_t>(chunk.size()));
                return true;
            }
            case Kind::ImportChunk:
            // Both kinds load a chunk into the engine and answer whether the engine accepted it.
            case Kind::LoadPresetChunk: return instance.applyChunk_ui(message.bytes, message.size);
            case Kind::ChangePresetName:
                instance.setPresetName_ui(message.text());
                // The editor is given the name read back from the instance, not the message's
                // text.
                editor->updatePresetName(instance.presetName_ui());
                return true;
            // Any other kind is not answered here and returns false.
            default: return false;
        }
    }

    void engineChunkTaken(const std::string& chunk) override { app.chunkTaken(chunk); }

private:
    // The editor's sizes come from its settings panel; the user does not drag the window.
    void fixSize()
    {
        uint32_t hints[18] = {};
        // WM_NORMAL_HINTS is 18 32-bit words. The flags mark the minimum size (words 5 and 6) and
        // the maximum size (words 7 and 8), which are set equal so the window cannot be resized.
        hints[0] = (1 << 4) | (1 << 5); // program minimum and maximum size
        hints[5] = hints[7] = static_cast<uint32_t>(width);
        hints[6] = hints[8] = static_cast<uint32_t>(height + kStatusHeight);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }

    void drawStatus()
    {
        // Without a surface, because no matching visual was found, no strip is drawn.
        if (!surface)
            return;
        char text[200];
        JackClient* jack = app.jack();
        // With a 48000 Hz server, a 256-frame period, 3.2 % load, no xruns and 120 BPM, the strip
        // reads the client name followed by 48000 Hz, 256 frames, DSP 3.2 %, 0 xruns and 120 BPM.
        if (jack)
            std::snprintf(text, sizeof text, "%s   %.0f Hz   %u frames   DSP %.1f %%   %u xruns   %.0f BPM",
                          app.clientName().c_str(), jack->sampleRate(), jack->period(), jack->dspLoad(), jack->xruns(),
                          app.audio().tempo());
        else
            std::snprintf(text, sizeof text, "%s   no JACK server", app.clientName().c_str());
        // Unchanged text is not redrawn, so the 500 ms refresh costs nothing while the figures
        // hold steady.
        if (statusShown == text)
            return;
        statusShown = text;
        cairo_t* cr = cairo_create(surface);
        // Paints a dark bar across the strip below the editor, then draws the text 7 px above the
        // window's bottom edge.
        cairo_rectangle(cr, 0, height, width, kStatusHeight);
        cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
        cairo_fill(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, 8, height + kStatusHeight - 7);
        cairo_show_text(cr, text);
        cairo_destroy(cr);
        // Flushing the surface and then the connection sends the drawing to the server now.
        cairo_surface_flush(surface);
        xcb_flush(connection);
    }

    Application& app;
    VSTGUI::SharedPointer<VSTGUI::X11::IdleRunLoop> loop;
    bool runLoopInstalled = false;
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
    std::unique_ptr<TessaroEditor> editor;
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t deleteWindow = XCB_ATOM_NONE;
    cairo_surface_t* surface = nullptr;
    // These sizes hold only until open computes the size from the editor setting.
    int width = 760;
    int height = 470;
    bool visible = false;
    std::string statusShown;
    // The zero time point makes the first serve draw the strip at once.
    std::chrono::steady_clock::time_point lastStatus{};
};

} // namespace

std::unique_ptr<MainWindow> MainWindow::open(Application& app, std::string& error)
{
    auto window = std::make_unique<X11MainWindow>(app);
    // A failed open drops the window here, and its destructor undoes whatever open had already
    // done.
    if (!window->open(error))
        return nullptr;
    return window;
}
