#pragma once

// What the preview tests share: pages drawn for the test, and a preview window with a
// plain main window, its own folders and boxes, and the program's end replaced.

#include "common/HeldDocument.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/Routine.h"
#include "common/TestSeams.h"
#include "preview/PreviewWindow.h"
#include "preview/TestSeams.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"
#include "widgets/PictureBox.h"

#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

namespace vennamor {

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

// A main window that counts the closes it is asked for, and runs `onHide` when it is
// hidden.
class CountingWindow : public QWidget {
public:
    int closes = 0;
    std::function<void()> onHide;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        if (onHide)
            onHide();
        QWidget::hideEvent(event);
    }
};

struct PreviewFixture {
    TestEnvironment env;
    FakeDialogs dialogs;
    CountingWindow mainWindow;
    int ends = 0;
    // The program folder is an empty one of the test's own unless one is given.
    ProgramFolderOverride programFolder;
    ProgramEndOverride programEnd{[this] { ++ends; }};
    std::unique_ptr<PreviewWindow> form;

    explicit PreviewFixture(const QString& folder = QString())
        : programFolder(PreparedFolder(folder.isEmpty() ? env.root() + QStringLiteral("/program") : folder))
    {
        form = std::make_unique<PreviewWindow>();
        form->setMainWindow(&mainWindow);
    }

    ~PreviewFixture() { form.reset(); }

    static QString PreparedFolder(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }

    // The routine and lines the fixture's hand-overs report under.
    static constexpr const char* kHandOverPath = "Fixture.HandOver";
    static constexpr PreviewWindow::HandOverLines kHandOverLines{1, 2, 3, 4};

    // Hands a page over as the generation does, with the document at `wordFile` held
    // as the run holds it (unheld when it is not there), and waits for the window's
    // first activation.
    bool showPage(const QImage& page, const QString& wordFile = QString())
    {
        return showPage([&] { return page; }, wordFile);
    }
    bool showPage(const std::function<QImage()>& page, const QString& wordFile)
    {
        HeldDocument document(wordFile);
        (void)document.hold();
        Routine routine(QString::fromLatin1(kHandOverPath));
        form->HandOver(routine, kHandOverLines, page, std::move(document));
        return QTest::qWaitFor([this] { return form->isActiveWindow() && !form->firstActivate(); });
    }

    // The document at `path` held and put in the window as a hand-over puts it, without
    // a page or the window shown. Why it could not be held, if so.
    WhyNot putHeldDocument(const QString& path)
    {
        HeldDocument document(path);
        const WhyNot why = document.hold();
        PreviewSeam::PutDocument(*form, std::move(document));
        return why;
    }

    // The page's position in the viewport, twips.
    QPointF pagePosition() const
    {
        return QPointF(form->pagePicture()->leftTwips(), form->pagePicture()->topTwips());
    }
};

}  // namespace vennamor
