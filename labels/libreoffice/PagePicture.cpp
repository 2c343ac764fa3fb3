#include "PagePicture.h"

#include "Fail.h"
#include "UnoStrings.h"

#include <QFile>
#include <QTemporaryDir>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>

#include <cmath>
#include <utility>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

QByteArray ExportPng(const Reference<lang::XComponent>& component, const QString& png, sal_Int32 width,
                     sal_Int32 height)
{
    const uno::Sequence<beans::PropertyValue> filterData = Props({
        Prop("PixelWidth", uno::Any(width)),
        Prop("PixelHeight", uno::Any(height)),
        // The picture is read back at once and never kept: packing it hard only
        // costs time, and most at a screen's higher resolution.
        Prop("Compression", uno::Any(1)),
    });
    const uno::Sequence<beans::PropertyValue> args = Props({
        Prop("FilterName", uno::Any(OUString("writer_png_Export"))),
        Prop("FilterData", uno::Any(filterData)),
        Prop("Overwrite", uno::Any(true)),
    });
    Reference<frame::XStorable>(component, UNO_QUERY_THROW)->storeToURL(FileUrl(png), args);
    QFile file(png);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("The page picture could not be read: %1").arg(file.errorString()));
    }
    QByteArray bytes = file.readAll();
    file.close();
    file.remove();
    return bytes;
}

// Width and height from the PNG header; (0, 0) when it is no PNG.
std::pair<int, int> PngSize(const QByteArray& png)
{
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then two 4-byte numbers.
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n")) {
        return {0, 0};
    }
    // PNG numbers are big-endian: 00 00 03 30 gives 3 * 256 + 48 = 816. The bytes are widened to
    // unsigned first, so that shifting a high top byte does not overflow an int.
    const auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
        return int((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
    };
    return {be32(16), be32(20)};
}

std::pair<int, int> FirstPageSize(const Reference<lang::XComponent>& doc, double pixelsPerInch)
{
    const Reference<text::XTextDocument> text(doc, UNO_QUERY_THROW);
    const Reference<text::XText> body(text->getText(), uno::UNO_SET_THROW);
    const Reference<beans::XPropertySet> cursor(body->createTextCursor(), UNO_QUERY_THROW);
    OUString styleName;
    cursor->getPropertyValue("PageStyleName") >>= styleName;
    // The name stays empty when the property holds no string; the lookup below needs one.
    if (styleName.isEmpty()) {
        styleName = "Standard";
    }
    const Reference<style::XStyleFamiliesSupplier> families(doc, UNO_QUERY_THROW);
    const Reference<container::XNameAccess> allFamilies(families->getStyleFamilies(), uno::UNO_SET_THROW);
    const Reference<container::XNameAccess> pageStyles(allFamilies->getByName("PageStyles"), UNO_QUERY_THROW);
    Reference<beans::XPropertySet> style(pageStyles->getByName(styleName), UNO_QUERY_THROW);
    sal_Int32 width = 0;
    sal_Int32 height = 0;  // 1/100 mm
    style->getPropertyValue("Width") >>= width;
    style->getPropertyValue("Height") >>= height;
    // A value that is not a number leaves its 0 in place and is caught here too.
    if (width <= 0 || height <= 0) {
        Fail(QStringLiteral("The document's page style %1 has no size").arg(FromOU(styleName)));
    }
    // 2540 hundredths of a millimetre make an inch: a width of 21590 at 96 pixels per inch is 8.5
    // * 96 = 816.
    const auto px = [&](sal_Int32 hmm) { return int(std::lround(hmm / 2540.0 * pixelsPerInch)); };
    return {px(width), px(height)};
}

}  // namespace

QByteArray RenderFirstPage(const Reference<lang::XComponent>& component, const QString& officeTemp,
                           double pixelsPerInch)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(pixelsPerInch >= 8 && pixelsPerInch <= 960))
        Fail(QStringLiteral("No page picture at %1 pixels per inch").arg(pixelsPerInch));
    const auto [width, height] = FirstPageSize(component, pixelsPerInch);
    // In the office's own folder, which goes with its profile: a kill during the
    // export leaves nothing of it (nor the office's lock of the picture) in /tmp.
    QTemporaryDir dir(officeTemp + QStringLiteral("/page-XXXXXX"));
    if (!dir.isValid()) {
        Fail(QStringLiteral("Could not make a temporary folder for the page picture: %1")
                 .arg(dir.errorString()));
    }
    const QString png = dir.filePath(QStringLiteral("page.png"));
    // The export makes the picture one pixel larger each way than asked; ask
    // for less, and correct once more should another version differ.
    int askW = width - 1;
    int askH = height - 1;
    QByteArray bytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bytes = ExportPng(component, png, askW, askH);
        const auto [gotW, gotH] = PngSize(bytes);
        if (gotW == width && gotH == height) {
            break;
        }
        // The request moves by the error: wanting 816, asking 815 and getting 815 makes the next
        // request 816. What the second export gives is returned without another correction.
        askW += width - gotW;
        askH += height - gotH;
    }
    return bytes;
}

}  // namespace vennamor
