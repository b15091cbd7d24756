// The subset declares this interface ID without defining it in any of its sources, and
// the SDK's plug-in view (linked into every module) refers to it. The editor-only IDs
// (frame, content scale, Linux run loop) are defined by the editor glue that uses them.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
}
