#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vennamor {

// The office program to start: the one VENNAMOR_SOFFICE names, else soffice on PATH,
// else the one in the office's program folder. Fails saying which was looked for.
QString FindOffice();

// What the guard runs for `office`: soffice.bin itself when `office` is the
// launcher script (soffice, where its links lead, with soffice.bin beside it), so
// that the office is the guard's own child and ends with the guard; else `office`.
QString OfficeBinary(const QString& office);

// What the launcher script would have set for soffice.bin: added to `env` when
// `binary` is not `office` itself.
void AddLauncherEnvironment(const QString& office, const QString& binary, std::vector<std::string>& env);

}  // namespace vennamor
