#pragma once

#include <QString>

namespace vennamor {

// Offices left running by a copy of the program that was killed together with the
// guards over its offices: nothing of ours is left to end them, and the next office
// started with their profile would hand its work to the one still running there and
// exit at once.
//
// Ends every office process of this user whose command line names exactly the
// profile `userInstallation` (the office's -env:UserInstallation argument), and
// waits until they are gone. Call it only with the profile's lock held: no live copy
// of the program then uses the profile, so an office running with it is left over.
// Gives how many were ended.
int EndLeftOffices(const QString& userInstallation);

// The same for the offices that keep the profile's folder open as `folderFd` (the
// descriptor that an office's guard and processes keep, see OfficeProcess::start)
// and were started with it: their -env:UserInstallation argument names the folder. An office whose guard is
// alive is never ended: the guard ends it once its program has gone, and while that program lives the office
// is its own. Call it only with the profile's lock held. Gives how many were ended, and waits until they are
// gone.
int EndLeftOfficesHolding(int folderFd);

// Says that an office left running with the profile `folder` was ended.
void TellLeftOfficeEnded(const QString& folder);

}  // namespace vennamor
