#pragma once

#include <QString>

namespace vennamor {

// The folder that holds the program file, where the hand cursor, the skin and the
// office module are looked for. Tests may point it elsewhere.
QString ProgramFolder();

// Points ProgramFolder() at `folder` for the guard's lifetime; at its end the folder
// of before comes back, so guards nest.
class ProgramFolderOverride {
public:
    explicit ProgramFolderOverride(const QString& folder);
    ~ProgramFolderOverride();
    ProgramFolderOverride(const ProgramFolderOverride&) = delete;
    ProgramFolderOverride& operator=(const ProgramFolderOverride&) = delete;

private:
    QString mPrevious;
};

}  // namespace vennamor
