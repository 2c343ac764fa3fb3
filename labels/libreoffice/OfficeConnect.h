#pragma once

#include <QString>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace vennamor {

// The outcome of one attempt at the office's pipe.
struct Connected {
    com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2> desktop;  // set when connected
    QString error;  // set when the office refused; both empty: try again
};

// One attempt at the office's pipe `pipeName`: connecting, the bridge, its component
// context and the first call on it (the desktop), on the calling thread. It is bounded
// by the caller's OfficeDeadline: an office killed at its deadline takes the connection
// with it, and the attempt fails like a refusal, which the caller tells from one by
// the deadline's passed().
Connected Connect(const com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext>& local,
                  const QString& pipeName);

}  // namespace vennamor
