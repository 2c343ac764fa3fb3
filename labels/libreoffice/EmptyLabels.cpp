#include "EmptyLabels.h"

#include "Fail.h"
#include "UnoStrings.h"

#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// A label's cell holds its three lines, no more and no fewer; the gaps between the
// labels hold one empty paragraph.
constexpr int kLabelParagraphs = 3;

struct LabelCell {
    int row = 0;
    int column = 0;
    Reference<text::XText> text;
};

// Row and column (both from 0) of a cell of a plain table by its name ("C7": column
// 2, row 6); none for a name of a split or merged cell ("A1.2.1").
std::optional<std::pair<int, int>> CellPlace(const OUString& name)
{
    int column = 0;
    sal_Int32 i = 0;
    for (; i < name.getLength() && ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z'));
         ++i)
        column = column * 52 + (name[i] >= 'a' ? name[i] - 'a' + 26 : name[i] - 'A') + 1;
    int row = 0;
    const sal_Int32 digits = i;
    for (; i < name.getLength() && name[i] >= '0' && name[i] <= '9'; ++i)
        row = row * 10 + (name[i] - '0');
    if (digits == 0 || i == digits || i != name.getLength())
        return std::nullopt;
    return std::make_pair(row - 1, column - 1);
}

// How many paragraphs `text` holds, counted no further than one past a label's.
int ParagraphsIn(const Reference<text::XText>& text)
{
    const Reference<container::XEnumeration> parts =
        Reference<container::XEnumerationAccess>(text, UNO_QUERY_THROW)->createEnumeration();
    int count = 0;
    while (count <= kLabelParagraphs && parts->hasMoreElements()) {
        parts->nextElement();
        ++count;
    }
    return count;
}

Reference<text::XTextTable> SheetTable(const Reference<lang::XComponent>& document)
{
    const Reference<text::XTextTablesSupplier> supplier(document, UNO_QUERY_THROW);
    const Reference<container::XIndexAccess> tables(supplier->getTextTables(), UNO_QUERY_THROW);
    if (tables->getCount() == 0)
        Fail(QStringLiteral("The document has no table of labels"));
    return Reference<text::XTextTable>(tables->getByIndex(0), UNO_QUERY_THROW);
}

// The sheet's labels in reading order: row by row, left to right.
std::vector<LabelCell> LabelsInReadingOrder(const Reference<text::XTextTable>& table)
{
    std::vector<LabelCell> labels;
    for (const OUString& name : table->getCellNames()) {
        const std::optional<std::pair<int, int>> place = CellPlace(name);
        if (!place)
            Fail(QStringLiteral("The table of labels has a split or merged cell (%1)").arg(FromOU(name)));
        const Reference<text::XText> text(table->getCellByName(name), UNO_QUERY_THROW);
        if (ParagraphsIn(text) == kLabelParagraphs)
            labels.push_back({place->first, place->second, text});
    }
    std::stable_sort(labels.begin(), labels.end(), [](const LabelCell& a, const LabelCell& b) {
        return std::make_pair(a.row, a.column) < std::make_pair(b.row, b.column);
    });
    return labels;
}

// A text document has one draw page, which it gives through this interface alone,
// though the interface is marked as one to give up for that of several pages.
Reference<drawing::XDrawPage> DrawPage(const Reference<lang::XComponent>& document)
{
    const Reference<drawing::XDrawPageSupplier> supplier(document, UNO_QUERY_THROW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return supplier->getDrawPage();
#pragma GCC diagnostic pop
}

// The shapes and frames of the document whose anchor lies in one of `cells`. Anchors
// in a table cell have the cell's own text as their text.
std::vector<Reference<lang::XComponent>> AnchoredIn(const Reference<lang::XComponent>& document,
                                                    const std::vector<Reference<text::XText>>& cells)
{
    const Reference<container::XIndexAccess> shapes(DrawPage(document), UNO_QUERY_THROW);
    std::vector<Reference<lang::XComponent>> found;
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        const Reference<text::XTextContent> content(shapes->getByIndex(i), UNO_QUERY);
        const Reference<text::XTextRange> anchor = content.is() ? content->getAnchor() : nullptr;
        if (!anchor.is())
            continue;
        const Reference<text::XText> text = anchor->getText();
        if (std::find(cells.begin(), cells.end(), text) != cells.end())
            found.emplace_back(content, UNO_QUERY_THROW);
    }
    return found;
}

}  // namespace

void EmptyLabelsOutside(const Reference<lang::XComponent>& document, int first, int last)
{
    const std::vector<LabelCell> labels = LabelsInReadingOrder(SheetTable(document));
    if (labels.empty())
        Fail(QStringLiteral("The document has no labels"));
    std::vector<Reference<text::XText>> emptied;
    for (size_t i = 0; i < labels.size(); ++i) {
        const int label = int(i) + 1;
        if (label < first || label > last)
            emptied.push_back(labels[i].text);
    }
    if (emptied.empty())
        return;
    // The office takes what is anchored in a text along when the text goes; the
    // shapes and frames go first all the same, so that none anchored where some text
    // stays (the one empty paragraph a cell keeps) is left standing.
    for (const Reference<lang::XComponent>& shape : AnchoredIn(document, emptied))
        shape->dispose();
    for (const Reference<text::XText>& text : emptied)
        text->setString(OUString());
}

}  // namespace vennamor
