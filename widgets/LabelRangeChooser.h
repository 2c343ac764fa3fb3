#pragma once

#include "common/LabelRange.h"

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

namespace vennamor {

// The choice of the labels to print or save: "From label" and "To label" (1 to 30),
// a button back to the whole sheet, and a small picture of the sheet with the
// positions that get a label filled in. The boxes cannot make a choice outside the
// sheet or one that ends before it starts: moving one end past the other takes the
// other along. Screen readers read the choice as a sentence ("Print labels 7 to 30
// of 30") on the boxes and the picture; the keyboard alone reaches everything.
class LabelRangeChooser : public QWidget {
    Q_OBJECT

public:
    // `verb` begins the sentence screen readers read: "Print", "Save".
    LabelRangeChooser(const LabelRange& labels, const QString& verb, QWidget* parent = nullptr);

    // The choice, a number still being typed included.
    LabelRange labels();
    void setLabels(const LabelRange& labels);

    QSpinBox* firstBox() const { return mFirst; }
    QSpinBox* lastBox() const { return mLast; }
    QPushButton* wholeSheetButton() const { return mWhole; }
    QWidget* picture() const { return mPicture; }
    // Where the picture draws label `label` (1..30), in its own pixels.
    static QRect placeInPicture(int label);

signals:
    void labelsChanged(const LabelRange& labels);

private:
    void apply(const LabelRange& labels);

    LabelRange mLabels;
    QString mVerb;
    QSpinBox* mFirst = nullptr;
    QSpinBox* mLast = nullptr;
    QPushButton* mWhole = nullptr;
    QWidget* mPicture = nullptr;
    QLabel* mSentence = nullptr;
};

}  // namespace vennamor
