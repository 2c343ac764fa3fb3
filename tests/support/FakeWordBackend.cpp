/*
 * Plays a word processor in memory: a document is a string under a number, and the state a test
 * sets or reads sits in a Control shared with the test. The document calls first go through
 * enter(), which records them and throws if told to, and then through text(), which throws unless
 * the document is open. Only then do they change the string or write a file. holding() and
 * answers() bypass enter() and count themselves instead. FakeWordFactory makes such backends on
 * request and keeps their Controls, so a test can read them after the backend is gone.
 */
#include "support/FakeWordBackend.h"

#include "common/AppError.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace vennamor {

namespace {

QString Quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString Flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// Cuts each call at its first parenthesis, which is the one after the member name, so parentheses
// inside a path or a search text do no harm.
QStringList FakeWordBackend::Control::names() const
{
    QStringList out;
    for (const QString& c : calls) {
        out << c.left(c.indexOf(QLatin1Char('(')));
    }
    return out;
}

FakeWordBackend::FakeWordBackend(std::shared_ptr<Control> control) : mControl(std::move(control))
{}

FakeWordBackend::~FakeWordBackend()
{
    mControl->destroyed = true;
}

// Records before it fails, so a call that throws is still found in `calls`. The key looked up is
// the bare member name, not the call with its arguments.
void FakeWordBackend::enter(const QString& member, const QString& call)
{
    mControl->calls << call;
    const auto it = mControl->failWith.constFind(member);
    if (it != mControl->failWith.constEnd()) {
        throw std::runtime_error(it->toStdString());
    }
}

// The open set decides, not the map: `texts` keeps closed documents, and operator[] would quietly
// add an entry for an unknown number. The reference given back is the stored text itself, so
// writing to it changes the document.
QString& FakeWordBackend::text(DocId doc)
{
    if (!mControl->open.contains(doc)) {
        throw std::runtime_error("No such document is open");
    }
    return mControl->texts[doc];
}

WordBackend::DocId FakeWordBackend::open(const QString& path, bool readOnly)
{
    enter(QStringLiteral("open"), QStringLiteral("open(%1, readOnly=%2)").arg(Quoted(path), Flag(readOnly)));
    // Comes after the call is recorded and before a number is used up, so the next successful open
    // still gets the next number in line.
    if (mControl->giveNone.contains(QStringLiteral("open"))) {
        return 0;
    }
    QString content;
    // With a text set, the path is only recorded; the file need not exist.
    if (mControl->openText) {
        content = *mControl->openText;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(
                QStringLiteral("Could not open %1: %2").arg(path, file.errorString()).toStdString());
        }
        content = QString::fromUtf8(file.readAll());
    }
    // Counts from 1, as 0 means no document, and a number is not used again after its document
    // closes.
    const DocId doc = ++mLast;
    mControl->texts[doc] = content;
    mControl->open.insert(doc);
    return doc;
}

void FakeWordBackend::replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                                 bool matchWholeWord)
{
    // The strings go in through one arg() call, which fills their places together, so a "%4"
    // inside the search or replacement text is not taken for a place to fill.
    enter(QStringLiteral("replaceAll"),
          QStringLiteral("replaceAll(%1, %2, %3, matchCase=%4, matchWholeWord=%5)")
              .arg(doc)
              .arg(Quoted(search), Quoted(replacement), Flag(matchCase), Flag(matchWholeWord)));
    QString& t = text(doc);
    if (!matchWholeWord) {
        t.replace(search, replacement, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        return;
    }
    // The search text is escaped to match literally, and the word boundaries keep "Name" from
    // matching inside "Names".
    QRegularExpression word(
        QStringLiteral("\\b") + QRegularExpression::escape(search) + QStringLiteral("\\b"),
        matchCase ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption);
    // Replaced piece by piece so the replacement stays literal.
    QString out;
    // End of the last match, where the next untouched piece starts. Replacing "Name" by "Ada" in
    // "Name Names" gives "Ada" with `from` at 4, then the tail " Names": "Ada Names".
    qsizetype from = 0;
    for (auto it = word.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        out += t.mid(from, m.capturedStart() - from) + replacement;
        from = m.capturedEnd();
    }
    t = out + t.mid(from);
}

void FakeWordBackend::saveAs(DocId doc, const QString& path)
{
    enter(QStringLiteral("saveAs"), QStringLiteral("saveAs(%1, %2)").arg(doc).arg(Quoted(path)));
    // Looked up before the give-none check and before the file is opened, so saving a closed
    // document throws in either case and leaves an existing file as it was.
    const QString& t = text(doc);
    if (mControl->giveNone.contains(QStringLiteral("saveAs"))) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(t.toUtf8()) < 0) {
        throw std::runtime_error(
            QStringLiteral("Could not save %1: %2").arg(path, file.errorString()).toStdString());
    }
}

QList<int> FakeWordBackend::fitLabelLines(DocId doc)
{
    enter(QStringLiteral("fitLabelLines"), QStringLiteral("fitLabelLines(%1)").arg(doc));
    // Called only for its check: a document that is not open throws.
    text(doc);
    return mControl->cutLines;
}

// The mark goes into the stored text, so a later saveAs or exportPdf carries it, and a second call
// adds a second mark.
void FakeWordBackend::emptyLabelsOutside(DocId doc, int first, int last)
{
    enter(QStringLiteral("emptyLabelsOutside"),
          QStringLiteral("emptyLabelsOutside(%1, %2, %3)").arg(doc).arg(first).arg(last));
    // The double's export writes the text, so a PDF of emptied labels tells so.
    text(doc) += QStringLiteral(" [labels %1 to %2]").arg(first).arg(last);
}

void FakeWordBackend::close(DocId doc)
{
    enter(QStringLiteral("close"), QStringLiteral("close(%1)").arg(doc));
    text(doc);
    // Only the open mark goes; the text stays in `texts` for the test to read. Closing the same
    // document again throws.
    mControl->open.remove(doc);
}

QByteArray FakeWordBackend::renderFirstPage(DocId doc, double pixelsPerInch)
{
    enter(QStringLiteral("renderFirstPage"),
          pixelsPerInch == kSnapshotPixelsPerInch
              ? QStringLiteral("renderFirstPage(%1)").arg(doc)
              : QStringLiteral("renderFirstPage(%1, %2 ppi)").arg(doc).arg(pixelsPerInch));
    text(doc);
    if (mControl->giveNone.contains(QStringLiteral("renderFirstPage"))) {
        return {};
    }
    return pagePicture(pixelsPerInch);
}

WordBackend::Holding FakeWordBackend::holding()
{
    // Counted before the told failure, so failed requests are included.
    ++mControl->holdingAsked;
    const auto fail = mControl->failWith.constFind(QStringLiteral("holding"));
    if (fail != mControl->failWith.constEnd())
        throw std::runtime_error(fail->toStdString());
    return Holding{int(mControl->open.size()) + mControl->strayDocuments, mControl->memoryKiB};
}

bool FakeWordBackend::answers(std::chrono::seconds limit)
{
    (void)limit;
    ++mControl->answersAsked;
    // A frozen office is given up at once, without waiting out the limit. The kill has to be set
    // before running() is asked, which then gives false.
    if (mControl->frozen)
        mControl->killed = true;
    return running();
}

void FakeWordBackend::warmUp(const QByteArray& templateBytes)
{
    enter(QStringLiteral("warmUp"), QStringLiteral("warmUp(%1 bytes)").arg(templateBytes.size()));
}

void FakeWordBackend::quit()
{
    // Runs before the call is recorded: while a test holds the quit here, "quit()" is not yet in
    // `calls` and the documents still count as open.
    if (mControl->duringQuit)
        mControl->duringQuit();
    enter(QStringLiteral("quit"), QStringLiteral("quit()"));
    // Not reached when quit is told to fail, so the documents then stay open.
    mControl->open.clear();
}

void FakeWordBackend::exportPdf(DocId doc, const QString& path)
{
    enter(QStringLiteral("exportPdf"), QStringLiteral("exportPdf(%1, %2)").arg(doc).arg(Quoted(path)));
    const QString& t = text(doc);
    QFile file(path);
    const QByteArray bytes = pdfBytes(t);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error(
            QStringLiteral("Could not export %1: %2").arg(path, file.errorString()).toStdString());
    }
}

QByteArray FakeWordBackend::pdfBytes(const QString& text)
{
    return QByteArrayLiteral("%PDF-1.7 (made by the test double)\n") + text.toUtf8();
}

QByteArray FakeWordBackend::pagePicture(double pixelsPerInch)
{
    // The size and the painter share this factor, so the drawing below keeps to 680 x 880
    // coordinates. At twice the snapshot's resolution the page is 1360 x 1760.
    const double scale = pixelsPerInch / kSnapshotPixelsPerInch;
    QImage page(int(std::lround(680 * scale)), int(std::lround(880 * scale)), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.scale(scale, scale);
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(40, 40, 600, 800);
    p.fillRect(100, 100, 200, 60, Qt::darkBlue);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes;
}

FakeWordFactory::FakeWordFactory()
    : mOverride([this]() -> std::unique_ptr<WordApplication> {
          // Counted before the told failure, which therefore adds to `creations` but leaves no
          // entry in `backends`.
          ++creations;
          if (!failCreation.isEmpty()) {
              throw AppError(failCreation);
          }
          auto control = std::make_shared<FakeWordBackend::Control>();
          if (setup) {
              setup(*control);
          }
          backends.push_back(control);
          return std::make_unique<WordApplication>(std::make_unique<FakeWordBackend>(control));
      })
{}

}  // namespace vennamor
