#pragma once

#include "common/WhyNot.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

// A why-not in a failed QCOMPARE: the reason, or "(none)" for a yes. Found by the
// comparison through its QString argument.
inline char* toString(const vennamor::WhyNot& why)
{
    return qstrdup(why ? qPrintable(QStringLiteral("\"%1\"").arg(*why)) : "(none)");
}

namespace vennamor {

// What is in `folder` by name, hidden entries and folders included: the office leaves
// its lock file ".~lock.<name>#" beside a document it had open.
QStringList FilesIn(const QString& folder);

// Runs `f` and gives the AppError's description; empty when nothing was thrown,
// and says so when something other than an AppError was.
QString ErrorOf(const std::function<void()>& f);

// Writes `bytes` to a file of that name, replacing it; a failure fails the test.
void WriteBytes(const QString& path, const QByteArray& bytes);

// True when nobody holds a lock on the file: an exclusive non-blocking flock succeeds.
bool CanLockExclusively(const QString& path);

// True when this process has a descriptor open on the file at `path`, there or
// deleted (a deleted file's room stays taken and its file system busy while it is).
bool HasOpenDescriptorOf(const QString& path);

// A file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// How many pixels of a page picture are darker than paper (grey below 230): its
// outlines and text.
int InkPixels(const QImage& image);

// A child process of the test that dies with it (also when the test is killed at its
// timeout): it runs `work`, sends back the line `work` gives, and then waits until
// it is killed, as another copy of the program that crashes would.
class WaitingChild {
public:
    explicit WaitingChild(const std::function<QByteArray()>& work);
    ~WaitingChild() { kill(); }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    // What the child said; empty when it could not be started or said nothing.
    const QByteArray& said() const { return mSaid; }
    bool running() const { return mPid > 0; }
    // Ends the child with SIGKILL and waits for it.
    void kill();

private:
    int mPid = -1;
    QByteArray mSaid;
};

}  // namespace vennamor
