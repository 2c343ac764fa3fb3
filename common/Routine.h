#pragma once

#include <QString>
#include <functional>

namespace vennamor {

// Runs the steps of a routine that catches its own errors. Each step carries the
// number of its line; a step that throws is abandoned, reported through
// ShowErrorReport with the routine's path and that number, and the routine goes on
// with its next step. A FollowOnError is not reported: its cause was.
//
//   Routine routine(MainWindowSites::kFillSample);  // "Form1.PushButton2_Click"
//   routine.step(100, [&] { mNameBox->setText("Karvento"); });
class Routine {
public:
    explicit Routine(QString procedurePath);

    const QString& procedurePath() const { return mPath; }

    // Runs one step. True when it finished without an error.
    bool step(int line, const std::function<void()>& body);

    // The test of a condition that governs steps: when the test itself fails, the
    // failure is reported and the governed steps run, as if the test had held.
    bool when(int line, const std::function<bool()>& condition);

    // The test of a condition whose only consequence is a jump (an early return, a
    // loop back): when the test fails, the failure is reported and the routine goes
    // on with its next line, as if the test had not held.
    bool jumpIf(int line, const std::function<bool()>& condition);

private:
    QString mPath;
};

}  // namespace vennamor
