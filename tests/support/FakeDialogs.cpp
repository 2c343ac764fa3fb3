/*
 * Stands in for the user in front of the program's boxes. A box call appends a record to `shown`,
 * runs `onShow` on it, and only then takes its answer from the front of a queue, so the hook can
 * still queue the answer for the box that is open. An empty queue means No or cancelled. The
 * read-back methods turn `shown` into plain string lists for comparing, and boxesAfterTheFirst
 * takes its error lines from reportedLines.
 */
#include "support/FakeDialogs.h"

#include "common/AppTitle.h"

#include <QRegularExpression>

namespace vennamor {

FakeDialogs::FakeDialogs() = default;

FakeDialogs::~FakeDialogs() = default;

void FakeDialogs::information(const QString& caption, const QString& text)
{
    shown.append({Kind::Information, caption, text});
    if (onShow)
        onShow(shown.last());
}

void FakeDialogs::warning(const QString& caption, const QString& text)
{
    shown.append({Kind::Warning, caption, text});
    if (onShow)
        onShow(shown.last());
}

bool FakeDialogs::question(const QString& caption, const QString& text)
{
    shown.append({Kind::Question, caption, text});
    if (onShow)
        onShow(shown.last());
    return questionAnswers.isEmpty() ? false : questionAnswers.takeFirst();
}

QString FakeDialogs::saveFileNameAndType(const QString& title, const QString& filters, const QString&,
                                         QString& selectedFilter, LabelRange* pdfLabels)
{
    // Settled before the record is made, since the record's text is the type the dialog opens on,
    // not the one chosen later.
    selectedFilter = TypeSelectedAtOpening(filters, selectedFilter);
    // The labels are copied, so the record keeps the range the dialog opened on even after
    // *pdfLabels is overwritten below.
    shown.append({Kind::SaveFile, title, selectedFilter, filters.split(QStringLiteral(";;")),
                  pdfLabels ? std::optional<LabelRange>(*pdfLabels) : std::nullopt});
    if (onShow)
        onShow(shown.last());
    // Taken ahead of the cancel check: a cancelled dialog uses up a type answer too, but leaves
    // the label answers in their queue.
    const QString type = saveTypeAnswers.isEmpty() ? QString() : saveTypeAnswers.takeFirst();
    if (saveAnswers.isEmpty())
        return QString();
    if (!type.isEmpty())
        selectedFilter = type;
    if (pdfLabels && !saveLabelsAnswers.isEmpty())
        *pdfLabels = saveLabelsAnswers.takeFirst();
    return saveAnswers.takeFirst();
}

bool FakeDialogs::print(const QString& title, PrintChoice& choice)
{
    shown.append({Kind::Print, title, choice.printer, {}, choice.labels});
    if (onShow)
        onShow(shown.last());
    if (printAnswers.isEmpty())
        return false;
    choice = printAnswers.takeFirst();
    return true;
}

QStringList FakeDialogs::texts() const
{
    QStringList result;
    for (const Shown& s : shown)
        result << s.text;
    return result;
}

QStringList FakeDialogs::reportedLines() const
{
    static const QRegularExpression where(
        QStringLiteral("in Quarnello2021/08/31\\.(\\S+) at line (\\d+)\\r\\r"));
    QStringList result;
    for (const Shown& s : shown) {
        if (s.kind != Kind::Warning)
            continue;
        const QRegularExpressionMatch m = where.match(s.text);
        // A text that does not match goes in whole, so there is exactly one entry per warning and
        // a caller can walk the warnings and this list side by side.
        result << (m.hasMatch() ? m.captured(1) + QLatin1Char(':') + m.captured(2) : s.text);
    }
    return result;
}

QStringList FakeDialogs::boxesAfterTheFirst(bool withFirstLine) const
{
    QStringList boxes;
    const QStringList lines = reportedLines();
    int report = 0;
    for (int i = 1; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        switch (s.kind) {
        case Kind::Question:
            boxes << QStringLiteral("ask: ") + s.text;
            break;
        case Kind::Information:
            boxes << QStringLiteral("info: ") + s.text;
            break;
        case Kind::Warning:
            // When the text has no carriage return, indexOf gives -1 and left(-1) keeps all of it.
            boxes << QStringLiteral("error: ") + lines.value(report++) +
                         (withFirstLine ? QLatin1Char(' ') + s.text.left(s.text.indexOf(QLatin1Char('\r')))
                                        : QString());
            break;
        case Kind::SaveFile:
        case Kind::Print:
            boxes << QStringLiteral("dialog");
            break;
        }
        if ((s.kind == Kind::Question || s.kind == Kind::Information) && s.caption != ApplicationTitle())
            boxes << QStringLiteral("caption: ") + s.caption;
    }
    return boxes;
}

}  // namespace vennamor
