#include "MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStringEncoder>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include "Texts.h"
#include "RunView.h"
#include "Helpers.h"

namespace QtMain {

using namespace FormDescription;
using namespace Texts;
using QtForm::Text;

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

template <class W>
W* control(const std::map<std::string_view, QWidget*>& made, std::string_view name) {
    auto* w = qobject_cast<W*>(made.at(name));
    Q_ASSERT(w != nullptr);
    return w;
}

}  // namespace

// --- TOpenDialog ------------------------------------------------------------------------

TOpenDialog::TOpenDialog(QWidget* parent) : QFileDialog(parent) {
    setObjectName(Text(DialogName));
    setFileMode(QFileDialog::ExistingFiles);  // several files, each must exist
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilter(Text(DialogFilterText));
    setSizeGripEnabled(true);
    listEveryFile();
    // Picking the filter again in the type box would bring "*.*" back, which hides every
    // name without a dot. Queued: the dialog applies the filter after it tells of it.
    connect(this, &QFileDialog::filterSelected, this, &TOpenDialog::listEveryFile, Qt::QueuedConnection);
    if (auto* types = findChild<QComboBox*>("fileTypeCombo"))
        connect(types, &QComboBox::activated, this, &TOpenDialog::listEveryFile, Qt::QueuedConnection);
}

void TOpenDialog::listEveryFile() {
    if (auto* model = findChild<QFileSystemModel*>()) model->setNameFilters({"*"});
}

void TOpenDialog::accept() {
    // Several typed names are taken as they are by the dialog; a missing one is reported.
    QStringList missing;
    for (const QString& path : selectedFiles())
        if (!QFileInfo::exists(path)) missing << QFileInfo(path).fileName();
    if (!missing.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), Text(MissingFilesMessage) + '\n' + missing.join('\n'), QMessageBox::Ok,
                        this);
        box.setObjectName("MissingFileMessage");
        box.exec();
        return;
    }
    QFileDialog::accept();
}

void TOpenDialog::done(int result) {
    // Nothing of the dialog outlives it: a completion list still open would float over the
    // window and take the next click.
    for (QCompleter* completer : findChildren<QCompleter*>())
        if (completer->popup() != nullptr) completer->popup()->hide();
    QFileDialog::done(result);
}

// --- TQtTarget -------------------------------------------------------------------------

bool TQtTarget::OnTargetThread() const { return QThread::currentThread() == object_->thread(); }

void TQtTarget::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(object_, std::move(fn), Qt::QueuedConnection);
}

void TQtTarget::PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    QTimer::singleShot(delay, object_, std::move(fn));
}

// --- TFormMain --------------------------------------------------------------------------

TFormMain::TFormMain(TDigestRun& run, QWidget* parent) : QMainWindow(parent), run_(run) {
    // System menu and close only; the border stays resizable.
    QtForm::SetUpTopLevel(this, MainName, MainCaption, Qt::Window);

    auto* client = new QtForm::TAlignedArea(MainControls(), MainName, this);
    client->setObjectName("FormMainClient");
    const auto made = QtForm::CreateControls(MainControls(), client);
    StatusBar1 = control<TStatusBar>(made, "StatusBar1");
    GroupBox1 = control<QGroupBox>(made, "GroupBox1");
    Label1 = control<QLabel>(made, "Label1");
    edtFileName = control<QLineEdit>(made, "edtFileName");
    Label1->setBuddy(edtFileName);  // the box is named by its label for assistive technology
    Button1 = control<QPushButton>(made, "Button1");
    Panel1 = made.at("Panel1");
    btnMake = control<QPushButton>(made, "btnMake");
    btnStop = control<QPushButton>(made, "btnStop");
    btnclose = control<QPushButton>(made, "btnclose");
    GroupBox2 = control<QGroupBox>(made, "GroupBox2");
    edtMd5Log = control<QPlainTextEdit>(made, "edtMd5Log");
    ProgressBar1 = control<TProgressBar>(made, "ProgressBar1");
    setCentralWidget(client);
    // Small enough to tuck away, never so small that a control is cut off.
    const FormDescription::Size least = MainMinimumClientSize();
    client->setMinimumSize(least.width, least.height);

    // The tab order of the classic window, which is not the order of the controls on screen.
    const auto tabs = TabOrder();
    for (std::size_t k = 0; k + 1 < tabs.size(); ++k) setTabOrder(made.at(tabs[k]), made.at(tabs[k + 1]));

    for (QPushButton* button : {Button1, btnMake, btnStop, btnclose}) {
        const Command c = CommandOf(button->objectName().toStdString());
        connect(button, &QPushButton::clicked, this, [this, c] { command(c); });
    }
    buildMenu();
    setUpKeys();
    dlg = new TOpenDialog(this);

    // The outer size less a classic caption, menu-less frame of 4 pixels a side: the client
    // size the classic window has; the window manager adds its own frame.
    resize(MainOuterWidth - 8, MainOuterHeight - 27);
    centreOnAllMonitors();
    FormCreate();
    setUpChecksumFiles();
}

TFormMain::~TFormMain() {
    qApp->removeEventFilter(this);
    updates_.Release();
}

void TFormMain::buildMenu() {
    // Menus and actions named as the description names them; an action gives its command.
    class Builder final : public MenuBuilder {
    public:
        explicit Builder(TFormMain& form) : form_(form), bar_(form.menuBar()) { bar_->setObjectName(Text(MenuName)); }
        void AddMenu(const MenuItem& item) override {
            menu_ = bar_->addMenu(Text(Texts::Tr(item.caption)));
            menu_->setObjectName(Text(item.name));
            if (item.accessKey != 0) form_.menuKeys_.push_back({Qt::Key_A + (item.accessKey - 'A'), menu_});
        }
        void AddSeparator(const MenuItem& item) override { menu_->addSeparator()->setObjectName(Text(item.name)); }
        void AddItem(const MenuItem& item, unsigned) override {
            QAction* action = menu_->addAction(Text(Texts::Tr(item.caption)));
            action->setObjectName(Text(item.name));
            action->setCheckable(item.check);
            if (!item.shortcut.empty()) action->setShortcut(QKeySequence(Text(item.shortcut), QKeySequence::PortableText));
            if (item.command != Command::None) {
                const Command c = item.command;
                TFormMain* form = &form_;
                connect(action, &QAction::triggered, form, [form, c] { form->command(c); });
            }
        }

    private:
        TFormMain& form_;
        QMenuBar* bar_;
        QMenu* menu_ = nullptr;
    } builder(*this);
    BuildMenu(builder);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The menu key or Shift+F10 in the log: its menu at the caret, for the entry there.
    if (type == QEvent::ContextMenu && (watched == edtMd5Log || watched == edtMd5Log->viewport()) &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        QPoint where;
        QMenu* menu = LogContextMenuAtCaret(where);
        menu->exec(where);
        delete menu;
        return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys for this window only, and not while a menu or another window has them.
    if (widget == nullptr || widget->window() != this || QApplication::activePopupWidget() != nullptr ||
        QApplication::activeModalWidget() != nullptr) {
        altAlone_ = false;
        return QMainWindow::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) return QMainWindow::eventFilter(watched, event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (type == QEvent::KeyPress) {
        if (key->isAutoRepeat()) return QMainWindow::eventFilter(watched, event);
        altAlone_ = key->key() == Qt::Key_Alt && (mods & ~Qt::AltModifier) == Qt::NoModifier;
        // F10, as the classic window opens its menu bar.
        if (key->key() == Qt::Key_F10 && mods == Qt::NoModifier) return openMenu(nullptr);
        // Alt and a menu's access key: that menu.
        if (mods == Qt::AltModifier)
            for (const auto& [k, menu] : menuKeys_)
                if (key->key() == k) return openMenu(menu);
        return QMainWindow::eventFilter(watched, event);
    }
    // Alt pressed and let go with no other key between: the menu bar.
    if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        altAlone_ = false;
        return openMenu(nullptr);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TFormMain::openMenu(QMenu* menu) {
    QMenuBar* bar = menuBar();
    if (bar->actions().isEmpty()) return false;
    altAlone_ = false;
    bar->setActiveAction(menu != nullptr ? menu->menuAction() : bar->actions().constFirst());
    return true;
}

void TFormMain::setUpKeys() {
    qApp->installEventFilter(this);
    // Esc stops a run: no control of the window takes Esc (the log and the name box are
    // read-only), and menus and dialogs close on it before it gets here.
    auto* stop = new QShortcut(QKeySequence(Text(StopShortcut), QKeySequence::PortableText), this);
    stop->setObjectName("StopShortcut");
    connect(stop, &QShortcut::activated, this, [this] { command(Command::Stop); });
}

void TFormMain::centreOnAllMonitors() {
    QRect all;
    for (QScreen* screen : QGuiApplication::screens()) all = all.united(screen->geometry());
    QtForm::CentreOn(this, all);
    // Another window of this user runs: this one stands off it, down and right by a title bar.
    if (placeOffset_ > 0) {
        const int step = 2 * fontMetrics().height();
        move(pos() + QPoint(step, step) * placeOffset_);
    }
}

void TFormMain::SetPlaceOffset(int steps) {
    placeOffset_ = steps;
    centreOnAllMonitors();
}

void TFormMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager's frame is known only once it has framed the window: centre the
    // framed window once then, not the bare one.
    if (QtForm::FrameJustKnown(this, framePlaced_)) centreOnAllMonitors();
}

void TFormMain::FormCreate() {
    // The bar lives in the status bar, over panel 1 shifted right by 2 pixels.
    ProgressBar1->setParent(StatusBar1);
    const Rect r = ProgressBarPlace(StatusBar1->height());
    ProgressBar1->setGeometry(r.left, r.top, r.width, r.height);
    ProgressBar1->show();
    // The log is only ever appended to: no undo history, which would hold every entry twice.
    edtMd5Log->document()->setUndoRedoEnabled(false);
    // The run's updates are shown at most once per refresh of the screen.
    const qreal hz = screen() != nullptr ? screen()->refreshRate() : 60.0;
    updates_.SetFrameInterval(std::chrono::milliseconds(hz >= 1.0 ? static_cast<int>(1000.0 / hz) : 16));
}

void TFormMain::command(Command c) { FormCommands::Perform(c, *this); }

void TFormMain::ListGrew(std::size_t length) {
    if (placeNumber_ != 0) StatusBar1->Panel(PlacePanel)->setText(fromStd(Texts::PlaceText(placeNumber_, length)));
}

std::optional<std::vector<std::string>> TFormMain::ChooseFiles() {
    std::optional<QStringList> chosen;
    if (fileChooser_) {
        chosen = fileChooser_();
    } else if (dlg->exec() == QDialog::Accepted) {
        chosen = dlg->selectedFiles();
    }
    if (!chosen) return std::nullopt;  // cancelled: the old list and its Done flags stay
    // Straight into each string, without a QByteArray on the way: 100,000 names are taken
    // well within a frame.
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen->size()));
    QStringEncoder utf8(QStringEncoder::Utf8);
    for (const QString& p : *chosen) {
        std::string& s = paths.emplace_back(static_cast<std::size_t>(utf8.requiredSpace(p.size())), '\0');
        s.resize(static_cast<std::size_t>(utf8.appendToBuffer(s.data(), p) - s.data()));
    }
    return paths;
}

void TFormMain::ShowMessage(const std::string& text, bool error) {
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, QtForm::ApplicationTitle(), fromStd(text),
                    QMessageBox::Ok, this);
    box.setObjectName(error ? "StartFailedMessage" : "BusyMessage");
    box.exec();
}

void TFormMain::ShowWarning(const std::string& text) {
    // As the file dialog warns of names it cannot find.
    QMessageBox box(QMessageBox::Warning, QtForm::ApplicationTitle(), fromStd(text), QMessageBox::Ok, this);
    box.setObjectName("MissingFileMessage");
    box.exec();
}

void TFormMain::CloseWindow() {
    if (closing_) return;  // already inside the window's own close
    close();
}

void TFormMain::ShowAbout() {
    if (aboutHandler_) aboutHandler_();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Every close (button, menu, system menu, session end) goes through the Close command,
    // which never refuses.
    if (!closing_) {
        closing_ = true;
        command(Command::Close);
        closing_ = false;
    }
    event->accept();
}

void TFormMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) Helpers::ReadSeparatorsFromLocale();
    QMainWindow::changeEvent(event);
}

void TFormMain::checkThread() {
    if (QThread::currentThread() != thread()) ++updatesOffThread_;
}

void TFormMain::ApplyUpdates(std::span<const Update> updates) {
    checkThread();
    const RunView::Shown shown = RunView::Merge(updates);
    if (shown.barMaximum) ProgressBar1->SetMax(*shown.barMaximum);
    if (shown.barPosition) ProgressBar1->SetPosition(*shown.barPosition);
    if (shown.name) edtFileName->setText(QString::fromUtf8(shown.name->data(), static_cast<qsizetype>(shown.name->size())));
    if (shown.placeText) StatusBar1->Panel(PlacePanel)->setText(fromStd(*shown.placeText));
    if (shown.placeNumber != 0) placeNumber_ = shown.placeNumber;
    if (shown.progress) StatusBar1->Panel(ProgressTextPanel)->setText(fromStd(RunView::ProgressText(*shown.progress)));
    if (!shown.entries.empty()) {
        std::string entries;
        for (std::string_view e : shown.entries) {
            if (!entries.empty()) entries += '\n';
            entries += e;
        }
        appendEntries(fromStd(entries));
    }
}

void TFormMain::appendEntries(const QString& text) {
    // One insertion at the end for the whole piece, each entry its own paragraphs as
    // appendPlainText would make them; appendPlainText itself lays out the whole document
    // again on every call, which grows with the log.
    QTextDocument* document = edtMd5Log->document();
    const QTextCursor caret = edtMd5Log->textCursor();
    QTextCursor end(document);
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        end.insertBlock(caret.blockFormat(), caret.charFormat());
    else
        end.setCharFormat(caret.charFormat());
    end.insertText(text);
    end.endEditBlock();
    edtMd5Log->moveCursor(QTextCursor::End);  // the caret after the last line, and in view
}

}  // namespace QtMain
