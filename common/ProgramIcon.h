#pragma once

#include <QIcon>

namespace vennamor {

// The program's icon at 32, 48, 128 and 256 pixels, from the program's resources.
QIcon ProgramIcon();

}  // namespace vennamor
