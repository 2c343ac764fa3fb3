#pragma once

#include <QByteArray>

namespace vennamor {

// The label template the program carries, the Qt resource ":/CUSTOM/101", read whole.
// Throws AppError with a description when it cannot be read.
QByteArray ReadTemplateResource();

}  // namespace vennamor
