// The main window's side of checksum files and of names from outside: the two dialogs,
// drops, the log's context menu with "复制MD5值", and the place panel; SHA-256 beside MD5 and
// the clipboard's digests.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextBlock>
#include <QUrl>

#include "FormFiles.h"
#include "Texts.h"
#include "MainWindow.h"
#include "VerifyRun.h"
#include "WindowStart.h"

namespace QtMain {

using namespace FormDescription;
using namespace Texts;
using QtForm::Text;

namespace {

// A path as the system's bytes (the locale's encoding, UTF-8 on Debian).
std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The bytes a file URL names. Decoding the URL into a QString would lose names that are not
// valid UTF-8; the percent-encoded path keeps every byte.
std::optional<std::string> localBytes(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray raw = QByteArray::fromPercentEncoding(encoded);
    if (raw.isEmpty()) return std::nullopt;
    return raw.toStdString();
}

// The window as assistive technology sees it: its widgets and, while one is open, the log's
// menu. A popup window is no child of the application there, so a menu of our own (the
// window is its parent) is reached through the window.
class FormMainAccessible final : public QAccessibleWidget {
public:
    explicit FormMainAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return QAccessibleWidget::childCount() + (openMenu() != nullptr ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        QMenu* menu = openMenu();
        if (menu != nullptr && index == QAccessibleWidget::childCount()) return QAccessible::queryAccessibleInterface(menu);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QMenu* menu = openMenu();
        if (menu != nullptr && child != nullptr && child->object() == menu) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QMenu* openMenu() const {
        for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) return menu;
        return nullptr;
    }
};

QAccessibleInterface* accessibleWindow(const QString& className, QObject* object) {
    if (className == QLatin1String(TFormMain::staticMetaObject.className()))
        if (auto* window = qobject_cast<TFormMain*>(object)) return new FormMainAccessible(window);
    return nullptr;
}

std::vector<std::string> droppedNames(const QMimeData* data) {
    std::vector<std::string> names;
    if (data == nullptr || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls())
        if (auto bytes = localBytes(url)) names.push_back(*bytes);
    return names;
}

// The user's settings: one key, FormCommands::Sha256SettingName.
QSettings settings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "filemd5", "filemd5"); }

std::optional<QString> runDialog(QWidget* parent, bool save, bool sha256) {
    QFileDialog dialog(parent, Text(save ? SaveDialogCaption : VerifyDialogCaption));
    dialog.setObjectName(save ? "dlgSaveMd5" : "dlgVerifyMd5");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const std::vector<FormFiles::DialogFilter> filters = FormFiles::ChecksumFilters(save, sha256);
    QStringList texts;
    for (const auto& filter : filters) texts << Text(filter.text);
    dialog.setNameFilters(texts);
    if (save) {
        // The dialog asks before an existing file is replaced. The type chosen gives the
        // suffix, and the suffix the format (FormFiles::SavedAlgorithm).
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(Text(filters.front().suffix));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& chosen) {
            for (const auto& filter : filters)
                if (chosen == Text(filter.text)) dialog.setDefaultSuffix(Text(filter.suffix));
        });
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void TFormMain::setUpChecksumFiles() {
    setAcceptDrops(true);
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    (void)accessible;
    edtMd5Log->setAcceptDrops(false);  // a drop on the log is a drop on the window
    edtMd5Log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtMd5Log, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = LogContextMenu(pos);
        menu->exec(edtMd5Log->mapToGlobal(pos));
        delete menu;
    });
    // The digest of the entry at the caret, from the keyboard.
    auto* copyDigest = new QAction(edtMd5Log);
    copyDigest->setObjectName("CopyDigestAtCaret");
    copyDigest->setShortcut(QKeySequence(Text(CopyDigestShortcut), QKeySequence::PortableText));
    copyDigest->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    edtMd5Log->addAction(copyDigest);
    connect(copyDigest, &QAction::triggered, this, [this] { copyDigestAtCaret(); });

    // The log, SHA-256 and the clipboard as every window starts; the clipboard is read again
    // at each change.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { FormCommands::ClipboardChanged(*this); });
    FormCommands::StartWindow(*this);
}

void TFormMain::SetSha256On(bool on) {
    sha256On_ = on;
    if (auto* item = findChild<QAction*>(Text(CheckItemOf(Command::ToggleSha256)))) item->setChecked(on);
}

bool TFormMain::StoredSha256On() { return settings().value(Text(FormCommands::Sha256SettingName), false).toBool(); }

void TFormMain::StoreSha256On(bool on) {
    QSettings stored = settings();
    stored.setValue(Text(FormCommands::Sha256SettingName), on);
}

FormCommands::ClipboardRead TFormMain::ReadClipboard() {
    using State = FormCommands::ClipboardRead::State;
    QClipboard* clipboard = QApplication::clipboard();
    // What this program copied (its log, to be mailed; "复制MD5值") is no reference: it
    // would match itself.
    if (clipboard->ownsClipboard()) return {State::Own, {}};
    const QString text = clipboard->text();
    if (text.isEmpty()) return {};
    // Characters beyond the part the parser looks at are never converted.
    return {State::Text, text.left(static_cast<qsizetype>(MaxClipboardScan)).toUtf8().toStdString()};
}

std::optional<std::string> TFormMain::ChooseChecksumFile() {
    const auto chosen = checksumChooser_ ? checksumChooser_() : runDialog(this, false, false);
    if (!chosen) return std::nullopt;
    return bytesOf(*chosen);
}

std::optional<std::string> TFormMain::ChooseSaveFile() {
    const auto chosen = saveChooser_ ? saveChooser_() : runDialog(this, true, sha256On_);
    if (!chosen) return std::nullopt;
    return bytesOf(*chosen);
}

std::optional<std::string> TFormMain::ChooseFolder() {
    std::optional<QString> chosen;
    if (folderChooser_) {
        chosen = folderChooser_();
    } else {
        QFileDialog dialog(this, Text(FolderDialogCaption));
        dialog.setObjectName("dlgFolder");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen) return std::nullopt;
    return bytesOf(*chosen);
}

void TFormMain::OpenNamed(const std::vector<std::string>& names) { FormCommands::OpenNamed(names, *this); }

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedNames(event->mimeData()).empty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    const std::vector<std::string> names = droppedNames(event->mimeData());
    if (names.empty()) return;
    event->acceptProposedAction();
    // The drag's source waits for the drop to return: open once it has.
    QMetaObject::invokeMethod(this, [this, names] { OpenNamed(names); }, Qt::QueuedConnection);
}

void TFormMain::copyDigestAtCaret() {
    const int line = edtMd5Log->textCursor().block().blockNumber();
    if (line < 0) return;
    if (const auto digest = run_.LoggedDigests().DigestAtLine(static_cast<std::uint64_t>(line)))
        QApplication::clipboard()->setText(QString::fromStdString(*digest));
}

QMenu* TFormMain::LogContextMenuAtCaret(QPoint& where) {
    const QRect caret = edtMd5Log->cursorRect();  // in the viewport
    where = edtMd5Log->viewport()->mapToGlobal(caret.bottomLeft());
    return LogContextMenu(caret.center());
}

QMenu* TFormMain::LogContextMenu(const QPoint& pos) {
    // Qt's own Copy and Select All (translated), then the digest of the entry at pos.
    QMenu* menu = edtMd5Log->createStandardContextMenu(pos);
    // Owned by the window, where screen readers find it while it is open.
    menu->setParent(this, menu->windowFlags());
    // Each line the run logged is one paragraph of the log.
    const int line = edtMd5Log->cursorForPosition(pos).block().blockNumber();
    const std::optional<std::string> digest =
        line < 0 ? std::nullopt : run_.LoggedDigests().DigestAtLine(static_cast<std::uint64_t>(line));
    menu->addSeparator();
    QAction* copy = menu->addAction(Text(CopyDigestCaption));
    copy->setObjectName("CopyDigest");
    copy->setShortcut(QKeySequence(Text(CopyDigestShortcut), QKeySequence::PortableText));
    copy->setEnabled(digest.has_value());
    if (digest) {
        const QString text = QString::fromStdString(*digest);
        connect(copy, &QAction::triggered, this, [text] { QApplication::clipboard()->setText(text); });
    }
    return menu;
}

}  // namespace QtMain
