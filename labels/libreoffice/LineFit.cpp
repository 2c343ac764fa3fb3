#include "LineFit.h"

#include "Fail.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/NoSuchElementException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/VertOrientation.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XLineCursor.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <rtl/ustrbuf.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// Sizes are counted in half points, the step the sizes go down by.
constexpr int kSmallest = 12;  // 6 pt
// A paragraph is never followed further than this many lines: a 300-character line at
// 6 pt has a dozen.
constexpr int kMostLines = 400;

using Sizes = std::array<int, 3>;

struct Label {
    Reference<text::XText> text;  // the cell's
    Reference<beans::XPropertySet> cell;
    std::array<Reference<text::XTextRange>, 3> lines;
};

// The label's three paragraphs, when `cell` holds those and nothing else. Every
// question is a round trip to the office: asked as few as will do.
std::optional<Label> LabelIn(const Reference<table::XCell>& cell)
{
    Label label;
    label.text.set(cell, UNO_QUERY_THROW);
    label.cell.set(cell, UNO_QUERY_THROW);
    const Reference<container::XEnumeration> parts =
        Reference<container::XEnumerationAccess>(label.text, UNO_QUERY_THROW)->createEnumeration();
    try {
        // A table in the cell is no text range.
        for (Reference<text::XTextRange>& line : label.lines) {
            line.set(parts->nextElement(), UNO_QUERY);
            if (!line.is())
                return std::nullopt;
        }
    } catch (const container::NoSuchElementException&) {
        return std::nullopt;
    }
    if (parts->hasMoreElements())
        return std::nullopt;
    return label;
}

// The sheet's table: its first, the only one the template has.
Reference<text::XTextTable> SheetTable(const Reference<lang::XComponent>& document)
{
    const Reference<text::XTextTablesSupplier> supplier(document, UNO_QUERY);
    if (!supplier.is())
        return {};
    const Reference<container::XIndexAccess> tables(supplier->getTextTables(), UNO_QUERY_THROW);
    try {
        return Reference<text::XTextTable>(tables->getByIndex(0), UNO_QUERY_THROW);
    } catch (const lang::IndexOutOfBoundsException&) {
        return {};  // no table
    }
}

// Every label of the table, in its order.
std::vector<Label> LabelsOf(const Reference<text::XTextTable>& table)
{
    std::vector<Label> labels;
    for (const OUString& name : table->getCellNames()) {
        if (std::optional<Label> label = LabelIn(table->getCellByName(name)))
            labels.push_back(std::move(*label));
    }
    return labels;
}

// The office's own answers about one label: the layout the text is set in.
class LabelLayout {
public:
    LabelLayout(const Reference<lang::XComponent>& document, const Reference<text::XTextTable>& table,
                Label label)
        : mLabel(std::move(label))
    {
        const Reference<frame::XModel> model(document, UNO_QUERY_THROW);
        const Reference<frame::XController> controller(model->getCurrentController(), uno::UNO_SET_THROW);
        const Reference<text::XTextViewCursorSupplier> supplier(controller, UNO_QUERY_THROW);
        mCursor.set(supplier->getViewCursor(), uno::UNO_SET_THROW);
        mSelection.set(controller, UNO_QUERY_THROW);
        mLineCursor.set(mCursor, UNO_QUERY_THROW);
        mCursorRange.set(mCursor.get());
        mCompare.set(mLabel.text, UNO_QUERY_THROW);
        for (size_t i = 0; i < mLabel.lines.size(); ++i) {
            mTexts[i] = mLabel.lines[i]->getString();
            mBreaks[i] =
                int(std::count(mTexts[i].getStr(), mTexts[i].getStr() + mTexts[i].getLength(), u'\n'));
        }
        // The room inside the row's exact height, less the cell's own margins.
        const Reference<beans::XPropertySet> row(table->getRows()->getByIndex(0), UNO_QUERY_THROW);
        sal_Int32 height = 0, top = 0, bottom = 0;
        row->getPropertyValue("Height") >>= height;
        mLabel.cell->getPropertyValue("TopBorderDistance") >>= top;
        mLabel.cell->getPropertyValue("BottomBorderDistance") >>= bottom;
        mRoom = height - top - bottom;
    }

    // The sizes the lines have now: the last line's height follows from its size.
    void readBase()
    {
        for (size_t i = 0; i < mLabel.lines.size(); ++i) {
            float points = 0;
            Reference<beans::XPropertySet>(mLabel.lines[i], UNO_QUERY_THROW)
                ->getPropertyValue("CharHeight") >>= points;
            mSizes[i] = std::max(kSmallest, int(std::lround(points * 2)));
        }
        mBase = mSizes;
    }

    const Sizes& base() const { return mBase; }
    const Reference<view::XSelectionSupplier>& selection() const { return mSelection; }
    Reference<text::XTextRange> cursor() const { return mCursorRange; }
    const OUString& text(size_t i) const { return mTexts[i]; }
    const Sizes& sizes() const { return mSizes; }

    // Sets the first label's lines in `sizes` and reads back where its lines went.
    void measure(const Sizes& sizes)
    {
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] != mSizes[i])
                SetSize(mLabel.lines[i], mTexts[i], sizes[i]);
        }
        mSizes = sizes;
        std::vector<std::pair<sal_Int32, int>> tops;  // each line's top, and its paragraph's size
        bool overflows = false;
        for (size_t i = 0; i < mLabel.lines.size(); ++i) {
            const size_t before = tops.size();
            mWalked[i] = lineTops(mLabel.lines[i], mSizes[i], i > 0 && !overflows, tops);
            mOwnLines[i] = mWalked[i] && int(tops.size() - before) == mBreaks[i] + 1;
            mLastLine[i] = tops.size() > before ? std::optional<size_t>(tops.size() - 1) : std::nullopt;
            overflows = overflows || !mWalked[i];
        }
        mHeight = overflows ? std::numeric_limits<sal_Int32>::max() : Height(tops);
        mTops = std::move(tops);
    }

    bool onOwnLines(size_t i) const { return mOwnLines[i]; }
    bool allOnOwnLines() const
    {
        return std::all_of(mOwnLines.begin(), mOwnLines.end(), [](bool b) { return b; });
    }
    bool withinRow() const { return mHeight <= mRoom; }

    // The lines, as last measured, with words outside the row: a line whose walk
    // left the row, or whose last line ends below its foot.
    QList<int> cutLines() const
    {
        QList<int> cut;
        if (withinRow())
            return cut;
        const double perHalfPoint = Pitch(mTops);
        for (size_t i = 0; i < mLabel.lines.size(); ++i) {
            bool inside = mWalked[i] && mLastLine[i].has_value();
            if (inside) {
                const auto& [top, size] = mTops[*mLastLine[i]];
                inside = top - mTops.front().first + sal_Int32(std::ceil(perHalfPoint * size)) <= mRoom;
            }
            if (!inside)
                cut << int(i);
        }
        return cut;
    }

    // The size of the line's text. The sizes for Asian and complex scripts are set
    // too when the text holds any of those; a Latin, Greek or Cyrillic text needs
    // only the one, and each setting is a round trip to the office.
    static void SetSize(const Reference<text::XTextRange>& line, const OUString& text, int halfPoints)
    {
        const uno::Any points(float(halfPoints) / 2);
        const Reference<beans::XPropertySet> properties(line, UNO_QUERY_THROW);
        properties->setPropertyValue("CharHeight", points);
        const sal_Unicode* end = text.getStr() + text.getLength();
        if (std::any_of(text.getStr(), end, [](sal_Unicode c) { return c >= 0x0590; })) {
            properties->setPropertyValue("CharHeightAsian", points);
            properties->setPropertyValue("CharHeightComplex", points);
        }
    }

private:
    // Walks the paragraph line by line, as the layout broke it, noting each line's
    // top. False when a line begins below the row's foot, or the walk leaves the
    // label before the paragraph's end: the office lays out no more lines in it. A
    // row of exact height lays out only what it holds: the cursor then stays on the
    // last line laid out, and a line no lower than the one before is one not laid
    // out.
    // `afterPrevious`: the cursor is at the end of the paragraph before, from where
    // one step right is this one's start.
    bool lineTops(const Reference<text::XTextRange>& paragraph, int size, bool afterPrevious,
                  std::vector<std::pair<sal_Int32, int>>& tops)
    {
        if (afterPrevious)
            mCursor->goRight(1, false);
        else
            mCursor->gotoRange(paragraph->getStart(), false);
        for (int n = 0; n < kMostLines; ++n) {
            const sal_Int32 top = mCursor->getPosition().Y;
            if (!tops.empty() && (top >= tops.front().first + mRoom || top <= tops.back().first))
                return false;
            tops.emplace_back(top, size);
            mLineCursor->gotoEndOfLine(false);
            try {
                if (mCompare->compareRegionEnds(mCursorRange, paragraph) <= 0)
                    return true;
            } catch (const lang::IllegalArgumentException&) {
                return false;  // the cursor is in another cell
            }
            mCursor->goRight(1, false);
        }
        return false;
    }

    // From the first line's top to the last line's foot. The last line's own height
    // is that of the lines before it, per point of their size: the layout gives where
    // a line begins, not where it ends.
    static sal_Int32 Height(const std::vector<std::pair<sal_Int32, int>>& tops)
    {
        return tops.back().first - tops.front().first +
               sal_Int32(std::ceil(Pitch(tops) * tops.back().second));
    }

    // A line's height per half point of its size: the least distance between two
    // lines' tops, per half point of the upper one.
    static double Pitch(const std::vector<std::pair<sal_Int32, int>>& tops)
    {
        double perHalfPoint = 0;
        for (size_t i = 1; i < tops.size(); ++i) {
            const double pitch = double(tops[i].first - tops[i - 1].first) / tops[i - 1].second;
            if (pitch > 0 && (perHalfPoint == 0 || pitch < perHalfPoint))
                perHalfPoint = pitch;
        }
        return perHalfPoint;
    }

    Label mLabel;
    Reference<text::XTextViewCursor> mCursor;
    Reference<view::XLineCursor> mLineCursor;
    Reference<text::XTextRange> mCursorRange;
    Reference<text::XTextRangeCompare> mCompare;
    Reference<view::XSelectionSupplier> mSelection;
    std::array<OUString, 3> mTexts;
    std::array<int, 3> mBreaks{};
    Sizes mBase{};
    Sizes mSizes{};
    std::array<bool, 3> mOwnLines{};
    // Whether each paragraph's walk stayed in the row, and its last line among mTops.
    std::array<bool, 3> mWalked{};
    std::array<std::optional<size_t>, 3> mLastLine{};
    std::vector<std::pair<sal_Int32, int>> mTops;
    sal_Int32 mHeight = 0;
    sal_Int32 mRoom = 0;
};

// Each line that breaks where its value does not: the largest size, half a point at a
// time, at which it keeps to its own lines, or the smallest. The three searches run
// side by side, so that each look at the layout serves all three.
void FitEachLine(LabelLayout& layout)
{
    Sizes fits = layout.base();    // a size known to fit, or the smallest
    Sizes breaks = layout.base();  // a size known to break the line
    Sizes tried = layout.base();
    bool searching = false;
    for (size_t i = 0; i < tried.size(); ++i) {
        if (layout.onOwnLines(i))
            continue;
        fits[i] = kSmallest - 1;  // not yet known: below the smallest stands for "none"
        searching = true;
    }
    while (searching) {
        searching = false;
        for (size_t i = 0; i < tried.size(); ++i) {
            if (breaks[i] - fits[i] > 1) {
                tried[i] = (fits[i] + breaks[i]) / 2;
                searching = true;
            } else {
                tried[i] = std::max(fits[i], kSmallest);
            }
        }
        if (!searching)
            break;
        layout.measure(tried);
        for (size_t i = 0; i < tried.size(); ++i) {
            if (breaks[i] - fits[i] <= 1)
                continue;
            (layout.onOwnLines(i) ? fits[i] : breaks[i]) = tried[i];
        }
    }
    for (int& f : fits)
        f = std::max(f, kSmallest);
    if (fits != layout.sizes())
        layout.measure(fits);
}

// Lines that together stand taller than the row (a value with line breaks, a line
// left to wrap): all of them smaller, half a point at a time, until they stand
// within it or all are at the smallest size.
void FitRow(LabelLayout& layout)
{
    const Sizes start = layout.sizes();
    for (int step = 1; !layout.withinRow(); ++step) {
        Sizes smaller;
        for (size_t i = 0; i < start.size(); ++i)
            smaller[i] = std::max(kSmallest, start[i] - step);
        if (smaller == layout.sizes())
            return;
        layout.measure(smaller);
    }
}

// A search for a paragraph that holds `text` and nothing else.
OUString WholeParagraph(const OUString& text)
{
    rtl::OUStringBuffer regex("^");
    for (sal_Int32 i = 0; i < text.getLength(); ++i) {
        const sal_Unicode c = text[i];
        if (c == u'\n')
            regex.append("\\n");  // the office's own sign for a line break
        else if (c == u'\t')
            regex.append("\\t");
        else if (c < 0x80 && std::strchr("\\^$.|?*+()[]{}", int(c)) != nullptr && c != 0)
            regex.append("\\").append(OUString(&c, 1));
        else
            regex.append(OUString(&c, 1));
    }
    return regex.append("$").makeStringAndClear();
}

// Every paragraph of the document that holds `text`, found in one question to the
// office: every label's line of that text, since every label holds the same.
Reference<container::XIndexAccess> ParagraphsHolding(const Reference<lang::XComponent>& document,
                                                     const OUString& text)
{
    const Reference<util::XSearchable> searchable(document, UNO_QUERY_THROW);
    const Reference<util::XSearchDescriptor> search(searchable->createSearchDescriptor(), uno::UNO_SET_THROW);
    search->setSearchString(WholeParagraph(text));
    const Reference<beans::XPropertySet> options(search, UNO_QUERY_THROW);
    options->setPropertyValue("SearchRegularExpression", uno::Any(true));
    options->setPropertyValue("SearchCaseSensitive", uno::Any(true));
    return Reference<container::XIndexAccess>(searchable->findAll(search), uno::UNO_SET_THROW);
}

// The sizes the first label came to, for every label. An empty line has no text to
// find it by, and a line break none the search takes whole: the labels are then
// gone through one by one.
void ApplySizes(const Reference<lang::XComponent>& document, const Reference<text::XTextTable>& table,
                const LabelLayout& layout)
{
    std::vector<Label> labels;
    for (size_t i = 0; i < layout.sizes().size(); ++i) {
        const int size = layout.sizes()[i];
        if (size == layout.base()[i])
            continue;
        const OUString& text = layout.text(i);
        if (!text.isEmpty() && text.indexOf(u'\n') < 0) {
            // Selected all at once, they take the size in one setting of the view's
            // cursor, which stands for the whole selection.
            layout.selection()->select(uno::Any(ParagraphsHolding(document, text)));
            LabelLayout::SetSize(layout.cursor(), text, size);
            continue;
        }
        if (labels.empty())
            labels = LabelsOf(table);
        for (const Label& label : labels)
            LabelLayout::SetSize(label.lines[i], text, size);
    }
}

// Lines that still do not fit begin at the top of their labels, so that what the row
// cuts off is the end of the text and never the name. The whole table is set so in
// one: its gaps are empty.
void TopAligned(const Reference<text::XTextTable>& table)
{
    const uno::Sequence<OUString> names = table->getCellNames();
    const Reference<table::XCellRange> cells(table, UNO_QUERY_THROW);
    const Reference<beans::XPropertySet> all(
        cells->getCellRangeByName(names[0] + ":" + names[names.getLength() - 1]), UNO_QUERY_THROW);
    all->setPropertyValue("VertOrient", uno::Any(text::VertOrientation::TOP));
}

}  // namespace

QList<int> FitLabelLines(const Reference<lang::XComponent>& document)
{
    const Reference<text::XTextTable> table = SheetTable(document);
    if (!table.is())
        return {};
    // The first cell of a table is always named so.
    std::optional<Label> first = LabelIn(table->getCellByName("A1"));
    if (!first)
        return {};
    LabelLayout layout(document, table, std::move(*first));
    layout.readBase();
    layout.measure(layout.base());
    // A sheet that fits is left exactly as the replacements made it.
    if (layout.allOnOwnLines() && layout.withinRow())
        return {};
    FitEachLine(layout);
    FitRow(layout);
    // Every label holds the same text: the first one's sizes serve them all.
    ApplySizes(document, table, layout);
    if (!layout.withinRow())
        TopAligned(table);
    return layout.cutLines();
}

}  // namespace vennamor
