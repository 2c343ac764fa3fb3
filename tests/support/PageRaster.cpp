/*
 * Turns a PDF page into an image and compares two images by their dark pixels. Both comparisons
 * end in Matched, which looks for a pixel without a partner in each direction; the whole-page one
 * holds the dark boxes against each other first. `why` is written only on a difference, and must
 * then point to a string.
 */
#include "support/PageRaster.h"

#include "support/Tools.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace vennamor {

namespace {

bool Dark(const QImage& image, int x, int y, int below)
{
    return qGray(image.pixel(x, y)) < below;
}

bool DarkNear(const QImage& image, int x, int y, int below)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() && Dark(image, nx, ny, below))
                return true;
        }
    }
    return false;
}

// The first dark pixel of `from` with no dark pixel of `in` around it; (-1, -1) when
// there is none.
QPoint Unmatched(const QImage& from, const QImage& in, int below, const QRect& region)
{
    // Clipped to the page, so `region` may reach beyond it. Only the pixel looked for is held to
    // the region: one at its left edge, x = 10, may find its partner at x = 9.
    const QRect within = region & from.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (Dark(from, x, y, below) && !DarkNear(in, x, y, below))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

// The first dark pixel of either page inside `region` without one of the other near.
bool Matched(const QImage& a, const QImage& b, const QRect& region, QString* why, int below)
{
    // One direction is not enough: a blank first page has no pixel to miss, and only the second
    // pass finds what the other page has in addition.
    for (const auto& [from, in, which] : {std::tuple{&a, &b, "first"}, std::tuple{&b, &a, "second"}}) {
        const QPoint p = Unmatched(*from, *in, below, region);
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

QString Text(const QRect& r)
{
    return QStringLiteral("(%1, %2)-(%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

}  // namespace

QImage RasterPage(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the output is the prefix plus ".png", without a page number, so the name to
    // read is known.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect DarkBox(const QImage& image, int below)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Dark(image, x, y, below))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool SameWithinOnePixel(const QImage& a, const QImage& b, QString* why, int below)
{
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        *why = QStringLiteral("the pages differ in size: %1 x %2 and %3 x %4")
                   .arg(a.width())
                   .arg(a.height())
                   .arg(b.width())
                   .arg(b.height());
        return false;
    }
    const QRect boxA = DarkBox(a, below);
    const QRect boxB = DarkBox(b, below);
    // Left edges at 10 and 11 pass, at 10 and 12 they do not. A page without dark pixels fails
    // here, even against another blank one.
    if (boxA.isEmpty() || boxB.isEmpty() || std::abs(boxA.left() - boxB.left()) > 1 ||
        std::abs(boxA.top() - boxB.top()) > 1 || std::abs(boxA.right() - boxB.right()) > 1 ||
        std::abs(boxA.bottom() - boxB.bottom()) > 1) {
        *why = QStringLiteral("the dark parts lie at %1 and at %2").arg(Text(boxA), Text(boxB));
        return false;
    }
    return Matched(a, b, a.rect(), why, below);
}

bool SameWithinOnePixelIn(const QImage& a, const QImage& b, const QRect& region, QString* why, int below)
{
    // Testing `a` alone for null is enough, as a null `b` then differs in size. Unlike the
    // whole-page comparison, a region blank on both pages passes.
    if (a.isNull() || a.size() != b.size()) {
        *why = QStringLiteral("the pages differ in size");
        return false;
    }
    return Matched(a, b, region, why, below);
}

}  // namespace vennamor
