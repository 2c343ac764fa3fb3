#pragma once

#include <QString>

namespace vennamor {

// The sockets the office's runtime makes for its pipes. It puts them in /tmp when it
// may write there, else in /var/tmp, always with the user's uid in the name: the
// office has no switch for another folder, nor for going without its single-instance
// pipe, so both lie where every user of the machine may look.

// The socket path of the pipe `name` that a process of this user opens.
QString PipeSocketPath(const QString& name);

// The office's single-instance pipe for the profile whose -env:UserInstallation URL is
// `userInstallationUrl`: "SingleOfficeIPC_" and the MD5 of the URL's UTF-16 code
// units, each byte in hex without a leading zero, as the office names it. Any user who
// knows the profile's path can work it out (see ProfileLock for why nobody else does).
QString SingleInstancePipePath(const QString& userInstallationUrl);

// Makes the single-instance pipe's place ready for an office of ours that starts with
// that profile. Call it only with the profile's lock held and no office of ours left
// running with it: a socket of ours there is then one a killed office left, and goes.
// Anything else there fails with a description naming it and its owner: an office
// that met another user's socket there would hand that user its work and its command
// line, or wait for it until its deadline.
void ClearSingleInstancePipe(const QString& path);

// Binds a socket of ours at `path`, where nothing is, without listening: the name is
// then ours until the office takes it over, which it does at once (nobody answers
// there, so it removes the socket and binds its own), and another user watching for
// the office's command line cannot put theirs there in between. Gives the descriptor,
// to close once the office runs; -1 when the name could not be held.
int HoldName(const QString& path);

// What is wrong when something of another user's is at the single-instance pipe
// `path`, naming its owner; empty when nothing is there, or only something of ours.
QString OthersAtSingleInstancePipe(const QString& path);

// Fails, naming the owner, when something of another user's is at `path`: an office
// of ours that is starting may meet it. Nothing there, or ours: no failure.
void RefuseOthersSingleInstancePipe(const QString& path);

// Removes a socket of ours at `path` (an office of ours that ended left it); anything
// else there is not ours to remove.
void RemoveOurSocket(const QString& path);

// The sockets of offices of ours whose program ended without removing them (it was
// killed or crashed) in `folder`: named after a pid that no longer runs. Only sockets
// of this user go.
void RemoveSocketsOfEndedPrograms(const QString& folder);

// False while nothing is at `path`; true when a socket of ours that nobody else may
// use is there; anything else fails with a description naming the path and its owner.
bool IsOurSocket(const QString& path);

}  // namespace vennamor
