#include "Accessibility.h"

#include <QAccessible>
#include <QAction>
#include <QAccessibleWidget>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

namespace QtForm {

namespace {

constexpr char KeyBindingProperty[] = "filemd5KeyBinding";

QString keyBindingOf(const QObject* object) {
    const auto keys = object->property(KeyBindingProperty).value<QKeySequence>();
    return keys.toString(QKeySequence::NativeText);
}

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

// An item of one of our menus, or a title of the menu bar. Qt's own menu items always report
// the role of a plain menu item, and its AT-SPI bridge passes on neither a "checkable" state
// nor a check-menu-item role: an item with a check mark that is off then reads as a command
// like any other. Such an item is a check box here, the role the bridge does pass on, so a
// reader says "check box, not checked" while it is off and "checked" while it is on, and
// offers Toggle. The other items read as Qt reads them (menu item or separator, Press or
// ShowMenu); a title says the keys that open its menu (Alt+F), which the window handles.
class MenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QWidget* owner, QAction* action) : m_owner(owner), m_action(action) {
        if (!action->isCheckable()) return;
        // The check changes from the keyboard, the mouse or the program: a reader is told.
        QObject::connect(action, &QAction::toggled, action, [action](bool) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(action, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    bool isValid() const override { return m_action != nullptr && m_owner != nullptr; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override {
        QWidget* owner = m_owner;
        return owner != nullptr && owner->window() != nullptr ? owner->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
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
            if (const QString keys = keyBindingOf(m_action); !keys.isEmpty()) return keys;
            return m_action->text().section('\t', 1);
        case QAccessible::Description: return m_action->whatsThis();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (QMenu* m = menu()) {
            const QRect inside = m->actionGeometry(m_action);
            return QRect(m->mapToGlobal(inside.topLeft()), inside.size());
        }
        if (QMenuBar* b = bar()) {
            const QRect inside = b->actionGeometry(m_action);
            return QRect(b->mapToGlobal(inside.topLeft()), inside.size());
        }
        return {};
    }
    QAccessible::Role role() const override {
        if (m_action == nullptr) return QAccessible::NoRole;
        if (m_action->isSeparator()) return QAccessible::Separator;
        return m_action->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (m_owner == nullptr || m_action == nullptr) {
            s.invalid = true;
            return s;
        }
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        s.hasPopup = m_action->menu() != nullptr;
        s.disabled = !m_action->isEnabled();
        s.focusable = m_action->isEnabled() && !m_action->isSeparator();
        s.invisible = !m_owner->isVisible() || !m_action->isVisible();
        s.offscreen = s.invisible;
        if (QMenu* m = menu()) {
            s.focused = m->isVisible() && m->activeAction() == m_action;
        } else if (QMenuBar* b = bar()) {
            // The title the keyboard is on (Alt, or Esc out of its menu), or whose menu is open.
            s.selected = b->activeAction() == m_action;
            s.selectable = true;
            s.focused = s.selected && b->hasFocus();
            s.expanded = s.selected && m_action->menu() != nullptr && m_action->menu()->isVisible();
        }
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
            if (QMenu* m = menu()) m->setActiveAction(m_action);
            if (QMenuBar* b = bar()) b->setActiveAction(m_action);
            return;
        }
        m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (!actionNames().contains(name)) return {};
        if (!m_action->shortcut().isEmpty()) return {m_action->shortcut().toString(QKeySequence::NativeText)};
        if (const QString keys = keyBindingOf(m_action); !keys.isEmpty()) return {keys};
        return {};
    }

private:
    QMenu* menu() const { return qobject_cast<QMenu*>(m_owner.data()); }
    QMenuBar* bar() const { return qobject_cast<QMenuBar*>(m_owner.data()); }

    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};

// The actions of a menu or the menu bar as its children, in order (an item's place is its
// index, as in Qt's own menus, whose lookup of an item's place knows only plain items and
// separators).
QAccessibleInterface* itemOf(QWidget* owner, int index) {
    const QList<QAction*> actions = owner->actions();
    if (index < 0 || index >= actions.size()) return nullptr;
    QAction* action = actions.at(index);
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(action)) return known;
    auto* item = new MenuItemAccessible(owner, action);
    QAccessible::registerAccessibleInterface(item);
    return item;
}

int indexOfItem(QWidget* owner, const QAccessibleInterface* child) {
    auto* action = child != nullptr ? qobject_cast<QAction*>(child->object()) : nullptr;
    return action != nullptr ? static_cast<int>(owner->actions().indexOf(action)) : -1;
}

// The menu bar: its titles are items as above.
class MenuBarAccessible final : public QAccessibleWidget {
public:
    explicit MenuBarAccessible(QMenuBar* bar) : QAccessibleWidget(bar, QAccessible::MenuBar) {}

    int childCount() const override { return static_cast<int>(widget()->actions().size()); }
    QAccessibleInterface* child(int index) const override { return itemOf(widget(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfItem(widget(), child); }
    QAccessibleInterface* childAt(int x, int y) const override {
        auto* bar = static_cast<QMenuBar*>(widget());
        QAction* action = bar->actionAt(bar->mapFromGlobal(QPoint(x, y)));
        return action != nullptr ? child(static_cast<int>(bar->actions().indexOf(action))) : nullptr;
    }
};

// A button whose keys the window handles (Esc for 停止): Qt's own button reads only the keys
// of its caption's access letter. Press, with those keys, and the focus.
class KeyedButtonAccessible final : public QAccessibleWidget {
public:
    explicit KeyedButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.defaultButton = button()->isDefault();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction()) return {keyBindingOf(button())};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

// One of our menus: its actions as its items, in order (the item's place is its index, as in
// Qt's own menus, whose lookup of an item's place knows only plain items and separators).
class MenuAccessible final : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    int childCount() const override { return static_cast<int>(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override { return itemOf(menu(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfItem(menu(), child); }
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
    if (className == QLatin1String("QMenuBar"))
        if (auto* bar = qobject_cast<QMenuBar*>(object)) return new MenuBarAccessible(bar);
    if (className == QLatin1String("QPushButton"))
        if (auto* button = qobject_cast<QPushButton*>(object); button != nullptr && !keyBindingOf(button).isEmpty())
            return new KeyedButtonAccessible(button);
    return nullptr;
}

}  // namespace

void SetKeyBinding(QObject* object, const QKeySequence& keys) {
    object->setProperty(KeyBindingProperty, QVariant::fromValue(keys));
    // The button was described as it was made (Qt asks then, a reader listening or not), as
    // Qt's own button: that is dropped, so that the next question makes it with its keys.
    if (qobject_cast<QPushButton*>(object) == nullptr) return;
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(object);
    if (known != nullptr && dynamic_cast<KeyedButtonAccessible*>(known) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleMenu);
        return true;
    }();
    (void)installed;
}

}  // namespace QtForm
