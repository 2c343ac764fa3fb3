#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace vennamor {

// The one error type every layer below the windows throws. It carries the failing
// operation's own description (the office's message, strerror text, Qt's
// errorString()), which the error report shows as it is.
class AppError : public std::exception {
public:
    explicit AppError(QString description);
    const QString& description() const noexcept { return mDescription; }
    const char* what() const noexcept override { return mUtf8.constData(); }

private:
    QString mDescription;
    QByteArray mUtf8;
};

// An error that only follows from one already reported (the office lost at an
// earlier step, a picture never made because its rendering failed). Routines skip
// its report: one cause, one box.
class FollowOnError : public AppError {
public:
    using AppError::AppError;
};

}  // namespace vennamor
