#pragma once

#include <QString>

namespace vennamor {

// The folder that holds the program file, where the hand cursor, the skin and the
// office module are looked for. Tests may point it elsewhere.
QString ProgramFolder();

}  // namespace vennamor
