#pragma once

// What only tests and the test tools use of labels/: ways to put doubles in place of
// the office and to start over between cases. Built into the product library, since
// they reach its internals; the program itself never includes this header.

#include "labels/LabelSheet.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"

namespace vennamor {

class OfficePool;

// Puts `factory` in place for the program (an empty one stands for the real factory)
// while the object lives; the factory in place before comes back at its end.
class WordFactoryOverride {
public:
    explicit WordFactoryOverride(WordFactory factory);
    ~WordFactoryOverride();
    WordFactoryOverride(const WordFactoryOverride&) = delete;
    WordFactoryOverride& operator=(const WordFactoryOverride&) = delete;

private:
    WordFactory mPrevious;
};

// Forgets the loaded office module while the object lives, so that the next creation
// loads the module afresh from the program's folder (tests of the loader with
// stand-in modules); the module known before comes back at its end. Modules loaded
// meanwhile stay loaded: backends made from them may still run their code.
class WordModuleReset {
public:
    WordModuleReset();
    ~WordModuleReset();
    WordModuleReset(const WordModuleReset&) = delete;
    WordModuleReset& operator=(const WordModuleReset&) = delete;

private:
    VennamorCreateWordBackendFn mPrevious;
};

// Sets whether `engine` has a run under way, as a run does.
class SheetEngineSeam {
public:
    static void SetRunning(SheetEngine& engine, bool running) { engine.mRunning = running; }
};

// Ends the program's pool and waits for its offices; the next ProgramOfficePool()
// makes a new one under the environment then in force. Each test gives the program an
// environment (folders, settings) of its own.
void ResetProgramOfficePool();

// How many takes wait inside `pool`'s take() for the office it is starting.
int WaitingTakes(const OfficePool& pool);

// How many of `pool`'s ready spares have served a run already.
int ReadySparesThatServed(const OfficePool& pool);

}  // namespace vennamor
