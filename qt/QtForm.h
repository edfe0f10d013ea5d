// What both Qt windows share: the font, the icon, the application title, and controls made
// and placed from the toolkit-free window description.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>

#include "FormDescription.h"

namespace QtForm {

inline QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The application's title: the task-bar entry and the caption of message boxes.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The dialog font of the program's windows, at a height in pixels (11 = 8 points at 96 dpi).
QFont UiFont(int pixelHeight);
// The program's icon, in all its sizes.
QIcon ProgramIcon();
// Qt's own texts (the file dialog, the edit boxes' context menus, the message boxes' buttons)
// in the language of the program's texts (Texts::Language), from Qt's translations: the
// name of the file loaded ("qtbase_zh_CN"; empty for English, Qt's own).
QString QtTranslationName();
void InstallQtTranslations();

// A top-level window as both of the program's are: its object name and caption, a caption
// with the system menu and a close button only (kind: Qt::Window or Qt::Dialog), the
// window font and the program's icon. Its focus is drawn from the start, not only once Tab
// was pressed, and the application's style is the keyboard style below.
void SetUpTopLevel(QWidget* window, std::string_view name, std::string_view caption, Qt::WindowType kind);

// Centres the window, frame included, on area. The window manager's frame is known only
// once it has framed the window: FrameKnown() tells, and the caller centres again then.
void CentreOn(QWidget* window, const QRect& area);
bool FrameKnown(const QWidget* window);
// True the first time the frame is known (placed remembers it): centre the framed window then.
bool FrameJustKnown(const QWidget* window, bool& placed);

// A smooth progress bar with the integer range of a classic control: the position is kept
// within [0, maximum], and a maximum of 0 shows an empty bar. It draws itself (a sunken
// frame and one continuous filled part) and repaints whenever its filled width changes, so
// what it shows never depends on the style or on what else is repainted around it. Assistive
// technology sees it as a progress bar with its minimum (0), maximum and position.
class TProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);
    void SetMax(std::int64_t max);
    void SetPosition(std::int64_t position);
    int Max() const { return max_; }
    int Position() const { return position_; }
    // The width in pixels of the filled part, inside the frame.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed(int oldFilled, int oldPosition);
    int max_ = 100;
    int position_ = 0;
};

// A status bar with the description's panels.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    QLabel* Panel(int index) const { return panels_[index]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* panels_[3];
};

// A panel with a lowered outer and a raised inner bevel, one pixel each.
class TBevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBevelPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The application's style with what a keyboard user needs whatever the desktop's style:
// Alt pressed and released alone takes the menu bar (its first title), and a title the
// keyboard is on is drawn highlighted, as an open one is.
void InstallKeyboardStyle();

// A link: a label that reports a click of the left button, and Enter or Space once Tab has
// brought the keyboard to it (a dotted frame shows it then). Assistive technology reads it
// as a link with one action, which follows it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A widget whose children with Top, Bottom or Client alignment are placed by the table on
// every resize.
class TAlignedArea : public QWidget {
    Q_OBJECT
public:
    TAlignedArea(std::span<const FormDescription::Control> table, std::string_view name, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::span<const FormDescription::Control> table_;
    std::string_view name_;
};

// Creates every control of the table under root (the window's client area; controls whose
// parent is "" go there), named, placed, with caption, font and flags applied. Returns them
// by name. Menu, dialog and the progress bar's move into the status bar are the window's.
std::map<std::string_view, QWidget*> CreateControls(std::span<const FormDescription::Control> table, QWidget* root);

}  // namespace QtForm
