/*
 * Prints findings and counts the failures for the whole process, so ChecksStatus is asked after
 * the last Report.
 */
#include "support/ShotChecks.h"

#include <cstdio>
#include <cstdlib>

namespace vennamor {

namespace {

int gFailures = 0;

}  // namespace

void Report(bool ok, const QString& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", qPrintable(what));
    if (!ok)
        ++gFailures;
}

int ChecksStatus()
{
    // Not the count itself: an exit status keeps eight bits, and 256 failures would read as 0.
    return gFailures ? 1 : 0;
}

QImage Load(const QString& path)
{
    QImage img(path);
    if (img.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return img.convertToFormat(QImage::Format_RGB32);
}

int Gray(const QImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return 255;
    return qGray(img.pixel(x, y));
}

}  // namespace vennamor
