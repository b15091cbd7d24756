#pragma once

#include <string>

#include <lo/lo.h>

class Application;

// The application as a client of a session manager speaking the NSM protocol over OSC:
// it announces itself, opens and saves its state where the session says, reports unsaved
// changes and shows or hides its window on request. Main thread only.
class NsmClient
{
public:
    explicit NsmClient(Application& application) : application(application) {}
    ~NsmClient();

    // Announces the client to the session manager at url. False, with the reason, when the
    // address is unusable.
    bool start(const std::string& url, std::string& error);
    // Serves the messages that arrive within timeoutMs; false once the session manager
    // refused the client.
    bool serve(int timeoutMs);

    void setDirty(bool dirty);
    void guiShown(bool shown);

private:
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                         void* self);
    void reply(const char* path, const char* text);
    void error(const char* path, int code, const char* text);

    Application& application;
    lo_server server = nullptr;
    lo_address manager = nullptr;
    bool refused = false;
    bool dirty = false;
};
