#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vennamor {

// A print system of the test's own: a cupsd with its own configuration, spool and
// socket in a temporary folder, never the machine's. While the object lives,
// CUPS_SERVER names its socket, so the program and the CUPS commands reach it alone.
// Its printers write every job they get to a PDF file of their own.
class PrivateCups {
public:
    PrivateCups();
    // Stops the daemon and gives CUPS_SERVER its old value back.
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts the daemon and waits until it answers. False, with error() saying why,
    // when it does not.
    bool start();
    // Stops it and waits until it has ended.
    void stop();
    bool running() const;
    QString error() const { return mError; }
    QString socket() const;

    // A PDF printer with `pageSize` ("Letter", "A4") as its paper, fitting jobs to the
    // page unless they say otherwise; the default printer when `makeDefault`.
    bool addPrinter(const QString& name, const QString& pageSize, bool makeDefault = false);
    bool removePrinter(const QString& name);
    // The printer keeps being there but takes no jobs.
    bool rejectJobs(const QString& name);

    // Where the printer writes the PDF of its last job.
    QString output(const QString& printer) const;
    // The numbers of the printer's jobs, finished ones included.
    QStringList jobs(const QString& printer) const;
    // Waits until the printer has no job that is not finished and its output is
    // written; false when that takes longer than `ms`.
    bool waitUntilPrinted(const QString& printer, int ms = 120000) const;

private:
    // Runs a CUPS command against this print system; false (with error() set) when it
    // fails.
    bool command(const QString& program, const QStringList& args);

    QTemporaryDir mDir;
    QProcess mDaemon;
    QString mError;
    bool mHadServer = false;
    QByteArray mOldServer;
};

}  // namespace vennamor
