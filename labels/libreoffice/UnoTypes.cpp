/*
 * Runs the getter of each UNO type in the module's list, then those of five sequence types, only
 * for the statics they set; the types they return are dropped.
 */
#include "UnoTypes.h"

#include "UnoTypeList.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <cppu/unotype.hxx>
#include <rtl/ustring.hxx>

namespace vennamor {

using namespace com::sun::star;

void RegisterUnoTypes()
{
// The semicolon belongs to the macro: the list's use below has none to end the last call.
#define VENNAMOR_REGISTER_UNO_TYPE(T) (void)cppu::UnoType<T>::get();
    VENNAMOR_FOR_EACH_UNO_TYPE(VENNAMOR_REGISTER_UNO_TYPE)
#undef VENNAMOR_REGISTER_UNO_TYPE
    // The sequences the calls pass and get back, which have getters of their own.
    (void)cppu::UnoType<uno::Sequence<beans::PropertyValue>>::get();
    (void)cppu::UnoType<uno::Sequence<rtl::OUString>>::get();
    (void)cppu::UnoType<uno::Sequence<uno::Any>>::get();
    (void)cppu::UnoType<uno::Sequence<uno::Type>>::get();
    (void)cppu::UnoType<uno::Sequence<sal_Int8>>::get();
}

}  // namespace vennamor
