#pragma once

#include <QString>

namespace vennamor {

// What the code below the windows has for the user: an error report, a fixed
// message, the end of the program. It shows nothing itself; the application gives
// the channel at its start (SetUserChannel), and its boxes say it. Every call blocks
// until the user has answered.
class UserChannel {
public:
    virtual ~UserChannel() = default;

    // The error report of `line` in the routine `procedurePath`; `description` is the
    // error's own text, the report's words around it are the channel's.
    virtual void report(const QString& procedurePath, int line, const QString& description) = 0;
    // A fixed message, OK only.
    virtual void message(const QString& text) = 0;
    // Ends the program now (EndProgramNow): it does not come back, but a test's
    // stand-in for the end may.
    virtual void endProgram() = 0;
};

// The channel in place: a test's, else the application's, else one that writes the
// reports and messages to the log (a program without windows).
UserChannel& CurrentUserChannel();

// The application's channel (not owned), given once at its start on the UI thread.
void SetUserChannel(UserChannel* channel);

}  // namespace vennamor
