#include "preview/Form2.h"

#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Dialogs.h"
#include "common/FileHelpers.h"
#include "common/Routine.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Copies `from` to `to` whole. The copy is written beside the target and moved into
// place only once it is complete and on disk, so a failure leaves whatever was at
// `to` as it was, and never a half-written file.
void CopyWholeFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(source.errorString());

    QSaveFile target(to);
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly))
        throw AppError(target.errorString());

    QByteArray chunk;
    for (;;) {
        chunk = source.read(1 << 16);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                target.cancelWriting();
                throw AppError(source.errorString());
            }
            break;
        }
        if (target.write(chunk) != chunk.size()) {
            const QString why = target.errorString();
            target.cancelWriting();
            throw AppError(why);
        }
    }
    if (!target.flush()) {
        const QString why = target.errorString();
        target.cancelWriting();
        throw AppError(why);
    }
    if (::fsync(target.handle()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        target.cancelWriting();
        throw AppError(why);
    }
    if (!target.commit())
        throw AppError(target.errorString());
}

} // namespace

void Form2::PushButton6_Click()
{
    Routine routine(QStringLiteral("Form2.PushButton6_Click"));
    QString fileName;
    QString title;
    QString filter;
    QString chosen;
    QString path;
    bool replace = false;

    routine.step(106, [&] { fileName = QString(); });
    routine.step(108, [&] { title = QStringLiteral("Save File"); });
    routine.step(110, [&] { filter = QStringLiteral("Word Files (*.doc)"); });
    routine.step(112, [&] { chosen = CurrentDialogs().saveFileName(title, filter, fileName); });
    // Used exactly as the dialog gives it: no extension is added.
    routine.step(114, [&] { path = chosen; });
    if (routine.jumpIf(116, [&] { return path.isEmpty(); }))
        return;
    if (routine.when(118, [&] { return FileExists(path); })) {
        routine.step(120, [&] {
            replace = CurrentDialogs().question(
                ApplicationTitle(),
                QStringLiteral("Are you sure you wish to overwrite ") + path + QStringLiteral(" ?"));
        });
        if (routine.jumpIf(122, [&] { return !replace; }))
            return;
        // The old file is not deleted here: the finished copy replaces it, so a copy
        // that fails leaves it as it was.
    } else {
        routine.step(126, [&] { replace = true; });
    }
    if (routine.when(128, [&] { return replace; })) {
        // "Done." only after a copy that succeeded; a failed one has its report.
        if (routine.step(130, [&] { CopyWholeFile(mWordFile, path); }))
            routine.step(132, [&] { MsgBox(QStringLiteral("Done.")); });
    }
}
