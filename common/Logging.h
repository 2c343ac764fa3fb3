#pragma once

#include <QLoggingCategory>

namespace vennamor {

// The program's own logging categories are named "vennamor.<layer>", one for each
// layer that says anything (the office module has "vennamor.office" of its own).
// Their info and warning lines are what a user must see: on by default, and
// QT_LOGGING_RULES turns them off ("vennamor.*.warning=false"). Their debug lines
// are for a developer: off unless turned on ("vennamor.office.debug=true").
Q_DECLARE_LOGGING_CATEGORY(CommonLog)

// Makes every info, warning or critical line of a "vennamor." category come out on
// standard error as "Vennamor: <text>", whatever QT_MESSAGE_PATTERN says, as the
// program has always written them; every other message goes on to the handler that
// was in place. Called once, first thing, by the program and by test programs that
// stand in for it; later calls change nothing.
void InstallLogFormat();

}  // namespace vennamor
