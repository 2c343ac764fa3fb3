// The real program, on an X display of the test's own, ended from outside: by
// SIGTERM, SIGHUP or SIGINT (while it waits for its first office, or once its spares
// are ready), or by its display going away. No office of that run is left, nor any
// socket of theirs in /tmp; a signal ends it as closing its window does.
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace vennamor {

namespace {

// The office's two sockets: its connection's, named on its command line, and its
// single-instance pipe, named after the MD5 of its profile's URL in UTF-16, each
// byte in hex without a leading zero.
QStringList SocketsOf(const OfficeProcessInfo& office)
{
    const QString folder = QStringLiteral("/tmp/OSL_PIPE_%1_").arg(::getuid());
    QStringList sockets;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(office.pid));
    const QByteArray accept = "--accept=pipe,name=";
    if (cmdline.open(QIODevice::ReadOnly))
        for (const QByteArray& arg : cmdline.readAll().split('\0'))
            if (arg.startsWith(accept))
                sockets << folder + QString::fromUtf8(arg.mid(accept.size()).split(';').first());
    const QString url = office.profile.mid(office.profile.indexOf(QLatin1Char('=')) + 1);
    const QByteArray utf16(reinterpret_cast<const char*>(url.utf16()), int(url.size() * 2));
    QString hex;
    for (const char byte : QCryptographicHash::hash(utf16, QCryptographicHash::Md5))
        hex += QString::number(static_cast<unsigned char>(byte), 16);
    sockets << folder + QStringLiteral("SingleOfficeIPC_") + hex;
    return sockets;
}

QStringList Existing(const QStringList& paths)
{
    QStringList found;
    for (const QString& path : paths)
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            found << path;
    return found;
}

// Offices and processes a failed check left are killed by pid when the case ends.
struct EndWhatIsLeft {
    QString root;
    QProcess* program;
    QProcess* display;
    ~EndWhatIsLeft()
    {
        for (QProcess* p : {program, display}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(30000);
            }
        }
        for (const OfficeProcessInfo& o : OfficesUnder(root))
            ::kill(o.pid, SIGKILL);
    }
};

// An X server of the test's own; its display's number, or -1.
int StartDisplay(QProcess& xvfb)
{
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    QByteArray said;
    if (!QTest::qWaitFor(
            [&] {
                said += xvfb.readAllStandardOutput();
                return said.contains('\n') || xvfb.state() == QProcess::NotRunning;
            },
            60000))
        return -1;
    bool ok = false;
    const int display = said.trimmed().toInt(&ok);
    return ok ? display : -1;
}

// A stand-in browser opener first on PATH: the start may open the maker's page.
QString FolderWithOpener(const QString& root)
{
    const QString bin = root + QStringLiteral("/bin");
    QDir().mkpath(bin);
    QFile opener(bin + QStringLiteral("/xdg-open"));
    if (opener.open(QIODevice::WriteOnly)) {
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return bin;
}

// The offices under `root` once `count` of them run, with the sockets they will make.
bool OfficesRun(const QString& root, int count, bool listening, QStringList* sockets)
{
    const QList<OfficeProcessInfo> offices = OfficesUnder(root);
    if (offices.size() < count)
        return false;
    QStringList all;
    for (const OfficeProcessInfo& o : offices)
        all << SocketsOf(o);
    if (listening && Existing(all).size() != all.size())
        return false;
    *sockets = all;
    return true;
}

}  // namespace

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void endedFromOutside_data()
    {
        QTest::addColumn<int>("signal");  // 0: the display goes away
        QTest::addColumn<bool>("atStart");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM while the start waits for its office") << int(SIGTERM) << true;
        QTest::newRow("display gone") << 0 << false;
    }

    void endedFromOutside()
    {
        QFETCH(int, signal);
        QFETCH(bool, atStart);
        TestEnvironment env;
        QProcess xvfb;
        QProcess program;
        const EndWhatIsLeft cleanUp{env.root(), &program, &xvfb};
        const int display = StartDisplay(xvfb);
        QVERIFY2(display >= 0, "Xvfb did not start");

        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        vars.remove(QStringLiteral("WAYLAND_DISPLAY"));
        vars.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        vars.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Two spares, more than the default: the end has more than one office to end.
        vars.insert(QStringLiteral("VENNAMOR_SPARE_OFFICES"), QStringLiteral("2"));
        vars.insert(QStringLiteral("PATH"),
                    FolderWithOpener(env.root()) + QLatin1Char(':') + vars.value(QStringLiteral("PATH")));
        program.setProcessEnvironment(vars);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VENNAMOR_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted(30000));

        // At the start, the first office has just been started and is not listening
        // yet; else both spares listen.
        QStringList sockets;
        QVERIFY(QTest::qWaitFor([&] { return OfficesRun(env.root(), atStart ? 1 : 2, !atStart, &sockets); },
                                240000));
        if (signal)
            ::kill(pid_t(program.processId()), signal);
        else
            xvfb.kill();
        QVERIFY(program.waitForFinished(120000));
        if (signal) {
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
        }
        QVERIFY(OfficeCountBecomes(env.root(), 0));
        // The guards remove what their offices leave, just after them.
        QVERIFY2(QTest::qWaitFor([&] { return Existing(sockets).isEmpty(); }, 30000),
                 qPrintable(Existing(sockets).join(QLatin1Char(' '))));
    }
};

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestSignals)
#include "test_signals_office.moc"
