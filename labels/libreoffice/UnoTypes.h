#pragma once

namespace vennamor {

// Registers every UNO type the module uses with the runtime, each getter run once.
// The getters that UNO's headers put into the module test and set a static of
// their own, one for the whole module, without a lock that ThreadSanitizer sees:
// run first on two threads at once (two offices started or driven side by side),
// one reads what the other is still writing. Called once, by the runtime's start,
// under the lock every office's start takes before it uses a type, so every later
// use only reads what is set.
void RegisterUnoTypes();

}  // namespace vennamor
