#include "vst3/test_support.h"

// Every engine the tests create touches the settings folder: keep the whole program in a
// temporary home, so the real one is never written.
namespace
{
TemporaryHome programHome;
}
