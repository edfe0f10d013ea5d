#include "Accessibility.h"

#include <QAccessible>
#include <QAction>
#include <QAccessibleWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace QtForm {

namespace {

// A caption as read out: "&x" marks x as the key, "&&" is a plain "&"; a shortcut written
// after a tab (Qt's own edit menu) is the item's accelerator, not its name.
QString withoutMnemonic(const QString& caption) {
    QString read;
    for (qsizetype k = 0; k < caption.size() && caption[k] != '\t'; ++k) {
        if (caption[k] == '&' && k + 1 < caption.size()) ++k;
        read += caption[k];
    }
    return read;
}

// An item of one of our menus. Qt's own menu items always report the role of a plain menu
// item, and its AT-SPI bridge passes on neither a "checkable" state nor a check-menu-item role:
// an item with a check mark that is off then reads as a command like any other. Such an item
// is a check box here, the role the bridge does pass on, so a reader says "check box, not
// checked" while it is off and "checked" while it is on, and offers Toggle. The other items
// read as Qt reads them (menu item or separator, Press or ShowMenu).
class MenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu* menu, QAction* action) : m_menu(menu), m_action(action) {
        if (!action->isCheckable()) return;
        // The check changes from the keyboard, the mouse or the program: a reader is told.
        QObject::connect(action, &QAction::toggled, action, [action](bool) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(action, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    bool isValid() const override { return m_action != nullptr && m_menu != nullptr; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override {
        QMenu* m = menu();
        return m != nullptr ? m->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_menu.data()); }
    // A submenu is the one child of its item.
    int childCount() const override { return m_action != nullptr && m_action->menu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1 ? QAccessible::queryAccessibleInterface(m_action->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && childCount() == 1 && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (m_action == nullptr) return {};
        switch (t) {
        case QAccessible::Name: return withoutMnemonic(m_action->text());
        case QAccessible::Accelerator:
            if (!m_action->shortcut().isEmpty()) return m_action->shortcut().toString(QKeySequence::NativeText);
            return m_action->text().section('\t', 1);
        case QAccessible::Description: return m_action->whatsThis();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        QMenu* m = menu();
        if (m == nullptr) return {};
        const QRect inside = m->actionGeometry(m_action);
        return QRect(m->mapToGlobal(inside.topLeft()), inside.size());
    }
    QAccessible::Role role() const override {
        if (m_action == nullptr) return QAccessible::NoRole;
        if (m_action->isSeparator()) return QAccessible::Separator;
        return m_action->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        QMenu* m = menu();
        if (m == nullptr || m_action == nullptr) {
            s.invalid = true;
            return s;
        }
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        s.hasPopup = m_action->menu() != nullptr;
        s.disabled = !m_action->isEnabled();
        s.focusable = m_action->isEnabled() && !m_action->isSeparator();
        s.invisible = !m->isVisible() || !m_action->isVisible();
        s.offscreen = s.invisible;
        s.focused = m->isVisible() && m->activeAction() == m_action;
        s.hotTracked = s.focused;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (m_action == nullptr || !m_action->isEnabled() || m_action->isSeparator()) return {};
        if (m_action->menu() != nullptr) return {showMenuAction()};
        return {m_action->isCheckable() ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!actionNames().contains(name)) return;
        if (name == showMenuAction()) {
            m_menu->setActiveAction(m_action);
            return;
        }
        m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (!actionNames().contains(name) || m_action->shortcut().isEmpty()) return {};
        return {m_action->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    QMenu* menu() const { return m_menu; }

    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

// One of our menus: its actions as its items, in order (the item's place is its index, as in
// Qt's own menus, whose lookup of an item's place knows only plain items and separators).
class MenuAccessible final : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    int childCount() const override { return static_cast<int>(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAction*> actions = menu()->actions();
        if (index < 0 || index >= actions.size()) return nullptr;
        QAction* action = actions.at(index);
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(action)) return known;
        auto* item = new MenuItemAccessible(menu(), action);
        QAccessible::registerAccessibleInterface(item);
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* action = child != nullptr ? qobject_cast<QAction*>(child->object()) : nullptr;
        return action != nullptr ? static_cast<int>(menu()->actions().indexOf(action)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return action != nullptr ? child(static_cast<int>(menu()->actions().indexOf(action))) : nullptr;
    }
    // A menu of the menu bar belongs to its title there; any other (the log's) to its window.
    QAccessibleInterface* parent() const override {
        if (QAction* title = menu()->menuAction()) {
            for (QObject* o : title->associatedObjects())
                if (qobject_cast<QMenuBar*>(o) != nullptr || qobject_cast<QMenu*>(o) != nullptr)
                    if (QAccessibleInterface* item = QAccessible::queryAccessibleInterface(title)) return item;
        }
        return QAccessibleWidget::parent();
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
};

QAccessibleInterface* accessibleMenu(const QString& className, QObject* object) {
    if (className == QLatin1String("QMenu"))
        if (auto* menu = qobject_cast<QMenu*>(object)) return new MenuAccessible(menu);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleMenu);
        return true;
    }();
    (void)installed;
}

}  // namespace QtForm
