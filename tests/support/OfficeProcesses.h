#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

namespace vennamor {

// The office processes a test started, told apart from everybody else's by the
// profile they run with: the backend keeps its profiles in the user's cache folder,
// which a TestEnvironment points into its own root.
struct OfficeProcessInfo {
    pid_t pid;
    QString profile;  // the -env:UserInstallation argument
};

// The soffice.bin processes whose profile lies under `root`.
QList<OfficeProcessInfo> OfficesUnder(const QString& root);

// Waits up to `ms` for the number of those processes to become `expected`. An office
// that has been told to quit, or killed, can take seconds to leave on a small, busy
// machine, hence the long default.
bool OfficeCountBecomes(const QString& root, int expected, int ms = 60000);

// The office process under `root` that is not among `before` (the last one listed
// when there are more); 0 when there is none.
pid_t NewOffice(const QString& root, const QList<OfficeProcessInfo>& before);

// Kills the office under `root` that is not in `before` with SIGKILL and waits until
// it is gone, and so is the process that started it (its parent, which ends with
// it): the program's next call then finds the office ended, instead of racing its
// end. The pid killed, or 0 when there was no new office.
pid_t KillNewOffice(const QString& root, const QList<OfficeProcessInfo>& before);

// The same kill without the wait: the program's next call races the office's end,
// as after a kill from outside (the OOM killer, a user's kill), where the connection
// may say it is gone before the office's end can be seen.
pid_t KillNewOfficeAtOnce(const QString& root, const QList<OfficeProcessInfo>& before);

// A process's parent; 0 when it is gone.
pid_t ParentOf(pid_t pid);

// Whether the process has ended: gone, or a zombie not yet reaped.
bool Ended(pid_t pid);

// What `killall NAME` of the program would reach of the tree a test started: the
// process `top` (the test's own child) and every descendant of it whose name is
// top's. Nothing outside that tree is ever looked at, so other programs of the same
// name on the machine are safe.
QList<pid_t> NamedLike(pid_t top);

// The program's guards over the offices under `root`: the children of `program`
// that the offices descend from.
QList<pid_t> GuardsOf(pid_t program, const QString& root);

// The office's single-instance pipe for the profile in `folder`, named as the office
// names it: the MD5 of the profile's URL in UTF-16, each byte in hex without a
// leading zero.
QString SingleInstancePipeOf(const QString& folder);

// Makes the folder of profile `n` (0700) in the profile folder of a TestEnvironment
// rooted at `root`, under a key of the test's own: a start then takes it as it is,
// and the test knows its single-instance pipe before the office does. Gives the
// folder; empty when it could not be made.
QString MakeProfileIn(const QString& root, int n);

}  // namespace vennamor
