#pragma once

// What the office module says: "vennamor.office", a category of its own since the
// module links nothing of the program's. Its warnings are lines for the user; its
// debug lines, off unless QT_LOGGING_RULES turns them on
// ("vennamor.office.debug=true"), follow every office call.

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <exception>
#include <type_traits>

namespace vennamor {

Q_DECLARE_LOGGING_CATEGORY(OfficeLog)

// One line for the user: what was done about the office or its profile, and why.
void TellOnStandardError(const QString& text);

// One office call watched: when it ends, one debug line with its name, its document
// (none when 0), how long it took and how it ended. Costs one check when the debug
// lines are off.
class OfficeCallLine {
public:
    OfficeCallLine(const char* call, int doc);
    ~OfficeCallLine();
    OfficeCallLine(const OfficeCallLine&) = delete;
    OfficeCallLine& operator=(const OfficeCallLine&) = delete;

    void setDoc(int doc) { mDoc = doc; }
    void failed(const char* why);

private:
    const char* mCall;
    int mDoc;
    const bool mOn;
    const int mUnwinding;
    std::chrono::steady_clock::time_point mStart;
    QString mFailure;
};

// Runs `f`, the office call `call` on the document `doc`, watched by one line; a
// call that gives a document (open) names the one it gave.
template <class F>
auto Watched(const char* call, int doc, F&& f) -> decltype(f())
{
    OfficeCallLine line(call, doc);
    try {
        if constexpr (std::is_same_v<decltype(f()), int>) {
            const int given = f();
            line.setDoc(given);
            return given;
        } else {
            return f();
        }
    } catch (const std::exception& e) {
        line.failed(e.what());
        throw;
    }
}

}  // namespace vennamor
