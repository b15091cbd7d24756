#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/host/plugin_host.h"
#include "presets/preset_session.h"
#include "vst3/connection_messenger.h"

// The editor's way to the processor on the test host: messages go to the processor's
// connection point; the "copycomponentchunk" reply travels through the host's channel,
// where it is handed to the preset session as the open editor would.
class BundleMessenger : public ConnectionMessenger
{
public:
    BundleMessenger(TessaroHost::HostApplication& host, TessaroHost::PluginInstance& instance)
        : ConnectionMessenger(&host, instance.processorConnection(), instance.controller()), instance(instance)
    {
    }

    bool send(const TessaroMessage::Message& message) override
    {
        const size_t logged = instance.messages().size();
        const bool answer = ConnectionMessenger::send(message);
        auto& log = instance.messages();
        for (size_t i = logged; i < log.size(); ++i)
            if (log[i].key == "copycomponentchunk" && session != nullptr)
                session->copyComponentChunk(log[i].bytes.data(), log[i].bytes.size());
        return answer;
    }

    PresetSession* session = nullptr;

private:
    TessaroHost::PluginInstance& instance;
};
