#pragma once

#include <QString>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <chrono>

namespace vennamor {

// The outcome of one attempt at the office's pipe.
struct Connected {
    com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2> desktop;  // set when connected
    QString error;  // set when the office refused; both empty: try again
};

// One attempt at the office's pipe `pipeName`: connecting, the bridge, its component
// context and the first call on it (the desktop), all within `deadline`. The steps
// run on a thread of their own; past the deadline the connection is closed, which
// ends a call waiting for an answer that does not come, and the attempt has failed.
Connected Connect(const com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext>& local,
                  const QString& pipeName, std::chrono::steady_clock::time_point deadline);

}  // namespace vennamor
