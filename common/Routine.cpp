#include "common/Routine.h"

#include "common/AppError.h"
#include "common/ErrorReport.h"

#include <exception>

namespace vennamor {

namespace {
// Runs `body`; on any error reports it (unless it only follows from one reported
// before) and gives false.
bool RunReported(const QString& path, int line, const std::function<void()>& body)
{
    QString description;
    try {
        body();
        return true;
    } catch (const FollowOnError&) {
        return false;  // its cause has been reported already
    } catch (const AppError& e) {
        description = e.description();
    } catch (const std::exception& e) {
        description = QString::fromUtf8(e.what());
    } catch (...) {
        // Anything else is reported too, with an empty description, as the step failed.
    }
    ShowErrorReport(path, line, description);
    return false;
}
}  // namespace

Routine::Routine(QString procedurePath) : mPath(std::move(procedurePath))
{}

bool Routine::step(int line, const std::function<void()>& body)
{
    return RunReported(mPath, line, body);
}

bool Routine::when(int line, const std::function<bool()>& condition)
{
    bool holds = true;
    RunReported(mPath, line, [&] { holds = condition(); });
    return holds;
}

bool Routine::jumpIf(int line, const std::function<bool()>& condition)
{
    bool holds = false;
    RunReported(mPath, line, [&] { holds = condition(); });
    return holds;
}

}  // namespace vennamor
