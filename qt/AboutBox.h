// The About box (Qt): the application title, the file version, the contact lines and a link.
#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace QtForm {
class TBevelPanel;
class TLinkLabel;
}  // namespace QtForm

namespace AboutBox {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // Created once, hidden, right after the main window (its parent).
    explicit TAboutBox(QWidget* parent = nullptr);

    // Opens an address in the user's browser; true when it was handed over. The default
    // is the desktop's standard opener. Tests replace it.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    void Label3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FormCreate();
    void centre();
    bool framePlaced_ = false;  // centred again once the window manager's frame was known

    QtForm::TBevelPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* Label1;
    QLabel* Label2;
    QtForm::TLinkLabel* Label3;
    QPushButton* OKButton;

    UrlOpener opener_;
};

}  // namespace AboutBox
