#include "common/AppError.h"

AppError::AppError(QString description)
    : mDescription(std::move(description)), mUtf8(mDescription.toUtf8())
{
}
