/*
 * Renders a PDF page to an image through pdftoppm and compares two such images by their dark
 * pixels, allowing a shift of one pixel. The comparison goes from cheap to costly: the sizes, then
 * the bounding boxes, then each dark pixel against its neighbourhood in the other image. It stops
 * at the first difference and describes that one.
 */
#include "support/PageRaster.h"

#include "support/Tools.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace vennamor {

namespace {

bool Dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Looks at the pixel and its eight neighbours. Places outside the image are skipped, as pixel()
// must not be asked for them: at (0, 0) four of the nine remain.
bool DarkNear(const QImage& image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() && Dark(image, nx, ny))
                return true;
        }
    }
    return false;
}

// The first dark pixel of `from` with no dark pixel of `in` around it; (-1, -1) when
// there is none.
QPoint Unmatched(const QImage& from, const QImage& in)
{
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            if (Dark(from, x, y) && !DarkNear(in, x, y))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

QString Text(const QRect& r)
{
    return QStringLiteral("(%1, %2)-(%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

}  // namespace

QImage RasterPage(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the output is named after the prefix alone, "page.png", without a page
    // number, so the name read below is known.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    // The image is in memory before `dir` goes and takes the file along. A file that cannot be
    // read gives a null image.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect DarkBox(const QImage& image)
{
    // Starts empty, which leaves a union unchanged. Right and bottom are inclusive: a lone pixel
    // at (3, 5) gives 3 for left and right.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Dark(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool SameWithinOnePixel(const QImage& a, const QImage& b, QString* why)
{
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        *why = QStringLiteral("the pages differ in size: %1 x %2 and %3 x %4")
                   .arg(a.width())
                   .arg(a.height())
                   .arg(b.width())
                   .arg(b.height());
        return false;
    }
    const QRect boxA = DarkBox(a);
    const QRect boxB = DarkBox(b);
    // A page without dark pixels never passes, not even against another blank one.
    if (boxA.isEmpty() || boxB.isEmpty() || std::abs(boxA.left() - boxB.left()) > 1 ||
        std::abs(boxA.top() - boxB.top()) > 1 || std::abs(boxA.right() - boxB.right()) > 1 ||
        std::abs(boxA.bottom() - boxB.bottom()) > 1) {
        *why = QStringLiteral("the dark parts lie at %1 and at %2").arg(Text(boxA), Text(boxB));
        return false;
    }
    // Both directions are needed: a mark that only `b` has, inside the common box, is missed when
    // going through the pixels of `a`.
    for (const auto& [from, in, which] : {std::tuple{&a, &b, "first"}, std::tuple{&b, &a, "second"}}) {
        const QPoint p = Unmatched(*from, *in);
        if (p.x() >= 0) {
            *why = QStringLiteral("the dark pixel at (%1, %2) of the %3 page has none near it on the other")
                       .arg(p.x())
                       .arg(p.y())
                       .arg(QLatin1String(which));
            return false;
        }
    }
    return true;
}

}  // namespace vennamor
