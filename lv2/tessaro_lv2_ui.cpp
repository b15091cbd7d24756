// The editor as an LV2 X11 UI: a thin glue that carries TessaroEditor in the host's window.
// Parameter values travel as control-port writes and port events, gestures as touch, and
// everything else the editor says to the audio side as atom messages on the control port;
// the plug-in's replies and status arrive on its notify port. The host's idle callback
// serves the toolkit; there is no thread of our own.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/editor_host.h"
#include "editor/tessaro_editor.h"
#include "engine/engine_state.h"
#include "instance/hidden_parameters.h"
#include "instance/editor_protocol.h"
#include "lv2/lv2_ports.h"
#include "platform/ui/linux/idle_run_loop.h"
#include "platform/ui/platform_frame.h"
#include "platform/ui/vstgui.h"
#include "settings/settings_file.h"

namespace
{

using namespace TessaroLv2;

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0)
            return (*features)->data;
    return nullptr;
}

class Lv2Editor : public EditorHost, public PresetMessenger
{
public:
    Lv2Editor(LV2UI_Write_Function write, LV2UI_Controller controller, LV2_URID_Map* map,
              const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature, const LV2UI_Port_Map* portMap)
        : write(write), controller(controller), map(map), resizeFeature(resizeFeature), touchFeature(touchFeature),
          loop(VSTGUI::makeOwned<VSTGUI::X11::IdleRunLoop>())
    {
        eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
        messageType = map->map(map->handle, (std::string(kUriPrefix) + kMessageType).c_str());

        // Minus one marks a parameter with no control port; performEdit and touch check for it
        // before writing to the host.
        portOfParameter.fill(-1);
        const auto& ports = controlPorts();
        portIndices.resize(ports.size());
        for (size_t i = 0; i < ports.size(); ++i)
        {
            // Each port's parameter ID is used directly as an index, so it must lie below
            // kNumParameters.
            portOfParameter[static_cast<size_t>(ports[i].id)] = static_cast<int32_t>(i);
            // The host knows the ports by symbol; the generated table, which the bundle's
            // description was written from, answers for a host without a map and for any
            // symbol the map does not know.
            uint32_t index = portMap && portMap->port_index
                                 ? portMap->port_index(portMap->handle, ports[i].symbol.c_str())
                                 : LV2UI_INVALID_PORT_INDEX;
            // Fallback by position: the entry at i = 2 gets index kNumFixedPorts + 2, as the
            // generated table orders the ports.
            if (index == LV2UI_INVALID_PORT_INDEX)
                index = kNumFixedPorts + static_cast<uint32_t>(i);
            portIndices[i] = index;
            // Reverse lookup used by portEvent; if two entries resolve to the same host index, the
            // later one wins.
            controlOfPort[index] = i;
        }
        const auto& table = parameterTable();
        // Every parameter starts at its table value until a port event, an edit or a preset chunk
        // replaces it.
        for (int32_t id = 0; id < kNumParameters; ++id)
            values[static_cast<size_t>(id)] = table[static_cast<size_t>(id)].engineStart;
        // The size the user last chose in either edition, until the plug-in's own state says
        // otherwise.
        if (const auto size = readEditorSize())
            hidden.setParamValue(0, *size);
        // The editor is built only after the port tables, values and hidden size are filled, so
        // anything it reads from this host while being constructed is already set.
        editor = std::make_unique<TessaroEditor>(*this);
    }

    ~Lv2Editor() override
    {
        // Closing first stops the timer and sends the EditorOpen 0 message while the editor still
        // exists.
        close();
        editor.reset();
    }

    bool open(void* parent)
    {
        // The run loop is installed before the editor opens its window. The flag is set even if
        // opening fails, so close still removes the loop.
        VSTGUI::X11::RunLoop::init(loop);
        runLoopInstalled = true;
        if (!editor->open(parent))
            return false;
        // Repeating timer that runs editor and frame idle work every kIdleRateMs; it fires from
        // the run loop that the host's idle calls drive.
        timer = VSTGUI::makeOwned<VSTGUI::CVSTGUITimer>(
            [this](VSTGUI::CVSTGUITimer*) {
                editor->idle();
                if (auto* frame = editor->getFrame())
                    frame->idle();
            },
            TessaroEditor::kIdleRateMs, true);
        // Tells the plug-in an editor is open, which starts its status messages.
        send(TessaroMessage::Message::withNumber(TessaroMessage::Kind::EditorOpen, 1));
        return true;
    }

    // Each step is guarded by its own state, so a second call, as from the destructor after an
    // earlier close, does nothing more.
    void close()
    {
        if (timer)
            timer->stop();
        timer = nullptr;
        if (editor && editor->isOpen())
        {
            editor->close();
            // The closing notice goes out only when the editor was actually open.
            send(TessaroMessage::Message::withNumber(TessaroMessage::Kind::EditorOpen, 0));
        }
        if (runLoopInstalled)
            VSTGUI::X11::RunLoop::exit(loop);
        runLoopInstalled = false;
    }

    LV2UI_Widget widget() const
    {
        auto* frame = editor->getFrame();
        auto* platform = frame ? frame->getPlatformFrame() : nullptr;
        // The host receives the X11 window ID packed into the widget pointer. It is null when
        // there is no frame or platform frame.
        return platform ? reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(platform->getWindow())) : nullptr;
    }

    int idle()
    {
        loop->idle();
        // Returning zero tells an LV2 host that the UI is still alive; a nonzero value would ask
        // it to close the UI.
        return 0;
    }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (!buffer)
            return;
        // Format 0 is a plain float control value; anything else can only be an atom sequence from
        // the notify port.
        if (format == 0 && size == sizeof(float))
        {
            const auto found = controlOfPort.find(port);
            // Ports that no control entry maps to are ignored.
            if (found == controlOfPort.end())
                return;
            const ControlPort& control = controlPorts()[found->second];
            const double value = normalizedValue(control, *static_cast<const float*>(buffer));
            // The first test catches NaN. The second drops a value that matches what the stored
            // normalized value already maps to. For example, after performEdit writes 0.5 as its
            // port float, the host's echo of that float changes nothing and does not reach the
            // editor twice.
            if (value != value || portValue(control, values[static_cast<size_t>(control.id)]) == *static_cast<const float*>(buffer))
                return;
            values[static_cast<size_t>(control.id)] = value;
            editor->setParameter(control.id, value);
        }
        else if (format == eventTransfer && port == kNotifyOut && size >= sizeof(LV2_Atom))
            readMessage(static_cast<const LV2_Atom*>(buffer), size);
    }

    // EditorHost
    double getParameter(int32_t id) const override
    {
        // IDs out of range read as 0.0.
        return id >= 0 && id < kNumParameters ? values[static_cast<size_t>(id)] : 0.0;
    }

    void beginEdit(int32_t id) override { touch(id, true); }
    void endEdit(int32_t id) override { touch(id, false); }

    bool performEdit(int32_t id, double value) override
    {
        // The negated range test also rejects NaN, because every comparison with NaN is false.
        if (id < 0 || id >= kNumParameters || !(value >= 0.0 && value <= 1.0))
            return false;
        // A parameter without a port is still stored and shown, but the host never hears of it.
        values[static_cast<size_t>(id)] = value;
        const int32_t port = portOfParameter[static_cast<size_t>(id)];
        if (port >= 0)
        {
            const float portValueNow = portValue(controlPorts()[static_cast<size_t>(port)], value);
            // The port receives the value in its own units, converted by portValue, with format 0.
            write(controller, portIndices[static_cast<size_t>(port)], sizeof(float), 0, &portValueNow);
        }
        // Hosts need not echo a UI's own writes; the editor hears its change as from a host.
        editor->setParameter(id, value);
        return true;
    }

    double getHiddenParameter(int32_t index) const override { return hidden.getParamValue(index); }

    bool setHiddenParameter(int32_t index, double value) override
    {
        // A value that the hidden set refuses sends nothing. An accepted one sends the full set of
        // hidden values, not just this one.
        if (!hidden.setParamValue(index, value))
            return false;
        sendHiddenValues();
        editor->setHiddenParameter(index, value);
        return true;
    }

    std::string getHostName() const override { return {}; }
    PresetMessenger& messenger() override { return *this; }

    bool requestResize(int32_t width, int32_t height) override
    {
        if (width <= 0 || height <= 0)
            return false;
        if (resizeFeature)
            resizeFeature->ui_resize(resizeFeature->handle, width, height);
        // LV2 hosts give no answer: the window takes the size it asked for.
        editor->takeHostWidth(width);
        return true;
    }

    VSTGUI::X11::IRunLoop* runLoop() const override { return loop.get(); }
    // The base path comes from instantiate, which points it at the bundle's Resources folder.
    std::string factoryPresetsFolder() const override { return VSTGUI::getResourceBasePath() + "/Presets"; }
    bool writeEditorSettings(double size, const std::string& colour) override
    {
        return ::writeEditorSettings(size, colour);
    }

    // PresetMessenger
    bool send(const TessaroMessage::Message& message) override
    {
        // The plug-in sends status at its own pace while an editor is open.
        if (message.kind == TessaroMessage::Kind::StatusTick)
            return true;
        const size_t size = TessaroMessage::encodedSize(message);
        // One member buffer holds the atom header followed by the encoded body. It is zeroed first
        // so no stale bytes remain between them.
        buffer.assign(sizeof(LV2_Atom) + size, 0);
        auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
        // An encoder that writes fewer or more bytes than encodedSize predicted aborts the send.
        if (TessaroMessage::encode(message, buffer.data() + sizeof(LV2_Atom), size) != size)
            return false;
        atom->size = static_cast<uint32_t>(size);
        atom->type = messageType;
        // The length passed covers the header plus body. Format eventTransfer marks it as an atom
        // for the control input port.
        write(controller, kControlIn, static_cast<uint32_t>(buffer.size()), eventTransfer, atom);
        return true;
    }

    // Replies come back later as notify-port atoms handled by readMessage, not as return values.
    bool repliesLater() const override { return true; }

    // Every parameter port follows the preset through the host, so its automation and undo
    // see the change; the plug-in took the whole chunk (name and values no port carries)
    // from the message before.
    void engineChunkTaken(const std::string& chunk) override
    {
        // A parameter whose value lies outside 0..1, or that has no port, is stored and shown
        // directly and never written to the host.
        const EngineState state = parseEngineChunk(chunk.data(), chunk.size());
        for (int32_t id = 0; id < state.count && id < kNumParameters; ++id)
        {
            const double value = state.values[static_cast<size_t>(id)];
            if (portOfParameter[static_cast<size_t>(id)] >= 0 && value >= 0.0 && value <= 1.0)
            {
                // Each parameter goes through a complete begin, perform and end gesture, so the
                // host can record one change per parameter.
                beginEdit(id);
                performEdit(id, value);
                endEdit(id);
            }
            else
            {
                values[static_cast<size_t>(id)] = value;
                editor->setParameter(id, value);
            }
        }
    }

private:
    void touch(int32_t id, bool grabbed)
    {
        // Touch is optional in LV2. Without the feature, or for a parameter with no port, gestures
        // are dropped.
        if (!touchFeature || id < 0 || id >= kNumParameters)
            return;
        const int32_t port = portOfParameter[static_cast<size_t>(id)];
        if (port >= 0)
            touchFeature->touch(touchFeature->handle, portIndices[static_cast<size_t>(port)], grabbed);
    }

    void sendHiddenValues()
    {
        TessaroMessage::HiddenValues values{};
        // All HiddenParameters::count values are packed into one SetHiddenValues message.
        for (int i = 0; i < HiddenParameters::count; ++i)
            values[static_cast<size_t>(i)] = hidden.getParamValue(i);
        const TessaroMessage::HiddenValuesPayload payload = TessaroMessage::hiddenValuesPayload(values);
        send(TessaroMessage::Message::withBytes(TessaroMessage::Kind::SetHiddenValues, payload.bytes, sizeof payload.bytes));
    }

    void readMessage(const LV2_Atom* atom, uint32_t size)
    {
        using TessaroMessage::Kind;
        TessaroMessage::Message message;
        // An atom is accepted only if its type is the plug-in's message type, its header-plus-body
        // fits within the buffer the host passed, and the body decodes.
        if (atom->type != messageType || lv2_atom_total_size(atom) > size
            || !TessaroMessage::decode(LV2_ATOM_BODY_CONST(atom), atom->size, message))
            return;
        switch (message.kind)
        {
            case Kind::AudioData:
                // The payload bytes are read as signed 8-bit samples.
                editor->processOscilloscope(reinterpret_cast<const int8_t*>(message.bytes),
                                            static_cast<int32_t>(message.size), 0);
                break;
            case Kind::MasterVumeter:
            {
                float levels[2];
                // The two levels are copied out rather than cast, since the message bytes need not
                // be aligned for float.
                std::memcpy(levels, message.bytes, sizeof levels);
                editor->processMasterVumeter(levels);
                break;
            }
            case Kind::SendPresetName: editor->updatePresetName(message.text()); break;
            case Kind::CopyComponentChunk:
                editor->copyComponentChunk(message.bytes, static_cast<int32_t>(message.size));
                break;
            case Kind::UpdateSequencer: editor->updateSequencer(message.number32()); break;
            case Kind::UpdateLooper: editor->updateLooper(message.number32()); break;
            case Kind::SendPresetIndex: editor->setCurrentPresetIndex(message.number32()); break;
            case Kind::SendHiddenValues:
            {
                TessaroMessage::HiddenValues values{};
                TessaroMessage::readHiddenValues(message, values);
                for (int i = 0; i < HiddenParameters::count; ++i)
                {
                    const double v = values[static_cast<size_t>(i)];
                    // Values are stored straight into the hidden set rather than through
                    // setHiddenParameter, so nothing is sent back to the plug-in. Only values that
                    // changed and were accepted reach the editor.
                    if (hidden.getParamValue(i) != v && hidden.setParamValue(i, v))
                        editor->setHiddenParameter(i, v);
                }
                break;
            }
            default: break;
        }
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    LV2_URID_Map* map;
    const LV2UI_Resize* resizeFeature;
    const LV2UI_Touch* touchFeature;
    LV2_URID eventTransfer, messageType;
    std::vector<uint8_t> buffer;

    // Normalized 0..1 mirror of every parameter, kept by port events, edits and preset chunks.
    std::array<double, kNumParameters> values{};
    // Parameter ID -> control port entry (-1: none); entry -> the port's index on the host,
    // and back.
    std::array<int32_t, kNumParameters> portOfParameter{};
    std::vector<uint32_t> portIndices;
    std::unordered_map<uint32_t, size_t> controlOfPort;
    HiddenParameters hidden;

    // Created in the constructor and installed only between open and close.
    VSTGUI::SharedPointer<VSTGUI::X11::IdleRunLoop> loop;
    bool runLoopInstalled = false;
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
    // Declared last, so it is destroyed before the timer and run loop it relies on.
    std::unique_ptr<TessaroEditor> editor;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    // Only this plug-in's URI is served, and a write function and widget slot are required. Of the
    // host features, map and parent are required, while resize, touch and port map are optional.
    if (!pluginUri || std::strcmp(pluginUri, kUri) != 0 || !write || !widget)
        return nullptr;
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (!map || !parent)
        return nullptr;
    // The path is set only once per process. For example, a bundle path of "/x/b" becomes
    // "/x/b/Resources".
    if (bundlePath && VSTGUI::getResourceBasePath().empty())
    {
        std::string folder = bundlePath;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        VSTGUI::setResourceBasePath(folder + "Resources");
    }
    try
    {
        auto ui = std::make_unique<Lv2Editor>(write, controller, map,
                                              static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)),
                                              static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch)),
                                              static_cast<const LV2UI_Port_Map*>(featureData(features, LV2_UI__portMap)));
        // On failure the unique pointer deletes the half-built UI, and its destructor undoes
        // whatever open managed to do.
        if (!ui->open(parent))
            return nullptr;
        *widget = ui->widget();
        return ui.release();
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle)
{
    // The destructor closes the editor first, so the plug-in is told the editor has closed.
    delete static_cast<Lv2Editor*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Lv2Editor*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle)
{
    return static_cast<Lv2Editor*>(handle)->idle();
}

const void* extensionData(const char* uri)
{
    // Only the idle interface is offered, and it is the host's way to keep the toolkit running.
    static const LV2UI_Idle_Interface idleInterface = {idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    return nullptr;
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};
    // Index 0 is the only UI descriptor; every other index returns null.
    return index == 0 ? &descriptor : nullptr;
}
