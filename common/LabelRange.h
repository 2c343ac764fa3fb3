#pragma once

#include <QString>

namespace vennamor {

// Which labels of the sheet go to the printer or into a PDF: from label `first` to
// label `last`, counted 1 to 30 left to right and top to bottom as they lie on the
// sheet. Always one that can be printed: within 1..30, first never after last; a
// value asked for outside that is brought inside it.
class LabelRange {
public:
    static constexpr int kColumns = 3;
    static constexpr int kRows = 10;
    static constexpr int kLabels = kColumns * kRows;

    // The whole sheet.
    constexpr LabelRange() = default;
    // Each end brought within 1..30; a `last` before `first` becomes `first`.
    static LabelRange of(int first, int last);

    int first() const { return mFirst; }
    int last() const { return mLast; }
    int count() const { return mLast - mFirst + 1; }
    bool isWholeSheet() const { return mFirst == 1 && mLast == kLabels; }
    bool contains(int label) const { return label >= mFirst && label <= mLast; }

    // Another first label; the last one follows when it would come before it.
    LabelRange withFirst(int first) const;
    // Another last label; the first one follows when it would come after it.
    LabelRange withLast(int last) const;

    // Where label `label` (1..30) lies: its row (0 at the top) and column (0 at the
    // left), and back.
    static int rowOf(int label) { return (label - 1) / kColumns; }
    static int columnOf(int label) { return (label - 1) % kColumns; }
    static int labelAt(int row, int column) { return row * kColumns + column + 1; }

    // The range as a sentence that starts with `verb`: "Print labels 7 to 30 of 30",
    // "Print label 12 of 30". What screen readers read.
    QString spoken(const QString& verb) const;

    bool operator==(const LabelRange& other) const { return mFirst == other.mFirst && mLast == other.mLast; }
    bool operator!=(const LabelRange& other) const { return !(*this == other); }

private:
    constexpr LabelRange(int first, int last) : mFirst(first), mLast(last) {}

    int mFirst = 1;
    int mLast = kLabels;
};

}  // namespace vennamor
