#pragma once

namespace Steinberg {

class Timer;

// Receiver of a periodic tick. The processor's status tick implements it; the tick is
// driven by the editor's messages, so the argument may be null.
class ITimerCallback
{
public:
    virtual ~ITimerCallback() = default;
    virtual void onTimer(Timer* timer) = 0;
};

} // namespace Steinberg
