// The embedded label template, held to its layout through readers that are not ours
// (the office itself, antiword, the office's PDF measured with poppler). The bytes
// of the resources and the artwork need no office: test_artwork.

#include "labels/TemplateResource.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/PlainSearch.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace vennamor {

namespace {

// A twip is a twentieth of a point, so 72 points to the inch give 1440. Lengths from the office's
// XML are compared in twips, while the rendered page further down is measured in points.
constexpr double kTwipsPerInch = 1440.0;

// The order matters. It is the order of the three paragraphs in a label, of the counts from
// countPlaceholders() and of the replacement values paired with these by index.
const QStringList kPlaceholders = {QStringLiteral("Company Name"), QStringLiteral("Address"),
                                   QStringLiteral("City State Zip Code")};

// An ODF length ("0.0799in", "-5.75pt", "2.54cm", "1in") in twips; nullopt when it
// is none.
std::optional<double> twips(const QString& length)
{
    // The unit is mandatory and the pattern is anchored at both ends, so a bare "0", a percentage
    // such as "100%" or an empty attribute gives nullopt. Callers turn that into a number far from
    // the expected one with value_or(), which makes an absent property fail its check instead of
    // passing as zero.
    static const QRegularExpression re(QStringLiteral("^(-?[0-9]*\\.?[0-9]+)(in|pt|cm|mm)$"));
    const auto m = re.match(length.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const double v = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit == QLatin1String("in"))
        return v * kTwipsPerInch;
    if (unit == QLatin1String("pt"))
        return v * 20.0;
    if (unit == QLatin1String("cm"))
        return v * kTwipsPerInch / 2.54;
    // Only mm is left here, since the pattern admits no other unit. As a check on the factors,
    // 72pt, 2.54cm and 25.4mm all come to 1440.
    return v * kTwipsPerInch / 25.4;
}

// Counts each placeholder in `text`, ignoring letter case, as the replacement does.
QList<int> countPlaceholders(const QString& text)
{
    // The result has one count per placeholder, in the order of kPlaceholders. A name broken by a
    // line end or by markup is not found, so the text passed in has to hold each name in one
    // piece.
    QList<int> counts;
    for (const QString& p : kPlaceholders)
        counts << text.count(p, Qt::CaseInsensitive);
    return counts;
}

// ---------------------------------------------------------------- a compound-file reader
// Just enough of the OLE structured storage to find the root entry's class and the
// first bytes of a stream: header, FAT (from the header's own DIFAT), directory.
class CompoundFile {
public:
    // Only stores the bytes. parse() has to return true before rootClass() is called, because
    // rootClass() takes the first directory entry without looking whether there is one.
    explicit CompoundFile(QByteArray bytes) : mBytes(std::move(bytes)) {}

    QString error;

    // Works in the order the format dictates: the header gives the sector size and the FAT's
    // sectors, the FAT lets chain() follow the directory, and the directory names the streams. On
    // failure it returns false with the reason in `error`, and the tables may be half filled.
    bool parse()
    {
        static const QByteArray signature = QByteArray::fromHex("d0cf11e0a1b11ae1");
        // The header takes 512 bytes. Having them all is what permits the unchecked reads at fixed
        // header offsets below.
        if (mBytes.size() < 512 || !mBytes.startsWith(signature))
            return fail(QStringLiteral("no compound file signature"));
        // The header stores the sector size as a power of two: 9 gives 512 and 12 gives 4096, the
        // two sizes accepted.
        mSectorSize = 1u << u16(0x1E);
        if (mSectorSize != 512 && mSectorSize != 4096)
            return fail(QStringLiteral("odd sector size %1").arg(mSectorSize));
        const quint32 fatSectors = u32(0x2C);
        // The header has room for 109 FAT sector numbers, from 0x4C up to its end: 76 + 4 * 109 =
        // 512. A larger file continues the list in sectors of its own, which this reader does not
        // follow, so it refuses such a file.
        if (fatSectors > 109)
            return fail(QStringLiteral("FAT beyond the header's DIFAT"));
        for (quint32 i = 0; i < fatSectors; ++i) {
            const quint32 s = u32(0x4C + 4 * i);
            // The entries of all FAT sectors are appended in order, so an index into mFat is a
            // sector number and the value there is the next sector of the same chain. A 512-byte
            // FAT sector holds 128 entries.
            for (quint32 k = 0; k < mSectorSize / 4; ++k) {
                const qint64 at = sectorOffset(s) + 4 * k;
                if (at + 4 > mBytes.size())
                    return fail(QStringLiteral("FAT sector outside the file"));
                mFat << u32(at);
            }
        }
        // The directory is itself a chain of sectors, starting at the one named at 0x30, so this
        // can only run once mFat is filled.
        const QByteArray dir = chain(u32(0x30));
        if (dir.isEmpty())
            return fail(QStringLiteral("no directory"));
        // Directory entries are 128 bytes each. They are all kept, unused ones included, so the
        // list stays in file order and its first element is the root.
        for (int at = 0; at + 128 <= dir.size(); at += 128) {
            Entry e;
            // The stored length is in bytes and includes the closing null character.
            // "WordDocument" has 12 characters and a length of 26, so the loop stops after the
            // offset 22. An unused entry has length 0 and gets an empty name.
            const int nameBytes = qFromLittleEndian<quint16>(dir.constData() + at + 64);
            for (int i = 0; i + 2 <= nameBytes - 2; i += 2)
                e.name += QChar(qFromLittleEndian<quint16>(dir.constData() + at + i));
            e.type = quint8(dir[at + 66]);
            e.clsid = dir.mid(at + 80, 16);
            e.start = qFromLittleEndian<quint32>(dir.constData() + at + 116);
            e.size = qFromLittleEndian<quint32>(dir.constData() + at + 120);
            mEntries << e;
        }
        // Type 5 marks the root storage. This check is also what guarantees rootClass() an entry
        // to read.
        if (mEntries.isEmpty() || mEntries.first().type != 5)
            return fail(QStringLiteral("the first directory entry is no root entry"));
        return true;
    }

    // The class of the root entry as a GUID text, "00020906-0000-...".
    QString rootClass() const
    {
        // A GUID's first three fields are stored little-endian and its last eight bytes in plain
        // order. The bytes 06 09 02 00 therefore read as 00020906, while the tail is copied as it
        // stands. Hex digits come out in lower case, hence toUpper() before any comparison.
        const QByteArray& c = mEntries.first().clsid;
        return QStringLiteral("%1-%2-%3-%4-%5")
            .arg(qFromLittleEndian<quint32>(c.constData()), 8, 16, QLatin1Char('0'))
            .arg(qFromLittleEndian<quint16>(c.constData() + 4), 4, 16, QLatin1Char('0'))
            .arg(qFromLittleEndian<quint16>(c.constData() + 6), 4, 16, QLatin1Char('0'))
            .arg(QString::fromLatin1(c.mid(8, 2).toHex()), QString::fromLatin1(c.mid(10, 6).toHex()))
            .toUpper();
    }

    // A stream of at least 4096 bytes (so kept in regular sectors), read whole.
    QByteArray largeStream(const QString& name) const
    {
        // Type 2 is a stream. A shorter stream lives in the mini stream, where its start number
        // counts other sectors, so following it through the FAT would return foreign bytes. It
        // gives an empty result, as an unknown name does. left() cuts the padding of the last
        // sector: 5000 bytes fill ten sectors of 512, 5120 bytes, and 5000 are returned.
        for (const Entry& e : mEntries)
            if (e.type == 2 && e.name == name && e.size >= 4096)
                return chain(e.start).left(int(e.size));
        return {};
    }

private:
    struct Entry {
        QString name;
        quint8 type = 0;
        QByteArray clsid;
        quint32 start = 0;
        quint32 size = 0;
    };

    bool fail(const QString& why)
    {
        error = why;
        return false;
    }
    // Neither u16() nor u32() checks its offset. The caller must have made sure that the bytes
    // exist.
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(mBytes.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(mBytes.constData() + at); }
    // The header occupies the space of one sector in front of sector 0, hence the added one: with
    // 512-byte sectors, sector 3 starts at 2048.
    qint64 sectorOffset(quint32 s) const { return qint64(s + 1) * mSectorSize; }

    QByteArray chain(quint32 s) const
    {
        QByteArray out;
        int guard = 0;
        // Values from 0xFFFFFFFA up are marks such as end of chain or free sector, not sector
        // numbers. The guard ends a chain that runs in a circle. A chain that leads outside the
        // file gives nothing at all, so that callers do not take a part for the whole.
        while (s < 0xFFFFFFFA && s < quint32(mFat.size()) && ++guard < 100000) {
            if (sectorOffset(s) + mSectorSize > mBytes.size())
                return {};
            out += mBytes.mid(sectorOffset(s), mSectorSize);
            s = mFat[int(s)];
        }
        return out;
    }

    QByteArray mBytes;
    quint32 mSectorSize = 512;
    QList<quint32> mFat;
    QList<Entry> mEntries;
};

// ---------------------------------------------------------------- reading the office's XML

QString attr(const QDomElement& e, const char* qname)
{
    // An absent attribute gives an empty string, which twips() rejects and which matches none of
    // the non-empty texts the tests expect.
    return e.attribute(QString::fromLatin1(qname));
}

QList<QDomElement> elements(const QDomNode& root, const QString& tag)
{
    // Searches the whole subtree and keeps document order, which the tests rely on to number
    // labels by position. `root` has to be an element: any other node, the document itself
    // included, converts to a null element and yields an empty list.
    QList<QDomElement> out;
    const QDomNodeList list = root.toElement().elementsByTagName(tag);
    for (int i = 0; i < list.size(); ++i)
        out << list.at(i).toElement();
    return out;
}

QList<QDomElement> childElements(const QDomElement& parent, const QString& tag = {})
{
    // Looks at direct children only, unlike elements(), so nothing nested deeper is counted. An
    // empty tag takes every child element.
    QList<QDomElement> out;
    for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (tag.isEmpty() || c.tagName() == tag)
            out << c;
    return out;
}

// The text of a paragraph as the reader sees it: its characters, without the
// drawing objects anchored in it.
QString paragraphText(const QDomNode& node)
{
    // Goes down into spans and similar elements, so "Company " followed by a span with "Name"
    // reads "Company Name". Whatever lies under a draw: element is skipped with it, including the
    // base64 text of a picture.
    QString out;
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isText())
            out += c.nodeValue();
        else if (c.isElement() && !c.toElement().tagName().startsWith(QLatin1String("draw:")))
            out += paragraphText(c);
    }
    return out;
}

// An index of the document's styles for looking up properties with inheritance. The key joins tag,
// family and name, because styles of different families may share a name. The stored elements
// refer to the document's own tree and are not copies of it.
class StyleSheet {
public:
    explicit StyleSheet(const QDomDocument& doc)
    {
        for (const QString& tag : {QStringLiteral("style:style"), QStringLiteral("style:page-layout")})
            for (const QDomElement& s : elements(doc.documentElement(), tag))
                mByName.insert(s.tagName() + QLatin1Char('/') + attr(s, "style:family") + QLatin1Char('/') +
                                   attr(s, "style:name"),
                               s);
    }
    QDomElement style(const QString& family, const QString& name) const
    {
        return mByName.value(QStringLiteral("style:style/") + family + QLatin1Char('/') + name);
    }
    QDomElement pageLayout(const QString& name) const
    {
        // The two slashes are deliberate: a page layout has no style:family, so the constructor
        // leaves that part of its key empty.
        return mByName.value(QStringLiteral("style:page-layout//") + name);
    }
    // A property of a style's properties element, looked up along its parents.
    QString property(const QString& family, const QString& name, const QString& propertiesTag,
                     const QString& property) const
    {
        QDomElement s = style(family, name);
        // The nearest setting wins: a style's own attribute hides that of its parent. Parents are
        // sought within the same family. The walk ends at a style that is not found, and the limit
        // of 20 ends it when parents refer to each other in a circle.
        for (int depth = 0; !s.isNull() && depth < 20; ++depth) {
            const QDomElement p = s.firstChildElement(propertiesTag);
            if (!p.isNull() && p.hasAttribute(property))
                return p.attribute(property);
            s = style(family, attr(s, "style:parent-style-name"));
        }
        return {};
    }
    // The display name of the first named style in a paragraph's chain.
    QString paragraphStyleDisplayName(const QString& name) const
    {
        // Formatting applied directly to a paragraph puts an automatic style without a display
        // name in front of the named one, so the walk goes up until it meets a name.
        QDomElement s = style(QStringLiteral("paragraph"), name);
        for (int depth = 0; !s.isNull() && depth < 20; ++depth) {
            if (s.hasAttribute(QStringLiteral("style:display-name")))
                return attr(s, "style:display-name");
            s = style(QStringLiteral("paragraph"), attr(s, "style:parent-style-name"));
        }
        return {};
    }

private:
    QMap<QString, QDomElement> mByName;
};

// ---------------------------------------------------------------- reading the rendered page

// `matrix(a,b,c,d,e,f)` and `translate(x[,y])`, the forms poppler's SVG writer uses.
std::optional<QTransform> svgTransform(const QString& text)
{
    // An element without a transform adds nothing to its parent's, so it gets the identity and not
    // a failure.
    if (text.isEmpty())
        return QTransform();
    // Exactly one function is accepted. A list of several, or a scale or rotation by name, gives
    // nullopt, and readSvg() then stops with an error rather than put boxes in the wrong place.
    static const QRegularExpression re(QStringLiteral("^\\s*(matrix|translate)\\(([^)]*)\\)\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QList<double> v;
    for (const QString& n :
         m.captured(2).split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts))
        v << n.toDouble();
    // SVG's a to f go straight into QTransform's m11, m12, m21, m22, dx and dy. Both describe x' =
    // a*x + c*y + e and y' = b*x + d*y + f.
    if (m.captured(1) == QLatin1String("matrix") && v.size() == 6)
        return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    if (m.captured(1) == QLatin1String("translate") && (v.size() == 1 || v.size() == 2))
        return QTransform::fromTranslate(v[0], v.size() == 2 ? v[1] : 0);
    return std::nullopt;
}

// What readSvg() found. The lists are complete only when `error` is empty, so that has to be
// checked first.
struct RenderedPage {
    QSizeF size;             // points
    QList<QRectF> outlines;  // the light-grey stroked paths, points from the top-left
    QList<QRectF> pictures;  // placements of the 88 x 186 picture
    QString error;
};

// The box of an SVG path of absolute moves, lines and curves, mapped by `t`; none for
// a path with other commands.
std::optional<QRectF> PathBox(const QString& d, const QTransform& t)
{
    static const QRegularExpression number(QStringLiteral("-?[0-9]*\\.?[0-9]+(e-?[0-9]+)?"));
    // Everything but M, L, C and Z is turned down because those take nothing but absolute x,y
    // pairs. That is what allows the numbers to be read two by two without regard to the command.
    // An H or V with its single number would shift every later pair, and a relative command would
    // need the current point.
    if (d.contains(QRegularExpression(QStringLiteral("[^MLCZ0-9 .e-]"))))
        return std::nullopt;
    QList<double> v;
    for (auto it = number.globalMatch(d); it.hasNext();)
        v << it.next().captured().toDouble();
    // Each point is mapped before the box is taken. Control points of curves count as well, so the
    // box can be larger than the drawn curve but not smaller. "M 10 20 L 30 20 L 30 50 Z" under
    // the identity gives a box at 10,20 that is 20 wide and 30 high.
    QPolygonF points;
    for (int i = 0; i + 1 < v.size(); i += 2)
        points << t.map(QPointF(v[i], v[i + 1]));
    return points.boundingRect();
}

// Reads poppler's SVG of the page: every path stroked in the outlines' grey, every
// placement of the label picture, each as a box in points from the page's top-left.
RenderedPage readSvg(const QByteArray& svg)
{
    RenderedPage page;
    QXmlStreamReader xml(svg);
    // Holds the accumulated transform of each open element on top of a base identity. Every start
    // element pushes one and every end element pops one, also for elements of no interest;
    // otherwise the stack would slip against the nesting.
    QList<QTransform> stack{QTransform()};
    QMap<QString, QSizeF> imageSizes;
    struct Use {
        QString href;
        QTransform t;
    };
    // Placements are collected first and matched to images after the parse, so it does not matter
    // whether a use comes before or after the image it names.
    QList<Use> uses;
    // 74.9 % is 191/255, the #bfbfbf that outlinesAndPictures() finds as the outlines' stroke
    // colour. The pattern leaves the number of further decimals open.
    static const QRegularExpression grey(
        QStringLiteral("stroke:rgb\\(74\\.9[0-9]*%,74\\.9[0-9]*%,74\\.9[0-9]*%\\)"));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            stack.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        const auto t = svgTransform(a.value(QLatin1String("transform")).toString());
        if (!t) {
            page.error =
                QStringLiteral("unexpected transform ") + a.value(QLatin1String("transform")).toString();
            return page;
        }
        // Qt applies the left factor first, so the element's own transform acts before its
        // parents'. With translate(10,0) inside a scale by 2, the origin lands at 20; the reverse
        // order would give 10.
        const QTransform here = *t * stack.last();
        stack << here;
        const auto name = xml.name();
        if (name == QLatin1String("svg")) {
            page.size =
                QSizeF(a.value(QLatin1String("width")).toString().remove(QLatin1String("pt")).toDouble(),
                       a.value(QLatin1String("height")).toString().remove(QLatin1String("pt")).toDouble());
        } else if (name == QLatin1String("path") && grey.match(a.value(QLatin1String("style"))).hasMatch()) {
            const std::optional<QRectF> box = PathBox(a.value(QLatin1String("d")).toString(), here);
            if (!box) {
                page.error = QStringLiteral("path with relative or unusual commands: ") +
                             a.value(QLatin1String("d")).left(80).toString();
                return page;
            }
            page.outlines << *box;
        } else if (name == QLatin1String("image")) {
            imageSizes.insert(a.value(QLatin1String("id")).toString(),
                              QSizeF(a.value(QLatin1String("width")).toDouble(),
                                     a.value(QLatin1String("height")).toDouble()));
        } else if (name == QLatin1String("use")) {
            // mid(1) drops the "#" of the reference, leaving the id under which the image was
            // stored.
            uses << Use{a.value(QLatin1String("xlink:href")).toString().mid(1), here};
        }
    }
    if (xml.hasError())
        page.error = xml.errorString();
    // The pixel size tells the label picture from other images. A use of something that is no
    // image, such as a glyph, is not in the map, gets an invalid size and is passed over.
    for (const Use& u : uses)
        if (imageSizes.value(u.href) == QSizeF(88, 186))
            page.pictures << u.t.mapRect(QRectF(QPointF(0, 0), imageSizes.value(u.href)));
    return page;
}

}  // namespace

// Tests the template in three forms: the raw file, the office's flat XML and the printed PDF. Qt
// Test runs initTestCase() first, which makes these files once; the other tests read them through
// the members below. The replacement test saves its result under another name, so the shared files
// stay as they were for whatever test runs next.
class TemplateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void oleClassAndTemplateFlag_data();
    void oleClassAndTemplateFlag();
    void antiwordSeesOnlyThePlaceholders();

    void pageLayout();
    void mainText();
    void tableColumnsAndRows();
    void labelCells();
    void outlinesAndPictures();
    void placeholdersNowhereElse();
    void renderedLabelsMeetTheStock();
    void objectsSurviveTheReplacements();

private:
    // Converts `file` with the office to `format` (a filter name may follow a colon).
    // The result lands in the folder `folder` (default: the extension) of the work folder.
    QString convert(const QString& file, const QString& format, const QString& extension,
                    QString folder = {});

    std::unique_ptr<TestEnvironment> mEnv;
    // Everything the tests write lies in here, and the folder is removed with its contents on
    // destruction.
    QTemporaryDir mWork;
    QString mDot;   // the embedded template, as the program would write it
    QString mDoc;   // the same saved as an ordinary document, for contrast
    QString mFodt;  // the template as the office reads it
    QString mPdf;   // the template as the office prints it
    // The parsed form of mFodt, filled once in initTestCase() and only read afterwards.
    QDomDocument mXml;
};

QString TemplateTest::convert(const QString& file, const QString& format, const QString& extension,
                              QString folder)
{
    // An empty path coming back means failure to the callers, which check for it. A second
    // conversion to the same format needs its own `folder` to stay apart from the first.
    return ConvertWithOffice(file, format, extension, mWork.filePath(folder.isEmpty() ? extension : folder),
                             mWork.filePath(QStringLiteral("profile")));
}

// A failed check in here keeps Qt Test from running the test functions, so they can take the files
// and mXml as present.
void TemplateTest::initTestCase()
{
    mEnv = std::make_unique<TestEnvironment>();
    QVERIFY(mWork.isValid());
    mDot = mWork.filePath(QStringLiteral("template.dot"));
    {
        // The inner block closes the file, and so flushes it, before the office is asked to open
        // it.
        QFile f(mDot);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ReadTemplateResource());
    }
    mFodt = convert(mDot, QStringLiteral("fodt"), QStringLiteral("fodt"));
    QVERIFY2(!mFodt.isEmpty(), "the office did not read the template");
    mPdf = convert(mDot, QStringLiteral("pdf"), QStringLiteral("pdf"));
    QVERIFY2(!mPdf.isEmpty(), "the office did not print the template");
    mDoc = convert(mDot, QStringLiteral("doc:MS Word 97"), QStringLiteral("doc"));
    QVERIFY2(!mDoc.isEmpty(), "the office did not save the template as a document");

    QFile f(mFodt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Parsed without namespace processing, so names keep their prefixes. The lookups by
    // "style:name", "table:table" and the like depend on that.
    const auto parsed = mXml.setContent(&f);
    QVERIFY2(parsed, "the office's flat XML does not parse");
}

// ---------------------------------------------------------------- readers that are not the office

void TemplateTest::oleClassAndTemplateFlag_data()
{
    QTest::addColumn<bool>("isTemplate");
    // The second row shows that the check can tell the two apart: both files have the same class
    // and file mark, and only the flag differs.
    QTest::newRow("the template") << true;
    QTest::newRow("a document saved from it") << false;
}

void TemplateTest::oleClassAndTemplateFlag()
{
    QFETCH(bool, isTemplate);
    CompoundFile file(ReadBytes(isTemplate ? mDot : mDoc));
    QVERIFY2(file.parse(), qPrintable(file.error));
    QCOMPARE(file.rootClass(), QStringLiteral("00020906-0000-0000-C000-000000000046"));
    const QByteArray fib = file.largeStream(QStringLiteral("WordDocument"));
    // The flags are two bytes at 0x0A, so 12 bytes must be there. An empty stream, which
    // largeStream() also returns for one under 4096 bytes, fails here.
    QVERIFY(fib.size() >= 12);
    QCOMPARE(qFromLittleEndian<quint16>(fib.constData()), quint16(0xA5EC));  // a Word 97 file
    const quint16 flags = qFromLittleEndian<quint16>(fib.constData() + 0x0A);
    QCOMPARE(bool(flags & 1), isTemplate);  // fDot
}

void TemplateTest::antiwordSeesOnlyThePlaceholders()
{
    const QString text = QString::fromUtf8(RunTool(QStringLiteral("antiword"), {mDot}));
    QCOMPARE(countPlaceholders(text), (QList<int>{30, 30, 30}));
    // Takes everything expected out of the text and requires that nothing is left. remove()
    // respects letter case although the count above does not, so a placeholder in other capitals
    // is counted but leaves a remainder and fails.
    QString rest = text;
    for (const QString& p : kPlaceholders)
        rest.remove(p);
    rest.remove(QRegularExpression(QStringLiteral("[|\\s]")));  // antiword's table rulings
    QCOMPARE(rest, QString());
}

// ---------------------------------------------------------------- the template as the office reads it

void TemplateTest::pageLayout()
{
    const StyleSheet styles(mXml);
    const QDomElement root = mXml.documentElement();

    const QList<QDomElement> masters = elements(root, QStringLiteral("style:master-page"));
    QCOMPARE(masters.size(), 1);
    // Headers and footers would be child elements of the master page.
    QVERIFY2(childElements(masters.first()).isEmpty(), "the page has a header or footer");
    const QDomElement layout = styles.pageLayout(attr(masters.first(), "style:page-layout-name"))
                                   .firstChildElement(QStringLiteral("style:page-layout-properties"));
    QVERIFY(!layout.isNull());
    // In twips, 12240 x 15840 is 8.5 x 11 in. The height leaves little room: the top margin of
    // 720, ten rows of 1440 and the bottom margin of 600 make 15720, so 120 twips remain for the
    // paragraph that has to follow the table.
    const struct {
        const char* name;
        double twips;
    } page[] = {
        {"fo:page-width", 12240},  {"fo:page-height", 15840}, {"fo:margin-top", 720},
        {"fo:margin-bottom", 600}, {"fo:margin-left", 395},   {"fo:margin-right", 446},
    };
    for (const auto& p : page)
        QVERIFY2(qAbs(twips(attr(layout, p.name)).value_or(-1e9) - p.twips) <= 1.5,
                 qPrintable(QStringLiteral("%1 = %2").arg(QLatin1String(p.name), attr(layout, p.name))));
    QCOMPARE(attr(layout, "style:print-orientation"), QStringLiteral("portrait"));
}

void TemplateTest::mainText()
{
    const StyleSheet styles(mXml);
    const QDomElement root = mXml.documentElement();
    // The main text: one table, then one empty paragraph of an exact 1 pt line.
    const QDomElement text = root.firstChildElement(QStringLiteral("office:body"))
                                 .firstChildElement(QStringLiteral("office:text"));
    QStringList body;
    // These two elements are declarations and not content, so they do not count as part of the
    // main text.
    for (const QDomElement& e : childElements(text))
        if (e.tagName() != QLatin1String("office:forms") &&
            e.tagName() != QLatin1String("text:sequence-decls"))
            body << e.tagName();
    QCOMPARE(body, (QStringList{QStringLiteral("table:table"), QStringLiteral("text:p")}));
    // Searches at every depth, so a table nested in a cell would raise the count.
    QCOMPARE(elements(root, QStringLiteral("table:table")).size(), 1);
    const QDomElement last = childElements(text, QStringLiteral("text:p")).last();
    QVERIFY(!last.hasChildNodes());
    // ODF writes an exact line height as fo:line-height and a minimum one under another attribute.
    // A minimum would therefore read as empty here, become -1 and fail.
    const QString lineHeight =
        styles.property(QStringLiteral("paragraph"), attr(last, "text:style-name"),
                        QStringLiteral("style:paragraph-properties"), QStringLiteral("fo:line-height"));
    QVERIFY2(qAbs(twips(lineHeight).value_or(-1) - 20) <= 1, qPrintable(lineHeight));
}

void TemplateTest::tableColumnsAndRows()
{
    const StyleSheet styles(mXml);
    const QList<QDomElement> tables = elements(mXml.documentElement(), QStringLiteral("table:table"));
    QVERIFY(!tables.isEmpty());
    const QDomElement table = tables.first();
    const QDomElement tableProps = styles.style(QStringLiteral("table"), attr(table, "table:style-name"))
                                       .firstChildElement(QStringLiteral("style:table-properties"));
    // The margin is negative, so adding 115 brings it to about zero. 115 is also the left padding
    // of a label cell, which places the cell's content box right at the page margin.
    QVERIFY2(qAbs(twips(attr(tableProps, "fo:margin-left")).value_or(1e9) + 115) <= 1.5,
             "table not 115 left of the margin");
    QList<double> widths;
    for (const QDomElement& col : childElements(table, QStringLiteral("table:table-column"))) {
        // One column element may stand for several equal columns. Without the attribute toInt()
        // gives 0, which qMax() raises to the single column meant.
        const int repeat = qMax(1, attr(col, "table:number-columns-repeated").toInt());
        const QString w = styles.property(QStringLiteral("table-column"), attr(col, "table:style-name"),
                                          QStringLiteral("style:table-column-properties"),
                                          QStringLiteral("style:column-width"));
        for (int i = 0; i < repeat; ++i)
            widths << qRound(twips(w).value_or(-1));
    }
    // A label and a gap together make 3959 twips, within one twip of the 3960 (2.75 in) from one
    // outline to the next in outlinesAndPictures().
    QCOMPARE(widths, (QList<double>{3787, 172, 3787, 172, 3787}));

    const QList<QDomElement> rows = childElements(table, QStringLiteral("table:table-row"));
    QCOMPARE(rows.size(), 10);
    for (const QDomElement& row : rows) {
        // Five cells mean no merging, since a cell covered by its neighbour has a different tag
        // and would not be counted.
        QCOMPARE(childElements(row, QStringLiteral("table:table-cell")).size(), 5);
        const QDomElement props = styles.style(QStringLiteral("table-row"), attr(row, "table:style-name"))
                                      .firstChildElement(QStringLiteral("style:table-row-properties"));
        // Exact, not at-least; 1 in with the cells' padding inside it.
        QVERIFY2(qAbs(twips(attr(props, "style:row-height")).value_or(-1) - 1440) <= 1,
                 qPrintable(attr(props, "style:row-height")));
        // Keeps a row, and with it a label, from being split between two pages.
        QCOMPARE(attr(props, "fo:keep-together"), QStringLiteral("always"));
    }
}

namespace {

// A cell's padding on `side`, else its padding on all sides; -1 when it has none.
double CellPadding(const StyleSheet& styles, const QDomElement& cell, const char* side)
{
    const auto property = [&](const QString& name) {
        return twips(styles.property(QStringLiteral("table-cell"), attr(cell, "table:style-name"),
                                     QStringLiteral("style:table-cell-properties"), name));
    };
    // The setting for one side goes before the general one. "0.0799in" gives 115.06 twips, which
    // passes for the 115 of a label. The -1 fails the gap check as well, because its absolute
    // value is not below 1.
    return property(QString::fromLatin1(side)).value_or(property(QStringLiteral("fo:padding")).value_or(-1));
}

// A gap between labels: no padding, nothing in it.
void CheckGapCell(const StyleSheet& styles, const QDomElement& cell, const QString& where)
{
    QVERIFY2(qAbs(CellPadding(styles, cell, "fo:padding-left")) < 1 &&
                 qAbs(CellPadding(styles, cell, "fo:padding-right")) < 1,
             qPrintable(where));
    // paragraphText() leaves drawing objects out, so it is hasChildNodes() that catches a picture
    // or shape anchored in a gap.
    for (const QDomElement& p : childElements(cell))
        QVERIFY2(paragraphText(p).isEmpty() && !p.hasChildNodes(), qPrintable(where));
}

// One label paragraph: the label style, its indents, its font.
void CheckLabelParagraph(const StyleSheet& styles, const QDomElement& p, const QString& where)
{
    QCOMPARE(p.tagName(), QStringLiteral("text:p"));
    const QString style = attr(p, "text:style-name");
    QCOMPARE(styles.paragraphStyleDisplayName(style), QStringLiteral("Avery Style 1"));
    // The left indent keeps the text clear of the picture. From the page edge the text starts at
    // 395 - 115 + 115 + 820 = 1215 twips in the first column, and the picture there ends at 271 +
    // 148 + 579 = 998.
    const auto indent = [&](const char* name) {
        return twips(styles.property(QStringLiteral("paragraph"), style,
                                     QStringLiteral("style:paragraph-properties"), QString::fromLatin1(name)))
            .value_or(-1);
    };
    QVERIFY2(qAbs(indent("fo:margin-left") - 820) <= 1 && qAbs(indent("fo:margin-right") - 144) <= 1,
             qPrintable(where));
    QCOMPARE(styles.property(QStringLiteral("paragraph"), style, QStringLiteral("style:text-properties"),
                             QStringLiteral("style:font-name")),
             QStringLiteral("Calibri"));
}

// A label: its padding, centred text, the placeholders, and the objects behind the
// first paragraph's text.
void CheckLabelCell(const StyleSheet& styles, const QDomElement& cell, const QString& where)
{
    QVERIFY2(qAbs(CellPadding(styles, cell, "fo:padding-left") - 115) <= 1 &&
                 qAbs(CellPadding(styles, cell, "fo:padding-right") - 115) <= 1,
             qPrintable(where));
    QVERIFY2(qAbs(CellPadding(styles, cell, "fo:padding-top") - 144) <= 1 &&
                 qAbs(CellPadding(styles, cell, "fo:padding-bottom") - 144) <= 1,
             qPrintable(where));
    QCOMPARE(styles.property(QStringLiteral("table-cell"), attr(cell, "table:style-name"),
                             QStringLiteral("style:table-cell-properties"),
                             QStringLiteral("style:vertical-align")),
             QStringLiteral("middle"));

    const QList<QDomElement> paragraphs = childElements(cell);
    QStringList texts;
    for (const QDomElement& p : paragraphs) {
        CheckLabelParagraph(styles, p, where);
        // A failed QVERIFY or QCOMPARE returns only from the function it stands in. Without this
        // check the loop would go on after a failure in the helper.
        if (QTest::currentTestFailed())
            return;
        texts << paragraphText(p);
    }
    // Compares number, order and exact wording together, so it also ensures that
    // paragraphs.first() below has something to return.
    QCOMPARE(texts, kPlaceholders);

    // The objects sit at the end of the first paragraph, behind its text.
    QStringList order;
    // Lists every direct child node, not only elements. A placeholder split up by a span would
    // show as an additional tag and fail, so this also holds the name to one plain text node.
    for (QDomNode n = paragraphs.first().firstChild(); !n.isNull(); n = n.nextSibling())
        order << (n.isText() ? QStringLiteral("text") : n.toElement().tagName());
    QCOMPARE(order, (QStringList{QStringLiteral("text"), QStringLiteral("draw:custom-shape"),
                                 QStringLiteral("draw:frame")}));
    for (int i = 1; i < paragraphs.size(); ++i)
        QVERIFY2(paragraphs[i].firstChildElement().isNull(), qPrintable(where));
}

}  // namespace

void TemplateTest::labelCells()
{
    const StyleSheet styles(mXml);
    const QDomElement table = elements(mXml.documentElement(), QStringLiteral("table:table")).first();
    int label = 0;
    for (const QDomElement& row : childElements(table, QStringLiteral("table:table-row"))) {
        const QList<QDomElement> cells = childElements(row, QStringLiteral("table:table-cell"));
        for (int c = 0; c < cells.size(); ++c) {
            const QString where = QStringLiteral("label %1, cell %2").arg(label).arg(c);
            // Columns 0, 2 and 4 are labels, 1 and 3 the gaps between them.
            if (c % 2 == 0) {
                CheckLabelCell(styles, cells[c], where);
                ++label;
            } else {
                CheckGapCell(styles, cells[c], where);
            }
            if (QTest::currentTestFailed())
                return;
        }
    }
    // Ten rows of three labels. Without the total, a table without rows would run through the
    // loops and pass.
    QCOMPARE(label, 30);
}

void TemplateTest::outlinesAndPictures()
{
    const StyleSheet styles(mXml);
    const QDomElement root = mXml.documentElement();
    const QList<QDomElement> shapes = elements(root, QStringLiteral("draw:custom-shape"));
    const QList<QDomElement> frames = elements(root, QStringLiteral("draw:frame"));
    // The loop below indexes both lists up to 29, so their sizes have to be settled first.
    QCOMPARE(shapes.size(), 30);
    QCOMPARE(frames.size(), 30);

    auto graphic = [&](const QDomElement& e, const char* name) {
        return styles.property(QStringLiteral("graphic"), attr(e, "draw:style-name"),
                               QStringLiteral("style:graphic-properties"), QString::fromLatin1(name));
    };
    // Two twips are a tenth of a point. An absent or unreadable length becomes -1e9 and cannot
    // come near.
    auto near = [](const QString& length, double expected) {
        return qAbs(twips(length).value_or(-1e9) - expected) <= 2;
    };

    // Each label's outline and picture sit in that label's first paragraph (checked
    // above), so document order is the label order.
    for (int i = 0; i < 30; ++i) {
        // Labels run along a row before going down. Label 7 is row 2, column 1, so its outline is
        // expected at x = 271 + 3960 = 4231 and y = 722 + 2880 = 3602.
        const int r = i / 3;
        const int c = i % 3;
        const double x = 271 + 3960 * c;
        const double y = 722 + 1440 * r;
        const QString where = QStringLiteral("label %1").arg(i);

        const QDomElement& s = shapes[i];
        QCOMPARE(attr(s.firstChildElement(QStringLiteral("draw:enhanced-geometry")), "draw:type"),
                 QStringLiteral("round-rectangle"));
        QVERIFY2(near(attr(s, "svg:x"), x) && near(attr(s, "svg:y"), y),
                 qPrintable(where + attr(s, "svg:x") + attr(s, "svg:y")));
        QVERIFY2(near(attr(s, "svg:width"), 3787) && near(attr(s, "svg:height"), 1440), qPrintable(where));
        QCOMPARE(graphic(s, "draw:stroke"), QStringLiteral("solid"));
        QCOMPARE(graphic(s, "svg:stroke-color").toLower(), QStringLiteral("#bfbfbf"));
        QVERIFY2(near(graphic(s, "svg:stroke-width"), 5),
                 qPrintable(graphic(s, "svg:stroke-width")));  // 0.25 pt
        QCOMPARE(graphic(s, "draw:fill"), QStringLiteral("none"));

        const QDomElement& f = frames[i];
        // The picture spans 148 to 727 twips across and 105 to 1320 down from the outline's
        // corner, so it stays within the label's height of 1440 with 120 to spare.
        QVERIFY2(near(attr(f, "svg:x"), x + 148) && near(attr(f, "svg:y"), y + 105), qPrintable(where));
        QVERIFY2(near(attr(f, "svg:width"), 579) && near(attr(f, "svg:height"), 1215),
                 qPrintable(where + attr(f, "svg:width") + attr(f, "svg:height")));
        // fromBase64() skips line breaks in the encoded text. An absent or undecodable picture
        // gives a null image of size 0 x 0, so the comparison fails without a separate check.
        const QByteArray jpeg =
            QByteArray::fromBase64(f.firstChildElement(QStringLiteral("draw:image"))
                                       .firstChildElement(QStringLiteral("office:binary-data"))
                                       .text()
                                       .toLatin1());
        QCOMPARE(QImage::fromData(jpeg).size(), QSize(88, 186));

        // Run-through in the background puts the objects behind the text without pushing it aside.
        // Positions relative to the page on both axes make the coordinates above comparable with
        // the stock, and keep them independent of how much text the label holds.
        for (const QDomElement& e : {s, f}) {
            QCOMPARE(attr(e, "text:anchor-type"), QStringLiteral("char"));
            QCOMPARE(graphic(e, "style:wrap"), QStringLiteral("run-through"));
            QCOMPARE(graphic(e, "style:run-through"), QStringLiteral("background"));
            QCOMPARE(graphic(e, "style:horizontal-rel"), QStringLiteral("page"));
            QCOMPARE(graphic(e, "style:vertical-rel"), QStringLiteral("page"));
        }
    }
}

void TemplateTest::placeholdersNowhereElse()
{
    // Every text of the document, whether the reader sees it or not: characters and
    // attribute values (style names, title, object names) anywhere but the pictures.
    QList<int> inText{0, 0, 0};
    QList<int> elsewhere{0, 0, 0};
    QXmlStreamReader xml(ReadBytes(mFodt));
    // Counts how deep the reader is inside office:text. Above zero, characters belong to the main
    // text; at zero, to titles, styles and other places.
    int inBody = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("binary-data")) {
                // Encoded picture data is not text. skipCurrentElement() also consumes the closing
                // tag, so the end-element branch does not see it.
                xml.skipCurrentElement();
                continue;
            }
            if (xml.qualifiedName() == QLatin1String("office:text"))
                ++inBody;
            // Attribute values count as elsewhere even within the main text, since a placeholder
            // in an object's name, for instance, is no label line.
            for (const auto& a : xml.attributes()) {
                const QList<int> n = countPlaceholders(a.value().toString());
                for (int i = 0; i < 3; ++i)
                    elsewhere[i] += n[i];
            }
        } else if (xml.isEndElement() && xml.qualifiedName() == QLatin1String("office:text")) {
            --inBody;
        } else if (xml.isCharacters()) {
            const QList<int> n = countPlaceholders(xml.text().toString());
            for (int i = 0; i < 3; ++i)
                (inBody ? inText : elsewhere)[i] += n[i];
        }
    }
    // The loop also ends at a parse error, with counts that cover only part of the document.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(inText, (QList<int>{30, 30, 30}));
    QCOMPARE(elsewhere, (QList<int>{0, 0, 0}));
}

// ---------------------------------------------------------------- the printed page

void TemplateTest::renderedLabelsMeetTheStock()
{
    const QString svgPath = mWork.filePath(QStringLiteral("page.svg"));
    // Draws the first page only. That there is no second one is established by the page count from
    // PdfWords() below.
    RunTool(QStringLiteral("pdftocairo"), {QStringLiteral("-svg"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), mPdf, svgPath});
    const RenderedPage page = readSvg(ReadBytes(svgPath));
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    // Points: 12240 / 20 = 612 and 15840 / 20 = 792.
    QCOMPARE(page.size, QSizeF(612, 792));
    QCOMPARE(page.outlines.size(), 30);
    QCOMPARE(page.pictures.size(), 30);

    int pages = 0;
    const QList<PdfWord> words = PdfWords(mPdf, &pages);
    QCOMPARE(pages, 1);  // the paragraph after the table must not push a second page

    QList<QRectF> outlines = page.outlines;
    // The SVG's drawing order need not be the label order. Tops lie near 36 + 72r points, so
    // divided by 36 they round to 1, 3, 5 and so on, one number per row. Tops of 36.1 and 36.4
    // both give 1 and are then ordered by their left edges; compared directly, so small a
    // difference would mix up the columns.
    std::sort(outlines.begin(), outlines.end(), [](const QRectF& a, const QRectF& b) {
        return qRound(a.top() / 36) != qRound(b.top() / 36) ? a.top() < b.top() : a.left() < b.left();
    });
    // 0.02 in, or 1.44 points. For row 2, column 1 the outline is expected at left (0.1875 + 2.75)
    // * 72 = 211.5 and top 2.5 * 72 = 180.
    const double tolerance = 0.02 * 72;
    QList<bool> wordPlaced(words.size(), false);
    for (int i = 0; i < 30; ++i) {
        const int r = i / 3;
        const int c = i % 3;
        const QRectF& o = outlines[i];
        const QString where =
            QStringLiteral("label row %1 column %2 at %3,%4 pt").arg(r).arg(c).arg(o.left()).arg(o.top());
        // The 30-up stock: first corner 3/16 in from the left and 1/2 in from the top,
        // 2.75 in across and 1 in down, each label 2-5/8 x 1 in.
        QVERIFY2(qAbs(o.left() - (0.1875 + 2.75 * c) * 72) <= tolerance, qPrintable(where));
        QVERIFY2(qAbs(o.top() - (0.5 + 1.0 * r) * 72) <= tolerance, qPrintable(where));
        QVERIFY2(qAbs(o.width() - 2.625 * 72) <= tolerance && qAbs(o.height() - 72) <= tolerance,
                 qPrintable(where));

        QStringList inside;
        double textLeft = 1e9;
        // A word belongs to the label that holds its centre and must then lie in it entirely.
        // Testing the whole box alone would drop a word that crosses the edge, and the failure
        // would not say which one it was.
        for (int w = 0; w < words.size(); ++w) {
            if (!o.contains(words[w].box.center()))
                continue;
            QVERIFY2(o.contains(words[w].box), qPrintable(where + QStringLiteral(": ") + words[w].text +
                                                          QStringLiteral(" crosses the outline")));
            inside << words[w].text;
            textLeft = qMin(textLeft, words[w].box.left());
            wordPlaced[w] = true;
        }
        // The words are joined in the order PdfWords() returned them, so this checks their
        // sequence as well. A label without text gives an empty string and fails.
        QCOMPARE(inside.join(QLatin1Char(' ')), kPlaceholders.join(QLatin1Char(' ')));

        const auto picture = std::find_if(page.pictures.begin(), page.pictures.end(),
                                          [&](const QRectF& p) { return o.contains(p); });
        QVERIFY2(picture != page.pictures.end(), qPrintable(where + QStringLiteral(": no picture inside")));
        // textLeft is the leftmost edge among the label's words. The comparison above has already
        // failed for a label without words, so it is a real position here.
        QVERIFY2(picture->right() < textLeft,
                 qPrintable(where + QStringLiteral(": the picture runs into the text")));
    }
    // The other direction: the loop shows that each label has its words, this shows that each word
    // has a label.
    QVERIFY2(!wordPlaced.contains(false), "a word outside every label");
}

// ---------------------------------------------------------------- a run's replacements

void TemplateTest::objectsSurviveTheReplacements()
{
    // Values long enough to wrap and overfill the label: the objects must stay put.
    const QStringList values = {
        QStringLiteral("Karvento Stationery & Printing Cooperative of Upper Marrowby"),
        QStringLiteral("12345 North Elm Street Extension, Building C, Suite 1400"),
        QStringLiteral("Marrowby Junction, NH 04719-1234 United States of America"),
    };
    const QString saved = mWork.filePath(QStringLiteral("replaced.doc"));
    {
        std::unique_ptr<WordApplication> app = CreateWordApplication();
        std::shared_ptr<WordDocument> doc = app->Documents.Open(mDot, true);
        QVERIFY(doc);
        for (int i = 0; i < 3; ++i) {
            // PlainSearch() sets up the search before Execute() runs it, once per placeholder.
            // That single run has to reach all 30 labels, which the counts at the end confirm.
            PlainSearch(app->Selection.Find, kPlaceholders[i], values[i]);
            app->Selection.Find.Execute(2);
        }
        doc->SaveAs(saved);
        doc->Close(0);
        app->quit();
    }
    const QString fodt =
        convert(saved, QStringLiteral("fodt"), QStringLiteral("fodt"), QStringLiteral("replaced"));
    QVERIFY(!fodt.isEmpty());
    QDomDocument xml;
    QFile f(fodt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(bool(xml.setContent(&f)));

    // The object's box in twips. An absent length becomes -1e6, far from any place on the page, so
    // it shows as a move.
    auto place = [](const QDomElement& e) {
        return QRectF(twips(attr(e, "svg:x")).value_or(-1e6), twips(attr(e, "svg:y")).value_or(-1e6),
                      twips(attr(e, "svg:width")).value_or(-1e6),
                      twips(attr(e, "svg:height")).value_or(-1e6));
    };
    // Outlines first, then pictures, as in `after` below. Index i thus means the same object in
    // both lists: 0 to 29 are outlines, 30 to 59 pictures.
    const QList<QDomElement> before = elements(mXml.documentElement(), QStringLiteral("draw:custom-shape")) +
                                      elements(mXml.documentElement(), QStringLiteral("draw:frame"));
    const QList<QDomElement> shapes = elements(xml.documentElement(), QStringLiteral("draw:custom-shape"));
    const QList<QDomElement> frames = elements(xml.documentElement(), QStringLiteral("draw:frame"));
    QCOMPARE(shapes.size(), 30);
    QCOMPARE(frames.size(), 30);
    const QList<QDomElement> after = shapes + frames;
    for (int i = 0; i < after.size(); ++i) {
        const QRectF a = place(after[i]);
        const QRectF b = place(before[i]);
        QVERIFY2(qAbs(a.left() - b.left()) <= 2 && qAbs(a.top() - b.top()) <= 2 &&
                     qAbs(a.width() - b.width()) <= 2 && qAbs(a.height() - b.height()) <= 2,
                 qPrintable(QStringLiteral("object %1 moved").arg(i)));
        // still in a label's first line, now behind the name
        QCOMPARE(paragraphText(after[i].parentNode()), values[0]);
    }
    // Takes the paragraphs of the whole document, the one after the table included. Counting whole
    // lines equal to a value requires that each replacement filled its paragraph exactly, with no
    // rest of the old text.
    QStringList lines;
    for (const QDomElement& p : elements(xml.documentElement(), QStringLiteral("text:p")))
        lines << paragraphText(p);
    for (const QString& v : values)
        QCOMPARE(lines.count(v), 30);
    // The line break in the join prevents a placeholder from being formed out of two neighbouring
    // paragraphs. The values themselves contain none of the placeholders, so zero can be expected.
    QCOMPARE(countPlaceholders(lines.join(QLatin1Char('\n'))), (QList<int>{0, 0, 0}));
}

}  // namespace vennamor

// Makes main() with an application object and runs the test class. The .moc include after it is
// needed because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(vennamor::TemplateTest)
#include "test_template.moc"
