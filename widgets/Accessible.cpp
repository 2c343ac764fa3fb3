/*
 * Gives widgets the role that assistive technologies read. A role is kept on the widget as a
 * dynamic property, and a factory installed in Qt reads it back when Qt asks for that widget's
 * interface. Picture boxes get an interface even without a role, and it presents the widgets
 * inside the box as its direct children.
 */
#include "widgets/Accessible.h"

#include "widgets/PictureBox.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace vennamor {

namespace {

constexpr const char* kRoleProperty = "vennamorAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Qt counts every receiver of a widget's signals as controlled by it; here that
    // is only ever the window the widget lives in.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return QAccessibleWidget::relations(match & ~QAccessible::Relation(QAccessible::Controlled));
    }
};

class PictureBoxAccessible : public RoleAccessible {
public:
    PictureBoxAccessible(PictureBox* box, QAccessible::Role role) : RoleAccessible(box, role), mBox(box) {}

    int childCount() const override { return int(inner().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> boxes = inner();
        return index >= 0 && index < boxes.size() ? QAccessible::queryAccessibleInterface(boxes.at(index))
                                                  : nullptr;
    }
    // The widget check makes the cast valid; an interface with no object, or one outside this box,
    // gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() && child->object()->isWidgetType()
                   ? int(inner().indexOf(static_cast<QWidget*>(child->object())))
                   : -1;
    }
    QAccessibleInterface* parent() const override
    {
        // Mirrors the child list of the outer box, so walking up skips the client area just as
        // walking down does.
        if (PictureBox* outer = mBox->enclosingBox())
            return QAccessible::queryAccessibleInterface(outer);
        return RoleAccessible::parent();
    }

private:
    // Gathered anew on each call, so an index holds only until the children change. Windows
    // parented to the client area are left out, hidden widgets are not.
    QList<QWidget*> inner() const
    {
        QList<QWidget*> widgets;
        for (QObject* o : mBox->clientArea()->children()) {
            if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow())
                widgets.append(static_cast<QWidget*>(o));
        }
        return widgets;
    }

    PictureBox* mBox;
};

QAccessibleInterface* Describe(const QString& className, QObject* object)
{
    // Asked once for each class of the object, its own first: answer only then.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QVariant role = widget->property(kRoleProperty);
    // Tested before the plain role, so that a box given a role still lists its children. Without
    // one it is a Client.
    if (auto* box = qobject_cast<PictureBox*>(widget))
        return new PictureBoxAccessible(box, role.isValid() ? QAccessible::Role(role.toInt())
                                                            : QAccessible::Client);
    if (role.isValid())
        return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    // Null leaves the widget to Qt's own description.
    return nullptr;
}

}  // namespace

void UseAccessibleDescriptions()
{
    // A local static is initialised once, so repeated calls install the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(&Describe);
        return true;
    }();
    (void)installed;
}

// Call before the widget's interface is first asked for: the role is read only when that interface
// is built.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, int(role));
}

}  // namespace vennamor
