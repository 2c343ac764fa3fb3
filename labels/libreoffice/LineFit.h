#pragma once

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Reference.hxx>

#include <QList>

namespace vennamor {

// Sets the lines of the sheet's labels smaller where they do not fit, asking the
// office's own layout (see WordBackend::fitLabelLines), and gives the lines that lose
// words even so. A document without labels of three paragraphs in a table is left as
// it is.
QList<int> FitLabelLines(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& document);

}  // namespace vennamor
