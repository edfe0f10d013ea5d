#include "QtForm.h"

#include "LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>

#include "Accessibility.h"
#include "Texts.h"

namespace QtForm {

using namespace FormDescription;

namespace {
QString g_title;  // empty: the table's, in the language chosen
}

QString ApplicationTitle() { return g_title.isEmpty() ? Text(Texts::ApplicationTitle) : g_title; }
void SetApplicationTitle(const QString& title) { g_title = title; }

// The classic dialog font where it exists; a face with Chinese glyphs otherwise.
QFont UiFont(int pixelHeight) {
    QFont f;
    QStringList faces;
    for (std::string_view face : FontFaces()) faces << Text(face);
    f.setFamilies(faces);
    f.setPixelSize(pixelHeight);
    return f;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/filemd5-%1.png").arg(size));
    return icon;
}

QString QtTranslationName() {
    const std::string_view language = Texts::Language();
    if (language.empty()) return "qtbase_zh_CN";  // the texts as written are Chinese
    if (language == "en") return {};               // Qt's own texts are English
    return "qtbase_" + Text(language);
}

void InstallQtTranslations() {
    static QTranslator qtTexts;
    QCoreApplication::removeTranslator(&qtTexts);
    const QString name = QtTranslationName();
    if (!name.isEmpty() && qtTexts.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

void SetUpTopLevel(QWidget* window, std::string_view name, std::string_view caption, Qt::WindowType kind) {
    window->setObjectName(Text(name));
    window->setWindowTitle(Text(caption));
    window->setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    window->setFont(UiFont(FormDescription::WindowFontHeight));
    window->setWindowIcon(ProgramIcon());
    InstallKeyboardStyle();
    // Styles draw a focus frame only once the keyboard has moved the focus in the window;
    // a window that is used with the keyboard alone shows where its focus is from the start.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
}

namespace {

class TKeyboardStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The menu bar has the keyboard (Alt, or Esc out of an open menu): its current title
        // is drawn as an open one, which some styles (Fusion) otherwise draw plain.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item != nullptr && (item->state & State_Selected) && widget != nullptr &&
            widget->hasFocus()) {
            QStyleOptionMenuItem shown(*item);
            shown.state |= State_Sunken;
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

void InstallKeyboardStyle() {
    static bool installed = false;
    if (installed || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    installed = true;
    // Over the style chosen so far (the desktop's, or the user's -style / QT_STYLE_OVERRIDE).
    QApplication::setStyle(new TKeyboardStyle(QStyleFactory::create(QApplication::style()->name())));
}

void CentreOn(QWidget* window, const QRect& area) {
    if (area.isEmpty()) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

bool FrameKnown(const QWidget* window) { return window->isVisible() && window->frameGeometry() != window->geometry(); }

bool FrameJustKnown(const QWidget* window, bool& placed) {
    if (placed || !FrameKnown(window)) return false;
    placed = true;
    return true;
}

// --- TProgressBar -----------------------------------------------------------------------

namespace {

// What assistive technology sees of the bar: the role of a progress bar, and its range and
// position through the value interface (read-only: a user cannot set it).
class TProgressBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TProgressBarAccessible(TProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const int max = bar()->Max();
            const int percent = max > 0 ? static_cast<int>(std::int64_t{100} * bar()->Position() / max) : 0;
            return QString::number(percent) + '%';
        }
        // No caption on screen: the name says what the bar is for.
        if (t == QAccessible::Name) return QString::fromUtf8(Texts::ProgressBarCaption.Shown());
        return QAccessibleWidget::text(t);
    }
    // Read-only: Qt's bridge still lists Increase and Decrease for every value, and they
    // change nothing here (setCurrentValue below).
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    QVariant currentValue() const override { return bar()->Position(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return bar()->Max(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    TProgressBar* bar() const { return static_cast<TProgressBar*>(widget()); }
};

// The status bar with the panels a reader can read: the one under the progress bar never
// shows text, so it is left out (it stays on screen, framing the bar).
class TStatusBarAccessible final : public QAccessibleWidget {
public:
    explicit TStatusBarAccessible(TStatusBar* status) : QAccessibleWidget(status, QAccessible::StatusBar) {}

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> widgets = shown();
        return index >= 0 && index < widgets.size() ? QAccessible::queryAccessibleInterface(widgets.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) return -1;
        return static_cast<int>(shown().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> shown() const {
        const auto* status = static_cast<TStatusBar*>(widget());
        QList<QWidget*> widgets;
        for (QObject* o : status->children())
            if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && !w->isWindow() && w != status->Panel(ProgressBarPanel))
                widgets.append(w);
        return widgets;
    }
};

// The bevelled panel (the About box's) with the controls on it that are shown: a label hidden
// for having no text is not read out as an empty one.
class TBevelPanelAccessible final : public QAccessibleWidget {
public:
    explicit TBevelPanelAccessible(TBevelPanel* panel) : QAccessibleWidget(panel, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> widgets = shown();
        return index >= 0 && index < widgets.size() ? QAccessible::queryAccessibleInterface(widgets.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) return -1;
        return static_cast<int>(shown().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> shown() const {
        QList<QWidget*> widgets;
        for (QObject* o : widget()->children())
            if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && !w->isWindow() && !w->isHidden()) widgets.append(w);
        return widgets;
    }
};

// A link reads as a link, named by its text, with one action that follows it (after the event
// that asked for it: following it may close the box or show a message).
class TLinkAccessible final : public QAccessibleWidget {
public:
    explicit TLinkAccessible(TLinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && link()->accessibleName().isEmpty()) return link()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        QMetaObject::invokeMethod(
            link(), [link = link()] { if (link->OnClick) link->OnClick(); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction()) return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    TLinkLabel* link() const { return static_cast<TLinkLabel*>(widget()); }
};

// A read-only line (the file box): its text can be read, selected and copied, and it says it
// is read-only and not editable. Qt's own line reports both and offers editing regardless.
class TReadOnlyLineAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TReadOnlyLineAccessible(QLineEdit* line) : QAccessibleWidget(line, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return line()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = line()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !line()->hasSelectedText()) return;
        *start = line()->selectionStart();
        *end = line()->selectionEnd();
    }
    int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { line()->deselect(); }
    void setSelection(int, int start, int end) override { line()->setSelection(start, end - start); }
    int cursorPosition() const override { return line()->cursorPosition(); }
    void setCursorPosition(int position) override { line()->setCursorPosition(position); }
    QString text(int start, int end) const override { return line()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(line()->text().size()); }
    QRect characterRect(int offset) const override {
        // From the start of the text, as laid out unscrolled: the box shows a name's start.
        const QString shown = line()->text();
        if (offset < 0 || offset >= shown.size()) return {};
        const QFontMetrics metrics = line()->fontMetrics();
        const QRect inside = line()->contentsRect().marginsRemoved(line()->textMargins());
        const int x = inside.left() + 2 + metrics.horizontalAdvance(shown.left(offset));
        const QRect local(x, inside.top() + (inside.height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return QRect(line()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return line()->cursorPositionAt(line()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override {
        line()->setCursorPosition(end);
        line()->setCursorPosition(start);
    }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QLineEdit* line() const { return static_cast<QLineEdit*>(widget()); }
};

// The self-made controls as assistive technology is to see them: the bar, and the status bar
// as a status bar (its panels are labels, named by their text); the link; a read-only line.
QAccessibleInterface* accessibleControl(const QString& className, QObject* object) {
    if (className == QLatin1String(TProgressBar::staticMetaObject.className()))
        if (auto* bar = qobject_cast<TProgressBar*>(object)) return new TProgressBarAccessible(bar);
    if (className == QLatin1String(TStatusBar::staticMetaObject.className()))
        if (auto* status = qobject_cast<TStatusBar*>(object)) return new TStatusBarAccessible(status);
    if (className == QLatin1String(TBevelPanel::staticMetaObject.className()))
        if (auto* panel = qobject_cast<TBevelPanel*>(object)) return new TBevelPanelAccessible(panel);
    if (className == QLatin1String(TLinkLabel::staticMetaObject.className()))
        if (auto* link = qobject_cast<TLinkLabel*>(object)) return new TLinkAccessible(link);
    if (className == QLatin1String("QLineEdit"))
        if (auto* line = qobject_cast<QLineEdit*>(object); line != nullptr && line->isReadOnly())
            return new TReadOnlyLineAccessible(line);
    return nullptr;
}

void installAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        InstallAccessibility();
        return true;
    }();
    (void)installed;
}

}  // namespace

TProgressBar::TProgressBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    installAccessibleControls();
}

int TProgressBar::FilledWidth() const {
    const int inside = std::max(0, width() - 2);
    if (max_ <= 0) return 0;
    return static_cast<int>(static_cast<std::int64_t>(inside) * position_ / max_);
}

void TProgressBar::SetMax(std::int64_t max) {
    const int before = FilledWidth(), position = position_;
    max_ = static_cast<int>(std::clamp<std::int64_t>(max, 0, INT_MAX));
    position_ = std::min(position_, max_);
    changed(before, position);
}

void TProgressBar::SetPosition(std::int64_t position) {
    const int before = FilledWidth(), old = position_;
    position_ = static_cast<int>(std::clamp<std::int64_t>(position, 0, max_));
    changed(before, old);
}

void TProgressBar::changed(int oldFilled, int oldPosition) {
    // Our own record of what is on screen decides, not a paint of part of us.
    if (FilledWidth() != oldFilled) update();
    // Screen readers hear of a new position; nothing is made when none listens.
    if (position_ != oldPosition && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, position_);
        QAccessible::updateAccessibility(&event);
    }
}

void TProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all.adjusted(1, 1, -1, -1), palette().brush(QPalette::Base));
    const int filled = FilledWidth();
    if (filled > 0) p.fillRect(QRect(1, 1, filled, std::max(0, height() - 2)), palette().brush(QPalette::Highlight));
    qDrawShadePanel(&p, all, palette(), true, 1);  // sunken, like the status panels
}

// --- TStatusBar -------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    installAccessibleControls();
    for (auto& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto places = StatusPanels(width(), height());
    for (int k = 0; k < 3; ++k) {
        const Rect& r = places[static_cast<std::size_t>(k)];
        panels_[k]->setGeometry(r.left, r.top, r.width, r.height);
    }
}

// --- TBevelPanel, TLinkLabel ------------------------------------------------------------

void TBevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    qDrawShadePanel(&p, outer, palette(), true, 1);                            // lowered outer bevel
    qDrawShadePanel(&p, outer.adjusted(1, 1, -1, -1), palette(), false, 1);  // raised inner bevel
}

TBevelPanel::TBevelPanel(QWidget* parent) : QWidget(parent) { installAccessibleControls(); }

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::StrongFocus);
    installAccessibleControls();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (OnClick) OnClick();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Around the text, not the whole label (the link is centred in a wider one).
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    const QRect text = fontMetrics().boundingRect(contentsRect(), static_cast<int>(alignment()), this->text());
    frame.rect = text.adjusted(-1, 0, 1, 0).intersected(rect());
    frame.backgroundColor = palette().color(backgroundRole());
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &p, this);
}

// --- TAlignedArea -----------------------------------------------------------------------

TAlignedArea::TAlignedArea(std::span<const Control> table, std::string_view name, QWidget* parent)
    : QWidget(parent), table_(table), name_(name) {}

void TAlignedArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Placement& p : Arrange(table_, "", width(), height())) {
        const Control* c = Find(table_, p.name);
        if (c == nullptr || c->align == Align::None) continue;
        if (auto* w = findChild<QWidget*>(Text(p.name), Qt::FindDirectChildrenOnly))
            w->setGeometry(p.place.left, p.place.top, p.place.width, p.place.height);
    }
}

// --- CreateControls ---------------------------------------------------------------------

namespace {

QWidget* make(const Control& c, QWidget* parent) {
    const QString caption = Text(Texts::Tr(c.caption));
    switch (c.kind) {
    case Kind::StatusBar:
        return new TStatusBar(parent);
    case Kind::GroupBox: {
        auto* box = new QGroupBox(caption, parent);
        // The caption sits on the frame a little in from its left end, as on the classic box.
        if (!caption.isEmpty()) box->setStyleSheet("QGroupBox::title { subcontrol-origin: margin; left: 7px; }");
        return box;
    }
    case Kind::Label: {
        auto* label = new QLabel(caption, parent);
        label->setAlignment(((c.flags & Centred) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        return label;
    }
    case Kind::Edit: {
        // Read-only before it has a text: Qt describes a control to assistive technology as
        // soon as its text is set, and a read-only line is described as one (above).
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly((c.flags & ReadOnly) != 0);
        edit->setText(caption);
        return edit;
    }
    case Kind::Button: {
        auto* button = new QPushButton(caption, parent);
        if (c.flags & Default) {
            button->setDefault(true);
            button->setAutoDefault(true);
        }
        return button;
    }
    case Kind::Panel:
        if (c.flags & Bevelled) return new TBevelPanel(parent);
        return new QWidget(parent);
    case Kind::Log:
        // Read-only by nature: a view of the run's record.
        return new TLogView(parent);
    case Kind::ProgressBar:
        return new TProgressBar(parent);
    case Kind::Image: {
        auto* image = new QLabel(parent);
        image->setPixmap(ProgramIcon().pixmap(c.place.width, c.place.height));
        image->setScaledContents(true);
        return image;
    }
    case Kind::Link: {
        auto* link = new TLinkLabel(parent);
        link->setText(caption);
        link->setAlignment(((c.flags & Centred) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        return link;
    }
    }
    return new QWidget(parent);
}

void applyLooks(const Control& c, QWidget* w) {
    if (c.fontHeight != 0 || (c.flags & Underlined)) {
        QFont f = UiFont(c.fontHeight != 0 ? c.fontHeight : WindowFontHeight);
        f.setUnderline((c.flags & Underlined) != 0);
        w->setFont(f);
    }
    if (c.flags & Navy) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
        w->setPalette(p);
    }
    if (c.flags & HandCursor) w->setCursor(Qt::PointingHandCursor);
}

}  // namespace

std::map<std::string_view, QWidget*> CreateControls(std::span<const Control> table, QWidget* root) {
    std::map<std::string_view, QWidget*> made;
    for (const Control& c : table) {
        QWidget* parent = c.parent.empty() ? root : made.at(c.parent);
        QWidget* w = make(c, parent);
        w->setObjectName(Text(c.name));
        applyLooks(c, w);
        if (c.flags & AutoSize) {
            w->move(c.place.left, c.place.top);
            w->adjustSize();
        } else if (c.align == Align::None) {
            w->setGeometry(c.place.left, c.place.top, c.place.width, c.place.height);
        }
        if (c.align == Align::Client && !c.parent.empty()) {
            // Fills a group box inside its frame and caption, which the style measures.
            auto* fill = new QVBoxLayout(parent);
            fill->setContentsMargins(2, 2, 2, 2);
            fill->addWidget(w);
        } else if (c.align == Align::Top || c.align == Align::Bottom) {
            w->setFixedHeight(c.place.height);
        }
        made.emplace(c.name, w);
    }
    return made;
}

}  // namespace QtForm
