#include "QtForm.h"

#include "LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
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

// The self-made controls as assistive technology is to see them: the bar, and the status bar
// as a status bar (its panels are labels, named by their text).
QAccessibleInterface* accessibleControl(const QString& className, QObject* object) {
    if (className == QLatin1String(TProgressBar::staticMetaObject.className()))
        if (auto* bar = qobject_cast<TProgressBar*>(object)) return new TProgressBarAccessible(bar);
    if (className == QLatin1String(TStatusBar::staticMetaObject.className()))
        if (auto* status = qobject_cast<TStatusBar*>(object)) return new TStatusBarAccessible(status);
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

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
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
        auto* edit = new QLineEdit(caption, parent);
        edit->setReadOnly((c.flags & ReadOnly) != 0);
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
