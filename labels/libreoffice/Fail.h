#pragma once

#include "common/posix/SystemReason.h"

#include <QString>

#include <stdexcept>

namespace vennamor {

// Every failure in the module is a std::runtime_error with its description, which
// the automation layer passes on to the user as it is.
[[noreturn]] inline void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// "what: the system's reason".
[[noreturn]] inline void FailWithErrno(const QString& what, int error)
{
    Fail(QStringLiteral("%1: %2").arg(what, posix::SystemReason(error)));
}

}  // namespace vennamor
