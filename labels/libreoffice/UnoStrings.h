#pragma once

#include <QString>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>

#include <initializer_list>

namespace vennamor {

// Qt's strings and UNO's are both UTF-16: they convert unit for unit.
rtl::OUString ToOU(const QString& s);
QString FromOU(const rtl::OUString& s);

// The named arguments of an office call.
com::sun::star::beans::PropertyValue Prop(const char* name, const com::sun::star::uno::Any& value);
com::sun::star::uno::Sequence<com::sun::star::beans::PropertyValue>
Props(std::initializer_list<com::sun::star::beans::PropertyValue> list);

// The runtime's own file URL of `path` (made absolute first), escaped as the office
// expects: blanks, '#', '%' and non-ASCII names reach it unchanged.
rtl::OUString FileUrl(const QString& path);

}  // namespace vennamor
