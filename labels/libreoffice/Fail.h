#pragma once

#include <QString>

#include <cstring>
#include <stdexcept>

namespace vennamor {

// Every failure in the module is a std::runtime_error with its description, which
// the automation layer passes on to the user as it is.
[[noreturn]] inline void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// The system's reason for `error`, in the user's language.
inline QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "what: the system's reason".
[[noreturn]] inline void FailWithErrno(const QString& what, int error)
{
    Fail(QStringLiteral("%1: %2").arg(what, ErrnoText(error)));
}

}  // namespace vennamor
