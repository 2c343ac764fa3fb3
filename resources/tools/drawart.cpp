// Draws Vennamor's own artwork and writes it into the resources folder:
//   icons/vennamor-{16,24,32,48,64,128,256}.png   the program icon
//   icons/vennamor.svg                    the same icon, scalable
//   HAND-M.CUR                            the hand pointer (a Windows cursor file)
//   template/label-picture.jpg            the small picture at each label's left edge
//
// Run by hand after changing a drawing:  vennamor_drawart <resources folder>
// The outputs are committed; the build only embeds or copies them.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QTextStream>
#include <QTransform>
#include <QtEndian>

#include <cstdio>

namespace vennamor {

namespace {

// ---------------------------------------------------------------- the icon
// A stack of three address labels on a teal tile, an envelope peeking out below.
// Drawn on a 256-unit canvas and scaled, so every size shows the same picture.

void drawLabel(QPainter& p, const QRectF& r, bool top)
{
    p.setPen(QPen(QColor(150, 160, 170), 2.0));
    p.setBrush(top ? QColor(255, 255, 255) : QColor(236, 240, 244));
    p.drawRoundedRect(r, 10, 10);
    if (!top)
        return;
    // the little leaf picture at the label's left edge
    const QRectF pic(r.left() + 12, r.top() + 14, 26, r.height() - 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 226, 200));
    p.drawRoundedRect(pic, 5, 5);
    QPainterPath leaf;
    leaf.moveTo(pic.center().x(), pic.bottom() - 4);
    leaf.cubicTo(pic.left() - 2, pic.center().y(), pic.center().x(), pic.top() + 2, pic.center().x(),
                 pic.top() + 4);
    leaf.cubicTo(pic.center().x(), pic.top() + 2, pic.right() + 2, pic.center().y(), pic.center().x(),
                 pic.bottom() - 4);
    p.setBrush(QColor(92, 160, 110));
    p.drawPath(leaf);
    // three address lines, the first one darker like a name
    const qreal x = pic.right() + 12;
    const qreal w = r.right() - 14 - x;
    const qreal lineH = 8;
    const qreal gap = (r.height() - 3 * lineH) / 4;
    const QColor ink[3] = {QColor(52, 73, 94), QColor(127, 140, 153), QColor(127, 140, 153)};
    const qreal len[3] = {1.0, 0.82, 0.64};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(ink[i]);
        p.drawRoundedRect(QRectF(x, r.top() + gap + i * (lineH + gap), w * len[i], lineH), 4, 4);
    }
}

void drawEnvelope(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(176, 148, 104), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(250, 236, 204));
    p.drawRoundedRect(r, 8, 8);
    QPainterPath flap;
    flap.moveTo(r.topLeft() + QPointF(4, 4));
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.topRight() + QPointF(-4, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// The icon on the 256-unit canvas of `p`, for every size and the scalable file alike.
void paintIcon(QPainter& p, bool opaque)
{
    // The 32 px image has no alpha channel, so its tile fills the whole square.
    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(38, 139, 150));
    tile.setColorAt(1, QColor(22, 92, 112));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    if (opaque)
        p.drawRect(QRectF(0, 0, 256, 256));
    else
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    drawEnvelope(p, QRectF(30, 138, 150, 96));

    // a soft shadow under the stack
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(QRectF(64, 66, 172, 76), 12, 12);

    drawLabel(p, QRectF(78, 34, 156, 68), false);
    drawLabel(p, QRectF(68, 48, 160, 70), false);
    drawLabel(p, QRectF(56, 62, 168, 74), true);
}

QImage drawIcon(int size, bool opaque)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    paintIcon(p, opaque);
    p.end();

    if (opaque)
        return img.convertToFormat(QImage::Format_RGB888);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The icon recorded as SVG by Qt's own generator from the same drawing, so that the
// scalable icon and the pictures cannot drift apart.
QByteArray drawScalableIcon()
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Vennamor"));
    svg.setDescription(QStringLiteral("Three address labels on a teal tile, an envelope below"));
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    paintIcon(p, false);
    p.end();
    return out.data();
}

// ---------------------------------------------------------------- the hand pointer
// A white hand with a black outline, index finger up; the hot spot is its tip.

constexpr int kCursorSize = 32;
const QPoint kHotSpot(9, 0);

QImage drawHand()
{
    QImage img(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath hand;
    hand.setFillRule(Qt::WindingFill);
    // index finger, its tip at the hot spot
    hand.addRoundedRect(QRectF(7.5, 0.5, 4, 17), 2, 2);
    // three folded fingers
    hand.addRoundedRect(QRectF(11.5, 9.5, 4, 10), 2, 2);
    hand.addRoundedRect(QRectF(15.5, 10.5, 4, 10), 2, 2);
    hand.addRoundedRect(QRectF(19.5, 11.5, 4, 10), 2, 2);
    // palm and wrist
    QPainterPath palm;
    palm.moveTo(7.5, 14);
    palm.lineTo(23.5, 16);
    palm.lineTo(23.5, 24);
    palm.cubicTo(23.5, 27, 21.5, 29.5, 19.5, 29.5);
    palm.lineTo(12.5, 29.5);
    palm.cubicTo(10.5, 29.5, 9, 28, 8, 26.5);
    palm.closeSubpath();
    hand.addPath(palm);
    // thumb, bent against the palm
    QPainterPath thumb;
    thumb.moveTo(8, 26.5);
    thumb.lineTo(3.2, 19.8);
    thumb.cubicTo(2.2, 18.4, 3.0, 16.6, 4.6, 16.6);
    thumb.cubicTo(5.6, 16.6, 6.4, 17.2, 7.5, 18.5);
    thumb.closeSubpath();
    hand.addPath(thumb);
    const QPainterPath outline = hand.simplified();

    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    // creases between the folded fingers
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
    p.drawLine(QPointF(15.5, 12), QPointF(15.5, 17));
    p.drawLine(QPointF(19.5, 13), QPointF(19.5, 18));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// A Windows cursor file: icon directory of type 2 with one 32 x 32 entry whose two
// 16-bit fields after the colour count hold the hot spot, then a BMP info header of
// doubled height, the 32-bit BGRA pixels bottom-up and the 1-bit AND mask.
QByteArray encodeCursor(const QImage& argb, QPoint hotSpot)
{
    const int w = argb.width();
    const int h = argb.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(w * h * 4);
    const quint32 maskBytes = quint32(maskStride * h);
    const quint32 dibBytes = 40 + pixelBytes + maskBytes;

    QByteArray b;
    put16(b, 0);  // reserved
    put16(b, 2);  // type: cursor
    put16(b, 1);  // one image
    b.append(char(w));
    b.append(char(h));
    b.append(char(0));  // no palette
    b.append(char(0));  // reserved
    put16(b, quint16(hotSpot.x()));
    put16(b, quint16(hotSpot.y()));
    put32(b, dibBytes);
    put32(b, 6 + 16);  // the image follows the one directory entry

    put32(b, 40);  // BITMAPINFOHEADER size
    put32(b, quint32(w));
    put32(b, quint32(h * 2));  // pixels and mask together
    put16(b, 1);               // planes
    put16(b, 32);              // bits per pixel
    put32(b, 0);               // no compression
    put32(b, pixelBytes + maskBytes);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);

    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            b.append(char(qBlue(c)));
            b.append(char(qGreen(c)));
            b.append(char(qRed(c)));
            b.append(char(qAlpha(c)));
        }
    }
    // AND mask: 1 where the screen shows through, for readers that ignore alpha
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        b.append(row);
    }
    return b;
}

// ---------------------------------------------------------------- the label picture
// A pale sprig of leaves on white, tall and narrow like the strip it fills, light
// enough that it never competes with the address beside it.

QImage drawSprig()
{
    const int w = 88;
    const int h = 186;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // the stem: a gentle S from the bottom to the top
    QPainterPath stem;
    stem.moveTo(46, 180);
    stem.cubicTo(30, 140, 58, 90, 44, 12);
    p.setPen(QPen(QColor(170, 196, 160), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stem);

    struct Leaf {
        qreal t;
        qreal angle;
        qreal length;
    };
    const Leaf leaves[] = {
        {0.10, -58, 34}, {0.22, 62, 36}, {0.36, -54, 34}, {0.50, 58, 33},
        {0.63, -50, 30}, {0.75, 52, 27}, {0.86, -44, 22}, {0.97, 0, 18},
    };
    const QColor fill[2] = {QColor(196, 222, 186), QColor(214, 232, 200)};
    const QColor vein(236, 244, 230);
    int i = 0;
    for (const Leaf& leaf : leaves) {
        const qreal t = leaf.t;  // from the foot of the stem up
        const QPointF base = stem.pointAtPercent(t);
        const qreal stemAngle = -stem.angleAtPercent(t);  // QPainterPath angles run counter-clockwise
        const qreal L = leaf.length;
        QPainterPath shape;
        shape.moveTo(0, 0);
        shape.cubicTo(L * 0.3, -L * 0.28, L * 0.75, -L * 0.24, L, 0);
        shape.cubicTo(L * 0.75, L * 0.24, L * 0.3, L * 0.28, 0, 0);
        QTransform tr;
        tr.translate(base.x(), base.y());
        tr.rotate(stemAngle + leaf.angle);
        p.setPen(Qt::NoPen);
        p.setBrush(fill[i++ % 2]);
        p.drawPath(tr.map(shape));
        p.setPen(QPen(vein, 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(tr.map(QLineF(2, 0, L * 0.85, 0)));
    }
    // three small berries near the foot, a warm accent
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 204, 196));
    p.drawEllipse(QPointF(61, 168), 4.2, 4.2);
    p.drawEllipse(QPointF(68, 175), 3.6, 3.6);
    p.drawEllipse(QPointF(58, 177), 3.2, 3.2);
    p.end();
    return img;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("icons"));
    out.mkpath(QStringLiteral("template"));

    bool ok = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = out.filePath(QStringLiteral("icons/vennamor-%1.png").arg(size));
        if (!drawIcon(size, size == 32).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
    ok = writeFile(out.filePath(QStringLiteral("icons/vennamor.svg")), drawScalableIcon()) && ok;
    ok = writeFile(out.filePath(QStringLiteral("HAND-M.CUR")), encodeCursor(drawHand(), kHotSpot)) && ok;
    const QString jpg = out.filePath(QStringLiteral("template/label-picture.jpg"));
    if (!drawSprig().save(jpg, "JPEG", 92)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(jpg));
        ok = false;
    }
    return ok ? 0 : 1;
}
