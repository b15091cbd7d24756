// The program's window under a private X server: a top-level window with the name, size and
// icon it should have, showing the editor and the JACK state; closing it quits and saves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <xcb/xcb.h>

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "jack_rig.h"
#include "standalone/standalone_state.h"
#include "xtest.h"

namespace {

using namespace JackRig;

// Result of the window search; a zero window means nothing matched, and the geometry is relative
// to the window's parent.
struct Found
{
    xcb_window_t window = 0;
    int width = 0, height = 0, x = 0, y = 0;
};

// Asks for up to 1 << 16 four-byte units of the property in any type and returns the raw bytes,
// embedded NULs included; a failed request or an absent property gives an empty string.
std::string textProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
    std::string text;
    if (reply)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// Interns with only_if_exists set to 0, so the atom is created when the server lacks it; a failed
// reply gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The mapped top-level window whose title is `title`.
Found findWindow(xcb_connection_t* c, const std::string& title, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Only the first screen's root is used, and only its direct children are examined below.
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    while (std::chrono::steady_clock::now() < end)
    {
        // The tree is queried afresh on each pass because the program's window may not exist yet.
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i)
        {
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            // A failed attributes reply counts as unmapped, so that child is skipped.
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            // The title must equal WM_NAME byte for byte.
            if (!mapped || textProperty(c, children[i], XCB_ATOM_WM_NAME) != title)
                continue;
            auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            // A failed geometry reply still returns the window, with zero size and position.
            Found found{children[i], geometry ? geometry->width : 0, geometry ? geometry->height : 0,
                        geometry ? geometry->x : 0, geometry ? geometry->y : 0};
            std::free(geometry);
            // The tree is freed only after the window ID is copied out of it, because `children`
            // points into the reply.
            std::free(tree);
            return found;
        }
        std::free(tree);
        // Polls every 100 ms, so a 20 second deadline allows about 200 passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // On timeout the window is 0, which the test asserts against.
    return {};
}

TEST(StandaloneWindow, ATopLevelWindowThatQuitsAndSavesWhenClosed)
{
    ASSERT_TRUE(tessaro::xtest::sharedXvfb().start());
    Server server(256, 2.0);
    ASSERT_TRUE(server.ok());
    const std::string home = temporaryFolder();
    const std::string statePath = home + "/pedal.state";
    StandaloneState state;
    state.editorSize = 0.2; // 100 %
    std::array<float, kNumParameters> values{};
    for (int32_t id = 0; id < kNumParameters; ++id)
        values[static_cast<size_t>(id)] = parameterTable()[static_cast<size_t>(id)].engineStart;
    values[kFx1Id] = static_cast<float>(effectValue(kDelay));
    state.engineChunk = buildEngineChunk(values, "Window Test");
    state.presetName = "Window Test";
    ASSERT_TRUE(saveStandaloneState(statePath, state));

    Program program({"--name", "Pedal", "--no-connect", "--state", statePath}, {{"HOME", home}});
    ASSERT_TRUE(program.waitForPorts("Pedal")) << program.errors();
    // With a null display name, xcb reads the DISPLAY environment variable, so this connects to
    // whatever server it names.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const Found found = findWindow(c, "Pedal", 20.0);
    ASSERT_NE(found.window, 0u) << program.errors();
    EXPECT_EQ(found.width, 760);
    EXPECT_EQ(found.height, 470 + 22) << "the editor and the JACK strip below it";
    EXPECT_EQ(textProperty(c, found.window, atom(c, "_NET_WM_NAME")), "Pedal");
    // WM_CLASS holds the instance and class names, each NUL-terminated, so the length 16 must be
    // given; built from the literal alone, the string would stop at the first NUL.
    EXPECT_EQ(textProperty(c, found.window, XCB_ATOM_WM_CLASS), std::string("tessaro\0Tessaro\0", 16));
    // _NET_WM_ICON holds a width and height cardinal before the pixels, so a single 64 by 64 image
    // at 4 bytes a pixel is 16384 + 8 bytes, just over this bound.
    EXPECT_GT(textProperty(c, found.window, atom(c, "_NET_WM_ICON")).size(), 64u * 64u * 4u);

    // Let the editor draw and the strip show the JACK state, then look.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    tessaro::xtest::HostWindow looker(1, 1, 0, 0);
    const tessaro::xtest::Image shot = looker.capture(found.window);
    ASSERT_FALSE(shot.empty());
    // The capture is written to TESSARO_BUILD_DIR, or the working directory when that is unset, so
    // a failure can be inspected.
    shot.savePng(std::string(std::getenv("TESSARO_BUILD_DIR") ? std::getenv("TESSARO_BUILD_DIR") : ".") + "/standalone-window.png");
    // Counts pixels with a red channel above 150 from row 470 downwards, which is the strip under
    // the 470-pixel editor.
    int lit = 0;
    for (int x = 0; x < shot.width; ++x)
        for (int y = 470; y < shot.height; ++y)
            lit += tessaro::xtest::red(shot.at(x, y)) > 150;
    EXPECT_GT(lit, 100) << "the JACK state is written in the strip";

    // Closing the window as a window manager does.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.window = found.window;
    close.type = atom(c, "WM_PROTOCOLS");
    close.format = 32;
    close.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    // With propagate 0 and an empty event mask, the X server delivers the event to the client that
    // created the window.
    xcb_send_event(c, 0, found.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    // xcb buffers requests, so without a flush the program might never receive the message.
    xcb_flush(c);
    EXPECT_EQ(program.waitExit(20.0), 0) << program.errors();
    xcb_disconnect(c);

    StandaloneState saved;
    std::string error, moved;
    // The state file is read back after the program has exited, so the values come from what is on
    // disk.
    ASSERT_EQ(loadStandaloneState(statePath, saved, error, moved), StateLoad::Loaded) << error;
    EXPECT_EQ(saved.presetName, "Window Test");
    EXPECT_EQ(saved.editorSize, 0.2);
    removeFolder(home);
}

} // namespace
