#pragma once

#include <QByteArray>
#include <QString>

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Reference.hxx>

namespace vennamor {

// The document's first page, whole, as a PNG of `pixelsPerInch` pixels to the inch
// (8 to 960), exported in a folder of its own under `officeTemp`.
QByteArray RenderFirstPage(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& document,
                           const QString& officeTemp, double pixelsPerInch);

}  // namespace vennamor
