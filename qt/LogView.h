// The log (Qt): a read-only view of the run's record that paints only the lines on screen.
// An entry's lines are made from the record when they are drawn, copied or read out; the
// view itself holds the caret, the selection and a few entries' lines. Lines are never
// wrapped (a digest stays whole); a long line scrolls sideways.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Run {
class TLoggedDigests;
}

namespace QtForm {

// A place in the log: a line (from 0) and a character in it (UTF-16 units, as Qt counts).
struct LogPlace {
    std::uint64_t line = 0;
    qsizetype column = 0;
    friend auto operator<=>(const LogPlace&, const LogPlace&) = default;
};

// The text between two places of a record's lines, made when a reader asks for it: a copy of
// the whole log is never held twice, and never held at all until it is pasted.
class TLogMimeData final : public QMimeData {
    Q_OBJECT
public:
    TLogMimeData(const Run::TLoggedDigests& record, LogPlace from, LogPlace to);
    explicit TLogMimeData(QByteArray text);  // a text made already
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The record goes away: the text is made now and kept.
    void Keep();
    // The UTF-8 text, lines joined by '\n'.
    QByteArray Utf8() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const Run::TLoggedDigests* record_;
    LogPlace from_, to_;
    mutable QByteArray kept_;
    bool isKept_ = false;
};

class TLogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogView(QWidget* parent = nullptr);
    ~TLogView() override;

    // The record the view shows; its first `entries` entries are shown.
    void SetRecord(const Run::TLoggedDigests* record);
    // The log reaches `entries` entries of the record; a view at its end (caret there, or
    // nothing selected and the last line in view) follows the new end.
    void ShowEntries(std::size_t entries);
    std::size_t EntriesShown() const { return entries_; }
    std::uint64_t LineCount() const { return lines_; }

    // Only the entries with a problem, or all again.
    void ShowProblemsOnly(bool only);
    bool ProblemsOnly() const { return problemsOnly_; }
    // The caret to the next (previous) entry with a problem; false when there is none.
    bool GoToProblem(bool backwards);

    // The caret, and the selection between the anchor and the caret.
    LogPlace Caret() const { return caret_; }
    void SetCaret(LogPlace place, bool keepAnchor = false);
    bool HasSelection() const { return anchor_ != caret_; }
    void SelectAll();
    // The selection to the clipboard, made when pasted.
    void Copy();
    // The entry (of the record) at the caret, or at a point of the viewport.
    std::optional<std::size_t> EntryAtCaret() const;
    std::optional<std::size_t> EntryAt(const QPoint& viewportPoint) const;
    // Where the caret is, and where a line is, in the viewport.
    QRect CaretRect() const;
    QRect LineRect(std::uint64_t line) const;
    // The text of the shown lines (tests): every line, joined by '\n'.
    QString PlainText() const;
    // A line's text as shown (from 0).
    QString LineText(std::uint64_t line) const;
    // The first line in view, and how many fit.
    std::uint64_t FirstVisibleLine() const;
    int VisibleLineCount() const;

signals:
    void caretMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    // A line of the view: its record line; with the problem filter, lines of problem entries only.
    std::uint64_t recordLine(std::uint64_t viewLine) const;
    // The lines of an entry, kept for a few entries around the view.
    const QStringList& entryLines(std::size_t entry) const;
    std::size_t entryOfLine(std::uint64_t viewLine, std::uint64_t* firstViewLine = nullptr) const;
    LogPlace placeAt(const QPoint& viewportPoint) const;
    void updateScrollBars();
    void ensureCaretVisible();
    int lineHeight() const;
    int textLeft() const;
    void rebuildFilter();
    void notifyCaret();

    const Run::TLoggedDigests* record_ = nullptr;
    std::size_t entries_ = 0;
    std::uint64_t lines_ = 0;  // lines of the view (all shown entries', or the problems')
    bool problemsOnly_ = false;
    // With the filter: the problem entries shown, and each one's first line in the view.
    std::vector<std::size_t> problemEntries_;
    std::vector<std::uint64_t> problemFirstLines_;
    std::size_t filteredUpTo_ = 0;  // entries looked at for the filter
    LogPlace caret_, anchor_;
    int widest_ = 0;  // the widest line drawn so far, in pixels
    mutable QHash<std::size_t, QStringList> cache_;
    QPointer<TLogMimeData> copied_;
};

}  // namespace QtForm
