#include "AboutBox.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "AboutLink.h"
#include "FormDescription.h"
#include "QtForm.h"
#include "Texts.h"
#include "ModuleVersion.h"

namespace AboutBox {

using namespace FormDescription;
using namespace Texts;
using QtForm::Text;

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    // A dialog border: a caption with a close button, not resizable.
    QtForm::SetUpTopLevel(this, AboutName, AboutInitialCaption, Qt::Dialog);
    setFixedSize(AboutClientWidth, AboutClientHeight);
    setModal(true);

    const auto made = QtForm::CreateControls(AboutControls(), this);
    Panel1 = qobject_cast<QtForm::TBevelPanel*>(made.at("Panel1"));
    ProgramIcon = qobject_cast<QLabel*>(made.at("ProgramIcon"));
    ProductName = qobject_cast<QLabel*>(made.at("ProductName"));
    Version = qobject_cast<QLabel*>(made.at("Version"));
    Copyright = qobject_cast<QLabel*>(made.at("Copyright"));
    Comments = qobject_cast<QLabel*>(made.at("Comments"));
    Label1 = qobject_cast<QLabel*>(made.at("Label1"));
    Label2 = qobject_cast<QLabel*>(made.at("Label2"));
    Label3 = qobject_cast<QtForm::TLinkLabel*>(made.at("Label3"));
    OKButton = qobject_cast<QPushButton*>(made.at("OKButton"));
    Label3->OnClick = [this] { Label3Click(); };
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TAboutBox::FormCreate() {
    setWindowTitle(Text(AboutCaptionPrefix) + QtForm::ApplicationTitle());
    ProductName->setText(QtForm::ApplicationTitle());
    Version->setText(Text(VersionPrefix) + QString::fromStdString(ModuleVersion::ModuleVersionText()));
    // A title longer than its label (the English one) goes on over a second line, down to the
    // version below it, rather than being cut.
    if (ProductName->sizeHint().width() > ProductName->width()) {
        ProductName->setWordWrap(true);
        const int room = Version->y() - ProductName->y();
        ProductName->resize(ProductName->width(), std::min(room, ProductName->heightForWidth(ProductName->width())));
    }
    // What a screen reader reads: the icon by the program's name; labels that stay empty are
    // not there at all (nothing is drawn for them either).
    ProgramIcon->setAccessibleName(QtForm::ApplicationTitle());
    for (QLabel* label : {Copyright, Comments})
        if (label->text().isEmpty()) label->hide();
    // Enter takes the default button: the focus starts there, and Tab goes on to the link.
    setTabOrder(OKButton, Label3);
    OKButton->setFocus();
}

// Centred on the monitor that shows the main window.
void TAboutBox::centre() {
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) QtForm::CentreOn(this, screen->availableGeometry());
}

void TAboutBox::showEvent(QShowEvent* event) {
    centre();
    QDialog::showEvent(event);
}

void TAboutBox::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (QtForm::FrameJustKnown(this, framePlaced_)) centre();
}

void TAboutBox::Label3Click() {
    const std::string caption = Label3->text().toStdString();
    // The opener never goes through a shell.
    const std::optional<std::string> failure = FormCommands::FollowLink(
        caption, [this](std::string_view address) { return opener_(QUrl(Text(address), QUrl::StrictMode)); });
    if (failure) {
        QMessageBox box(QMessageBox::Critical, QtForm::ApplicationTitle(), Text(*failure), QMessageBox::Ok, this);
        box.setObjectName("OpenFailedMessage");
        box.exec();
        return;  // the box stays open
    }
    done(QDialog::Rejected);
}

}  // namespace AboutBox
