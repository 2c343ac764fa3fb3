/*
 * Wraps the results of open() and opendir() in owners that close them.
 */
#include "common/posix/OpenFolder.h"

#include <fcntl.h>

namespace vennamor::posix {

UniqueFd OpenFolderNoFollow(const QByteArray& native)
{
    return UniqueFd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueListing OpenListing(const QByteArray& native)
{
    // Unlike the open above, opendir() follows a link at the name.
    return UniqueListing(::opendir(native.constData()));
}

}  // namespace vennamor::posix
