#pragma once

// The preview's page menu driven as a person does: a context-menu request on a part
// of the window, and a choice from the menu that opens.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vennamor {

// Asks `where` for its context menu at `at` and chooses `item` from the menu that
// opens (none when it is not there: the menu is closed). Gives the menu's items, in
// order; empty when no menu opened.
inline QStringList ChooseFromContextMenu(QWidget* where, const QPoint& at, const QString& item)
{
    struct Look {
        QStringList items;
        bool over = false;
    };
    auto state = std::make_shared<Look>();
    // The menu runs a loop of its own until it closes; it is looked at from inside.
    auto look = std::make_shared<std::function<void()>>();
    *look = [state, look, item] {
        if (state->over)
            return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(10, *look);
            return;
        }
        state->over = true;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            state->items << action->text();
            if (action->text() == item)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    };
    QTimer::singleShot(0, *look);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, where->mapToGlobal(at));
    QApplication::sendEvent(where, &event);
    state->over = true;
    *look = nullptr;  // ends the cycle of the lambda holding itself
    return state->items;
}

}  // namespace vennamor
