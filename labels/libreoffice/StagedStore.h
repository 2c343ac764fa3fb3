#pragma once

#include <QString>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>

namespace vennamor {

// Stores the document with the office's `args` (its filter and options) to exactly
// `path`. The office does not always notice a write that fails (a full disk left a
// cut-off document that it called saved): it stores into a folder of its own under
// `officeTemp`, and the bytes are put in place here, where every failing call is seen.
void StoreStaged(const com::sun::star::uno::Reference<com::sun::star::frame::XStorable>& storable,
                 const com::sun::star::uno::Sequence<com::sun::star::beans::PropertyValue>& args,
                 const QString& officeTemp, const QString& path);

}  // namespace vennamor
