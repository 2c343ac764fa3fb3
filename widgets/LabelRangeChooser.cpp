#include "widgets/LabelRangeChooser.h"

#include "widgets/Accessible.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace vennamor {

namespace {

// The sheet drawn small: US Letter, its thirty positions in three columns of ten,
// the ones that get a label filled in, the others only outlined.
class SheetPicture : public QWidget {
public:
    explicit SheetPicture(QWidget* parent) : QWidget(parent)
    {
        // 8.5 x 11 in at 16 pixels to the inch.
        setFixedSize(136, 176);
        SetAccessibleRole(this, QAccessible::Graphic);
    }

    void setLabels(const LabelRange& labels)
    {
        mLabels = labels;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Paper is white in any colour scheme; its lines are drawn dark on it.
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(64, 64, 64));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        for (int label = 1; label <= LabelRange::kLabels; ++label) {
            const QRect place = LabelRangeChooser::placeInPicture(label);
            if (mLabels.contains(label))
                p.fillRect(place, palette().color(QPalette::Highlight));
            p.drawRect(place.adjusted(0, 0, -1, -1));
        }
    }

private:
    LabelRange mLabels;
};

QSpinBox* LabelBox(QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(1, LabelRange::kLabels);
    // A number typed in counts once it is complete (Enter, or the focus leaving): a
    // "2" on the way to "25" must not move the other end.
    box->setKeyboardTracking(false);
    return box;
}

}  // namespace

LabelRangeChooser::LabelRangeChooser(const LabelRange& labels, const QString& verb, QWidget* parent)
    : QWidget(parent), mVerb(verb)
{
    setWindowTitle(QStringLiteral("Labels"));
    mFirst = LabelBox(this);
    mLast = LabelBox(this);
    mWhole = new QPushButton(QStringLiteral("&Whole sheet"), this);
    mSentence = new QLabel(this);
    auto* picture = new SheetPicture(this);
    mPicture = picture;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&From label:"), mFirst);
    form->addRow(QStringLiteral("&To label:"), mLast);
    form->addRow(mWhole);
    auto* side = new QVBoxLayout;
    side->addLayout(form);
    side->addWidget(mSentence);
    side->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addLayout(side);
    row->addWidget(mPicture, 0, Qt::AlignTop);
    setTabOrder(mFirst, mLast);
    setTabOrder(mLast, mWhole);

    connect(mFirst, &QSpinBox::valueChanged, this, [this](int first) { apply(mLabels.withFirst(first)); });
    connect(mLast, &QSpinBox::valueChanged, this, [this](int last) { apply(mLabels.withLast(last)); });
    connect(mWhole, &QPushButton::clicked, this, [this] { apply(LabelRange()); });
    apply(labels);
}

QRect LabelRangeChooser::placeInPicture(int label)
{
    // The label stock's places at 16 pixels to the inch: 2-5/8 x 1 in, 1/8 in apart
    // across, 1/2 in from the top, 3/16 in from the left; a pixel between rows.
    constexpr int left = 3;
    constexpr int top = 8;
    constexpr int width = 42;
    constexpr int height = 16;
    constexpr int gap = 2;
    return QRect(left + LabelRange::columnOf(label) * (width + gap), top + LabelRange::rowOf(label) * height,
                 width, height - 1);
}

LabelRange LabelRangeChooser::labels()
{
    // A number still being typed in the box that has the focus counts too: the
    // dialog may be closed by a key that leaves the focus where it is.
    mFirst->interpretText();
    mLast->interpretText();
    return mLabels;
}

void LabelRangeChooser::setLabels(const LabelRange& labels)
{
    apply(labels);
}

void LabelRangeChooser::apply(const LabelRange& labels)
{
    mLabels = labels;
    // Set back without their signals: each box shows its end of the choice.
    for (const auto& [box, value] : {std::pair{mFirst, labels.first()}, std::pair{mLast, labels.last()}}) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
    const QString sentence = labels.spoken(mVerb);
    mSentence->setText(sentence);
    static_cast<SheetPicture*>(mPicture)->setLabels(labels);
    mPicture->setAccessibleName(sentence);
    mFirst->setAccessibleDescription(sentence);
    mLast->setAccessibleDescription(sentence);
    emit labelsChanged(labels);
}

}  // namespace vennamor
