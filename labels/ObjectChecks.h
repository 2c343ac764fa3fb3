#pragma once

#include "common/AppError.h"
#include "labels/WordApplication.h"

#include <memory>

namespace vennamor {

// A routine goes on after a failed step, so a later step may find the object that
// an earlier one should have made missing; it then fails with a description.
inline WordApplication& Started(const std::unique_ptr<WordApplication>& app)
{
    if (!app)
        throw AppError(QStringLiteral("The word processor was not started"));
    return *app;
}

inline WordDocument& Opened(const std::shared_ptr<WordDocument>& doc)
{
    if (!doc)
        throw AppError(QStringLiteral("The document was not opened"));
    return *doc;
}

}  // namespace vennamor
