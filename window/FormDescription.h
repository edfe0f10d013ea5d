// What the program's two windows are, written once for every front end: the controls with
// their names, kinds, places (pixels at 96 dpi), captions and fonts, the menu, the tab order,
// the status bar's panels; their texts come from the table of texts (Texts.h). No toolkit
// here: each front end creates its controls from these tables and lays them out with
// Arrange().
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace FormDescription {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

enum class Kind {
    StatusBar,    // three panels, see StatusPanelWidths
    GroupBox,     // a frame with an optional caption
    Label,        // static text, drawn from its top left unless centred
    Edit,         // one-line edit
    Button,
    Panel,        // a plain container; Bevelled adds the About box's bevels
    Log,          // the multi-line read-only log
    ProgressBar,  // smooth (continuous), never segmented
    Image,        // the program's icon, stretched
    Link,         // a label that opens its caption in the browser
};

// Delphi-style alignment: Top and Bottom take the parent's full width and their own height
// from the edge, in table order; Client takes what is left; None keeps its place.
enum class Align { None, Top, Bottom, Client };

// Flags that say more about a control.
enum Flag : unsigned {
    NoFlags = 0,
    ReadOnly = 1u << 0,
    Centred = 1u << 1,     // text centred horizontally
    Navy = 1u << 2,        // text colour navy (0x000080)
    Underlined = 1u << 3,  // font underlined
    HandCursor = 1u << 4,
    Default = 1u << 5,     // the default button of its window
    AutoSize = 1u << 6,    // sized to its text; place.width/height are ignored
    Bevelled = 1u << 7,    // lowered outer and raised inner one-pixel bevels
};

struct Control {
    std::string_view name;    // the object name; also how tests and the other tables refer to it
    Kind kind;
    std::string_view parent;  // "" for the window itself
    Align align;
    Rect place;               // at 96 dpi; for Top/Bottom only the height counts
    std::string_view caption;  // as written in Texts.h: shown through Texts::Tr
    int fontHeight;           // pixels at 96 dpi; 0 = the window's font
    unsigned flags;
};

// The dialog font of both windows: "MS Sans Serif", 8 points (11 pixels at 96 dpi), and the
// faces tried where it does not exist (they must have Chinese glyphs).
inline constexpr int WindowFontHeight = 11;
std::span<const std::string_view> FontFaces();

// --- the main window -------------------------------------------------------------------

inline constexpr std::string_view MainName = "FormMain";
inline constexpr int MainOuterWidth = 486, MainOuterHeight = 370;  // frame included
inline constexpr std::string_view DialogName = "dlg";

std::span<const Control> MainControls();

// The smallest client area (96 dpi, menu and frame not included) at which every control of
// the main window stays whole and usable: the rightmost edge of the placed controls and of
// the status bar's fixed panels, with a margin, and the fixed-height bands with room for a
// few lines of the log. Front ends scale it and add their menu and frame.
struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
inline constexpr int MinimumMargin = 8;          // right of the rightmost control
inline constexpr int MinimumLogHeight = 80;      // the log's group: its caption and four lines
inline constexpr int MinimumStatusTextWidth = 100;  // the progress text panel
Size MainMinimumClientSize();

// The commands a user gives; the window's events map to them (see Menu() and CommandOf()).
enum class Command {
    None,
    ChooseAndGenerate,
    Choose,
    Generate,
    Stop,
    Close,
    About,
    Verify,
    SaveChecksums,
    ToggleSha256,
    CompareClipboard,
    ChooseFolder,  // every file under a folder the user picks, digested for a checksum file
};

struct MenuItem {
    std::string_view name;
    std::string_view parent;   // "" for the menu bar
    std::string_view caption;  // as written in Texts.h, shown through Texts::Tr; "-" is a separator
    Command command;
    bool check = false;        // a check item: shows whether its setting is on
    // The keys that give the command from anywhere in the window, shown beside the caption
    // ("Ctrl+O"; see ParseShortcut); "" for none.
    std::string_view shortcut = "";
    // A menu of the bar: the letter that opens it with Alt (the captions carry no mnemonic).
    char accessKey = 0;
};
inline constexpr std::string_view MenuName = "MainMenu1";
std::span<const MenuItem> Menu();

// Each item's number, for front ends whose menus give numbers (a Win32 command id): its place
// in Menu() after FirstMenuId; 0 for no item of that name.
inline constexpr unsigned FirstMenuId = 1000;
unsigned MenuItemId(std::string_view name);
// The check item that shows the setting a command turns on and off ("" for none).
std::string_view CheckItemOf(Command command);

// What a front end does to make the menu: each menu of the bar, then its items in order.
class MenuBuilder {
public:
    virtual void AddMenu(const MenuItem& menu) = 0;  // a menu of the bar: its items follow
    virtual void AddSeparator(const MenuItem& item) = 0;
    // A command's item (caption through Texts::Tr, shortcut, check) in the menu added last.
    virtual void AddItem(const MenuItem& item, unsigned id) = 0;

protected:
    ~MenuBuilder() = default;
};
// Walks Menu() through the builder.
void BuildMenu(MenuBuilder& builder);

// The command a click on the named button or a choice of the named menu item gives.
Command CommandOf(std::string_view controlName);

// Keys of the window that are no menu item's: Esc stops a run (no control of the window
// takes Esc), and the log's "复制MD5值" copies the digest of the entry at the caret.
inline constexpr std::string_view StopShortcut = "Esc";
inline constexpr std::string_view CopyDigestShortcut = "Ctrl+Shift+C";

// A shortcut's keys: the modifiers and the key, an upper-case letter or digit as itself,
// or one of the named keys below.
struct Shortcut {
    bool ctrl = false, shift = false, alt = false;
    int key = 0;  // 0: not a shortcut
    bool operator==(const Shortcut&) const = default;
};
inline constexpr int KeyEscape = 0x1B;
inline constexpr int KeyF1 = 0x100;  // F1..F12 are KeyF1..KeyF1 + 11
// "Ctrl+Shift+C", "F5", "Esc" -> its keys; anything else -> key 0.
Shortcut ParseShortcut(std::string_view text);

// Controls that take the focus, in the order Tab moves through them.
std::span<const std::string_view> TabOrder();

// The status bar's panels: 150, 150 and the rest; panels are 2 pixels apart.
inline constexpr int StatusPanelWidths[2] = {150, 150};
inline constexpr int StatusPanelGap = 2;
// The panels at a status bar width and height (96 dpi units or scaled alike).
std::vector<Rect> StatusPanels(int width, int height);
// Where the progress bar goes inside the status bar: over panel 1 shifted right by 2 pixels,
// 2 pixels from the top, as high as the bar less 2 (152, 2, 150 x 17 for a 19-pixel bar).
Rect ProgressBarPlace(int statusBarHeight);
// The status panel the progress bar covers (it never shows text).
inline constexpr int ProgressBarPanel = 1;
// The status panel the progress text goes to.
inline constexpr int ProgressTextPanel = 2;
// The status panel that shows the current file's place in the list (Texts::PlaceText).
inline constexpr int PlacePanel = 0;

// --- the About box ---------------------------------------------------------------------

inline constexpr std::string_view AboutName = "AboutBox";
inline constexpr int AboutClientWidth = 298, AboutClientHeight = 213;

std::span<const Control> AboutControls();

// --- shared ----------------------------------------------------------------------------

const Control* Find(std::span<const Control> table, std::string_view name);

// Places the aligned children of parent inside a client area of the given size, in table
// order, and returns (name, place) for every child of parent, aligned or not.
struct Placement {
    std::string_view name;
    Rect place;
};
std::vector<Placement> Arrange(std::span<const Control> table, std::string_view parent, int clientWidth,
                               int clientHeight);

// A length at 96 dpi scaled to dpi, rounded to nearest.
int Scaled(int length, int dpi);

// The caption with leading and trailing spaces and control characters removed (UTF-8).
std::string_view Trimmed(std::string_view caption);
// True for an address the link may hand to the browser: http or https with a host.
bool IsWebAddress(std::string_view address);

}  // namespace FormDescription
