/*
 * Turns an errno value into text, decoding strerror's bytes as local 8-bit.
 */
#include "common/posix/SystemReason.h"

#include <cstring>

namespace vennamor::posix {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace vennamor::posix
