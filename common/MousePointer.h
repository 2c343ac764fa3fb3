#pragma once

namespace vennamor {

// A window's pointer, numbered as the program's windows use it. Which cursor each
// one is, the windows decide (ApplyPointer in widgets/Pointer.h).
enum class MousePointer { Default = 0, Hourglass = 11, Custom = 99 };

}  // namespace vennamor
