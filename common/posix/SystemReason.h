#pragma once

#include <QString>

namespace vennamor::posix {

// The system's reason for the errno `error`, in the user's language (strerror).
QString SystemReason(int error);

}  // namespace vennamor::posix
