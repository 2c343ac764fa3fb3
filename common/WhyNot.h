#pragma once

#include <QString>
#include <optional>

namespace vennamor {

// The answer of a check that can refuse: empty when the thing may be done or used,
// else why not, as a sentence part that names what was refused ("/tmp/x is a link of
// the user nobody (uid 65534)"). Header-only, so that the office module, which links
// nothing of common/, may use it too.
using WhyNot = std::optional<QString>;

}  // namespace vennamor
