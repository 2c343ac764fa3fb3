#include "support/Tools.h"

#include <QDebug>
#include <QProcess>

QByteArray RunTool(const QString& program, const QStringList& args, int ms)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(' ') << "failed:" << p.readAllStandardError();
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

QString AntiwordText(const QString& document)
{
    return QString::fromUtf8(RunTool(QStringLiteral("antiword"), {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), document}));
}
