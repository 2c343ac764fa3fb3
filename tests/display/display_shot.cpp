// The eyes and one hand of the real-display test: it takes screenshots of the
// program's windows on a real X display, closes a window the way a window manager's
// close button does, and checks what the screenshots show against the layout.
//
//   grab WINDOW OUT.png                 screenshot of one window (its client area)
//   close WINDOW                        send it WM_DELETE_WINDOW
//   check-main SHOT.png                 the main window: size, buttons, frames, boxes
//   check-preview SHOT.png              the preview: size, controls, a page that is there
//   check-drag BEFORE AFTER DX DY       the page followed a mouse drag of DX,DY pixels,
//                                       and both scroll boxes moved with it
//   check-zoom BEFORE AFTER SCALE       AFTER shows BEFORE's page scaled by SCALE, back
//                                       at the top-left corner
//
// Every check prints what it found; a failed one says what was expected. The exit
// status is 0 when all checks passed, 1 when one failed, 2 on bad usage.
//
// Positions are the layout's, in pixels of the client area (15 twips to a pixel).

#include "support/ShotChecks.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStringList>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vennamor {

namespace {

QString RectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool Dark(const QImage& img, int x, int y, int limit = 110)
{
    return Gray(img, x, y) < limit;
}

// The bounding box of the dark pixels (text, glyphs) inside a rectangle.
QRect DarkBounds(const QImage& img, const QRect& area, int limit = 110)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Dark(img, x, y, limit))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int CountIf(const QImage& img, const QRect& area, bool (*pred)(QRgb))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

enum Side { Top, Bottom, Left, Right };

// One side of a drawn outline lies on the rectangle's edge: nearly every pixel of
// that edge is clearly darker than the pixels two steps outside and two steps
// inside it. A widget moved by more than the style's one-pixel inset, or not
// drawn, fails this.
double EdgeShareAt(const QImage& img, const QRect& r, Side side)
{
    const int inset = 4;  // leave the rounded corners out
    int hits = 0;
    int total = 0;
    auto probe = [&](int x, int y, int ox, int oy) {
        const int edge = Gray(img, x, y);
        const int outside = Gray(img, x + 2 * ox, y + 2 * oy);
        const int inside = Gray(img, x - 2 * ox, y - 2 * oy);
        ++total;
        if (edge + 15 <= outside && edge + 15 <= inside)
            ++hits;
    };
    switch (side) {
    case Top:
        for (int x = r.left() + inset; x <= r.right() - inset; ++x)
            probe(x, r.top(), 0, -1);
        break;
    case Bottom:
        for (int x = r.left() + inset; x <= r.right() - inset; ++x)
            probe(x, r.bottom(), 0, 1);
        break;
    case Left:
        for (int y = r.top() + inset; y <= r.bottom() - inset; ++y)
            probe(r.left(), y, -1, 0);
        break;
    case Right:
        for (int y = r.top() + inset; y <= r.bottom() - inset; ++y)
            probe(r.right(), y, 1, 0);
        break;
    }
    return total ? double(hits) / total : 0.0;
}

double EdgeShare(const QImage& img, const QRect& r, Side side)
{
    // Some styles draw a frame's line one pixel inside its rectangle.
    return std::max(EdgeShareAt(img, r, side), EdgeShareAt(img, r.adjusted(1, 1, -1, -1), side));
}

void CheckOutline(const QImage& img, const QString& name, const QRect& r,
                  std::initializer_list<Side> sides = {Top, Bottom, Left, Right})
{
    static const char* const kNames[] = {"top", "bottom", "left", "right"};
    QStringList missing;
    for (Side s : sides)
        if (EdgeShare(img, r, s) < 0.85)
            missing << QLatin1String(kNames[s]);
    Report(missing.isEmpty(), missing.isEmpty()
                                  ? QStringLiteral("%1 drawn at %2").arg(name, RectText(r))
                                  : QStringLiteral("%1 not drawn at %2 (no edge on the %3 side)")
                                        .arg(name, RectText(r), missing.join(QStringLiteral(", "))));
}

// A button: its outline on its rectangle and a caption centred in it.
void CheckButton(const QImage& img, const QString& name, const QRect& r)
{
    CheckOutline(img, name, r);
    const QRect text = DarkBounds(img, r.adjusted(3, 3, -3, -3));
    const bool centred = !text.isEmpty() && std::abs(text.center().x() - r.center().x()) <= 4 &&
                         std::abs(text.center().y() - r.center().y()) <= 4 && text.width() >= 20;
    Report(centred, QStringLiteral("%1 caption %2 centred in its button").arg(name, RectText(text)));
}

// A one-line box: its outline, and text that starts at its left and sits in its middle.
void CheckBox(const QImage& img, const QString& name, const QRect& r)
{
    CheckOutline(img, name, r);
    const QRect text = DarkBounds(img, r.adjusted(2, 2, -2, -2));
    const bool placed =
        !text.isEmpty() && text.left() - r.left() <= 8 && std::abs(text.center().y() - r.center().y()) <= 4;
    Report(placed, QStringLiteral("%1 text %2 at the box's left, in its middle").arg(name, RectText(text)));
}

// A group frame: the caption at its top left, its line down the sides and along
// the bottom. The line starts below the caption, where the box inside is too near
// its top line for the edge test.
void CheckFrame(const QImage& img, const QString& name, const QRect& r)
{
    CheckOutline(img, name, r.adjusted(0, 18, 0, 0), {Bottom, Left, Right});
    const QRect text = DarkBounds(img, QRect(r.left(), r.top(), r.width(), 16));
    const bool placed = !text.isEmpty() && text.left() - r.left() <= 4 && text.top() - r.top() <= 6;
    Report(placed, QStringLiteral("%1 caption %2 at the frame's top left").arg(name, RectText(text)));
}

bool CheckSize(const QImage& img, int w, int h, const QString& what)
{
    const bool ok = img.width() == w && img.height() == h;
    Report(ok, QStringLiteral("%1 is %2x%3 (expected %4x%5)")
                   .arg(what)
                   .arg(img.width())
                   .arg(img.height())
                   .arg(w)
                   .arg(h));
    return ok;
}

// Preview geometry.
const QRect kViewport(8, 8, 622, 495);
const QRect kViewportInner = kViewport.adjusted(1, 1, -1, -1);
const QRect kVScroll(630, 8, 17, 495);
const QRect kHScroll(8, 503, 622, 17);
constexpr int kArrow = 14;  // arrow button and its edge at each end of a scroll bar

struct ScrollState {
    bool found = false;
    int start = 0;  // the scroll box's first pixel, from the trough's start
    int length = 0;
    bool enabled = false;
};

// The scroll box is the bright run in the darker trough between the arrow buttons;
// an enabled bar draws its arrows dark, a disabled one grey.
ScrollState ReadScrollBar(const QImage& img, const QRect& bar, bool vertical)
{
    ScrollState s;
    const int from = (vertical ? bar.top() : bar.left()) + kArrow;
    const int to = (vertical ? bar.bottom() : bar.right()) - kArrow;
    const int across = vertical ? bar.center().x() : bar.center().y();
    auto at = [&](int along) { return vertical ? Gray(img, across, along) : Gray(img, along, across); };
    for (int i = from; i <= to; ++i) {
        if (at(i) >= 240) {
            int j = i;
            while (j + 1 <= to && at(j + 1) >= 240)
                ++j;
            if (j - i + 1 > s.length) {
                s.found = true;
                s.start = i - from;
                s.length = j - i + 1;
            }
            i = j;
        }
    }
    const QRect arrow = vertical ? QRect(bar.left(), bar.top(), bar.width(), kArrow)
                                 : QRect(bar.left(), bar.top(), kArrow, bar.height());
    s.enabled = !DarkBounds(img, arrow, 150).isEmpty();
    return s;
}

void CheckScrollAtStart(const QImage& img, const QString& name, const QRect& bar, bool vertical)
{
    const ScrollState s = ReadScrollBar(img, bar, vertical);
    Report(s.found && s.enabled && s.start <= 2,
           QStringLiteral("%1 enabled with its scroll box at the start (found %2, enabled %3, at %4)")
               .arg(name)
               .arg(s.found)
               .arg(s.enabled)
               .arg(s.start));
}

int CheckMain(const QString& path)
{
    const QImage img = Load(path);
    if (!CheckSize(img, 536, 254, QStringLiteral("main window")))
        return 1;
    CheckButton(img, QStringLiteral("Start Creating Template"), QRect(8, 8, 520, 27));
    CheckButton(img, QStringLiteral("Help"), QRect(8, 42, 256, 27));
    CheckButton(img, QStringLiteral("Load Sample/Example Data"), QRect(272, 42, 256, 27));
    const struct {
        const char* frame;
        const char* box;
        QRect rect;
        int boxWidth;
    } fields[] = {
        {"Name", "Text1", QRect(8, 72, 520, 55), 489},
        {"Address", "Text2", QRect(8, 132, 520, 55), 489},
        {"City", "Text3", QRect(8, 192, 280, 55), 249},
        {"State", "Text4", QRect(296, 192, 80, 55), 49},
        {"Zip Code", "Text5", QRect(384, 192, 144, 55), 113},
    };
    for (const auto& f : fields) {
        CheckFrame(img, QStringLiteral("frame %1").arg(QLatin1String(f.frame)), f.rect);
        CheckBox(img, QLatin1String(f.box), QRect(f.rect.left() + 16, f.rect.top() + 20, f.boxWidth, 23));
    }
    return ChecksStatus();
}

bool PagePixelDark(QRgb p)
{
    return qGray(p) < 100;
}
// The labels' outlines: a light neutral grey.
bool PagePixelOutline(QRgb p)
{
    const int g = qGray(p);
    return g >= 180 && g <= 235 && std::abs(qRed(p) - qGreen(p)) < 10 && std::abs(qGreen(p) - qBlue(p)) < 10;
}
// The sprig drawn on every label.
bool PagePixelGreen(QRgb p)
{
    return qGreen(p) > qRed(p) + 12 && qGreen(p) > qBlue(p) + 12;
}

int CheckPreview(const QString& path)
{
    const QImage img = Load(path);
    if (!CheckSize(img, 656, 626, QStringLiteral("preview window")))
        return 1;
    CheckOutline(img, QStringLiteral("viewport border"), kViewport);
    CheckFrame(img, QStringLiteral("frame Zoom:"), QRect(8, 524, 640, 57));
    CheckButton(img, QStringLiteral("Zoom In"), QRect(24, 544, 296, 27));
    CheckButton(img, QStringLiteral("Zoom Out"), QRect(328, 544, 304, 27));
    CheckButton(img, QStringLiteral("< Back"), QRect(8, 590, 312, 27));
    CheckButton(img, QStringLiteral("Save Results To Word File"), QRect(328, 590, 320, 27));
    // At first sight the page is larger than the viewport and shown from its corner.
    CheckScrollAtStart(img, QStringLiteral("vertical scroll bar"), kVScroll, true);
    CheckScrollAtStart(img, QStringLiteral("horizontal scroll bar"), kHScroll, false);

    const int dark = CountIf(img, kViewportInner, PagePixelDark);
    const int outline = CountIf(img, kViewportInner, PagePixelOutline);
    const int green = CountIf(img, kViewportInner, PagePixelGreen);
    Report(dark >= 3000, QStringLiteral("%1 dark (text) pixels on the page").arg(dark));
    Report(outline >= 1500, QStringLiteral("%1 grey (outline) pixels on the page").arg(outline));
    Report(green >= 200, QStringLiteral("%1 green (picture) pixels on the page").arg(green));
    // Labels fill the viewport: text in every cell of a 3 x 3 grid over it.
    QStringList empty;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect cell(kViewportInner.left() + col * kViewportInner.width() / 3,
                             kViewportInner.top() + row * kViewportInner.height() / 3,
                             kViewportInner.width() / 3, kViewportInner.height() / 3);
            if (CountIf(img, cell, PagePixelDark) < 100)
                empty << QStringLiteral("%1,%2").arg(row).arg(col);
        }
    Report(empty.isEmpty(),
           QStringLiteral("text in every part of the viewport%1")
               .arg(empty.isEmpty() ? QString() : QStringLiteral(" (none in ") + empty.join(' ') + ')'));
    return ChecksStatus();
}

// Dark pixels of the viewport, every few pixels, as the points that a moved or
// scaled page must carry along.
std::vector<QPoint> DarkSamples(const QImage& img, const QRect& area)
{
    std::vector<QPoint> points;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            if (Dark(img, x, y, 100))
                points.emplace_back(x, y);
    return points;
}

bool DarkNear(const QImage& img, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (Dark(img, x + dx, y + dy, 170))
                return true;
    return false;
}

int CheckDrag(const QString& beforePath, const QString& afterPath, int mouseDx, int mouseDy)
{
    const QImage before = Load(beforePath);
    const QImage after = Load(afterPath);
    const std::vector<QPoint> samples = DarkSamples(before, kViewportInner.adjusted(4, 4, -4, -4));
    const int rangeX = std::abs(mouseDx) + 8;
    const int rangeY = std::abs(mouseDy) + 8;
    // The page's move: the shift that carries the most of its dark points onto dark
    // points of the later screenshot.
    double best = -1;
    QPoint shift;
    for (int sy = -rangeY; sy <= rangeY; ++sy)
        for (int sx = -rangeX; sx <= rangeX; ++sx) {
            int inside = 0;
            int hits = 0;
            for (const QPoint& p : samples) {
                const int x = p.x() + sx;
                const int y = p.y() + sy;
                if (!kViewportInner.adjusted(2, 2, -2, -2).contains(x, y))
                    continue;
                ++inside;
                hits += Dark(after, x, y, 170) ? 1 : 0;
            }
            if (inside >= 500 && double(hits) / inside > best) {
                best = double(hits) / inside;
                shift = QPoint(sx, sy);
            }
        }
    Report(best >= 0.9, QStringLiteral("the page moved by %1,%2 (%3 of its text found there)")
                            .arg(shift.x())
                            .arg(shift.y())
                            .arg(best, 0, 'f', 3));
    Report(std::abs(shift.x() - mouseDx) <= 3 && std::abs(shift.y() - mouseDy) <= 3,
           QStringLiteral("the page followed the mouse's %1,%2").arg(mouseDx).arg(mouseDy));

    const struct {
        const char* name;
        QRect bar;
        bool vertical;
        int mouse;
    } bars[] = {{"vertical", kVScroll, true, mouseDy}, {"horizontal", kHScroll, false, mouseDx}};
    for (const auto& b : bars) {
        const ScrollState s0 = ReadScrollBar(before, b.bar, b.vertical);
        const ScrollState s1 = ReadScrollBar(after, b.bar, b.vertical);
        // Dragging the page up or left shows more of its bottom or right: the
        // scroll box goes down or right.
        const int moved = s1.start - s0.start;
        const int expected = b.mouse < 0 ? 1 : -1;
        const bool ok = s0.found && s1.found && (b.mouse == 0 ? moved == 0 : moved * expected > 2);
        Report(ok, QStringLiteral("%1 scroll box moved from %2 to %3")
                       .arg(QLatin1String(b.name))
                       .arg(s0.start)
                       .arg(s1.start));
    }
    return ChecksStatus();
}

double ScaleMatch(const QImage& before, const QImage& after, double scale, QPoint* offsetOut)
{
    const std::vector<QPoint> samples = DarkSamples(after, kViewportInner.adjusted(4, 4, -4, -4));
    double best = 0;
    for (int oy = -4; oy <= 4; ++oy)
        for (int ox = -4; ox <= 4; ++ox) {
            int inside = 0;
            int hits = 0;
            for (const QPoint& p : samples) {
                const int x =
                    kViewportInner.left() + int(std::lround((p.x() - kViewportInner.left()) / scale)) + ox;
                const int y =
                    kViewportInner.top() + int(std::lround((p.y() - kViewportInner.top()) / scale)) + oy;
                if (!kViewportInner.adjusted(2, 2, -2, -2).contains(x, y))
                    continue;
                ++inside;
                hits += DarkNear(before, x, y) ? 1 : 0;
            }
            const double share = inside >= 500 ? double(hits) / inside : 0;
            if (share > best) {
                best = share;
                if (offsetOut)
                    *offsetOut = QPoint(ox, oy);
            }
        }
    return best;
}

int CheckZoom(const QString& beforePath, const QString& afterPath, double scale)
{
    const QImage before = Load(beforePath);
    const QImage after = Load(afterPath);
    QPoint offset;
    const double atScale = ScaleMatch(before, after, scale, &offset);
    const double unscaled = ScaleMatch(before, after, 1.0, nullptr);
    Report(atScale >= 0.85 && atScale >= unscaled + 0.15,
           QStringLiteral(
               "the page is shown at %1 of its size (%2 of its text matches at that scale, %3 unscaled)")
               .arg(scale)
               .arg(atScale, 0, 'f', 3)
               .arg(unscaled, 0, 'f', 3));
    const ScrollState v = ReadScrollBar(after, kVScroll, true);
    Report(v.found && v.start <= 2,
           QStringLiteral("vertical scroll box back at the start (at %1)").arg(v.start));
    return ChecksStatus();
}

int Grab(const QString& window, const QString& out)
{
    bool ok = false;
    const WId id = window.toULongLong(&ok, 0);
    if (!ok)
        return 2;
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
    if (img.isNull() || !img.save(out)) {
        std::fprintf(stderr, "cannot take or save a screenshot of window %s\n", qPrintable(window));
        return 1;
    }
    return 0;
}

// What a window manager's close button does: ask the window to close.
int Close(const QString& window)
{
    bool ok = false;
    const Window id = window.toULong(&ok, 0);
    Display* display = XOpenDisplay(nullptr);
    if (!ok || !display)
        return 2;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const QString command = args.value(1);
    if (command == QLatin1String("close") && args.size() == 3)
        return Close(args[2]);
    if (command == QLatin1String("grab") && args.size() == 4) {
        QGuiApplication app(argc, argv);
        return Grab(args[2], args[3]);
    }
    // The checks only read files.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (command == QLatin1String("check-main") && args.size() == 3)
        return CheckMain(args[2]);
    if (command == QLatin1String("check-preview") && args.size() == 3)
        return CheckPreview(args[2]);
    if (command == QLatin1String("check-drag") && args.size() == 6)
        return CheckDrag(args[2], args[3], args[4].toInt(), args[5].toInt());
    if (command == QLatin1String("check-zoom") && args.size() == 5)
        return CheckZoom(args[2], args[3], args[4].toDouble());
    std::fprintf(stderr, "usage: %s grab|close|check-main|check-preview|check-drag|check-zoom ...\n",
                 argv[0]);
    return 2;
}
