#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vennamor {

// The environment an office starts with ("NAME=value" each): ours without
// URE_BOOTSTRAP, which would make the office read another installation's runtime (the
// user may have set it for another UNO program), and with its temporary files in
// `temp`, never in the user's TEMP: nothing the office writes for itself lands where
// others may look. Its characters are UTF-8 whatever our locale is.
std::vector<std::string> OfficeEnvironment(const QString& temp);

}  // namespace vennamor
