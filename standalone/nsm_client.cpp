/*
 * Connects the application to an NSM session manager over liblo OSC. start resolves the manager's
 * address, opens a server socket on the same protocol with one catch-all handler, and sends the
 * announce; start must succeed before the other calls send anything. serve drains incoming
 * messages, which onMessage routes to Application's openSession, saveState and showWindow,
 * answering each with /reply or /error. setDirty and guiShown report state back, with dirty
 * caching the last report sent, while refused records a rejected announce so serve can return
 * false.
 */
#include "standalone/nsm_client.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "standalone/application.h"
#include "standalone/main_window.h"

namespace {

constexpr const char* kCapabilities = ":dirty:optional-gui:switch:";

} // namespace

NsmClient::~NsmClient()
{
    // Either handle may still be null when start failed part way, so each is freed only if it was
    // created.
    if (manager)
        lo_address_free(manager);
    if (server)
        lo_server_free(server);
}

bool NsmClient::start(const std::string& url, std::string& reason)
{
    manager = lo_address_new_from_url(url.c_str());
    if (!manager)
    {
        reason = "not an OSC address";
        return false;
    }
    // A null port lets liblo pick a free one; taking the manager's protocol keeps both ends on the
    // same transport.
    server = lo_server_new_with_proto(nullptr, lo_address_get_protocol(manager), nullptr);
    if (!server)
    {
        reason = "no OSC port of our own";
        return false;
    }
    // Null path and type spec match every message, so onMessage does all the filtering.
    lo_server_add_method(server, nullptr, nullptr, &NsmClient::onMessage, this);
    // Sending from the server's own socket gives the manager a return address, so its replies
    // arrive where serve listens; lo_send_from returns a negative value on failure.
    if (lo_send_from(manager, server, LO_TT_IMMEDIATE, "/nsm/server/announce", "sssiii", "Tessaro", kCapabilities,
                     "tessaro", 1, 2, static_cast<int>(::getpid()))
        < 0)
    {
        reason = lo_address_errstr(manager);
        return false;
    }
    return true;
}

bool NsmClient::serve(int timeoutMs)
{
    if (!server)
        return false;
    // Only the first receive waits up to timeoutMs; after a message arrives the timeout drops to
    // zero so queued messages are drained without waiting again.
    while (lo_server_recv_noblock(server, timeoutMs) > 0)
        timeoutMs = 0;
    // Also false when start never created a server, via the check above.
    return !refused;
}

void NsmClient::setDirty(bool now)
{
    // An unchanged flag sends nothing, so repeated calls with the same value produce one report.
    if (!server || now == dirty)
        return;
    dirty = now;
    lo_send_from(manager, server, LO_TT_IMMEDIATE, now ? "/nsm/client/is_dirty" : "/nsm/client/is_clean", "");
}

void NsmClient::guiShown(bool shown)
{
    if (server)
        lo_send_from(manager, server, LO_TT_IMMEDIATE, shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden",
                     "");
}

void NsmClient::reply(const char* path, const char* text)
{
    lo_send_from(manager, server, LO_TT_IMMEDIATE, "/reply", "ss", path, text);
}

void NsmClient::error(const char* path, int code, const char* text)
{
    lo_send_from(manager, server, LO_TT_IMMEDIATE, "/error", "sis", path, code, text);
}

int NsmClient::onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* arg)
{
    auto* self = static_cast<NsmClient*>(arg);
    Application& app = self->application;
    const std::string p = path;
    // liblo may pass no type string; an empty one makes every type comparison below fail.
    const std::string t = types ? types : "";
    if (p == "/nsm/client/open" && t == "sss")
    {
        std::string reason;
        // The session's path is a prefix of our own choosing: the state is one file.
        const std::string statePath = std::string(&argv[0]->s) + ".state";
        // For example a session path of /s/Tessaro.abc gives the state file /s/Tessaro.abc.state;
        // the third string goes to the application unchanged.
        if (app.openSession(statePath, &argv[2]->s, reason))
        {
            self->dirty = true; // the next report is always sent
            self->setDirty(false);
            self->reply("/nsm/client/open", "opened");
        }
        else
            self->error("/nsm/client/open", -1, reason.c_str());
    }
    else if (p == "/nsm/client/save")
    {
        // When saving fails the dirty flag is left as it was and the manager gets an error
        // instead.
        if (app.saveState())
        {
            self->setDirty(false);
            self->reply("/nsm/client/save", "saved");
        }
        else
            self->error("/nsm/client/save", -1, "the state file cannot be written");
    }
    else if (p == "/nsm/client/show_optional_gui")
        self->guiShown(app.showWindow(true));
    else if (p == "/nsm/client/hide_optional_gui")
        self->guiShown(app.showWindow(false));
    else if (p == "/error" && argc >= 3 && t.rfind("sis", 0) == 0 && std::strcmp(&argv[0]->s, "/nsm/server/announce") == 0)
    {
        // Only an error answering our own announce counts as refusal; argc and the sis prefix
        // check guard the reads of argv[0] and argv[2].
        std::fprintf(stderr, "tessaro: the session manager refused the client: %s\n", &argv[2]->s);
        self->refused = true;
    }
    // Zero tells liblo the message is handled, since this handler sees every path.
    return 0;
}
