/*
 * Reads /proc to find the offices a test started, and counts, waits for or kills them.
 * OfficesUnder is the base of the waits, the kills and the search for guards, and it reads /proc
 * afresh on each call, so a list is a snapshot that can be out of date by the time it is used. A
 * caller takes a list before it starts an office and hands it on as `before`, which lets NewOffice
 * tell the newcomer by its pid. SingleInstancePipeOf and MakeProfileIn look at no process and deal
 * only in a profile's names and folders.
 */
#include "support/OfficeProcesses.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiMap>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

QList<OfficeProcessInfo> OfficesUnder(const QString& root)
{
    // The backend passes the profile as a file URL, so the root appears escaped.
    const QByteArray encodedRoot = root.toUtf8().toPercentEncoding("/");
    QList<OfficeProcessInfo> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process can end between the listing and this read, so a file that does not open is
        // passed over.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        // A zombie's command line reads as empty, so it never counts as an office.
        if (args.isEmpty() || !args[0].endsWith("soffice.bin"))
            continue;
        for (const QByteArray& a : args) {
            if (a.startsWith("-env:UserInstallation=") && a.contains(encodedRoot))
                found.append({pid, QString::fromUtf8(a)});
        }
    }
    // A process an office spawns (it asks a helper program for the paper size) shows
    // the office's name and command line until it runs the helper: it is no office.
    QList<OfficeProcessInfo> offices;
    // Tested against all of `found`, not against the offices kept so far, so the order of the
    // listing does not matter: with 300 and its child 301 both found, 301 is dropped and 300
    // stays.
    for (const OfficeProcessInfo& office : found) {
        const pid_t parent = ParentOf(office.pid);
        if (std::none_of(found.begin(), found.end(),
                         [&](const OfficeProcessInfo& o) { return o.pid == parent; }))
            offices.append(office);
    }
    return offices;
}

bool OfficeCountBecomes(const QString& root, int expected, int ms)
{
    QElapsedTimer t;
    t.start();
    // Looked at before the clock, so even a wait of 0 ms checks once.
    while (OfficesUnder(root).size() != expected) {
        if (t.elapsed() > ms)
            return false;
        // Runs the event loop meanwhile, so that program code on this thread can go on with ending
        // its offices.
        QTest::qWait(50);
    }
    return true;
}

pid_t ParentOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            return pid_t(line.mid(5).trimmed().toInt());
    return 0;
}

bool Ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray s = stat.readAll();
    // The state follows the command name, which may hold blanks and parentheses.
    const int close = s.lastIndexOf(')');
    // For "812 (a) b) S 1" the last parenthesis is the one before " S", and the state stands two
    // places after it. A file that opened but gave nothing has no parenthesis and counts as ended.
    return close < 0 || s.mid(close + 2, 1) == "Z" || s.mid(close + 2, 1) == "X";
}

namespace {

QByteArray NameOf(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

}  // namespace

QList<pid_t> NamedLike(pid_t top)
{
    QMultiMap<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        // One that has gone since the listing is filed under parent 0, which the walk down from a
        // real pid does not reach.
        if (ok)
            children.insert(ParentOf(pid), pid);
    }
    const QByteArray name = NameOf(top);
    QList<pid_t> found;
    QList<pid_t> tree = {top};
    while (!tree.isEmpty()) {
        const pid_t pid = tree.takeFirst();
        // Once `top` has gone its name is empty, and without this test other vanished processes
        // would match it.
        if (!name.isEmpty() && NameOf(pid) == name)
            found.append(pid);
        // Children are followed whatever the name of their parent, so a namesake below a
        // differently named helper is found too.
        tree.append(children.values(pid));
    }
    return found;
}

QList<pid_t> GuardsOf(pid_t program, const QString& root)
{
    QList<pid_t> guards;
    for (const OfficeProcessInfo& o : OfficesUnder(root)) {
        // Climbs from the office to the program's own child: with program 100, guard 200 and
        // office 300, it goes from 300 to 200, whose parent is 100, and keeps 200. It stops
        // without a guard at pid 1, or at 0 when a process on the way has gone. Offices with the
        // same guard list it once.
        for (pid_t p = o.pid; p > 1;) {
            const pid_t parent = ParentOf(p);
            if (parent == program) {
                if (!guards.contains(p))
                    guards.append(p);
                break;
            }
            p = parent;
        }
    }
    return guards;
}

pid_t NewOffice(const QString& root, const QList<OfficeProcessInfo>& before)
{
    pid_t found = 0;
    for (const OfficeProcessInfo& o : OfficesUnder(root)) {
        bool old = false;
        for (const OfficeProcessInfo& b : before)
            old = old || b.pid == o.pid;
        if (!old)
            found = o.pid;
    }
    return found;
}

pid_t KillNewOffice(const QString& root, const QList<OfficeProcessInfo>& before)
{
    const pid_t victim = NewOffice(root, before);
    if (victim == 0)
        return 0;
    // The ancestor that is our own child (the program's guard over its office) is
    // waited for; an office that is no descendant of ours has none.
    pid_t starter = 0;
    // Must come before the kill, since the parent of a process that has gone can no longer be
    // read.
    for (pid_t p = victim; p > 1 && starter == 0;) {
        const pid_t parent = ParentOf(p);
        if (parent == ::getpid())
            starter = p;
        p = parent;
    }
    if (::kill(victim, SIGKILL) != 0)
        return 0;
    // Gone from the list once it is dead (a zombie has no command line).
    QElapsedTimer t;
    t.start();
    for (;;) {
        bool alive = false;
        for (const OfficeProcessInfo& o : OfficesUnder(root))
            alive = alive || o.pid == victim;
        // The starter may stay a zombie until this process reaps it, which Ended accepts. The
        // minute bounds the wait; the pid is returned either way.
        if ((!alive && (starter == 0 || Ended(starter))) || t.elapsed() > 60000)
            break;
        // Sleeps without running events, so program code on this thread gets no turn before the
        // wait is over.
        QThread::msleep(20);
    }
    return victim;
}

QString SingleInstancePipeOf(const QString& folder)
{
    const QString url = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    const QByteArray units(reinterpret_cast<const char*>(url.utf16()), url.size() * 2);
    QString hex;
    // The cast keeps bytes from 0x80 up positive where char is signed; a negative number would not
    // give the byte's two digits. A byte of 10 adds just "a", so the name's length varies.
    for (const char byte : QCryptographicHash::hash(units, QCryptographicHash::Md5))
        hex += QString::number(static_cast<unsigned char>(byte), 16);
    return QStringLiteral("/tmp/OSL_PIPE_%1_SingleOfficeIPC_%2").arg(::getuid()).arg(hex);
}

QString MakeProfileIn(const QString& root, int n)
{
    const QString profiles = root + QStringLiteral("/cache/Karvento/Vennamor");
    const QString folder = QStringLiteral("%1/profile-%2-0123456789abcdef").arg(profiles).arg(n);
    if (!QDir().mkpath(folder))
        return QString();
    // mkpath leaves the modes to the umask, so each level below the cache folder is set by hand.
    for (const QString& made : {root + QStringLiteral("/cache/Karvento"), profiles, folder}) {
        if (::chmod(QFile::encodeName(made).constData(), 0700) != 0)
            return QString();
    }
    return folder;
}

pid_t KillNewOfficeAtOnce(const QString& root, const QList<OfficeProcessInfo>& before)
{
    const pid_t victim = NewOffice(root, before);
    return victim != 0 && ::kill(victim, SIGKILL) == 0 ? victim : 0;
}

}  // namespace vennamor
