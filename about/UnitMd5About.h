// The About box: the application title, the file version, the contact lines and a link.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <functional>

class QPushButton;

namespace UnitMd5About {

// The project's contact lines; the web address is also the link's target.
inline constexpr const char* InstantMessagingLine = "IM: filemd5";
inline constexpr const char* EmailLine = "filemd5@example.org";
inline constexpr const char* WebAddress = "https://filemd5.example.org/";

// A label that reports a click of the left button.
class TLinkLabel : public QLabel {
public:
    explicit TLinkLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A panel with a lowered outer and a raised inner bevel, one pixel each.
class TBevelPanel : public QWidget {
public:
    explicit TBevelPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TAboutBox : public QDialog {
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

private:
    void FormCreate();

    TBevelPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* Label1;
    QLabel* Label2;
    TLinkLabel* Label3;
    QPushButton* OKButton;

    UrlOpener opener_;
};

// The caption with leading and trailing spaces and control characters removed.
QString TrimmedCaption(const QString& caption);

}  // namespace UnitMd5About
