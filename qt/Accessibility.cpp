#include "Accessibility.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QPointer>

namespace QtForm {

namespace {

// A caption as read out: "&x" marks x as the key, "&&" is a plain "&".
QString withoutMnemonic(const QString& caption) {
    QString read;
    for (qsizetype k = 0; k < caption.size(); ++k) {
        if (caption[k] == '&' && k + 1 < caption.size()) ++k;
        read += caption[k];
    }
    return read;
}

// A menu item with a check mark, as a check box inside its menu. Qt's own menu items always
// report the role of a plain menu item, and its AT-SPI bridge passes on neither a "checkable"
// state nor a check-menu-item role: an item that is off then reads as a command like any other.
// The check box role is what the bridge does pass on, so a reader says "check box, not
// checked" while it is off and "checked" while it is on, and offers Toggle.
class CheckItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit CheckItemAccessible(QAction* action) : m_action(action) {
        // The check changes from the keyboard, the mouse or the program: a reader is told.
        QObject::connect(action, &QAction::toggled, action, [action](bool) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(action, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    bool isValid() const override { return m_action != nullptr && menu() != nullptr; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override {
        QMenu* m = menu();
        return m != nullptr ? m->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (m_action == nullptr) return {};
        switch (t) {
        case QAccessible::Name: return withoutMnemonic(m_action->text());
        case QAccessible::Accelerator: return m_action->shortcut().toString(QKeySequence::NativeText);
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
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State s;
        QMenu* m = menu();
        if (m == nullptr || m_action == nullptr) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = m_action->isChecked();
        s.disabled = !m_action->isEnabled();
        s.focusable = m_action->isEnabled();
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
        if (m_action == nullptr || !m_action->isEnabled()) return {};
        return {toggleAction()};
    }
    void doAction(const QString& name) override {
        if (name != toggleAction() || m_action == nullptr || !m_action->isEnabled()) return;
        // As a click on the item: the menu closes and the action is triggered.
        if (QMenu* m = menu(); m != nullptr && m->isVisible()) m->hide();
        m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name != toggleAction() || m_action == nullptr || m_action->shortcut().isEmpty()) return {};
        return {m_action->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    QMenu* menu() const {
        if (m_action == nullptr) return nullptr;
        for (QObject* o : m_action->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) return m;
        return nullptr;
    }

    QPointer<QAction> m_action;
};

// Qt's menus ask this factory for each action before making their own item: the checkable
// actions that sit in a menu are answered here, every other one is left to Qt.
QAccessibleInterface* accessibleAction(const QString&, QObject* object) {
    auto* action = qobject_cast<QAction*>(object);
    if (action == nullptr || !action->isCheckable() || action->isSeparator()) return nullptr;
    for (QObject* o : action->associatedObjects())
        if (qobject_cast<QMenu*>(o) != nullptr) return new CheckItemAccessible(action);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleAction);
        return true;
    }();
    (void)installed;
}

}  // namespace QtForm
