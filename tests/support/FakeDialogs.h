#pragma once

#include "common/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Answers the program's boxes in tests and records each one. In place of the real
// boxes from construction to destruction; the dialogs of before come back after it.
class FakeDialogs : public Dialogs {
public:
    enum class Kind { Information, Warning, Question, SaveFile };
    struct Shown {
        Kind kind;
        QString caption;  // for SaveFile: the title
        QString text;     // for SaveFile: the filter
    };

    FakeDialogs();
    ~FakeDialogs() override;

    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& fileName) override;

    // Answers for the next questions and save dialogs, taken in order; when they run
    // out, questions are answered No and save dialogs cancelled.
    QList<bool> questionAnswers;
    QStringList saveAnswers;
    // Runs while a box is open (after it is recorded), e.g. to look at the windows.
    std::function<void(const Shown&)> onShow;

    QList<Shown> shown;
    // The texts of all boxes shown, in order.
    QStringList texts() const;
    // The error reports only, as (path, line) read back from their text: "Form1.X:110".
    QStringList reportedLines() const;
    void clear() { shown.clear(); }

private:
    DialogsOverride mInPlace{*this};
};
