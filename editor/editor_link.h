#pragma once

#include <cstdint>
#include <string>

// What the controller and its listeners need of an open editor. The editor implements it
// and registers itself with the controller while its window is open, so the controller
// does not depend on the toolkit. UI thread only.
class EditorLink
{
public:
    virtual ~EditorLink() = default;

    // A hidden value changed; false when the editor did not take it (for example closed).
    virtual bool setHiddenParameter(int32_t index, double value) = 0;
    // A controller parameter changed (host automation, state, the editor's own edits).
    virtual void setParameter(int32_t id, double value) = 0;

    // Processor status, forwarded from its messages.
    virtual void processOscilloscope(const int8_t* bytes, int32_t size, int32_t flag) = 0;
    virtual void processMasterVumeter(const float* levels) = 0;
    virtual void updateSequencer(int32_t step) = 0;
    virtual void updateLooper(int32_t slice) = 0;
    // True when the name the editor shows changed.
    virtual bool updatePresetName(const std::string& name) = 0;
    virtual void setCurrentPresetIndex(int32_t index) = 0;
    // Keeps a copy of the processor's chunk for the preset writer, replacing the last one.
    virtual void copyComponentChunk(const void* data, int32_t size) = 0;
};
