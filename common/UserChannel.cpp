/*
 * Chooses where words for the user go: a test's channel first, then the application's, then the
 * log. The two pointers own nothing, so a channel must outlive its time in place.
 */
#include "common/UserChannel.h"
#include "common/TestSeams.h"

#include "common/ErrorReport.h"
#include "common/Logging.h"
#include "common/ProgramEnd.h"

namespace vennamor {

namespace {
// Without windows what the user would read goes where whoever started the program
// reads: standard error.
class LogChannel : public UserChannel {
public:
    void report(const QString& procedurePath, int line, const QString& description) override
    {
        // Passed through "%s" so that a percent sign in the text is not read as a format.
        qCWarning(CommonLog, "%s", qUtf8Printable(ErrorReportText(procedurePath, line, description)));
    }
    void message(const QString& text) override { qCWarning(CommonLog, "%s", qUtf8Printable(text)); }
    void endProgram() override { EndProgramNow(); }
};

UserChannel* gProgramChannel = nullptr;
UserChannel* gTestChannel = nullptr;
}  // namespace

UserChannel& CurrentUserChannel()
{
    static LogChannel log;
    if (gTestChannel)
        return *gTestChannel;
    return gProgramChannel ? *gProgramChannel : log;
}

void SetUserChannel(UserChannel* channel)
{
    gProgramChannel = channel;
}

UserChannelOverride::UserChannelOverride(UserChannel& channel) : mPrevious(gTestChannel)
{
    gTestChannel = &channel;
}

UserChannelOverride::~UserChannelOverride()
{
    // Putting back the earlier channel, not null, lets overrides nest as long as they end in
    // reverse order.
    gTestChannel = mPrevious;
}

}  // namespace vennamor
