#include "labels/LabelSheet.h"

#include "common/AppError.h"
#include "common/Config.h"
#include "common/Dialogs.h"
#include "common/FileHelpers.h"
#include "common/RandomSource.h"
#include "common/Routine.h"
#include "common/TempFolder.h"
#include "labels/ObjectChecks.h"
#include "labels/Snapshot.h"
#include "labels/TemplateResource.h"
#include "labels/WordApplication.h"

#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

QString TemplateCopyPath()
{
    return TempFilePath(QStringLiteral("template.dot"));
}

QString CityStateZipLine(const QString& city, const QString& state, const QString& zip)
{
    return city + QStringLiteral(", ") + state + QStringLiteral(" ") + zip;
}

bool CreateNewFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw AppError(QStringLiteral("Cannot create %1: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
    return true;
}

namespace {

QImage LoadPicture(const QString& path)
{
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.isNull())
        throw AppError(QStringLiteral("Cannot load the picture %1: %2").arg(path, reader.errorString()));
    return picture;
}

// Two copies of the program that share a temporary folder would delete each other's
// template copy and page picture, whose names are fixed. A run holds a lock on the
// folder, so that the other copy's run waits until this one is over. The system
// drops it when the run ends or the process dies. Without a folder to lock, or after
// waiting a minute for a copy that does not finish, the run goes on unlocked.
class TempFolderLock {
public:
    TempFolderLock()
    {
        QString folder;
        try {
            folder = TempFolder();
        } catch (...) {
            return;  // the run's own steps report what is wrong with the folder
        }
        mFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::flock(mFd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::close(mFd);
                mFd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TempFolderLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    TempFolderLock(const TempFolderLock&) = delete;
    TempFolderLock& operator=(const TempFolderLock&) = delete;

private:
    int mFd = -1;
};

// The end of both failure paths: the template copy goes, the run is over.
void EndFailedRun(const QString& templatePath, bool& busy)
{
    DeleteFileQuietly(templatePath);
    busy = false;
}

}  // namespace

void GenerateLabelSheet(GenerationHost& host, bool& busy)
{
    Routine routine(QStringLiteral("Form1.PushButton6_Click"));

    if (routine.jumpIf(100, [&] { return busy; }))
        return;
    routine.step(102, [&] { busy = true; });
    routine.step(104, [&] { host.setPointer(MousePointer::Hourglass); });
    const TempFolderLock folderLock;

    QByteArray templateBytes;
    QString templatePath;
    routine.step(106, [&] { templateBytes = ReadTemplateResource(); });
    if (routine.when(108, [&] {
            templatePath = TemplateCopyPath();
            return !FileExists(templatePath);
        }))
        routine.step(108, [&] { SaveBytesIfMissing(templateBytes, templatePath); });

    std::unique_ptr<WordApplication> app;
    routine.step(110, [&] { app = CurrentWordFactory()(); });
    if (!app) {  // 112
        routine.step(238, [&] { host.setPointer(MousePointer::Default); });
        routine.step(240, [&] { MsgBox(QStringLiteral("No MS Word installed.")); });
        EndFailedRun(templatePath, busy);
        return;
    }

    std::shared_ptr<WordDocument> doc;
    routine.step(116, [&] { doc = app->Documents.Open(templatePath, true); });
    if (!doc) {  // 118
        routine.step(234, [&] { host.setPointer(MousePointer::Default); });
        routine.step(236, [&] {
            MsgBox(QStringLiteral("Error creating template. Please email screenshot of this message to ")
                   + SupportEmail());
        });
        // Dropping the application object ends its office: none is left running.
        EndFailedRun(templatePath, busy);
        return;
    }

    struct Pass {
        int firstLine;
        QString placeholder;
        std::function<QString()> line;
    };
    const Pass passes[] = {
        {120, QStringLiteral("Company Name"), [&] { return host.fieldText(1); }},
        {148, QStringLiteral("Address"), [&] { return host.fieldText(2); }},
        {176, QStringLiteral("City State Zip Code"),
         [&] { return CityStateZipLine(host.fieldText(3), host.fieldText(4), host.fieldText(5)); }},
    };
    for (const Pass& pass : passes) {
        const int l = pass.firstLine;
        WordFindObject* find = nullptr;
        auto found = [&]() -> WordFindObject& {
            if (!find)
                throw AppError(QStringLiteral("The search object was not taken"));
            return *find;
        };
        routine.step(l, [&] { app->Selection.Find.ClearFormatting(); });
        routine.step(l + 2, [&] { app->Selection.Find.Replacement.ClearFormatting(); });
        routine.step(l + 4, [&] { find = &app->Selection.Find; });
        routine.step(l + 6, [&] { found().Text = pass.placeholder; });
        routine.step(l + 8, [&] { found().Replacement.Text = pass.line(); });
        routine.step(l + 10, [&] { found().Forward = true; });
        routine.step(l + 12, [&] { found().Wrap = 1; });
        routine.step(l + 14, [&] { found().Format = false; });
        routine.step(l + 16, [&] { found().MatchCase = false; });
        routine.step(l + 18, [&] { found().MatchWholeWord = false; });
        routine.step(l + 20, [&] { found().MatchWildcards = false; });
        routine.step(l + 22, [&] { found().MatchSoundsLike = false; });
        routine.step(l + 24, [&] { found().MatchAllWordForms = false; });
        routine.step(l + 26, [&] { found().Execute(qint16(2)); });
    }

    routine.step(204, [&] { host.setPointer(MousePointer::Default); });

    // A fresh name until one is free; the file is created here so that a file that
    // appears under that name in the meantime is never overwritten.
    QString name;
    QString documentPath;
    bool drawAgain = false;
    do {
        routine.step(206, [&] { name = QStringLiteral("tavrik"); });
        for (int i = 1; i <= 8; ++i) {  // 208, 216
            int digit = 0;
            routine.step(210, [&] { CurrentRandom().Randomize(); });
            routine.step(212, [&] { digit = int(std::floor(9 * CurrentRandom().Rnd())) + 1; });
            routine.step(214, [&] { name += QString::number(digit); });
        }
        routine.step(218, [&] { documentPath = TempFilePath(name + QStringLiteral(".doc")); });
        drawAgain = routine.jumpIf(220, [&] { return !CreateNewFile(documentPath); });
    } while (drawAgain);

    routine.step(222, [&] { doc->SaveAs(documentPath); });
    routine.step(224, [&] { app->DisplayAlerts = false; });
    routine.step(226, [&] { doc->Close(); });
    routine.step(228, [&] { app->quit(); });
    routine.step(230, [&] { doc.reset(); });
    routine.step(232, [&] { app.reset(); });

    routine.step(242, [&] { DeleteFileQuietly(templatePath); });
    routine.step(244, [&] { host.SaveDocAsJPG(documentPath); });
    routine.step(246, [&] { host.setPointer(MousePointer::Default); });

    routine.step(248, [&] { host.assignPreviewPicture(LoadPicture(SnapshotPath())); });
    routine.step(250, [&] { host.setPreviewWordFile(documentPath); });
    routine.step(252, [&] { host.showPreview(); });
    routine.step(254, [&] { host.hideMainWindow(); });
    routine.step(256, [&] { DeleteFileQuietly(SnapshotPath()); });
    routine.step(258, [&] { busy = false; });
}
