#include "LineFit.h"

#include "Fail.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/VertOrientation.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/view/XLineCursor.hpp>

#include <algorithm>
#include <array>
#include <cmath>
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

// The label's three paragraphs, when `cell` holds those and nothing else.
std::optional<Label> LabelIn(const Reference<table::XCell>& cell)
{
    Label label;
    label.text.set(cell, UNO_QUERY_THROW);
    label.cell.set(cell, UNO_QUERY_THROW);
    const Reference<container::XEnumeration> parts =
        Reference<container::XEnumerationAccess>(label.text, UNO_QUERY_THROW)->createEnumeration();
    size_t n = 0;
    while (parts->hasMoreElements()) {
        const Reference<lang::XServiceInfo> part(parts->nextElement(), UNO_QUERY);
        if (n == label.lines.size() || !part.is() || !part->supportsService("com.sun.star.text.Paragraph"))
            return std::nullopt;
        label.lines[n++].set(part, UNO_QUERY_THROW);
    }
    if (n != label.lines.size())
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
    if (tables->getCount() == 0)
        return {};
    return Reference<text::XTextTable>(tables->getByIndex(0), UNO_QUERY_THROW);
}

// The labels in the table's order; with `all` false, the first alone.
std::vector<Label> LabelsOf(const Reference<text::XTextTable>& table, bool all)
{
    std::vector<Label> labels;
    for (const OUString& name : table->getCellNames()) {
        if (std::optional<Label> label = LabelIn(table->getCellByName(name))) {
            labels.push_back(std::move(*label));
            if (!all)
                break;
        }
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
        mLineCursor.set(mCursor, UNO_QUERY_THROW);
        mCursorRange.set(mCursor, UNO_QUERY_THROW);
        mCompare.set(mLabel.text, UNO_QUERY_THROW);
        for (size_t i = 0; i < mLabel.lines.size(); ++i) {
            mProperties[i].set(mLabel.lines[i], UNO_QUERY_THROW);
            const OUString text = mLabel.lines[i]->getString();
            mBreaks[i] = int(std::count(text.getStr(), text.getStr() + text.getLength(), u'\n'));
            float points = 0;
            mProperties[i]->getPropertyValue("CharHeight") >>= points;
            mSizes[i] = std::max(kSmallest, int(std::lround(points * 2)));
        }
        mBase = mSizes;
        // The room inside the row's exact height, less the cell's own margins.
        const Reference<beans::XPropertySet> row(table->getRows()->getByIndex(0), UNO_QUERY_THROW);
        sal_Int32 height = 0, top = 0, bottom = 0;
        row->getPropertyValue("Height") >>= height;
        mLabel.cell->getPropertyValue("TopBorderDistance") >>= top;
        mLabel.cell->getPropertyValue("BottomBorderDistance") >>= bottom;
        mRoom = height - top - bottom;
    }

    const Sizes& base() const { return mBase; }
    const Sizes& sizes() const { return mSizes; }
    sal_Int32 room() const { return mRoom; }

    // Sets the first label's lines in `sizes` and reads back where its lines went.
    void measure(const Sizes& sizes)
    {
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] != mSizes[i])
                SetSize(mProperties[i], sizes[i]);
        }
        mSizes = sizes;
        std::vector<std::pair<sal_Int32, int>> tops;  // each line's top, and its paragraph's size
        bool overflows = false;
        for (size_t i = 0; i < mLabel.lines.size(); ++i) {
            const size_t before = tops.size();
            const bool within = lineTops(mLabel.lines[i], mSizes[i], tops);
            mOwnLines[i] = within && int(tops.size() - before) == mBreaks[i] + 1;
            overflows = overflows || !within;
        }
        mHeight = overflows ? std::numeric_limits<sal_Int32>::max() : Height(tops);
    }

    bool onOwnLines(size_t i) const { return mOwnLines[i]; }
    bool allOnOwnLines() const
    {
        return std::all_of(mOwnLines.begin(), mOwnLines.end(), [](bool b) { return b; });
    }
    bool withinRow() const { return mHeight <= mRoom; }

    static void SetSize(const Reference<beans::XPropertySet>& paragraph, int halfPoints)
    {
        const uno::Any points(float(halfPoints) / 2);
        paragraph->setPropertyValue("CharHeight", points);
        paragraph->setPropertyValue("CharHeightAsian", points);
        paragraph->setPropertyValue("CharHeightComplex", points);
    }

private:
    // Walks the paragraph line by line, as the layout broke it.
    // False when a line begins below the row's foot, or the walk leaves the label
    // before the paragraph's end: the office lays out no more lines in it.
    bool lineTops(const Reference<text::XTextRange>& paragraph, int size,
                  std::vector<std::pair<sal_Int32, int>>& tops)
    {
        mCursor->gotoRange(paragraph->getStart(), false);
        for (int n = 0; n < kMostLines; ++n) {
            const sal_Int32 top = mCursor->getPosition().Y;
            if (!tops.empty() && top >= tops.front().first + mRoom)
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
        double perHalfPoint = 0;
        for (size_t i = 1; i < tops.size(); ++i) {
            const double pitch = double(tops[i].first - tops[i - 1].first) / tops[i - 1].second;
            if (pitch > 0 && (perHalfPoint == 0 || pitch < perHalfPoint))
                perHalfPoint = pitch;
        }
        return tops.back().first - tops.front().first +
               sal_Int32(std::ceil(perHalfPoint * tops.back().second));
    }

    Label mLabel;
    Reference<text::XTextViewCursor> mCursor;
    Reference<view::XLineCursor> mLineCursor;
    Reference<text::XTextRange> mCursorRange;
    Reference<text::XTextRangeCompare> mCompare;
    std::array<Reference<beans::XPropertySet>, 3> mProperties;
    std::array<int, 3> mBreaks{};
    Sizes mBase{};
    Sizes mSizes{};
    std::array<bool, 3> mOwnLines{};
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

// The sizes the first label came to, for every label; and where its lines still do
// not fit, the text begins at the top of the label, so that what is lost is the end
// of it and never the name.
void Apply(const std::vector<Label>& labels, const Sizes& base, const Sizes& sizes, bool overflows)
{
    for (const Label& label : labels) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] != base[i])
                LabelLayout::SetSize(Reference<beans::XPropertySet>(label.lines[i], UNO_QUERY_THROW),
                                     sizes[i]);
        }
        if (overflows)
            label.cell->setPropertyValue("VertOrient", uno::Any(text::VertOrientation::TOP));
    }
}

}  // namespace

void FitLabelLines(const Reference<lang::XComponent>& document)
{
    const Reference<text::XTextTable> table = SheetTable(document);
    if (!table.is())
        return;
    std::vector<Label> first = LabelsOf(table, false);
    if (first.empty())
        return;
    LabelLayout layout(document, table, first.front());
    layout.measure(layout.base());
    // A sheet that fits is left exactly as the replacements made it.
    if (layout.allOnOwnLines() && layout.withinRow())
        return;
    FitEachLine(layout);
    FitRow(layout);
    // Every label holds the same text: the first one's sizes serve them all.
    Apply(LabelsOf(table, true), layout.base(), layout.sizes(), !layout.withinRow());
}

}  // namespace vennamor
