// The office's guard with a stand-in office (a script, no LibreOffice): it starts the
// office again where the office's own launcher would, and whichever way the program
// or the guard is ended, the office goes with them and leaves no socket of ours.
#include "OfficeProcess.h"
#include "support/OfficeProcesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vennamor {

namespace {

// A stand-in office in `dir`: notes its pid in `starts` at every start, exits with
// `status` at its first `failures` starts, and then stays.
QString WriteOffice(const QString& dir, int status, int failures)
{
    const QString path = dir + QStringLiteral("/office");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write(QStringLiteral("#!/bin/sh\n"
                                "echo $$ >> '%1/starts'\n"
                                "[ \"$(wc -l < '%1/starts')\" -le %2 ] && exit %3\n"
                                "exec sleep 600\n")
                     .arg(dir)
                     .arg(failures)
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QList<pid_t> Starts(const QString& dir)
{
    QFile file(dir + QStringLiteral("/starts"));
    QList<pid_t> pids;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                pids << pid_t(line.toInt());
    return pids;
}

// A socket at `path` whose server is gone, as a killed office leaves it.
bool MakeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Kills the stand-in office by its pid when a check failed and left it running.
struct EndOffice {
    pid_t pid = 0;
    ~EndOffice()
    {
        if (pid > 0 && !Ended(pid))
            ::kill(pid, SIGKILL);
    }
};

}  // namespace

class TestOfficeGuard : public QObject {
    Q_OBJECT

private slots:
    void restartsWhereTheLauncherWould_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QString>("end");  // empty: still running
        const int asks = OfficeProcess::kRestartStatus;
        QTest::newRow("asks once, as with a new profile") << asks << 1 << 2 << QString();
        QTest::newRow("asks every time")
            << asks << 99 << 1 + OfficeProcess::kRestarts << QStringLiteral("exit status %1").arg(asks);
        QTest::newRow("crashed, asks to recover") << 79 << 1 << 1 << QStringLiteral("exit status 79");
        QTest::newRow("fails") << 1 << 1 << 1 << QStringLiteral("exit status 1");
        QTest::newRow("ends well") << 0 << 1 << 1 << QStringLiteral("exit status 0");
    }

    void restartsWhereTheLauncherWould()
    {
        QFETCH(int, status);
        QFETCH(int, failures);
        QFETCH(int, starts);
        QFETCH(QString, end);
        QTemporaryDir dir;
        const QString office = WriteOffice(dir.path(), status, failures);
        QVERIFY(!office.isEmpty());
        OfficeProcess process;
        process.start(office.toStdString(), {}, {"PATH=/usr/bin:/bin"});
        if (end.isEmpty()) {
            QVERIFY(QTest::qWaitFor([&] { return Starts(dir.path()).size() == starts; }, 30000));
            QVERIFY(QTest::qWaitFor([&] { return !Ended(Starts(dir.path()).last()); }, 30000));
            QVERIFY(process.running());
            const pid_t last = Starts(dir.path()).last();
            const EndOffice cleanUp{last};
            process.kill();
            QVERIFY(!process.running());
            QVERIFY(QTest::qWaitFor([&] { return Ended(last); }, 30000));
        } else {
            QVERIFY(process.waitForEnd(30000));
            QCOMPARE(QString::fromStdString(process.howItEnded()), end);
        }
        QCOMPARE(Starts(dir.path()).size(), starts);
    }

    // The program's own kill (a start that failed, a missed deadline, a quit that
    // did not end) goes through the guard, which removes the sockets: they go even
    // when the program is gone a moment later. A stopped guard does not hold the
    // kill up: it is killed with the office, and the sockets are the program's.
    void ownKillRemovesTheSockets_data()
    {
        QTest::addColumn<bool>("guardStopped");
        QTest::newRow("guard answers") << false;
        QTest::newRow("guard stopped") << true;
    }

    void ownKillRemovesTheSockets()
    {
        QFETCH(bool, guardStopped);
        QTemporaryDir dir;
        const QString office = WriteOffice(dir.path(), 0, 0);
        const QStringList sockets = {dir.filePath(QStringLiteral("pipe-a")),
                                     dir.filePath(QStringLiteral("pipe-b"))};
        std::vector<std::string> paths;
        for (const QString& socket : sockets) {
            QVERIFY(MakeSocket(socket));
            paths.push_back(socket.toStdString());
        }
        OfficeProcess process;
        process.start(office.toStdString(), {}, {"PATH=/usr/bin:/bin"}, -1, -1, paths);
        QVERIFY(QTest::qWaitFor(
            [&] { return Starts(dir.path()).size() == 1 && !Ended(Starts(dir.path())[0]); }, 30000));
        const pid_t officePid = Starts(dir.path())[0];
        const EndOffice cleanUp{officePid};
        if (guardStopped)
            QCOMPARE(::kill(ParentOf(officePid), SIGSTOP), 0);
        process.kill();
        QVERIFY(!process.running());
        QVERIFY(QTest::qWaitFor([&] { return Ended(officePid); }, 30000));
        if (!guardStopped)
            for (const QString& socket : sockets)
                QVERIFY2(!QFileInfo::exists(socket), qPrintable(socket));
    }

    // The program in a process of its own with its guard and office; the rows end
    // them the ways they end on a desktop.
    void endedFromOutside_data()
    {
        QTest::addColumn<int>("programSignal");  // 0: the program is left alone
        QTest::addColumn<int>("guardSignal");    // 0: the guard is left alone
        QTest::addColumn<bool>("socketsGone");
        QTest::newRow("program killed") << int(SIGKILL) << 0 << true;
        QTest::newRow("program ended by SIGTERM") << int(SIGTERM) << 0 << true;
        QTest::newRow("guard asked to end") << 0 << int(SIGTERM) << true;
        QTest::newRow("guard hung up") << 0 << int(SIGHUP) << true;
        // Nothing of ours is left to remove the sockets: the next start does.
        QTest::newRow("program and guard killed together") << int(SIGKILL) << int(SIGKILL) << false;
    }

    void endedFromOutside()
    {
        QFETCH(int, programSignal);
        QFETCH(int, guardSignal);
        QFETCH(bool, socketsGone);
        QTemporaryDir dir;
        const QString office = WriteOffice(dir.path(), 0, 0);
        const QStringList sockets = {dir.filePath(QStringLiteral("pipe-a")),
                                     dir.filePath(QStringLiteral("pipe-b"))};
        for (const QString& socket : sockets)
            QVERIFY(MakeSocket(socket));
        // Listed, but not a socket: never the guard's to remove.
        const QString notSocket = dir.filePath(QStringLiteral("pipe-c"));
        QFile file(notSocket);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VENNAMOR_GUARDED_OFFICE),
                      QStringList{office} + sockets + QStringList{notSocket});
        QVERIFY(program.waitForReadyRead(30000));
        QCOMPARE(program.readAllStandardOutput(), QByteArray("started\n"));
        QVERIFY(QTest::qWaitFor(
            [&] { return Starts(dir.path()).size() == 1 && !Ended(Starts(dir.path())[0]); }, 30000));
        const pid_t officePid = Starts(dir.path())[0];
        const EndOffice cleanUp{officePid};
        const pid_t guard = ParentOf(officePid);
        QVERIFY(guard > 0 && guard != pid_t(program.processId()));
        QCOMPARE(ParentOf(guard), pid_t(program.processId()));

        if (programSignal)
            ::kill(pid_t(program.processId()), programSignal);
        if (guardSignal)
            ::kill(guard, guardSignal);
        if (!programSignal)
            QVERIFY(QTest::qWaitFor([&] { return Ended(guard); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return Ended(officePid); }, 30000));
        if (socketsGone) {
            QVERIFY(QTest::qWaitFor([&] { return Ended(guard); }, 30000));
            for (const QString& socket : sockets)
                QVERIFY2(!QFileInfo::exists(socket), qPrintable(socket));
        }
        QVERIFY(QFileInfo::exists(notSocket));
        program.kill();
        program.waitForFinished(30000);
    }
};

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestOfficeGuard)
#include "test_office_guard.moc"
