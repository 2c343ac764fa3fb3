#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace vennamor {

// Runs a command-line tool and gives its standard output; empty (with a warning
// naming the tool and its error output) when it fails or takes longer than `ms`.
QByteArray RunTool(const QString& program, const QStringList& args, int ms = 120000);

// The text of a Word 97-2003 document as antiword, a reader that is not the
// office's, sees it.
QString AntiwordText(const QString& document);

// Converts `file` with the office itself (soffice --convert-to `format`, a filter
// name may follow a colon) into `outDir`, with a profile of its own in
// `profileDir`. The converted file's path, or empty when the office made none.
QString ConvertWithOffice(const QString& file, const QString& format, const QString& extension,
                          const QString& outDir, const QString& profileDir);

struct PdfWord {
    QString text;
    QRectF box;  // points from the page's top-left
};

// The words of each of the thirty labels of the 30-up stock (2-5/8 x 1 inch, three
// across from 3/16 inch, ten down from 1/2 inch), in reading order, with a word that
// crosses its label's edge by more than 0.02 inch named instead.
QStringList LabelTexts(const QList<PdfWord>& words);

// The words of a PDF with their boxes (pdftotext -bbox), and its page count.
QList<PdfWord> PdfWords(const QString& pdf, int* pages = nullptr);

}  // namespace vennamor
