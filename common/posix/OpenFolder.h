#pragma once

#include "common/posix/UniqueFd.h"

#include <QByteArray>
#include <dirent.h>
#include <memory>

namespace vennamor::posix {

// The folder at `native` opened for a lock on it or a look at what it is, never
// through a link at its own name (a link there fails with ELOOP, anything else than
// a folder with ENOTDIR); not open, with errno set, when it cannot be opened.
UniqueFd OpenFolderNoFollow(const QByteArray& native);

struct CloseListing {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// A folder's listing (opendir), closed when its owner goes.
using UniqueListing = std::unique_ptr<DIR, CloseListing>;

// The listing of the folder at `native`; null, with errno set, when it cannot be read.
UniqueListing OpenListing(const QByteArray& native);

}  // namespace vennamor::posix
