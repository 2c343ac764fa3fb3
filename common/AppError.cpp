/*
 * Keeps an error's text twice, the UTF-8 bytes converted from mDescription because the parameter
 * is already moved from.
 */
#include "common/AppError.h"

namespace vennamor {

AppError::AppError(QString description) : mDescription(std::move(description)), mUtf8(mDescription.toUtf8())
{}

}  // namespace vennamor
