#pragma once

namespace vennamor {

// Registers every UNO type the module uses with the runtime, each getter run once.
// The getters that UNO's headers put into the module check and set a static of
// their own without a lock we share: run first on two threads at once (two offices
// started or driven side by side), one may read what the other is still writing,
// and a type made twice is lost. Called once, by the runtime's start, before any
// office exists, so every later use only reads what is set.
void RegisterUnoTypes();

}  // namespace vennamor
