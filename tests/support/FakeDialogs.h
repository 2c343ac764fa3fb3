#pragma once

#include "common/TestSeams.h"
#include "widgets/Dialogs.h"
#include "widgets/TestSeams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vennamor {

// Answers the program's boxes in tests and records each one. In place of the real
// boxes from construction to destruction; the dialogs of before come back after it.
class FakeDialogs : public Dialogs {
public:
    enum class Kind { Information, Warning, Question, SaveFile, Print };
    struct Shown {
        Kind kind;
        QString caption;         // for SaveFile and Print: the title
        QString text;            // for SaveFile: the file type selected as it opens; for Print:
                                 // the printer it opens on
        QStringList types = {};  // for SaveFile: every file type offered, in order
        // for Print, and SaveFile offering them: the labels it opens on
        std::optional<LabelRange> labels = std::nullopt;
    };

    FakeDialogs();
    ~FakeDialogs() override;

    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    QString saveFileNameAndType(const QString& title, const QString& filters, const QString& fileName,
                                QString& selectedFilter, LabelRange* pdfLabels) override;
    bool print(const QString& title, PrintChoice& choice) override;

    // Answers for the next questions and save dialogs, taken in order; when they run
    // out, questions are answered No and save dialogs cancelled.
    QList<bool> questionAnswers;
    QStringList saveAnswers;
    // The file type chosen with each save answer, taken in order; when they run out
    // (or one is empty) the type selected as the dialog opened stays chosen.
    QStringList saveTypeAnswers;
    // The labels chosen in each save dialog that offers them and is answered, taken
    // in order; when they run out, the labels it opened on stay chosen.
    QList<LabelRange> saveLabelsAnswers;
    // Answers for the next print dialogs, taken in order; when they run out, the
    // print dialog is cancelled.
    QList<PrintChoice> printAnswers;
    // Runs while a box is open (after it is recorded), e.g. to look at the windows.
    std::function<void(const Shown&)> onShow;

    QList<Shown> shown;
    // The texts of all boxes shown, in order.
    QStringList texts() const;
    // The error reports only, as (path, line) read back from their text: "Form1.X:110".
    QStringList reportedLines() const;
    // The boxes after the first one (the dialog a test answers), a line each: "ask:
    // text", "info: text", "error: path:line" and "dialog" for a file or print dialog.
    // With `withFirstLine` an error adds its description's first line; a question or
    // information box captioned other than the application title adds "caption: ...".
    QStringList boxesAfterTheFirst(bool withFirstLine) const;
    void clear() { shown.clear(); }

private:
    DialogsOverride mInPlace{*this};
    // What the code below the windows has for the user comes to these boxes too, as
    // in the program.
    UserChannelOverride mChannel{DialogsChannel()};
};

}  // namespace vennamor
