// Values too long for a label, with the real office: the run sets their lines
// smaller until they fit, and leaves a sheet that fits exactly as it was.
#include "common/RunFileNames.h"
#include "labels/LabelSheet.h"
#include "labels/OfficeModule.h"
#include "labels/TemplateResource.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/ForwardingBackend.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"
#include "support/ValuesHost.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vennamor {

namespace {

// The label's cell on the page, in points from the page's top-left: 2-5/8 by 1 inch,
// three across from 3/16 inch, ten down from 1/2 inch.
QRectF CellOf(int label)
{
    const int r = label / 3, c = label % 3;
    return QRectF((0.1875 + 2.75 * c) * 72, (0.5 + r) * 72, 2.625 * 72, 72);
}

// A word is in its cell when its middle is; it lies inside when its whole box does.
QList<PdfWord> WordsIn(const QList<PdfWord>& words, const QRectF& cell)
{
    QList<PdfWord> in;
    for (const PdfWord& w : words) {
        if (cell.contains(w.box.center()))
            in << w;
    }
    return in;
}

// The words' lines: words whose boxes share their vertical middle (to half a point)
// are on one line. Top to bottom, each as the box around its words.
QList<QRectF> LinesOf(QList<PdfWord> words)
{
    std::sort(words.begin(), words.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.center().y() < b.box.center().y(); });
    QList<QRectF> lines;
    for (const PdfWord& w : words) {
        if (!lines.isEmpty() && std::abs(lines.last().center().y() - w.box.center().y()) < 0.5)
            lines.last() = lines.last().united(w.box);
        else
            lines << w.box;
    }
    return lines;
}

// The words in reading order: line by line, left to right.
QString Joined(QList<PdfWord> words)
{
    const QList<QRectF> lines = LinesOf(words);
    const auto lineOf = [&](const PdfWord& w) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const QRectF& l) { return l.contains(w.box.center()); }) -
               lines.begin();
    };
    std::stable_sort(words.begin(), words.end(), [&](const PdfWord& a, const PdfWord& b) {
        const auto la = lineOf(a), lb = lineOf(b);
        return la != lb ? la < lb : a.box.left() < b.box.left();
    });
    QStringList texts;
    for (const PdfWord& w : words)
        texts << w.text;
    return texts.join(QLatin1Char(' '));
}

// Where two long texts part, with some of each from there.
QString FirstDifference(const QString& a, const QString& b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 80);
    return QStringLiteral("at %1:\n%2\n---\n%3").arg(at).arg(a.mid(from, 300), b.mid(from, 300));
}

// The words of a line of values, as pdftotext splits them.
QString WordsOf(const QStringList& lines)
{
    return lines.join(QLatin1Char(' ')).simplified();
}

// The flat XML the office makes of a saved document, without what tells one saving
// from another (its dates, its statistics): the text and every format of it.
QString DocumentContent(const QString& doc, const QString& folder, const QString& profile)
{
    const QString flat =
        ConvertWithOffice(doc, QStringLiteral("fodt"), QStringLiteral("fodt"), folder, profile);
    QString xml = QString::fromUtf8(ReadBytes(flat));
    for (const char* part : {"meta", "settings"})
        xml.remove(QRegularExpression(QStringLiteral("<office:%1>.*</office:%1>").arg(QLatin1String(part)),
                                      QRegularExpression::DotMatchesEverythingOption));
    return xml;
}

// The notice of a run whose labels lose words of the lines `cut` (0 to 2); empty when
// none does.
QString NoticeFor(const QList<int>& cut)
{
    const QStringList names = {"the Name line", "the Address line", "the City, State and Zip Code line"};
    QStringList lines;
    for (int i : cut)
        lines << names[i];
    if (lines.isEmpty())
        return QString();
    const QString named =
        lines.size() == 1 ? lines[0] : lines.mid(0, lines.size() - 1).join(", ") + " and " + lines.last();
    return QStringLiteral("Some words do not fit on the labels, even in the smallest print, and are left off "
                          "the sheet: %1. Shorten %2 before you print.")
        .arg(named, lines.size() == 1 ? "it" : "them");
}

// Whether the picture's ink in the label's cell lies where the PDF has the label's
// lines: every line has ink in its box, and there is no ink beside the lines. The
// picture is at 80 pixels per inch; a pixel or two either way is rounding.
bool SameLines(const QImage& picture, const QRectF& cell, const QList<QRectF>& lines, QString* why)
{
    const double scale = 80.0 / 72;
    // The text begins right of the label's picture.
    const int left = int(std::ceil((cell.left() + 0.55 * 72) * scale)), right = int(cell.right() * scale) - 2;
    const int top = int(std::ceil(cell.top() * scale)) + 1, bottom = int(cell.bottom() * scale) - 1;
    auto inkAt = [&](int y) {
        for (int x = left; x < right; ++x) {
            if (qGray(picture.pixel(x, y)) < 128)
                return true;
        }
        return false;
    };
    auto nearALine = [&](int y) {
        return std::any_of(lines.begin(), lines.end(), [&](const QRectF& l) {
            return y >= l.top() * scale - 2 && y <= l.bottom() * scale + 2;
        });
    };
    for (const QRectF& l : lines) {
        bool ink = false;
        for (int y = int(l.top() * scale); y <= int(std::ceil(l.bottom() * scale)) && !ink; ++y)
            ink = inkAt(y);
        if (!ink) {
            *why = QStringLiteral("no ink in the picture where the line at %1 pt is").arg(l.top());
            return false;
        }
    }
    for (int y = top; y < bottom; ++y) {
        if (inkAt(y) && !nearALine(y)) {
            *why = QStringLiteral("ink in the picture at row %1, where the PDF has no line").arg(y);
            return false;
        }
    }
    return true;
}

// One office handed to run after run, as the pool keeps a spare: a run's quit asks it
// what it holds (`held`: its documents), as the pool does before it keeps an office,
// and puts it back in `slot` for the next run.
class KeptOffice : public ForwardingBackend {
public:
    KeptOffice(std::unique_ptr<WordBackend>& slot, int& held)
        : ForwardingBackend(std::move(slot)), mSlot(slot), mHeld(held)
    {}
    void quit() override
    {
        std::unique_ptr<WordBackend> office = release();
        mHeld = office->holding().documents;
        mSlot = std::move(office);
    }

private:
    std::unique_ptr<WordBackend>& mSlot;
    int& mHeld;
};

// Counts the office's loads of a template copy ahead of a run, from its debug lines,
// while it lives.
class ReadyLoads {
public:
    ReadyLoads()
    {
        sCount = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("vennamor.office.debug=true"));
        sPrevious = qInstallMessageHandler(&ReadyLoads::handle);
    }
    ~ReadyLoads()
    {
        qInstallMessageHandler(sPrevious);
        QLoggingCategory::setFilterRules(QString());
    }
    int loaded() const { return sCount; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtDebugMsg && text.startsWith(QLatin1String("ready template: ok"))) {
            ++sCount;
            return;
        }
        if (type != QtDebugMsg && sPrevious)
            sPrevious(type, context, text);
    }
    static inline std::atomic<int> sCount{0};
    static inline QtMessageHandler sPrevious = nullptr;
};

}  // namespace

class TestFitOffice : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init()
    {
        setUp();
        offices = OwnOffices();
    }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        offices.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void sheet_data()
    {
        QTest::addColumn<QStringList>("values");
        // The lines a label shows, and which of the three lines are set smaller
        // ("-") or keep the template's size ("=").
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("sizes");
        const QStringList typed = kTypedValues;
        auto with = [&](int box, const QString& value) {
            QStringList v = typed;
            v[box] = value;
            return v;
        };
        QTest::newRow("typed values") << typed << 3 << "===";
        QTest::newRow("long but fits") << with(0, "Alexandra Montgomery") << 3 << "===";
        QTest::newRow("empty values") << QStringList(5, QString()) << 1 << "===";
        QTest::newRow("name just too long") << with(0, "Dr. Alexandra Montgomery-Fitz") << 3 << "-==";
        QTest::newRow("long name") << with(0, "Dr. Alexandra Montgomery-Fitzgerald") << 3 << "-==";
        QTest::newRow("long address") << with(1, "12345 North Martin Luther King Jr Blvd") << 3 << "=-=";
        // Too long for one line at the smallest size: it wraps, within the row.
        QTest::newRow("address too long for 6 pt")
            << with(1, "12345 North Martin Luther King Jr Boulevard, Apt 12B") << 4 << "=-=";
        QTest::newRow("long city line") << with(2, "Llanfairpwllgwyngyll-on-the-Marsh") << 3 << "==-";
        QTest::newRow("Cyrillic and Greek") << with(1, "ул. Ленина 5, Οδός Αθηνάς 12") << 3 << "=-=";
        // Four lines still stand within the row; five do not.
        QTest::newRow("line break") << with(0, "Ada Quill\nand Bram Quill") << 4 << "===";
        QTest::newRow("two line breaks") << with(0, "Ada Quill\nand Bram Quill\nand Cleo") << 5 << "---";
    }

    // Every character of every label lies inside its cell, on the lines expected, in
    // the saved document as the office reads it back; lines that fit keep their size
    // and a sheet that fits is the document the run made before it fitted lines.
    void sheet()
    {
        QFETCH(QStringList, values);
        QFETCH(int, lines);
        QFETCH(QString, sizes);
        ValuesHost host(values);
        run(host);
        QVERIFY(!host.picture.isNull());
        const QString pdf = ConvertWithOffice(host.document, "pdf", "pdf", env->root() + "/pdf", profile());
        QVERIFY(!pdf.isEmpty());
        const QList<PdfWord> words = PdfWords(pdf);
        const QStringList labelLines = {values[0], values[1],
                                        CityStateZipLine(values[2], values[3], values[4])};
        const QList<QRectF> plain = plainLines();
        for (int label = 0; label < 30; ++label) {
            const QRectF cell = CellOf(label);
            const QList<PdfWord> in = WordsIn(words, cell);
            QCOMPARE(Joined(in), WordsOf(labelLines));
            for (const PdfWord& w : in)
                QVERIFY2(cell.contains(w.box), qPrintable(w.text + " crosses its cell's edge"));
            QCOMPARE(LinesOf(in).size(), lines);
        }
        // The size of each line against the typed values' lines of the template's size.
        const QList<QRectF> first = LinesOf(WordsIn(words, CellOf(0)));
        if (lines == 3) {
            for (int i = 0; i < 3; ++i) {
                const bool smaller = first[i].height() < plain[i].height() - 0.5;
                QVERIFY2(smaller == (sizes[i] == '-'), qPrintable(QStringLiteral("line %1").arg(i + 1)));
            }
        } else {
            // Each line set smaller shows as one line or more, each lower than one of
            // the template's size.
            const auto smaller = std::count_if(first.begin(), first.end(), [&](const QRectF& l) {
                return l.height() < plain[0].height() - 0.5;
            });
            if (sizes == "===")
                QCOMPARE(smaller, 0);
            else
                QVERIFY(smaller >= lines - sizes.count('='));
        }
        if (sizes == "===") {
            const QString made = DocumentContent(host.document, env->root() + "/fitted", profile());
            const QString without = DocumentContent(unfitted(values), env->root() + "/unfitted", profile());
            QVERIFY2(made == without, qPrintable(FirstDifference(made, without)));
        }
        QString why;
        QVERIFY2(SameLines(host.picture, CellOf(0), first, &why), qPrintable(why));
    }

    // A name no size can fit stays at the smallest and wraps: it begins at the top of
    // the label, so what the row cuts off is the end of the label, never the name's
    // beginning. The run says that all three lines lose words.
    void nameTooLongForAnySize()
    {
        QString name;
        while (name.size() < 300)
            name += QStringLiteral("Bartholomew ");
        name.truncate(300);
        QStringList values = kTypedValues;
        values[0] = name;
        ValuesHost host(values);
        QStringList notices;
        run(host, &notices);
        QCOMPARE(notices, QStringList{NoticeFor({0, 1, 2})});
        const QString pdf = ConvertWithOffice(host.document, "pdf", "pdf", env->root() + "/pdf", profile());
        QVERIFY(!pdf.isEmpty());
        const QList<PdfWord> words = PdfWords(pdf);
        for (int label = 0; label < 30; ++label) {
            const QRectF cell = CellOf(label);
            const QList<PdfWord> in = WordsIn(words, cell);
            QVERIFY(in.size() > 3);
            QCOMPARE(in.first().text, QStringLiteral("Bartholomew"));
            QVERIFY2(in.first().box.top() >= cell.top() && in.first().box.top() < cell.top() + 0.2 * 72,
                     qPrintable(QStringLiteral("the name begins at %1 pt").arg(in.first().box.top())));
            // The smallest size: a line of 6 pt text is well under 8 pt high.
            QVERIFY(in.first().box.height() < 8);
        }
    }

    // Values that even the smallest size cannot hold: the sheet is still made, and
    // the run says once which lines lose words, the very lines whose words the saved
    // sheet leaves out. What the labels show is the beginning of their text.
    void wordsLeftOffAreSaid_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("cut");  // the lines that must be among those named
        const QString name78 =
            "Maximilian Alexander Bartholomew Fitzgerald-Worthington of Lower Glenmorrowsbye";
        const QString address105 =
            "Suite 410, Northeastern Commerce and Innovation Tower, 12345 Old Lighthouse "
            "Keepers Memorial Parkway East";
        const QString city174 = "Saint Bartholomew-under-Whitcombe-by-the-Marsh in the Greater Metropolitan "
                                "Borough of Llanfairpwllgwyngyll and Lower Thistlewood Commons with Upper "
                                "Cranberry Hollow Junctions";
        QTest::newRow("78, 105 and 174 characters")
            << QStringList{name78, address105, city174, "NH", "04719"} << QList<int>{2};
        QStringList longCity = kTypedValues;
        longCity[2] = (city174 + ' ').repeated(3).trimmed();
        QTest::newRow("a city of 524 characters") << longCity << QList<int>{2};
    }
    void wordsLeftOffAreSaid()
    {
        QFETCH(QStringList, values);
        QFETCH(QList<int>, cut);
        ValuesHost host(values);
        QStringList notices;
        run(host, &notices);
        const QString pdf = ConvertWithOffice(host.document, "pdf", "pdf", env->root() + "/pdf", profile());
        QVERIFY(!pdf.isEmpty());
        const QList<PdfWord> words = PdfWords(pdf);
        const QStringList lines = {values[0], values[1], CityStateZipLine(values[2], values[3], values[4])};
        const auto letters = [](QString text) { return text.remove(QRegularExpression("\\s")); };
        const QString full = letters(lines.join(QString()));
        QList<int> left;
        for (int label = 0; label < 30; ++label) {
            const QString shown = letters(Joined(WordsIn(words, CellOf(label))));
            QVERIFY2(full.startsWith(shown), qPrintable(FirstDifference(shown, full)));
            QList<int> lost;
            qsizetype upTo = 0;
            for (int i = 0; i < 3; ++i) {
                upTo += letters(lines[i]).size();
                if (shown.size() < upTo)
                    lost << i;
            }
            if (label == 0)
                left = lost;
            QCOMPARE(lost, left);
        }
        for (int i : cut)
            QVERIFY2(left.contains(i), qPrintable(QStringLiteral("line %1 is whole").arg(i + 1)));
        QCOMPARE(notices, QStringList{NoticeFor(left)});
    }

    // One office kept between runs, as the program's spare is: twenty runs in a row,
    // long values among them, each but the first from the template copy the office
    // loaded ahead. Each sheet has its own values on all thirty labels and nothing of
    // the run before, and values that fit, pressed after a fitted run, make the
    // document a fresh office makes of them: the template's sizes are back.
    void runsInARowFromTheReadyTemplate()
    {
        offices.reset();
        ReadyLoads ready;
        // Warmed with the template, as a spare is before a press takes it.
        std::unique_ptr<WordBackend> office = CreateWordBackend();
        office->warmUp(ReadTemplateResource());
        int held = -1;
        auto kept = std::make_unique<WordFactoryOverride>(
            [&] { return std::make_unique<WordApplication>(std::make_unique<KeptOffice>(office, held)); });
        // Each line holds a word of its run's own, which the text of a label's cell
        // keeps whole however the reader wraps the cell.
        const auto valuesOf = [](int i) {
            QStringList v = {QStringLiteral("Ada Quill N%1x").arg(i),
                             QStringLiteral("9 Lantern Row A%1x").arg(i), QStringLiteral("Fenwick"),
                             QStringLiteral("VT"), QStringLiteral("05%1").arg(400 + i)};
            if (i % 4 == 1) {
                v[0] = QStringLiteral("Dr. Alexandra Montgomery-Fitzgerald N%1x").arg(i);
                v[1] = QStringLiteral("12345 North Martin Luther King Jr Boulevard, Apt A%1x").arg(i);
            }
            return v;
        };
        const auto wordsOf = [](int i) {
            return QStringList{QStringLiteral("N%1x").arg(i), QStringLiteral("A%1x").arg(i),
                               QStringLiteral("05%1").arg(400 + i)};
        };
        std::unique_ptr<ValuesHost> afterFitted;
        for (int i = 0; i < 20; ++i) {
            auto host = std::make_unique<ValuesHost>(valuesOf(i));
            // Every word fits at some size: no box, not even a notice.
            run(*host);
            const QString text = AntiwordText(host->document);
            for (const QString& word : wordsOf(i))
                QVERIFY2(text.count(word) == 30, qPrintable(QStringLiteral("run %1: %2").arg(i).arg(word)));
            for (int before = 0; before < i; ++before) {
                for (const QString& word : wordsOf(before))
                    QVERIFY2(!text.contains(word), qPrintable(QStringLiteral("run %1: %2").arg(i).arg(word)));
            }
            QVERIFY(!text.contains(QStringLiteral("Company Name")));
            QCOMPARE(held, 0);
            dialogs->clear();
            if (i == 2)
                afterFitted = std::move(host);
        }
        // Every run after the first, which told the office the template's name.
        QCOMPARE(ready.loaded(), 19);
        kept.reset();
        QVERIFY(office);
        office->quit();
        office.reset();

        offices = OwnOffices();
        ValuesHost fresh(valuesOf(2));
        run(fresh);
        const QString a = DocumentContent(afterFitted->document, env->root() + "/kept", profile());
        const QString b = DocumentContent(fresh.document, env->root() + "/fresh", profile());
        QVERIFY(!a.isEmpty());
        QVERIFY2(a == b, qPrintable(FirstDifference(a, b)));
    }

private:
    // A run that shows no box but, when `notices` is given, the notices it gathers.
    void run(ValuesHost& host, QStringList* notices = nullptr)
    {
        SheetEngine engine;
        engine.run(host, {QStringLiteral("Form1.PushButton6_Click"), QStringLiteral("Form1.SaveDocAsJPG")});
        QStringList shown;
        for (const FakeDialogs::Shown& box : dialogs->shown) {
            if (notices && box.kind == FakeDialogs::Kind::Information)
                *notices << box.text;
            else
                shown << box.text;
        }
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
        QVERIFY(!engine.running());
        QVERIFY(QFileInfo(host.document).size() > 0);
    }

    QString profile() const { return env->root() + "/profile"; }

    // The first label's lines of the typed values, at the template's size.
    QList<QRectF> plainLines()
    {
        if (mPlain.isEmpty()) {
            const QString pdf =
                ConvertWithOffice(unfitted(kTypedValues), "pdf", "pdf", env->root() + "/plain", profile());
            mPlain = LinesOf(WordsIn(PdfWords(pdf), CellOf(0)));
        }
        return mPlain;
    }

    // The sheet of `values` as the run makes it, but without its fitting step.
    QString unfitted(const QStringList& values)
    {
        const QString templ = env->root() + "/template.dot";
        WriteBytes(templ, ReadTemplateResource());
        WordApplication app(CreateWordBackend());
        const std::shared_ptr<WordDocument> doc = app.Documents.Open(templ, true);
        const QStringList lines = {values[0], values[1], CityStateZipLine(values[2], values[3], values[4])};
        const char* placeholders[] = {"Company Name", "Address", "City State Zip Code"};
        for (int i = 0; i < 3; ++i) {
            WordFindObject& find = app.Selection.Find;
            find.Text = QString::fromLatin1(placeholders[i]);
            find.Replacement.Text = LabelText(lines[i]);
            find.Wrap = 1;
            find.Execute(2);
        }
        const QString path = env->root() + QStringLiteral("/unfitted-%1.doc").arg(++mUnfitted);
        doc->SaveAs(path);
        doc->Close();
        app.quit();
        return path;
    }

    std::unique_ptr<WordFactoryOverride> offices;
    QList<QRectF> mPlain;
    int mUnfitted = 0;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestFitOffice)
#include "test_fit_office.moc"
