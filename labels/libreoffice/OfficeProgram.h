#pragma once

#include <QString>

namespace vennamor {

// The office program to start: the one VENNAMOR_SOFFICE names, else soffice on PATH,
// else the one in the office's program folder. Fails saying which was looked for.
QString FindOffice();

}  // namespace vennamor
