// Every text the user reads, in one table: the windows' captions and menu, the messages,
// the log's lines, the reasons a file could not be read or saved, the About box and the
// messages of md5digest. UTF-8, no toolkit: the run, the windows and the tools all take
// their texts from here. The texts are the program's own, to the character; odd ones stay
// as they are (see 搞要 below).
//
// Languages: the texts here are Chinese, and they are what the program shows in Chinese
// and in the C locale. Each other language is one gettext file, po/<language>.po, whose
// msgids are these texts byte for byte; the build turns the files into a table
// (scripts/po_table.py). Adding a text: one Text entry here (or a Tr("...") inside
// Texts.cpp for a text made with values, "%1".."%9" where the values go), and its msgid and
// msgstr in every po/*.po. texts_test fails for a text any language lacks.
//
// Names: ...Caption is a window's, control's, menu item's or dialog's title; ...Message a
// message box's text or its first line; ...Reason why something failed (shown after a
// message or in a log line); ...Line a line of the log; ...FilterText a file dialog's
// filter. Functions make a text with the values it shows.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DigestKinds.h"
#include "OsFile.h"

namespace Texts {

// --- languages -------------------------------------------------------------------------

// The language the texts are shown in: "" for the texts as written here (Chinese), else the
// name of a po file ("en"). Chosen once at start, before any thread that reads texts.
void SetLanguage(std::string_view language);
std::string_view Language();
// The languages there are po files for, besides the texts as written.
std::vector<std::string_view> Translations();

// The language for what the user wants, most wanted first, as the system names locales
// ("de_DE.UTF-8", "zh_CN", "C"): the texts as written for Chinese and for C/POSIX, else the
// first one there is a translation for, else English.
std::string SelectLanguage(const std::vector<std::string>& wanted);
// What the user wants on a POSIX system, in the order gettext reads the environment: the
// locale of messages is the first non-empty of LC_ALL, LC_MESSAGES and LANG; unless it is
// C or POSIX, the colon-separated list in LANGUAGE comes before it. {"C"} when none is set.
std::vector<std::string> WantedFromEnvironment(std::string_view language, std::string_view lcAll,
                                               std::string_view lcMessages, std::string_view lang);

// The language for the user's settings (OsLocale::WantedLanguages), set.
void SetUsersLanguage();

// A text as written here, shown in the chosen language (itself where a language lacks it).
std::string_view Tr(std::string_view text);
// A text with values put in for %1..%9, in the chosen language.
std::string Format(std::string_view text, std::initializer_list<std::string_view> values);

// One entry of the table: the text as written, shown in the chosen language wherever it is
// read as a string_view.
class Text {
public:
    explicit constexpr Text(std::string_view written) : written_(written) {}
    constexpr std::string_view Written() const { return written_; }
    std::string_view Shown() const { return Tr(written_); }
    operator std::string_view() const { return Shown(); }  // NOLINT: reads as the text it is

private:
    std::string_view written_;
};

// --- the main window -------------------------------------------------------------------

inline constexpr Text MainCaption{"文件MD5指纹校验"};
// The application's title: the task-bar entry, the caption of message boxes and the About
// box's product name.
inline constexpr Text ApplicationTitle{"vo文件MD5校验生成器"};
inline constexpr Text FileLabelCaption{"文件："};
inline constexpr Text ChooseFilesCaption{"选择文件"};
inline constexpr Text GenerateCaption{"生成摘要"};
inline constexpr Text StopCaption{"停止"};
inline constexpr Text CloseCaption{"关闭"};
inline constexpr Text LogGroupCaption{"MD5校验信息"};
// The progress bar's name, as a screen reader says it (it has no caption on screen).
inline constexpr Text ProgressBarCaption{"进度"};

// The menu.
inline constexpr Text FileMenuCaption{"文件"};
inline constexpr Text OpenMenuCaption{"打开"};
// "搞要", not "摘要" as on the button: the menu item has always read so. Deliberate; keep it.
inline constexpr Text GenerateMenuCaption{"生成搞要"};
inline constexpr Text FolderListMenuCaption{"为文件夹生成校验文件..."};
inline constexpr Text VerifyMenuCaption{"校验MD5文件..."};
inline constexpr Text SaveMenuCaption{"保存MD5文件..."};
inline constexpr Text Sha256Caption{"同时计算SHA-256"};
inline constexpr Text CompareClipboardCaption{"比对剪贴板中的校验值"};
inline constexpr Text ExitMenuCaption{"退出"};
inline constexpr Text HelpMenuCaption{"帮助"};
inline constexpr Text AboutMenuCaption{"关于文件MD5..."};

// The log's context menu (the Qt window's own items come translated with Qt).
inline constexpr Text CopyCaption{"复制"};
inline constexpr Text SelectAllCaption{"全选"};
inline constexpr Text CopyDigestCaption{"复制MD5值"};

// The status bar: the current file's place in the list ("3/2000"), and how far the current
// file has got ("1.00GB->>256.00MB": the file's size, then the position, as SizeToText).
std::string PlaceText(std::size_t number, std::size_t count);
std::string ProgressText(std::string_view fileSizeText, std::string_view positionText);

// --- messages --------------------------------------------------------------------------

// "搞要" again as the program has always said it (see GenerateMenuCaption). Deliberate.
inline constexpr Text BusyMessage{"MD5搞要正在进行中，请稍候..."};
// No worker thread could be started, and the system's reason.
std::string StartFailedMessage(std::string_view reason);
// The file dialog's one filter; every file is listed whatever the text says.
inline constexpr Text DialogFilterText{"所有文件(*.*)"};
// Said by the file dialog when typed names do not exist, followed by the names, one a line.
inline constexpr Text MissingFilesMessage{"找不到文件："};
// Said for names from outside (the command line, a drop): folders that could not be read,
// one a line with the reason.
inline constexpr Text FoldersNotReadMessage{"无法打开文件夹："};
std::string FolderNotReadLine(std::string_view shownName, std::string_view reason);
// Said in the log before a folder's files: folders below it that lead back to a folder above
// them (a link, a mount), one a line, not entered.
inline constexpr Text FolderLoopsMessage{"通向上层文件夹（循环），未进入："};
inline constexpr Text FolderLoopReason{"通向上层文件夹（循环），未进入"};
// The dialog that picks the folder whose files are digested for a checksum file.
inline constexpr Text FolderDialogCaption{"为文件夹生成校验文件"};
// How a long list of names in a message ends: "……另有 3 个" more.
std::string MoreNamesLine(std::size_t more);
// How a long list of names or values in a message ends: "…（共 25 个）" in all.
std::string AllCountLine(std::size_t all);

// Checksum files: the dialogs' filters (the second lists every file) and captions.
inline constexpr Text ChecksumFilterText{"MD5校验文件(*.md5)"};
// The verify dialog's first filter: every kind of list it reads (see FolderFiles).
inline constexpr Text ChecksumListsFilterText{"校验文件(*.md5 *.sha1 *.sha256 *.sha512 MD5SUMS SHA1SUMS SHA256SUMS SHA512SUMS)"};
// The save dialog's second filter while SHA-256 is on: saved in sha256sum's format.
inline constexpr Text Sha256FilterText{"SHA-256校验文件(*.sha256)"};
inline constexpr Text AllFilesFilterText{"所有文件(*)"};
inline constexpr Text VerifyDialogCaption{"校验MD5文件"};
inline constexpr Text SaveDialogCaption{"保存MD5文件"};
// A checksum file that could not be read: this, its name, and on the next line the reason.
inline constexpr Text ChecksumReadFailedMessage{"无法读取校验文件："};
inline constexpr Text ChecksumTooLargeReason{"文件太大（超过 256 MB），不像是MD5校验文件"};
// The same for the 32-bit program, which reads up to 64 MB (ChecksumFile::MaxFileBytes).
inline constexpr Text ChecksumTooLarge32Reason{"文件太大（超过 64 MB），不像是MD5校验文件"};
// A checksum file that does not fit into memory.
inline constexpr Text ChecksumOutOfMemoryReason{"内存不足，无法载入这么大的校验文件"};
// A checksum file that could not be saved: this, its name, and on the next line the reason.
inline constexpr Text SaveFailedMessage{"无法保存MD5文件："};
inline constexpr Text NothingToSaveMessage{"日志里还没有可保存的MD5值。"};
// What a save wrote: how many digests, by the name the user reads ("MD5", "SHA-1", "SHA-256",
// "SHA-512"), to which file, and on lines of their own the files left out for a failure or for
// having no such digest (none: no line).
std::string SavedDigestsMessage(std::size_t saved, std::string_view digestName, std::string_view path,
                                std::size_t leftOut, std::size_t without);
// A save that would have written no line: the chosen file is left as it was. The file's name
// asks for that kind of digest and the log holds none; how to get it follows on its own line.
std::string NoDigestsSavedMessage(DigestKinds::Kind kind, std::string_view path);
inline constexpr Text Sha256HowToLine{"要保存SHA-256值，请先选中“文件”菜单中的“同时计算SHA-256”，再生成摘要。"};
inline constexpr Text OtherShaHowToLine{"只有校验列有这种值的校验文件时才会计算它；要保存MD5值，请选用.md5文件名。"};
// A save to a name whose kind of list this program cannot write (".sha384"): nothing written.
std::string UnsupportedListNameMessage(std::string_view path);

// Something went wrong that no step expected (memory ran out): what was being done is
// dropped, the log and the window stay. The reason follows.
inline constexpr Text UnexpectedErrorMessage{"操作未能完成："};
inline constexpr Text OutOfMemoryReason{"内存不足"};

// The comparison with the clipboard: the head of the list of files or values that follows.
inline constexpr Text ClipboardMatchesMessage{"与剪贴板中的校验值一致："};
inline constexpr Text ClipboardNoMatchMessage{"日志中没有与剪贴板中的校验值一致的文件。剪贴板中的校验值："};
inline constexpr Text ClipboardEmptyMessage{"剪贴板中没有MD5或SHA-256校验值"};
// Nothing could be compared: the log has no file's digest yet.
inline constexpr Text ClipboardNothingLoggedMessage{"日志中还没有文件的校验值，无法与剪贴板中的校验值比对。"};
// The clipboard's SHA-256 values were not compared with the files of the log that have no
// SHA-256 (all of them: withoutSha256 == logged), and how to have it computed.
std::string ClipboardSha256NotComparedMessage(std::size_t withoutSha256, std::size_t logged);
// The clipboard holds values of an algorithm ("SHA-1", "SHA-512") the log never holds.
std::string ClipboardNotComparedMessage(std::string_view algorithmName);
// The clipboard's text was copied from this program (its log, a digest): not a reference.
inline constexpr Text ClipboardOwnMessage{"剪贴板中的内容是从本程序复制的，不与日志比对。"};
// Another program holds the clipboard open.
inline constexpr Text ClipboardBusyMessage{"剪贴板正被其他程序使用，请稍后再试。"};

// Started without a display (the Qt program), on stderr.
inline constexpr Text NoDisplayMessage{"filemd5: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop session.\n"};

// --- the log ---------------------------------------------------------------------------
// An entry is its lines and an empty line. Digests show in upper case.

// "文件： " (with a space) and the name as ShownName gives it: an entry's first line.
std::string FileLine(std::string_view shownName);
std::string SizeLine(std::string_view sizeText);
// "生成MD5校验值：" for "MD5"; the kind's tag (DigestKinds).
std::string DigestLinePrefix(std::string_view algorithmName);
std::string DigestLine(std::string_view algorithmName, std::string_view hex);
std::string ReadFailedLine(std::string_view reason);
// A file whose MD5 or SHA-256 the clipboard holds.
inline constexpr Text ClipboardMatchLine{"校验结果：与剪贴板中的值一致"};

// A verify run: the checksum file and what it lists (the numbers of the first bad lines
// shown, "等" after them when there are more), each file's verdict, and the totals.
std::string ChecksumFileLine(std::string_view shownPath);
std::string ListedFilesLine(std::size_t count);
std::string BadLinesLine(std::size_t count, std::span<const std::size_t> shownNumbers);
inline constexpr Text VerdictMatchLine{"校验结果：一致"};
std::string VerdictMismatchLine(std::string_view expectedHex);
std::string TotalsLine(std::size_t match, std::size_t mismatch, std::size_t unreadable);
// A file in the checksum file's folder that the list does not hold (none was compared), and
// how many there are, after the totals.
inline constexpr Text NewFileLine{"新文件：不在校验文件中"};
std::string NewFilesTotalLine(std::size_t count);
// A run that something unexpected ended (memory ran out), and why.
std::string RunEndedLine(std::string_view reason);

// --- why a file could not be read or saved ---------------------------------------------

// The reason for a kind of read failure: "文件不存在", "这是文件夹，不是文件", "没有读取权限",
// "不是普通文件", "文件正被其他程序使用", "读取时出错", "文件在读取时变短了", and "无法读取" for
// a failure of no other kind (the table is in Texts.cpp).
std::string_view ReadFailureText(OsFile::ErrorKind kind);
// A reason with the system's own text after it in full-width brackets, where there is one.
std::string WithSystemText(std::string_view reason, std::string_view systemText);
// Why a file could not be read: the kind's reason with the system's text.
std::string ReadFailureReason(const OsFile::Error& error);
// The system's library could not compute a digest ("SHA256").
std::string DigestUnavailableReason(std::string_view algorithmName);
// What stands for the system's text when the system has none for an error number.
std::string UnknownSystemError(int code);

inline constexpr Text WriteFailedReason{"无法写入"};
inline constexpr Text OwnerNotKeptReason{"不能保留原文件的所有者，未替换"};
inline constexpr Text DiskFullReason{"磁盘空间不足"};
inline constexpr Text NoWritePermissionReason{"没有写入权限"};
inline constexpr Text FolderMissingReason{"文件夹不存在"};
// A save where neither the new list nor the old one could take the name (Windows): where
// each was left, after the system's text.
std::string ListsKeptText(std::string_view newFile, std::string_view oldFile);
// Names a checksum file lists that are not opened (Windows): one on another computer, where
// opening it would sign in there with the user's credentials, and a device.
inline constexpr Text OtherMachineReason{"指向其他计算机的网络路径，校验文件中的这种名字不会打开"};
inline constexpr Text DeviceReason{"是设备名，不是磁盘上的文件，没有打开"};

// --- the About box ---------------------------------------------------------------------

// Its caption until it is made, then the prefix before ApplicationTitle.
inline constexpr Text AboutInitialCaption{"About"};
inline constexpr Text AboutCaptionPrefix{"关于"};
inline constexpr Text VersionPrefix{"Version : "};
// The contact lines; the web address is also the link's target.
inline constexpr Text InstantMessagingLine{"IM: filemd5"};
inline constexpr Text EmailLine{"filemd5@example.org"};
inline constexpr Text WebAddress{"https://filemd5.example.org/"};
inline constexpr Text OkCaption{"OK"};
// The link's text is no web address, or the browser could not be started; the address follows.
inline constexpr Text BadAddressMessage{"不是有效的网址："};
inline constexpr Text OpenFailedMessage{"无法打开网址："};

// --- md5digest -------------------------------------------------------------------------

inline constexpr Text Md5DigestUsage{"usage: md5digest [--notify] [--sha256] FILE... | --variant\n"};
// What -h, --help and /? print (stdout, status 0).
inline constexpr Text Md5DigestHelp{
    "用法：md5digest [--notify] [--sha256] 文件...\n"
    "      md5digest --variant\n"
    "      md5digest -h | --help | /?\n"
    "\n"
    "计算每个文件的MD5值，按md5sum的格式每个文件输出一行；多个文件同时计算，按参数的顺序输出。\n"
    "  --sha256   在同一遍读取中计算SHA-256，按sha256sum的格式输出\n"
    "  --notify   在每个文件的校验值之前输出读取进度的通知\n"
    "  --variant  显示本机所用的MD5压缩函数\n"
    "  --         其后的参数都是文件名\n"
    "  -h, --help, /?\n"
    "             显示本说明\n"
    "在Windows上，文件名最后一段中的*和?由本程序展开。\n"
    "无法读取的文件在标准错误上说明原因，退出状态为1；用法有误时为2。\n"};
std::string Md5DigestUnknownOption(std::string_view option);
// A file that could not be read, and why (ReadFailureReason).
std::string Md5DigestFileFailed(std::string_view name, std::string_view reason);

}  // namespace Texts
