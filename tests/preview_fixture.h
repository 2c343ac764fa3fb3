#pragma once

// What the preview tests share: pages drawn for the test, and a preview window with a
// plain main window, its own folders and boxes, and the program's end replaced.

#include "common/PictureBox.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "preview/Form2.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"

#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <memory>

// A page of w x h pixels in `fill`, with a black diagonal so that scaling shows.
inline QImage DrawPage(int w, int h, const QColor& fill = QColor(200, 30, 30))
{
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(fill);
    QPainter painter(&page);
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, w - 1, h - 1);
    return page;
}

// A main window that counts the closes it is asked for.
class CountingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

struct PreviewFixture {
    TestEnvironment env;
    FakeDialogs dialogs;
    CountingWindow mainWindow;
    int ends = 0;
    std::unique_ptr<Form2> form;

    // The program folder is an empty one of the test's own unless one is given.
    explicit PreviewFixture(const QString& programFolder = QString())
    {
        const QString folder =
            programFolder.isEmpty() ? env.root() + QStringLiteral("/program") : programFolder;
        QDir().mkpath(folder);
        SetProgramFolder(folder);
        SetProgramEndHandler([this] { ++ends; });
        form = std::make_unique<Form2>();
        form->setMainWindow(&mainWindow);
    }

    ~PreviewFixture()
    {
        form.reset();
        SetProgramEndHandler(nullptr);
        SetProgramFolder(QString());
    }

    // Hands a page over as the generation does and waits for its first activation.
    bool showPage(const QImage& page, const QString& wordFile = QString())
    {
        form->HandOver(page, wordFile);
        return QTest::qWaitFor([this] { return form->isActiveWindow() && !form->mFirstActivate; });
    }

    // The page's position in the viewport, twips.
    QPointF pagePosition() const
    {
        return QPointF(form->Picture1->leftTwips(), form->Picture1->topTwips());
    }
};
