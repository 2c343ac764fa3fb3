#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a command-line tool and gives its standard output; empty (with a warning
// naming the tool and its error output) when it fails or takes longer than `ms`.
QByteArray RunTool(const QString& program, const QStringList& args, int ms = 120000);

// The text of a Word 97-2003 document as antiword, a reader that is not the
// office's, sees it.
QString AntiwordText(const QString& document);
