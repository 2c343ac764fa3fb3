// The checks of the Wayland test that the X test's screenshot tool lacks. They read
// screenshots the compositor took (grim), so they need no display of their own.
//
//   check-sharp ONE.png TWO.png   TWO shows ONE's part of the page at twice its
//                                 pixels, drawn for those pixels: not ONE's pixels
//                                 stretched (either way a window system stretches)
//   check-scrolled BEFORE AFTER   the page in the preview's viewport moved up, as
//                                 scrolling down moves it, and not sideways
//   check-changed BEFORE AFTER    the viewport shows another part of the page
//   check-popup BEFORE AFTER X Y  AFTER (the whole output) shows a menu that
//                                 BEFORE lacks, opened at X,Y
//   crop IN X Y W H OUT           OUT is that part of IN
//
// Every check prints what it found; exit status 0 when all passed, 1 when one
// failed, 2 on bad usage or an unreadable file.

#include "support/ShotChecks.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vennamor {

namespace {

// The mean difference of gray between two images of one size, over the pixels
// where either has ink (the white paper between the lines says nothing of sharpness).
double InkDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int ga = Gray(a, x, y), gb = Gray(b, x, y);
            if (std::min(ga, gb) < 200) {
                sum += std::abs(ga - gb);
                ++n;
            }
        }
    return n ? sum / double(n) : 0;
}

double MeanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(Gray(a, x, y) - Gray(b, x, y));
    return sum / double(std::max(1, a.width() * a.height()));
}

int CheckSharp(const QString& onePath, const QString& twoPath)
{
    const QImage one = Load(onePath);
    const QImage two = Load(twoPath);
    if (two.size() != one.size() * 2) {
        Report(false, QStringLiteral("the second screenshot is %1x%2, twice the first's %3x%4")
                          .arg(two.width())
                          .arg(two.height())
                          .arg(one.width())
                          .arg(one.height()));
        return 1;
    }
    // What a stretched page would look like, both ways of stretching: either comes
    // out close to the stretched page, on its ink, a drawing for the finer pixels far.
    const QImage blocky = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage smooth = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double toBlocky = InkDifference(two, blocky), toSmooth = InkDifference(two, smooth);
    // The same page: both brought down to a quarter of ONE's pixels, where the finer
    // drawing's difference is gone, are close.
    const QSize coarse = one.size() / 4;
    const double same = MeanDifference(one.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                       two.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    Report(same < 12, QStringLiteral("both show the same page (%1 apart, coarsely)").arg(same, 0, 'f', 2));
    Report(std::min(toBlocky, toSmooth) > 30,
           QStringLiteral("the page is drawn for the finer pixels: %1 from ONE stretched blocky, %2 smoothly")
               .arg(toBlocky, 0, 'f', 2)
               .arg(toSmooth, 0, 'f', 2));
    return ChecksStatus();
}

// The preview's viewport inside its window, as the layout places it (pixels).
const QRect kViewportInner(9, 9, 620, 493);

// How far the page moved between two screenshots: the shift that carries the most
// of BEFORE's dark points onto dark points of AFTER.
QPoint PageShift(const QImage& before, const QImage& after, double* share)
{
    const QRect inner = kViewportInner.adjusted(4, 4, -4, -4);
    std::vector<QPoint> samples;
    for (int y = inner.top(); y <= inner.bottom(); y += 3)
        for (int x = inner.left(); x <= inner.right(); x += 3)
            if (Gray(before, x, y) < 100)
                samples.emplace_back(x, y);
    double best = -1;
    QPoint shift;
    for (int sy = -400; sy <= 400; ++sy)
        for (int sx = -12; sx <= 12; ++sx) {
            int inside = 0, hits = 0;
            for (const QPoint& p : samples) {
                const QPoint q = p + QPoint(sx, sy);
                if (!inner.contains(q))
                    continue;
                ++inside;
                hits += Gray(after, q.x(), q.y()) < 170 ? 1 : 0;
            }
            if (inside >= 300 && double(hits) / inside > best) {
                best = double(hits) / inside;
                shift = QPoint(sx, sy);
            }
        }
    *share = best;
    return shift;
}

int CheckScrolled(const QString& beforePath, const QString& afterPath)
{
    const QImage before = Load(beforePath);
    const QImage after = Load(afterPath);
    if (!kViewportInner.intersects(before.rect()) || before.size() != after.size()) {
        Report(false, QStringLiteral("two screenshots of the preview of one size"));
        return 1;
    }
    double share = 0;
    const QPoint shift = PageShift(before, after, &share);
    Report(share >= 0.9, QStringLiteral("the page moved by %1,%2 (%3 of its text found there)")
                             .arg(shift.x())
                             .arg(shift.y())
                             .arg(share, 0, 'f', 3));
    Report(shift.x() == 0 && shift.y() <= -10,
           QStringLiteral("the page moved up, not sideways (by %1,%2)").arg(shift.x()).arg(shift.y()));
    return ChecksStatus();
}

int CheckChanged(const QString& beforePath, const QString& afterPath)
{
    const QImage before = Load(beforePath).copy(kViewportInner);
    const QImage after = Load(afterPath).copy(kViewportInner);
    long differing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            differing += std::abs(Gray(before, x, y) - Gray(after, x, y)) > 60 ? 1 : 0;
    const double share = double(differing) / double(before.width() * before.height());
    Report(share > 0.02, QStringLiteral("%1 of the viewport's pixels changed").arg(share, 0, 'f', 3));
    return ChecksStatus();
}

int CheckPopup(const QString& beforePath, const QString& afterPath, const QPoint& at)
{
    const QImage before = Load(beforePath);
    const QImage after = Load(afterPath);
    if (before.size() != after.size())
        return 2;
    QRect changed;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (std::abs(Gray(before, x, y) - Gray(after, x, y)) > 30)
                changed |= QRect(x, y, 1, 1);
    Report(changed.width() >= 60 && changed.height() >= 30,
           QStringLiteral("a menu opened: %1x%2 pixels changed").arg(changed.width()).arg(changed.height()));
    // Qt opens a menu with its corner at the pointer (or flips it to fit).
    const bool cornerAtPointer =
        std::abs(changed.left() - at.x()) <= 12 || std::abs(changed.right() - at.x()) <= 12;
    const bool rowsAtPointer =
        std::abs(changed.top() - at.y()) <= 12 || std::abs(changed.bottom() - at.y()) <= 12;
    Report(cornerAtPointer && rowsAtPointer,
           QStringLiteral("the menu (%1,%2 %3x%4) opened at the pointer (%5,%6)")
               .arg(changed.x())
               .arg(changed.y())
               .arg(changed.width())
               .arg(changed.height())
               .arg(at.x())
               .arg(at.y()));
    return ChecksStatus();
}

int Crop(const QStringList& args)
{
    const QImage in = Load(args[2]);
    const QRect part(args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6].toInt());
    if (part.isEmpty() || !in.rect().contains(part) || !in.copy(part).save(args[7])) {
        std::fprintf(stderr, "cannot crop %s to %s\n", qPrintable(args[2]),
                     qPrintable(args.mid(3, 4).join(' ')));
        return 2;
    }
    return 0;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("check-sharp") && args.size() == 4)
        return CheckSharp(args[2], args[3]);
    if (command == QLatin1String("check-scrolled") && args.size() == 4)
        return CheckScrolled(args[2], args[3]);
    if (command == QLatin1String("check-changed") && args.size() == 4)
        return CheckChanged(args[2], args[3]);
    if (command == QLatin1String("check-popup") && args.size() == 6)
        return CheckPopup(args[2], args[3], QPoint(args[4].toInt(), args[5].toInt()));
    if (command == QLatin1String("crop") && args.size() == 8)
        return Crop(args);
    std::fprintf(stderr,
                 "usage: %s check-sharp ONE TWO | check-scrolled BEFORE AFTER | check-changed BEFORE AFTER | "
                 "crop IN X Y W H OUT\n",
                 argv[0]);
    return 2;
}
