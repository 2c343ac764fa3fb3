#pragma once

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Reference.hxx>

namespace vennamor {

// Leaves the sheet's labels before `first` and after `last` empty (see
// WordBackend::emptyLabelsOutside): their text, and every shape and frame anchored in
// them, go; nothing else of the document moves. Labels are counted 1.. in reading
// order of the sheet's table, row by row.
void EmptyLabelsOutside(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& document,
                        int first, int last);

}  // namespace vennamor
