#pragma once

#include <QString>

// The folder that holds the program file, where the hand cursor, the skin and the
// office module are looked for. Tests may point it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);  // empty: back to the real one
