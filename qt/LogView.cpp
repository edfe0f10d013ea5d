// The log as a view of the run's record: painting, caret and selection, copying in pieces,
// the problem filter, and what screen readers read.
#include "LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "LoggedDigests.h"

namespace QtForm {

namespace {

// Used both as the text's left inset and, in updateScrollBars and ensureCaretVisible, as the room
// kept at either side of the widest line.
constexpr int Margin = 4;             // pixels left of the text
// When the cache reaches this many entries, entryLines clears it whole rather than evicting one
// entry.
constexpr qsizetype CachedEntries = 512;  // entries whose lines are kept for painting

// The lines between two places of a record's log, in UTF-8, a line at a time.
QByteArray recordText(const Run::TLoggedDigests& record, LogPlace from, LogPlace to) {
    QByteArray out;
    // A range that is empty or reversed gives no bytes.
    if (to <= from) return out;
    std::uint64_t line = from.line;
    // first is the record line of the entry's first line, so line - first is the index within that
    // entry's lines.
    auto [entry, first] = record.EntryAtLine(line);
    const std::size_t count = record.EntryCount();
    while (line <= to.line && entry < count) {
        const std::vector<std::string> lines = record.EntryLines(entry);
        // Both loops stop once line passes to.line. The outer loop also stops at the record's end,
        // so a range past it is cut short.
        for (std::size_t k = static_cast<std::size_t>(line - first); k < lines.size() && line <= to.line; ++k, ++line) {
            const std::string& text = lines[k];
            // Lines strictly between the two ends go in whole, as their stored bytes, each
            // followed by a newline.
            if (line != from.line && line != to.line) {
                out.append(text.data(), static_cast<qsizetype>(text.size()));
                out.append('\n');
                continue;
            }
            // A line cut by the selection: its characters counted as Qt counts them.
            const QString shown = QString::fromStdString(text);
            // Columns are clamped to the line's length, so a place past the end cuts nothing. For
            // example, "abc" with from.column 5 starts at 3 and adds nothing from that line.
            const qsizetype start = line == from.line ? std::min(from.column, shown.size()) : 0;
            const qsizetype end = line == to.line ? std::min(to.column, shown.size()) : shown.size();
            out.append(shown.mid(start, std::max<qsizetype>(0, end - start)).toUtf8());
            // The last line gets no newline, so "ab\ncd" selected from (0,1) to (1,1) gives
            // "b\nc".
            if (line != to.line) out.append('\n');
        }
        // Advancing first by the entry's line count makes k start at 0 in the next entry, since
        // line then equals first.
        first += lines.size();
        ++entry;
    }
    return out;
}

}  // namespace

// --- TLogMimeData --------------------------------------------------------------------------

TLogMimeData::TLogMimeData(const Run::TLoggedDigests& record, LogPlace from, LogPlace to)
    : record_(&record), from_(from), to_(to) {}

// Text-only form: Utf8 returns these bytes, and Keep has nothing to do.
TLogMimeData::TLogMimeData(QByteArray text) : record_(nullptr), kept_(std::move(text)), isKept_(true) {}

QStringList TLogMimeData::formats() const { return {QStringLiteral("text/plain")}; }

bool TLogMimeData::hasFormat(const QString& mimeType) const { return mimeType == QLatin1String("text/plain"); }

// Freezes the text now and drops the record pointer, so the data stays readable after the record
// or the view is gone. Keeping twice is harmless.
void TLogMimeData::Keep() {
    if (isKept_) return;
    kept_ = Utf8();
    isKept_ = true;
    record_ = nullptr;
}

QByteArray TLogMimeData::Utf8() const {
    if (isKept_) return kept_;
    // Without a record and without kept bytes, the text is empty.
    return record_ != nullptr ? recordText(*record_, from_, to_) : QByteArray();
}

QVariant TLogMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String("text/plain")) return {};
    // Made for each reader that asks: nothing of it is held in between.
    const QByteArray bytes = Utf8();
    // Readers that ask for a QString get one decoded from UTF-8. Any other type gets the raw
    // bytes.
    if (type.id() == QMetaType::QString) return QString::fromUtf8(bytes);
    return bytes;
}

// --- what screen readers read ----------------------------------------------------------

namespace {

// The log read out as a text: the lines in view, or the entry at the caret when the caret
// is out of view. Offsets count within those lines.
class LogAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Reported as an editable-text role so readers use the text interface. state() below marks it
    // read-only.
    explicit LogAccessible(TLogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        // The value read out is the whole line window described above, not the whole log.
        if (t == QAccessible::Value) return text(0, characterCount());
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // There is at most one selection, at index 0. Any other index reads as an empty range.
        if (index != 0 || !view()->HasSelection()) return;
        const LogPlace a = std::min(view()->Caret(), anchorOf()), b = std::max(view()->Caret(), anchorOf());
        *start = offsetOf(a);
        *end = offsetOf(b);
    }
    int selectionCount() const override { return view()->HasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // SetCaret without keepAnchor moves the anchor onto the caret, which leaves no selection.
    void removeSelection(int) override { view()->SetCaret(view()->Caret()); }
    void setSelection(int, int start, int end) override {
        view()->SetCaret(placeOf(start));
        // The first call moves caret and anchor to start. This one moves only the caret, so the
        // anchor stays at start and the caret ends at end.
        view()->SetCaret(placeOf(end), true);
    }
    int cursorPosition() const override { return offsetOf(view()->Caret()); }
    void setCursorPosition(int position) override { view()->SetCaret(placeOf(position)); }
    // Offsets count over the window's lines joined by '\n', with no newline after the last. This
    // agrees with characterCount and offsetOf.
    QString text(int start, int end) const override {
        const auto [first, last] = lineWindow();
        QString all;
        for (std::uint64_t l = first; l < last; ++l) all += view()->LineText(l) + (l + 1 < last ? "\n" : "");
        return all.mid(start, end - start);
    }
    int characterCount() const override {
        const auto [first, last] = lineWindow();
        int n = 0;
        // For example, a window of "ab" and "c" counts 2 + 1 + 1 = 4.
        for (std::uint64_t l = first; l < last; ++l) n += static_cast<int>(view()->LineText(l).size()) + (l + 1 < last ? 1 : 0);
        return n;
    }
    QRect characterRect(int offset) const override {
        const LogPlace p = placeOf(offset);
        const QFontMetrics fm = view()->fontMetrics();
        const QString line = view()->LineText(p.line);
        const int lh = fm.lineSpacing();
        // The top may be negative, or below the viewport, for a place out of view. The rectangle
        // is in screen coordinates.
        const auto top = static_cast<int>(static_cast<std::int64_t>(p.line) - static_cast<std::int64_t>(view()->FirstVisibleLine())) * lh;
        const int x = Margin - view()->horizontalScrollBar()->value() + fm.horizontalAdvance(line.left(p.column));
        // A place at or after the line's end gets the average character width, so it still has a
        // box.
        const int w = p.column < line.size() ? fm.horizontalAdvance(line.at(p.column)) : fm.averageCharWidth();
        const QPoint origin = view()->viewport()->mapToGlobal(QPoint(x, top));
        return {origin, QSize(w, lh)};
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        const int lh = view()->fontMetrics().lineSpacing();
        const std::uint64_t line = view()->FirstVisibleLine() + static_cast<std::uint64_t>(std::max(0, local.y() / lh));
        const QString text = view()->LineText(line);
        qsizetype column = 0;
        const int x = local.x() - Margin + view()->horizontalScrollBar()->value();
        while (column < text.size() && view()->fontMetrics().horizontalAdvance(text.left(column + 1)) <= x) ++column;
        return offsetOf({line, column});
    }
    // SetCaret scrolls the caret into view, which brings the start of the substring on screen.
    void scrollToSubstring(int start, int) override { view()->SetCaret(placeOf(start)); }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        // No text attributes are reported: one empty run covers every character.
        return {};
    }

private:
    TLogView* view() const { return static_cast<TLogView*>(widget()); }
    // SetCaret and SelectAll keep these properties up to date. Without them, the caret stands in
    // for the anchor and the selection reads as empty.
    LogPlace anchorOf() const {
        // The anchor is the other end of the selection the view reports through its copy.
        return view()->property("anchorLine").isValid()
                   ? LogPlace{view()->property("anchorLine").toULongLong(), view()->property("anchorColumn").toLongLong()}
                   : view()->Caret();
    }
    // The lines read out: [first, last).
    std::pair<std::uint64_t, std::uint64_t> lineWindow() const {
        const std::uint64_t count = view()->LineCount();
        const std::uint64_t first = view()->FirstVisibleLine();
        // The visible rows, cut at the last line of the log.
        const std::uint64_t last = std::min<std::uint64_t>(count, first + static_cast<std::uint64_t>(view()->VisibleLineCount()));
        const std::uint64_t caret = view()->Caret().line;
        // While the caret is among them, the window is just the visible lines.
        if (caret >= first && caret < last) return {first, last};
        // The caret's entry.
        std::uint64_t a = caret, b = caret + 1;
        while (a > 0 && !view()->LineText(a - 1).isEmpty()) --a;
        while (b < count && !view()->LineText(b - 1).isEmpty()) ++b;
        // b is kept within the line count.
        return {a, std::min(b, count)};
    }
    int offsetOf(LogPlace p) const {
        const auto [first, last] = lineWindow();
        // A place above the window counts as offset 0.
        if (p.line < first) return 0;
        int n = 0;
        for (std::uint64_t l = first; l < last && l < p.line; ++l) n += static_cast<int>(view()->LineText(l).size()) + 1;
        // Each earlier line counts its length plus one for its newline. For example, with "ab" and
        // "cde", place (first + 1, 2) gives 3 + 2 = 5.
        return n + static_cast<int>(p.column);
    }
    LogPlace placeOf(int offset) const {
        const auto [first, last] = lineWindow();
        for (std::uint64_t l = first; l < last; ++l) {
            const int length = static_cast<int>(view()->LineText(l).size());
            // An offset equal to a line's length lands at that line's end, not at the next line's
            // start. With "ab" and "cde", offset 2 is (first, 2) and offset 3 is (first + 1, 0).
            if (offset <= length) return {l, offset};
            offset -= length + 1;
        }
        // Offsets past the window's end land at the end of its last line.
        return {last > 0 ? last - 1 : 0, last > 0 ? view()->LineText(last - 1).size() : 0};
    }
};

// Answers only for TLogView widgets. It returns nullptr for every other class, so Qt falls back to
// its other factories.
QAccessibleInterface* logAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("QtForm::TLogView") && object != nullptr && object->isWidgetType())
        return new LogAccessible(static_cast<TLogView*>(object));
    return nullptr;
}

}  // namespace

// --- TLogView --------------------------------------------------------------------------

TLogView::TLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    // A function-local static runs the lambda once, at the first view built, so the factory is
    // installed only once however many views exist.
    static const bool installed = [] {
        QAccessible::installFactory(logAccessible);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The log takes no typed text, so input methods get no composition here.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

TLogView::~TLogView() {
    // A copy still in the clipboard no longer reads the record.
    if (copied_ != nullptr) copied_->Keep();
}

// Resets all view state, including the entry cache and the filter, which are keyed by the old
// record's entry numbers. Nothing is shown until ShowEntries.
void TLogView::SetRecord(const Run::TLoggedDigests* record) {
    record_ = record;
    entries_ = 0;
    lines_ = 0;
    caret_ = anchor_ = {};
    cache_.clear();
    problemEntries_.clear();
    problemFirstLines_.clear();
    filteredUpTo_ = 0;
    updateScrollBars();
    viewport()->update();
}

// At least 1, so the divisions by line height never divide by zero.
int TLogView::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }
int TLogView::textLeft() const { return Margin - horizontalScrollBar()->value(); }

// The vertical scroll value counts lines, not pixels.
std::uint64_t TLogView::FirstVisibleLine() const { return static_cast<std::uint64_t>(verticalScrollBar()->value()); }
// At least one row, even in a viewport shorter than a line.
int TLogView::VisibleLineCount() const { return std::max(1, viewport()->height() / lineHeight()); }

void TLogView::rebuildFilter() {
    if (record_ == nullptr) return;
    // Only the entries since the last look; the problems are few.
    std::optional<std::size_t> at = filteredUpTo_ == 0 ? (record_->IsProblem(0) && entries_ > 0 ? std::optional<std::size_t>(0)
                                                                                                : record_->NextProblem(0, entries_, false))
                                                       : record_->NextProblem(filteredUpTo_ - 1, entries_, false);
    // Counting goes on from the end of the last problem already listed.
    std::uint64_t line = problemFirstLines_.empty() ? 0
                                                    : problemFirstLines_.back() +
                                                          static_cast<std::uint64_t>(entryLines(problemEntries_.back()).size());
    for (; at; at = record_->NextProblem(*at, entries_, false)) {
        problemEntries_.push_back(*at);
        problemFirstLines_.push_back(line);
        line += static_cast<std::uint64_t>(entryLines(*at).size());
    }
    filteredUpTo_ = entries_;
    // lines_ follows the filter only while the filter is shown.
    if (problemsOnly_) lines_ = line;
}

void TLogView::ShowEntries(std::size_t entries) {
    // The count only grows: a count no higher than the one shown is ignored.
    if (record_ == nullptr || entries <= entries_) return;
    // The view follows new entries only while nothing is selected and the caret sits on the last
    // line, or the log is empty.
    const bool atEnd = !HasSelection() && (caret_.line + 1 >= lines_ || lines_ == 0);
    entries_ = entries;
    if (problemsOnly_)
        rebuildFilter();
    else
        lines_ = record_->LineCount(entries_);
    updateScrollBars();
    if (atEnd) {
        // The caret after the last line, and in view, as the log has always kept it.
        caret_ = anchor_ = {lines_ > 0 ? lines_ - 1 : 0, 0};
        ensureCaretVisible();
    }
    viewport()->update();
    // Screen readers are told the text changed, since their line window may now hold other lines.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&changed);
    }
}

void TLogView::ShowProblemsOnly(bool only) {
    if (only == problemsOnly_ || record_ == nullptr) return;
    // The caret's entry is found before the mode changes, because entryOfLine reads the current
    // mode.
    const std::optional<std::size_t> entry = lines_ > 0 ? std::optional<std::size_t>(entryOfLine(caret_.line)) : std::nullopt;
    problemsOnly_ = only;
    if (only) {
        rebuildFilter();
        lines_ = problemFirstLines_.empty() ? 0
                                            : problemFirstLines_.back() +
                                                  static_cast<std::uint64_t>(entryLines(problemEntries_.back()).size());
    } else {
        lines_ = record_->LineCount(entries_);
    }
    // The caret stays on its entry where that entry is shown, else on the next one shown.
    LogPlace place;
    if (entry) {
        if (only) {
            // lower_bound finds the entry itself when it is a problem, else the next problem after
            // it. When it is past every problem, the caret goes to the last line.
            const auto it = std::lower_bound(problemEntries_.begin(), problemEntries_.end(), *entry);
            if (it != problemEntries_.end()) place.line = problemFirstLines_[static_cast<std::size_t>(it - problemEntries_.begin())];
            else if (lines_ > 0) place.line = lines_ - 1;
        } else {
            place.line = record_->FirstLineOf(*entry);
        }
    }
    caret_ = anchor_ = place;
    updateScrollBars();
    ensureCaretVisible();
    viewport()->update();
    notifyCaret();
}

bool TLogView::GoToProblem(bool backwards) {
    // False when there is no record or no entry shown.
    if (record_ == nullptr || entries_ == 0) return false;
    const std::optional<std::size_t> here = EntryAtCaret();
    // From the entry at the caret, round past either end as a list of errors goes.
    const auto firstFrom = [this](std::size_t entry) -> std::optional<std::size_t> {
        if (record_->IsProblem(entry)) return entry;
        return record_->NextProblem(entry, entries_, false);
    };
    std::optional<std::size_t> next;
    if (backwards) {
        // Backwards, a search from entries_ wraps round to the last problem.
        if (here) next = record_->NextProblem(*here, entries_, true);
        if (!next) next = record_->NextProblem(entries_, entries_, true);
    } else {
        if (here) next = record_->NextProblem(*here, entries_, false);
        // Forwards, the search wraps to the first problem, and entry 0 itself counts.
        if (!next) next = firstFrom(0);
    }
    if (!next) return false;
    LogPlace place;
    if (problemsOnly_) {
        const auto it = std::lower_bound(problemEntries_.begin(), problemEntries_.end(), *next);
        // Where the problem is not in the filtered list, the caret does not move.
        if (it == problemEntries_.end()) return false;
        place.line = problemFirstLines_[static_cast<std::size_t>(it - problemEntries_.begin())];
    } else {
        place.line = record_->FirstLineOf(*next);
    }
    SetCaret(place);
    // The whole entry in view where it fits.
    const auto lines = static_cast<std::uint64_t>(entryLines(*next).size());
    const std::uint64_t top = FirstVisibleLine();
    const auto rows = static_cast<std::uint64_t>(VisibleLineCount());
    if (place.line + lines > top + rows) verticalScrollBar()->setValue(static_cast<int>(std::min(place.line, place.line + lines - std::min(lines, rows))));
    return true;
}

std::size_t TLogView::entryOfLine(std::uint64_t viewLine, std::uint64_t* firstViewLine) const {
    if (problemsOnly_) {
        auto after = std::upper_bound(problemFirstLines_.begin(), problemFirstLines_.end(), viewLine);
        if (after == problemFirstLines_.begin()) {
            if (firstViewLine) *firstViewLine = 0;
            // Only reached when the list is empty or viewLine precedes it: the first problem, or
            // entry 0, stands in.
            return problemEntries_.empty() ? 0 : problemEntries_.front();
        }
        const auto k = static_cast<std::size_t>(after - problemFirstLines_.begin()) - 1;
        if (firstViewLine) *firstViewLine = problemFirstLines_[k];
        return problemEntries_[k];
    }
    const auto [entry, first] = record_->EntryAtLine(viewLine);
    if (firstViewLine) *firstViewLine = first;
    return entry;
}

std::uint64_t TLogView::recordLine(std::uint64_t viewLine) const {
    if (!problemsOnly_) return viewLine;
    std::uint64_t first = 0;
    const std::size_t entry = entryOfLine(viewLine, &first);
    return record_->FirstLineOf(entry) + (viewLine - first);
}

// Returns a reference into the cache. Callers here use it at once, before another call may clear
// the cache.
const QStringList& TLogView::entryLines(std::size_t entry) const {
    auto it = cache_.find(entry);
    if (it != cache_.end()) return *it;
    if (cache_.size() >= CachedEntries) cache_.clear();
    QStringList lines;
    if (record_ != nullptr)
        for (const std::string& l : record_->EntryLines(entry)) lines << QString::fromStdString(l);
    return *cache_.insert(entry, lines);
}

QString TLogView::LineText(std::uint64_t line) const {
    // Lines past the shown count, and every line without a record, read as empty.
    if (record_ == nullptr || line >= lines_) return {};
    std::uint64_t first = 0;
    const std::size_t entry = entryOfLine(line, &first);
    const QStringList& lines = entryLines(entry);
    const auto k = static_cast<qsizetype>(line - first);
    return k < lines.size() ? lines[k] : QString();
}

// Every shown line joined by '\n', so in the filtered view only the problems.
QString TLogView::PlainText() const {
    QStringList all;
    for (std::uint64_t l = 0; l < lines_; ++l) all << LineText(l);
    return all.join('\n');
}

std::optional<std::size_t> TLogView::EntryAtCaret() const {
    // An entry's closing empty line belongs to no entry: nothing to copy there.
    if (record_ == nullptr || lines_ == 0 || caret_.line >= lines_ || LineText(caret_.line).isEmpty()) return std::nullopt;
    return entryOfLine(caret_.line);
}

std::optional<std::size_t> TLogView::EntryAt(const QPoint& viewportPoint) const {
    if (record_ == nullptr || lines_ == 0) return std::nullopt;
    const LogPlace p = placeAt(viewportPoint);
    if (p.line >= lines_ || LineText(p.line).isEmpty()) return std::nullopt;
    return entryOfLine(p.line);
}

LogPlace TLogView::placeAt(const QPoint& point) const {
    // A point above the viewport gives row -1, so a drag upward reaches the line above the first
    // visible one. The result is then clamped to the shown lines.
    const std::int64_t row = point.y() < 0 ? -1 : point.y() / lineHeight();
    std::int64_t line = static_cast<std::int64_t>(FirstVisibleLine()) + row;
    line = std::clamp<std::int64_t>(line, 0, lines_ > 0 ? static_cast<std::int64_t>(lines_ - 1) : 0);
    const QString text = LineText(static_cast<std::uint64_t>(line));
    const int x = point.x() - textLeft();
    const QFontMetrics fm = fontMetrics();
    qsizetype column = 0;
    // The character boundary nearest the point.
    int left = 0;
    while (column < text.size()) {
        const int right = fm.horizontalAdvance(text.left(column + 1));
        // A point past a character's middle places the caret after it. For a first character
        // spanning 0 to 8, x = 3 gives column 0 and x = 5 gives column 1.
        if (x < (left + right) / 2) break;
        left = right;
        ++column;
    }
    return {static_cast<std::uint64_t>(line), column};
}

QRect TLogView::CaretRect() const {
    const int lh = lineHeight();
    // The row is negative or beyond the viewport when the caret is out of view. The rectangle is 2
    // pixels wide, in viewport coordinates.
    const auto row = static_cast<int>(static_cast<std::int64_t>(caret_.line) - static_cast<std::int64_t>(FirstVisibleLine()));
    const int x = textLeft() + fontMetrics().horizontalAdvance(LineText(caret_.line).left(caret_.column));
    return {x, row * lh, 2, lh};
}

QRect TLogView::LineRect(std::uint64_t line) const {
    const int lh = lineHeight();
    const auto row = static_cast<int>(static_cast<std::int64_t>(line) - static_cast<std::int64_t>(FirstVisibleLine()));
    // At least 1 pixel wide, so an empty line still has a rectangle.
    return {textLeft(), row * lh, std::max(1, fontMetrics().horizontalAdvance(LineText(line))), lh};
}

void TLogView::SetCaret(LogPlace place, bool keepAnchor) {
    // Places past the last line go to column 0 of the last line. The column is then clamped to the
    // line's length.
    if (lines_ == 0) place = {};
    else if (place.line >= lines_) place = {lines_ - 1, 0};
    place.column = std::clamp<qsizetype>(place.column, 0, LineText(place.line).size());
    caret_ = place;
    if (!keepAnchor) anchor_ = place;
    // The anchor is copied to properties, where the accessible interface reads it in anchorOf.
    setProperty("anchorLine", QVariant::fromValue<qulonglong>(anchor_.line));
    setProperty("anchorColumn", QVariant::fromValue<qlonglong>(anchor_.column));
    ensureCaretVisible();
    viewport()->update();
    notifyCaret();
}

void TLogView::notifyCaret() {
    emit caretMoved();
    if (QAccessible::isActive()) {
        QAccessibleInterface* me = QAccessible::queryAccessibleInterface(this);
        if (me != nullptr && me->textInterface() != nullptr) {
            QAccessibleTextCursorEvent moved(this, me->textInterface()->cursorPosition());
            QAccessible::updateAccessibility(&moved);
        }
    }
}

// Selects from the very start to the end of the last line without scrolling.
void TLogView::SelectAll() {
    if (lines_ == 0) return;
    anchor_ = {0, 0};
    caret_ = {lines_ - 1, LineText(lines_ - 1).size()};
    setProperty("anchorLine", QVariant::fromValue<qulonglong>(0));
    setProperty("anchorColumn", QVariant::fromValue<qlonglong>(0));
    viewport()->update();
    notifyCaret();
}

void TLogView::Copy() {
    if (record_ == nullptr || !HasSelection()) return;
    const LogPlace from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    TLogMimeData* mime = nullptr;
    // Outside the filter, view lines are record lines, so the data holds only the two places and
    // reads the record when a reader asks.
    if (!problemsOnly_) {
        mime = new TLogMimeData(*record_, from, to);
    } else {
        // The problems shown are few: their text is made now.
        QStringList lines;
        for (std::uint64_t l = from.line; l <= to.line; ++l) {
            const QString text = LineText(l);
            const qsizetype start = l == from.line ? from.column : 0;
            const qsizetype end = l == to.line ? to.column : text.size();
            lines << text.mid(start, end - start);
        }
        mime = new TLogMimeData(lines.join('\n').toUtf8());
    }
    // A previous copy the clipboard still holds is frozen before copied_ moves on. After that the
    // view no longer reaches it to freeze it in its destructor.
    if (copied_ != nullptr && QApplication::clipboard()->mimeData() == copied_.data()) copied_->Keep();
    copied_ = mime;
    // The clipboard takes ownership of mime.
    QApplication::clipboard()->setMimeData(mime);
}

void TLogView::updateScrollBars() {
    const int rows = VisibleLineCount();
    const auto most = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // The range counts lines: for example, 100 lines in 20 rows scroll from 0 to 80. It is capped
    // at the int maximum, as QScrollBar takes an int.
    const std::uint64_t maximum = lines_ > static_cast<std::uint64_t>(rows) ? lines_ - static_cast<std::uint64_t>(rows) : 0;
    verticalScrollBar()->setRange(0, static_cast<int>(std::min(maximum, most)));
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    // The horizontal range is the widest line measured so far, plus a margin on each side, less
    // the viewport's width.
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * Margin - width));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
}

void TLogView::ensureCaretVisible() {
    const std::uint64_t top = FirstVisibleLine();
    const auto rows = static_cast<std::uint64_t>(VisibleLineCount());
    // The view scrolls only as far as needed to bring the caret's line on screen, at the top or
    // bottom edge.
    if (caret_.line < top)
        verticalScrollBar()->setValue(static_cast<int>(caret_.line));
    else if (caret_.line >= top + rows)
        verticalScrollBar()->setValue(static_cast<int>(caret_.line + 1 - rows));
    const QString text = LineText(caret_.line);
    const int x = fontMetrics().horizontalAdvance(text.left(caret_.column)) + Margin;
    QScrollBar* h = horizontalScrollBar();
    // A caret beyond every measured line widens the scroll range, so the scroll that follows can
    // reach it.
    if (x > widest_) {
        widest_ = x;
        updateScrollBars();
    }
    // Horizontal scrolls jump by a quarter of the viewport's width, so the caret does not sit at
    // an edge.
    if (x < h->value())
        h->setValue(std::max(0, x - viewport()->width() / 4));
    else if (x > h->value() + viewport()->width() - Margin)
        h->setValue(x - viewport()->width() + viewport()->width() / 4);
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    const QFontMetrics fm = fontMetrics();
    const int lh = lineHeight();
    const std::uint64_t top = FirstVisibleLine();
    // One row more than fits whole, for the part line at the bottom.
    const int rows = viewport()->height() / lh + 1;
    const int left = textLeft();
    const bool focused = hasFocus();
    const LogPlace from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    // The entry at the caret, shaded while the log has the keyboard: the entry Ctrl+Shift+C
    // and "复制MD5值" take.
    std::uint64_t currentFirst = 0, currentEnd = 0;
    // The shading needs focus and a caret on a non-empty line, the same test EntryAtCaret makes.
    if (focused && lines_ > 0 && !LineText(caret_.line).isEmpty()) {
        const std::size_t entry = entryOfLine(caret_.line, &currentFirst);
        // Its lines before the closing empty one.
        currentEnd = currentFirst + static_cast<std::uint64_t>(std::max<qsizetype>(0, entryLines(entry).size() - 1));
    }
    QColor shade = pal.color(QPalette::Highlight);
    shade.setAlpha(40);
    int widest = widest_;
    for (int r = 0; r < rows; ++r) {
        const std::uint64_t line = top + static_cast<std::uint64_t>(r);
        if (line >= lines_) break;
        const int y = r * lh;
        if (focused && line >= currentFirst && line < currentEnd) p.fillRect(0, y, viewport()->width(), lh, shade);
        const QString text = LineText(line);
        const int width = fm.horizontalAdvance(text);
        widest = std::max(widest, width);
        // Selected lines are drawn twice: once whole in the text colour, then clipped to the
        // selection in the highlighted text colour, so the colour changes mid-line exactly at the
        // selection's edges.
        if (HasSelection() && line >= from.line && line <= to.line) {
            const qsizetype a = line == from.line ? std::min(from.column, text.size()) : 0;
            const qsizetype b = line == to.line ? std::min(to.column, text.size()) : text.size();
            const int x0 = left + fm.horizontalAdvance(text.left(a));
            // A line break inside the selection shows as a little of the highlight.
            const int x1 = left + fm.horizontalAdvance(text.left(b)) + (line != to.line ? fm.averageCharWidth() / 2 : 0);
            const QRect selected(x0, y, x1 - x0, lh);
            p.fillRect(selected, pal.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
            p.setPen(pal.color(QPalette::Text));
            p.drawText(left, y + fm.ascent(), text);
            p.save();
            p.setClipRect(selected);
            p.setPen(pal.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
            p.drawText(left, y + fm.ascent(), text);
            p.restore();
        } else {
            p.setPen(pal.color(QPalette::Text));
            p.drawText(left, y + fm.ascent(), text);
        }
    }
    if (focused) {
        // The caret, and a frame that says the log has the keyboard.
        const QRect caret = CaretRect();
        p.fillRect(caret, pal.color(QPalette::Text));
        QPen frame(pal.color(QPalette::Active, QPalette::Highlight));
        frame.setWidth(2);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
    // widest_ grows from the lines painted, so the horizontal range widens as wider lines come
    // into view.
    if (widest != widest_) {
        widest_ = widest;
        updateScrollBars();
    }
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    // Copy and Select All are matched as standard key sequences, before any modifier test below.
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    // Shift is taken out because it means extending the selection. The keypad flag is taken out so
    // keypad arrows act like the others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    // F8 goes to the next problem, Shift+F8 to the previous one.
    if (event->key() == Qt::Key_F8 && mods == Qt::NoModifier) {
        GoToProblem(extend);
        return;
    }
    // Alt, Meta and other combinations are left to the window.
    if (mods != Qt::NoModifier && mods != Qt::ControlModifier) {
        event->ignore();
        return;
    }
    const bool ctrl = mods == Qt::ControlModifier;
    LogPlace p = caret_;
    // A page moves one row less than the view holds, so one line stays in sight: 20 rows move 19
    // lines.
    const auto rows = static_cast<std::uint64_t>(std::max(1, VisibleLineCount() - 1));
    const std::uint64_t last = lines_ > 0 ? lines_ - 1 : 0;
    switch (event->key()) {
    case Qt::Key_Up:
        if (ctrl) {
            // Ctrl+Up and Ctrl+Down scroll by a line without moving the caret.
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return;
        }
        if (p.line > 0) --p.line;
        break;
    case Qt::Key_Down:
        if (ctrl) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return;
        }
        if (p.line < last) ++p.line;
        break;
    case Qt::Key_Left:
        if (p.column > 0)
            --p.column;
        else if (p.line > 0)
            p = {p.line - 1, LineText(p.line - 1).size()};
        break;
    case Qt::Key_Right:
        if (p.column < LineText(p.line).size())
            ++p.column;
        else if (p.line < last)
            p = {p.line + 1, 0};
        break;
    case Qt::Key_Home:
        // Ctrl+Home goes to the very start, and Ctrl+End to the end of the last line.
        p = ctrl ? LogPlace{} : LogPlace{p.line, 0};
        break;
    case Qt::Key_End:
        p = ctrl ? LogPlace{last, LineText(last).size()} : LogPlace{p.line, LineText(p.line).size()};
        break;
    case Qt::Key_PageUp:
        p.line = p.line > rows ? p.line - rows : 0;
        break;
    case Qt::Key_PageDown:
        p.line = std::min(last, p.line + rows);
        break;
    default:
        // Esc, Enter and Tab are the window's, as in a read-only text field.
        event->ignore();
        return;
    }
    // With Shift, the anchor stays and the selection grows to the new place.
    SetCaret(p, extend);
}

void TLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Taking focus shows the caret, the frame and the entry's shading.
    setFocus(Qt::MouseFocusReason);
    SetCaret(placeAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void TLogView::mouseMoveEvent(QMouseEvent* event) {
    // A drag with the left button held moves only the caret, which extends the selection from the
    // press.
    if (event->buttons() & Qt::LeftButton) SetCaret(placeAt(event->position().toPoint()), true);
}

void TLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A word: a run of letters and digits (a digest, a size), as text fields select one.
    const LogPlace p = placeAt(event->position().toPoint());
    const QString text = LineText(p.line);
    qsizetype a = p.column, b = p.column;
    // Only ASCII letters and digits count, so a click in "a1b2 c" selects "a1b2".
    const auto word = [&](qsizetype k) { return k >= 0 && k < text.size() && text.at(k).isLetterOrNumber() && text.at(k).unicode() < 0x80; };
    while (word(a - 1)) --a;
    while (word(b)) ++b;
    // A click between words selects nothing and leaves the caret where it was.
    if (a == b) return;
    SetCaret({p.line, a});
    SetCaret({p.line, b}, true);
}

void TLogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TLogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TLogView::scrollContentsBy(int, int) {
    // Painting reads the scroll values, so the whole viewport is repainted rather than shifted by
    // pixels.
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&changed);
    }
}

bool TLogView::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Widths measured in the old font no longer hold, so the widest line is measured anew at
        // the next paint.
        widest_ = 0;
        updateScrollBars();
    }
    // Ctrl+C and Ctrl+A are the log's while it has the keyboard, before any shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override keeps window shortcuts on the same keys from firing. The key
        // press then arrives at keyPressEvent.
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll ||
            (key->key() == Qt::Key_F8 && (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

}  // namespace QtForm
