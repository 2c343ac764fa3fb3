#pragma once

// What the screenshot tools of the display tests share: reading a screenshot, a
// pixel's gray, and the printed findings of their checks.

#include <QImage>
#include <QString>

namespace vennamor {

// Prints "ok: WHAT" or "FAIL: WHAT"; a failure is counted.
void Report(bool ok, const QString& what);

// The tool's exit status for the checks so far: 1 once one has failed, else 0.
int ChecksStatus();

// The screenshot at `path` in RGB32; an unreadable file ends the tool with status 2.
QImage Load(const QString& path);

// The gray of a pixel; white outside the image, as the paper around it.
int Gray(const QImage& img, int x, int y);

}  // namespace vennamor
