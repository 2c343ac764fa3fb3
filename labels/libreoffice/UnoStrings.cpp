#include "UnoStrings.h"

#include "Fail.h"

#include <QFileInfo>

#include <osl/file.hxx>

namespace vennamor {

using namespace com::sun::star;
using rtl::OUString;

OUString ToOU(const QString& s)
{
    // QChar and sal_Unicode are both one UTF-16 unit; no string the office is given
    // comes near the 2^31 units its length can count.
    return OUString(reinterpret_cast<const sal_Unicode*>(s.constData()), static_cast<sal_Int32>(s.size()));
}

QString FromOU(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

beans::PropertyValue Prop(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

uno::Sequence<beans::PropertyValue> Props(std::initializer_list<beans::PropertyValue> list)
{
    return uno::Sequence<beans::PropertyValue>(list.begin(), sal_Int32(list.size()));
}

OUString FileUrl(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(ToOU(absolute), url) != osl::FileBase::E_None) {
        Fail(QStringLiteral("The path %1 cannot be given to the office as a file URL").arg(absolute));
    }
    return url;
}

}  // namespace vennamor
