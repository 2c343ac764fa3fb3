#pragma once

#include "labels/WordBackend.h"

#include <memory>

namespace vennamor {

// The office module's backend: loads the LibreOffice module from the program's folder
// (once; it stays loaded), checks its interface version and starts an office through
// it. Throws AppError saying what failed. Safe from any thread: spares are started
// on the pool's thread while the program may start one too.
std::unique_ptr<WordBackend> CreateWordBackend();

}  // namespace vennamor
