/*
 * Builds the modal About dialog and handles its link. The constructor lays out fixed-size labels
 * on a bevelled panel, and FormCreate then fills in the title and version text. showEvent centres
 * the dialog on a screen. Clicking the link label calls Label3Click, which checks the caption and
 * passes it to the replaceable opener; a failure shows an error box, and success closes the
 * dialog.
 */
#include "UnitMd5About.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <qdrawutil.h>

#include <type_traits>

#include "UnitMd5Main.h"
#include "UnitVersion.h"

namespace UnitMd5About {

namespace {

// Labels draw their text from the top left, like the classic ones.
template <class W>
W* placed(W* control, const char* name, int left, int top, int width, int height) {
    UnitMd5Main::Placed(control, name, left, top, width, height);
    // The compile-time check lets the same helper place non-label widgets, such as the OK button,
    // which have no setAlignment.
    if constexpr (std::is_base_of_v<QLabel, W>) control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return control;
}

}  // namespace

QString TrimmedCaption(const QString& caption) {
    qsizetype first = 0, last = caption.size();
    while (first < last && caption.at(first).unicode() <= 0x20) ++first;
    while (last > first && caption.at(last - 1).unicode() <= 0x20) --last;
    return caption.mid(first, last - first);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release counts only inside the label, so pressing and then dragging off cancels the click.
    // An unset OnClick is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TBevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    qDrawShadePanel(&p, outer, palette(), true, 1);                            // lowered outer bevel
    // The inner bevel is drawn one pixel in from each edge, so the two one-pixel bevels nest
    // without overlapping.
    qDrawShadePanel(&p, outer.adjusted(1, 1, -1, -1), palette(), false, 1);  // raised inner bevel
}

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    // A dialog border: a caption with a close button, not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(UnitMd5Main::UiFont(11));
    setWindowIcon(UnitMd5Main::ProgramIcon());
    setFixedSize(298, 213);
    setModal(true);

    Panel1 = placed(new TBevelPanel(this), "Panel1", 8, 4, 281, 166);
    ProgramIcon = placed(new QLabel(Panel1), "ProgramIcon", 32, 24, 32, 32);
    ProgramIcon->setPixmap(UnitMd5Main::ProgramIcon().pixmap(32, 32));
    ProgramIcon->setScaledContents(true);

    ProductName = placed(new QLabel(Panel1), "ProductName", 88, 16, 153, 13);
    Version = placed(new QLabel(Panel1), "Version", 91, 48, 166, 25);
    Version->setFont(UnitMd5Main::UiFont(13));
    Copyright = new QLabel(Panel1);
    Copyright->setObjectName("Copyright");
    // This label gets no fixed rectangle; adjustSize sizes it to whatever text it holds at this
    // point.
    Copyright->move(27, 76);
    Copyright->adjustSize();
    Comments = placed(new QLabel(Panel1), "Comments", 27, 100, 97, 17);

    Label1 = placed(new QLabel(InstantMessagingLine, Panel1), "Label1", 163, 120, 102, 13);
    // This must follow placed, which would otherwise leave the label left-aligned.
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2 = placed(new QLabel(EmailLine, Panel1), "Label2", 24, 118, 145, 16);
    Label2->setFont(UnitMd5Main::UiFont(13));

    Label3 = placed(new TLinkLabel(Panel1), "Label3", 27, 140, 206, 22);
    Label3->setText(WebAddress);
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont linkFont = UnitMd5Main::UiFont(13);
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette navy = Label3->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    Label3->setPalette(navy);
    Label3->setCursor(Qt::PointingHandCursor);
    // The lambda captures this, and Label3 is a child that the dialog destroys, so the callback
    // never outlives the dialog.
    Label3->OnClick = [this] { Label3Click(); };

    OKButton = placed(new QPushButton("OK", this), "OKButton", 111, 180, 75, 25);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Runs last because it writes into ProductName and Version, which must already exist.
    FormCreate();
}

void TAboutBox::FormCreate() {
    setWindowTitle("关于" + UnitMd5Main::ApplicationTitle());
    ProductName->setText(UnitMd5Main::ApplicationTitle());
    Version->setText("Version : " + QString::fromStdString(UnitVersion::ModuleVersionText()));
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the monitor that shows the main window.
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // frameGeometry includes the caption and border, so the whole window is centred, not just
        // its client area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TAboutBox::Label3Click() {
    const QString address = TrimmedCaption(Label3->text());
    // Only a web address goes to the browser; the opener never goes through a shell.
    const QUrl url(address, QUrl::StrictMode);
    QString failure;
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http") || url.host().isEmpty())
        failure = "不是有效的网址：" + address;
    else if (!opener_(url))
        failure = "无法打开网址：" + address;
    if (!failure.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, UnitMd5Main::ApplicationTitle(), failure, QMessageBox::Ok, this);
        box.setObjectName("OpenFailedMessage");
        box.exec();
        return;  // the box stays open
    }
    // After a successful open, the dialog closes with Rejected, the same result as dismissing it,
    // rather than Accepted as the OK button gives.
    done(QDialog::Rejected);
}

}  // namespace UnitMd5About
