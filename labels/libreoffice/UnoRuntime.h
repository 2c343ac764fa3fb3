#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace vennamor {

// The UNO runtime of this process, bootstrapped once from the office's own ini files:
// unorc names the URE's types and services, and the office's fundamentalrc, which
// unorc draws on for the office's types (offapi), is made the process's bootstrap
// file through the runtime's call for it. Nothing is put into the environment, which
// every office started later would inherit. The first call also registers the
// module's UNO types (UnoTypes.h), under the same lock. Safe from any thread.
com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> LocalContext();

}  // namespace vennamor
