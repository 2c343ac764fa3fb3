// The program's logging categories and the format of their lines on standard error,
// in a child process of this test that logs a fixed set of lines under the
// environment (QT_LOGGING_RULES, QT_MESSAGE_PATTERN) a row gives it.
#include "common/Logging.h"
#include "labels/Logging.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace vennamor {

namespace {

// Only the presence of this variable counts, not its value. The test sets it for the process it
// starts, and main looks for it before anything else.
constexpr char kChild[] = "VENNAMOR_LOGGING_CHILD";

// The name starts with the same letters as the program's own categories but has no dot after them.
// A handler or rule that matched the bare prefix would take this category for the program's, and
// the expected lines would show it.
Q_LOGGING_CATEGORY(OtherLog, "vennamorish.other")

// What the child logs, in this order. Installing twice must change nothing.
int RunChild()
{
    InstallLogFormat();
    InstallLogFormat();
    qCInfo(CommonLog, "common info");
    qCDebug(CommonLog, "common debug");
    qCWarning(CommonLog, "%s", "TMPDIR names /tmp/Zo\xc3\xab 100%, which cannot be used");
    qCDebug(LabelsLog, "labels debug");
    qCWarning(LabelsLog, "labels warning");
    qCWarning(OtherLog, "another program's warning");
    qWarning("a plain warning");
    return 0;
}

}  // namespace

class TestLogging : public QObject {
    Q_OBJECT

private slots:
    // An empty rules or pattern cell means the variable is absent from the child. The lines are
    // the whole expected output in the order RunChild logs them, so a line that a rule turns off
    // is simply left out.
    void linesForTheUserKeepTheirFormat_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("lines");
        const QString info = QStringLiteral("Vennamor: common info");
        const QString tmpdir =
            QStringLiteral("Vennamor: TMPDIR names /tmp/Zo\u00eb 100%, which cannot be used");
        const QString labels = QStringLiteral("Vennamor: labels warning");
        const QString other = QStringLiteral("vennamorish.other: another program's warning");
        const QString plain = QStringLiteral("a plain warning");
        QTest::newRow("by default") << QString() << QString()
                                    << QStringList{info, tmpdir, labels, other, plain};
        QTest::newRow("one layer's debug lines on")
            << QStringLiteral("vennamor.common.debug=true") << QString()
            << QStringList{info, QStringLiteral("vennamor.common: common debug"), tmpdir, labels, other,
                           plain};
        // The rule names a type, so the info line stays while both program warnings go, the TMPDIR
        // one and the labels one.
        QTest::newRow("the program's warnings off")
            << QStringLiteral("vennamor.*.warning=false") << QString() << QStringList{info, other, plain};
        // With no type in the rule it covers every level, and the info line goes too.
        QTest::newRow("everything of the program's off")
            << QStringLiteral("vennamor.*=false") << QString() << QStringList{other, plain};
        // A pattern shapes the lines a developer asks for, never the user's.
        QTest::newRow("a message pattern")
            << QStringLiteral("vennamor.*.debug=true") << QStringLiteral("[%{type}] %{category} | %{message}")
            << QStringList{info,
                           QStringLiteral("[debug] vennamor.common | common debug"),
                           tmpdir,
                           QStringLiteral("[debug] vennamor.labels | labels debug"),
                           labels,
                           QStringLiteral("[warning] vennamorish.other | another program's warning"),
                           QStringLiteral("[warning] default | a plain warning")};
    }

    void linesForTheUserKeepTheirFormat()
    {
        QFETCH(QString, rules);
        QFETCH(QString, pattern);
        QFETCH(QStringList, lines);
        // No qtlogging.ini of the user's or the machine's may take part.
        const QTemporaryDir config;
        QVERIFY(config.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        // Qt on Linux looks for its logging file below these configuration folders, so both point
        // at the empty one. QT_LOGGING_CONF could name such a file directly and is removed.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.path());
        environment.remove(QStringLiteral("QT_LOGGING_CONF"));
        for (const auto& [name, value] : {std::pair{QStringLiteral("QT_LOGGING_RULES"), rules},
                                          std::pair{QStringLiteral("QT_MESSAGE_PATTERN"), pattern}}) {
            // Removing also drops a value inherited from the shell that runs the tests, which
            // would otherwise change the child's lines.
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // The whole stream is compared, so a doubled, missing or reordered line fails the row, as
        // does a last line without its newline.
        QCOMPARE(QString::fromUtf8(child.readAllStandardError()),
                 lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
};

}  // namespace vennamor

int main(int argc, char** argv)
{
    // This comes before the test is run, or each child would start children of its own.
    if (qEnvironmentVariableIsSet(vennamor::kChild))
        return vennamor::RunChild();
    // The application object must exist before the test asks for applicationFilePath.
    QCoreApplication app(argc, argv);
    vennamor::TestLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_logging.moc"
