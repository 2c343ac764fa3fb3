#pragma once

#include <QByteArray>
#include <QString>

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Reference.hxx>

namespace vennamor {

// The document's first page, whole, as a PNG of 80 pixels to the inch, exported in a
// folder of its own under `officeTemp`.
QByteArray RenderFirstPage(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& document,
                           const QString& officeTemp);

}  // namespace vennamor
