/*
 * Builds office lock file names, and the patterns that recognise documents and their locks. Both
 * patterns share one unanchored expression, so they accept the same document names.
 */
#include "common/RunFileNames.h"

namespace vennamor::RunFileNames {

namespace {

const QString kOfficeLockPrefix = QStringLiteral(".~lock.");
const QString kOfficeLockSuffix = QStringLiteral("#");

// A document's name without anchors, so that the lock file's pattern can hold it.
QString DocumentNameExpression()
{
    // With 8 digits, tavrik12345678.doc fits but tavrik10345678.doc does not, as 0 is excluded;
    // escaping makes the suffix's dot literal.
    return QRegularExpression::escape(kDocumentPrefix) + QStringLiteral("[1-9]{%1}").arg(kDocumentDigits) +
           QRegularExpression::escape(kDocumentSuffix);
}

}  // namespace

const QRegularExpression& DocumentPattern()
{
    static const QRegularExpression pattern(QLatin1Char('^') + DocumentNameExpression() + QLatin1Char('$'));
    return pattern;
}

QString OfficeLockName(const QString& documentName)
{
    return kOfficeLockPrefix + documentName + kOfficeLockSuffix;
}

QString OfficeLockPath(const QString& path)
{
    // Without a slash the index is -1, so the folder part is empty and the whole path is the name:
    // "a.doc" gives ".~lock.a.doc#", "/tmp/a.doc" gives "/tmp/.~lock.a.doc#".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + OfficeLockName(path.mid(slash + 1));
}

const QRegularExpression& OfficeLockPattern()
{
    static const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(kOfficeLockPrefix) +
                                            QLatin1Char('(') + DocumentNameExpression() + QLatin1Char(')') +
                                            QRegularExpression::escape(kOfficeLockSuffix) + QLatin1Char('$'));
    return pattern;
}

}  // namespace vennamor::RunFileNames
