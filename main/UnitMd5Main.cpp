/*
 * Builds the main window in code and wires its buttons and menu to the run functions and FileList.
 * The digest worker on its own thread reaches the widgets only through ShowFileName,
 * SetBarMaximum, AppendLog and SendDigestMessage, each handing a lambda to handOver_ and blocking
 * until the window's thread has run it. Closing sets the stop flag and abandons the hand-over, so
 * a worker waiting on an update is released.
 */
#include "UnitMd5Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "UnitPubFunctions.h"

namespace UnitMd5Main {

namespace {

// Set by SetApplicationTitle at start-up and read by ApplicationTitle, for example as the caption
// of the busy message box.
QString g_title;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The classic dialog font where it exists; a face with Chinese glyphs otherwise.
QFont UiFont(int pixelHeight) {
    QFont f;
    // Families are tried in this order, the first installed one being used; the size is in pixels,
    // matching the pixel geometry of the controls.
    f.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "SimSun",
                   "sans-serif"});
    f.setPixelSize(pixelHeight);
    return f;
}

QIcon ProgramIcon() {
    QIcon icon;
    // One resource image per size, from 16 to 256 pixels; Qt picks the closest size for each place
    // the icon is drawn.
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/filemd5-%1.png").arg(size));
    return icon;
}

QString ApplicationTitle() { return g_title; }
void SetApplicationTitle(const QString& title) { g_title = title; }

// --- TProgressBar -----------------------------------------------------------------------

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    refresh();
}

void TProgressBar::SetMax(std::int64_t max) {
    // QProgressBar works in int, so the step count is clamped to 0..INT_MAX, and the current
    // position is pulled down so it never exceeds a smaller new maximum.
    max_ = static_cast<int>(std::clamp<std::int64_t>(max, 0, INT_MAX));
    position_ = std::min(position_, max_);
    refresh();
}

void TProgressBar::SetPosition(std::int64_t position) {
    position_ = static_cast<int>(std::clamp<std::int64_t>(position, 0, max_));
    refresh();
}

void TProgressBar::refresh() {
    // QProgressBar shows a busy indicator for an empty range; an empty bar is meant here.
    setRange(0, std::max(max_, 1));
    setValue(position_);
}

// --- TStatusBar -------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    // Each panel is a sunken framed label owned by the status bar; their geometry is set only in
    // resizeEvent.
    for (auto& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
    }
}

// Panels 0 and 1 are 150 pixels wide and panel 2 takes the rest, never a negative width: a bar 478
// wide gives it 178.
int TStatusBar::PanelWidth(int index) const { return index < 2 ? 150 : std::max(0, width() - 300); }

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    int x = 0;
    for (int k = 0; k < 3; ++k) {
        // Panels are separated by a 2-pixel gap, as in the classic control.
        const int w = PanelWidth(k) - (k < 2 ? 2 : 0);
        // For width 478: panel 0 at x 0 with width 148, panel 1 at x 150 with 148, panel 2 at x
        // 300 with 178.
        panels_[k]->setGeometry(x, 2, std::max(0, w), height() - 2);
        x += PanelWidth(k);
    }
}

// --- TQtTarget -------------------------------------------------------------------------

bool TQtTarget::OnTargetThread() const { return QThread::currentThread() == object_->thread(); }

void TQtTarget::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(object_, std::move(fn), Qt::QueuedConnection);
}

// --- TFormMain --------------------------------------------------------------------------

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent), handOver_(target_) {
    setObjectName("FormMain");
    setWindowTitle("文件MD5指纹校验");
    // System menu and close only; the border stays resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(UiFont(11));
    setWindowIcon(ProgramIcon());
    buildControls();
    buildMenu();
    // 486 x 370 outside; the client area below a classic caption and 4-pixel borders.
    resize(478, 343);
    // Centred after resize so frameGeometry already has the final size; FormCreate comes last
    // because it places the bar using the status bar built above.
    centreOnAllMonitors();
    FormCreate();
}

// Releases any worker still blocked in handOver_.Run, whose updates would otherwise wait on a
// window that no longer exists.
TFormMain::~TFormMain() { handOver_.Abandon(); }

void TFormMain::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("FormMainClient");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    GroupBox1 = new QGroupBox(central);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFixedHeight(73);
    Label1 = Placed(new QLabel("文件：", GroupBox1), "Label1", 16, 38, 41, 13);
    edtFileName = Placed(new QLineEdit(GroupBox1), "edtFileName", 64, 32, 289, 24);
    edtFileName->setReadOnly(true);
    edtFileName->setFont(UiFont(13));
    Button1 = Placed(new QPushButton("选择文件", GroupBox1), "Button1", 360, 32, 73, 25);

    GroupBox2 = new QGroupBox("MD5校验信息", central);
    GroupBox2->setObjectName("GroupBox2");
    auto* logLayout = new QVBoxLayout(GroupBox2);
    logLayout->setContentsMargins(2, 2, 2, 2);
    edtMd5Log = new QPlainTextEdit(GroupBox2);
    edtMd5Log->setObjectName("edtMd5Log");
    edtMd5Log->setReadOnly(true);
    edtMd5Log->setUndoRedoEnabled(false);  // a read-only log needs no undo history
    edtMd5Log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edtMd5Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edtMd5Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtMd5Log->setFont(UiFont(13));
    logLayout->addWidget(edtMd5Log);

    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(41);
    btnMake = Placed(new QPushButton("生成摘要", Panel1), "btnMake", 168, 8, 75, 25);
    btnStop = Placed(new QPushButton("停止", Panel1), "btnStop", 264, 8, 75, 25);
    btnclose = Placed(new QPushButton("关闭", Panel1), "btnclose", 352, 8, 75, 25);

    StatusBar1 = new TStatusBar(central);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(19);

    ProgressBar1 = new TProgressBar(central);
    // Not added to the column: FormCreate moves it into the status bar.
    ProgressBar1->setObjectName("ProgressBar1");

    column->addWidget(GroupBox1);
    column->addWidget(GroupBox2, 1);
    column->addWidget(Panel1);
    column->addWidget(StatusBar1);
    setCentralWidget(central);

    // The tab order of the classic window, which is not the order of the controls on screen.
    setTabOrder(edtFileName, Button1);
    setTabOrder(Button1, btnMake);
    setTabOrder(btnMake, btnclose);
    setTabOrder(btnclose, btnStop);
    setTabOrder(btnStop, edtMd5Log);

    dlg = new QFileDialog(this);
    dlg->setObjectName("dlg");
    dlg->setFileMode(QFileDialog::ExistingFiles);  // several files, each must exist
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setNameFilter("所有文件(*.*)");
    // "*.*" would hide every name without a dot here; the filter's text stays, all files show.
    if (auto* model = dlg->findChild<QFileSystemModel*>()) model->setNameFilters({"*"});
    dlg->setSizeGripEnabled(true);

    connect(Button1, &QPushButton::clicked, this, &TFormMain::Button1Click);
    connect(btnMake, &QPushButton::clicked, this, &TFormMain::btnMakeClick);
    connect(btnStop, &QPushButton::clicked, this, &TFormMain::btnStopClick);
    connect(btnclose, &QPushButton::clicked, this, &TFormMain::btncloseClick);
}

void TFormMain::buildMenu() {
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    N1 = MainMenu1->addMenu("文件");
    N1->setObjectName("N1");
    N2 = N1->addAction("打开");
    N2->setObjectName("N2");
    N3 = N1->addSeparator();
    N3->setObjectName("N3");
    N4 = N1->addAction("生成搞要");
    N4->setObjectName("N4");
    N5 = N1->addSeparator();
    N5->setObjectName("N5");
    N6 = N1->addAction("退出");
    N6->setObjectName("N6");
    N7 = MainMenu1->addMenu("帮助");
    N7->setObjectName("N7");
    MD51 = N7->addAction("关于文件MD5...");
    MD51->setObjectName("MD51");

    connect(N2, &QAction::triggered, this, &TFormMain::N2Click);
    connect(N4, &QAction::triggered, this, &TFormMain::N4Click);
    connect(N6, &QAction::triggered, this, &TFormMain::N6Click);
    connect(MD51, &QAction::triggered, this, &TFormMain::MD51Click);
}

void TFormMain::centreOnAllMonitors() {
    QRect all;
    for (QScreen* screen : QGuiApplication::screens()) all = all.united(screen->geometry());
    if (all.isEmpty()) return;
    QRect frame = frameGeometry();
    frame.moveCenter(all.center());
    move(frame.topLeft());
}

void TFormMain::FormCreate() {
    // The bar lives in the status bar, over panel 1 shifted right by 2 pixels.
    ProgressBar1->setParent(StatusBar1);
    // Placed once, at x PanelWidth(0)+2 = 152 with width 150; panels 0 and 1 never change width,
    // so resizing the window needs no update here.
    ProgressBar1->setGeometry(StatusBar1->PanelWidth(0) + 2, 2, StatusBar1->PanelWidth(1), StatusBar1->height() - 2);
    ProgressBar1->show();
    // The flag starts set, meaning no run is going; DigestWorker clears it as it begins and sets
    // it again when it ends.
    md5ForHtml::StopFlag.store(true);
}

void TFormMain::ChooseFiles() {
    std::optional<QStringList> chosen;
    if (fileChooser_) {
        // A chooser set on the window replaces the dialog; an empty result counts as cancelled.
        chosen = fileChooser_();
    } else if (dlg->exec() == QDialog::Accepted) {
        chosen = dlg->selectedFiles();
    }
    if (!chosen) return;  // cancelled: the old list and its Done flags stay
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen->size()));
    for (const QString& p : *chosen) paths.push_back(p.toStdString());
    // Replace raises the list's generation, so a running worker's MarkDone calls for the old list
    // are ignored while it keeps its own snapshot.
    FileList.Replace(paths);
}

void TFormMain::Button1Click() {
    ChooseFiles();
    btnMakeClick();  // also when the dialog was cancelled
}

void TFormMain::N2Click() { ChooseFiles(); }

void TFormMain::btnMakeClick() {
    // StartRun refuses while WorkerActive is set; the user is then shown a modal busy message
    // instead.
    if (StartRun(*this)) return;
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), "MD5搞要正在进行中，请稍候...", QMessageBox::Ok, this);
    box.setObjectName("BusyMessage");
    box.exec();
}

void TFormMain::N4Click() { btnMakeClick(); }

void TFormMain::btnStopClick() { StopRun(); }

void TFormMain::btncloseClick() { close(); }

void TFormMain::N6Click() { close(); }

void TFormMain::MD51Click() {
    if (aboutHandler_) aboutHandler_();
}

bool TFormMain::FormCloseQuery() {
    // Closing is never refused: FormCloseQuery returns true in every case.
    if (WorkerActive.load()) {
        // Stop the worker and let go of any update it waits on; it ends within one block and
        // clears WorkerActive itself. The window never waits on it here.
        md5ForHtml::StopFlag.store(true);
        // After this every later hand-over call returns false without running its function, so the
        // worker cannot block on the closing window.
        handOver_.Abandon();
    }
    return true;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TFormMain::changeEvent(QEvent* event) {
    // Rereads the separators used by SizeToText, so sizes shown later follow the new locale.
    if (event->type() == QEvent::LocaleChange) UnitPubFunctions::ReadSeparatorsFromLocale();
    QMainWindow::changeEvent(event);
}

void TFormMain::checkThread() {
    // Counts updates run on a thread other than the window's; the hand-over lambdas below call
    // this first.
    if (QThread::currentThread() != thread()) ++updatesOffThread_;
}

void TFormMain::ShowFileName(const std::string& path) {
    // The path is converted to QString before the hand-over; Run blocks the worker until the field
    // shows it, or returns false without showing it once abandoned.
    handOver_.Run([this, text = fromStd(path)] {
        checkThread();
        edtFileName->setText(text);
    });
}

void TFormMain::SetBarMaximum(std::int64_t steps) {
    handOver_.Run([this, steps] {
        checkThread();
        ProgressBar1->SetMax(steps);
    });
}

void TFormMain::AppendLog(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Lines joined with newlines: LogEntry's four lines, the last empty, end the text in a
        // newline, leaving a blank line between entries in the log.
        if (k > 0) text += '\n';
        text += lines[k];
    }
    handOver_.Run([this, entry = fromStd(text)] {
        checkThread();
        // One append for the whole entry: each append lays out and scrolls the view once.
        edtMd5Log->appendPlainText(entry);
        edtMd5Log->moveCursor(QTextCursor::End);
    });
}

void TFormMain::SendDigestMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    // All progress messages go through the same blocking hand-over, so DigestProgress runs on the
    // window's thread in the order they were sent.
    handOver_.Run([this, message, wParam, lParam] { DigestProgress(message, wParam, lParam); });
}

void TFormMain::DigestProgress(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    checkThread();
    if (message != WM_DIGESTPROGRESS) return;
    const std::int64_t position = md5ForHtml::JoinPosition(wParam, lParam);
    // BarSteps rounds up, like the maximum from SetBarMaximum, so the bar is full exactly when the
    // position reaches the file size.
    ProgressBar1->SetPosition(BarSteps(position));
    // Panel 2 shows the file size and the bytes read so far, joined by ->>.
    StatusBar1->Panel(2)->setText(fromStd(UnitPubFunctions::SizeToText(CurrentFileSize.load()) + "->>" +
                                          UnitPubFunctions::SizeToText(position)));
}

}  // namespace UnitMd5Main
