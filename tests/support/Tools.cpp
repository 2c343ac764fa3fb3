/*
 * Runs outside programs and turns their output into values a test can compare. RunTool starts each
 * of them and gives empty bytes on failure, which the readers pass on as empty text or no words.
 * PdfWords supplies the boxes that LabelTexts sorts into labels.
 */
#include "support/Tools.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QXmlStreamReader>

namespace vennamor {

QByteArray RunTool(const QString& program, const QStringList& args, int ms)
{
    QProcess p;
    p.start(program, args);
    // Covers a failed start, a timeout, a crash and a non-zero exit alike. After a timeout the
    // tool still runs, so it is killed and waited for below.
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(' ') << "failed:" << p.readAllStandardError();
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

QString AntiwordText(const QString& document)
{
    return QString::fromUtf8(
        RunTool(QStringLiteral("antiword"), {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), document}));
}

QString ConvertWithOffice(const QString& file, const QString& format, const QString& extension,
                          const QString& outDir, const QString& profileDir)
{
    QDir().mkpath(outDir);
    // The result is not looked at: whether the conversion worked is judged by the file it should
    // have made.
    RunTool(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
             format, QStringLiteral("--outdir"), outDir, file});
    // Only the last suffix is replaced: a.b.doc with the extension pdf gives a.b.pdf. The
    // extension has to be the one the office gives that format.
    const QString out =
        outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + extension;
    // The size is 0 for a missing file too, so both a missing and an empty result give an empty
    // path.
    return QFileInfo(out).size() > 0 ? out : QString();
}

QList<PdfWord> PdfWords(const QString& pdf, int* pages)
{
    QList<PdfWord> words;
    int pageCount = 0;
    QXmlStreamReader xml(
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++pageCount;
        } else if (xml.name() == QLatin1String("word")) {
            // Taken before readElementText, which moves the reader on to the word's end tag.
            const auto a = xml.attributes();
            const QPointF topLeft(a.value(QLatin1String("xMin")).toDouble(),
                                  a.value(QLatin1String("yMin")).toDouble());
            const QPointF bottomRight(a.value(QLatin1String("xMax")).toDouble(),
                                      a.value(QLatin1String("yMax")).toDouble());
            words << PdfWord{xml.readElementText(), QRectF(topLeft, bottomRight)};
        }
    }
    if (pages)
        *pages = pageCount;
    return words;
}

// The words of each of the thirty labels of the 30-up stock, in reading order, with
// a word that crosses its label's edge named instead.
QStringList LabelTexts(const QList<PdfWord>& words)
{
    const double tolerance = 0.02 * 72;
    QStringList labels;
    for (int i = 0; i < 30; ++i) {
        const int r = i / 3, c = i % 3;
        // In points, 72 to the inch. For i = 4, row 1 and column 1, the left edge is 2.9375 * 72 =
        // 211.5 and the top 1.5 * 72 = 108.
        const QRectF label((0.1875 + 2.75 * c) * 72, (0.5 + r) * 72, 2.625 * 72, 72);
        QStringList inside;
        for (const PdfWord& w : words) {
            // The centre decides the label, so a word belongs to one at most; one centred in a
            // margin or in the 9-point gap between columns appears nowhere.
            if (!label.contains(w.box.center()))
                continue;
            inside << (label.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(w.box)
                           ? w.text
                           : QStringLiteral("<%1 crosses the edge>").arg(w.text));
        }
        // Added for an empty label too, as an empty string, so the index in the list is always the
        // label's position.
        labels << inside.join(QLatin1Char(' '));
    }
    return labels;
}

}  // namespace vennamor
