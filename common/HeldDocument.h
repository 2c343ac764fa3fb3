#pragma once

#include "common/WhyNot.h"
#include "common/posix/UniqueFd.h"

#include <QString>

#include <memory>

namespace vennamor {

// A run's document, held for as long as this object has it: an open descriptor of
// the file with a shared lock, so that RemoveLeftovers in any process leaves it alone
// while it is shown. The run holds it and hands it to the preview, which lets it go
// when it no longer shows the sheet. Move-only: one owner at a time, and the hold ends
// with the last one.
class HeldDocument {
public:
    HeldDocument();  // none: no path, nothing held
    // The document at `path`, not held yet (hold()).
    explicit HeldDocument(const QString& path);
    ~HeldDocument();
    HeldDocument(HeldDocument&& other) noexcept;
    HeldDocument& operator=(HeldDocument&& other) noexcept;
    HeldDocument(const HeldDocument&) = delete;
    HeldDocument& operator=(const HeldDocument&) = delete;

    // The document's full path; empty for none.
    QString path() const;

    // Holds the file at the path now. A hold of the same file is kept; after the file
    // was replaced (an office that saves by putting a new file in place) the new one
    // is held. Empty when held; otherwise why not, naming the path (the file is not
    // the user's own, or cannot be opened).
    WhyNot hold();

    // Lets go: the window that showed it has let it go, so it is a leftover from now
    // on if it is still there. The descriptor is closed, so that a deleted document
    // takes no room and keeps no file system busy. The path stays.
    void release();

    // True when the path names the held file now. A document moved away and back is
    // the held one again.
    bool holdsAt() const;

    // A descriptor of its own (a duplicate) of the held file, whatever the path names
    // now; not open when nothing is held (never held, let go, or dropped by a
    // clean-up once gone). It shares its position with the hold, so read it by
    // offset.
    posix::UniqueFd duplicate() const;

    struct State;  // the path and the hold, in HeldDocument.cpp

private:
    std::unique_ptr<State> mState;
};

// Lets go of every hold of this process whose path no longer names its file (the
// preview deletes its document at "< Back" and when it closes; an office may replace
// it). RemoveLeftovers calls it before it looks at the folder.
void LetGoOfGoneDocuments();

}  // namespace vennamor
