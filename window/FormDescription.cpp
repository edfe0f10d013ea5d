/*
 * Holds the main window, its menu and the About box as constant tables, and derives layout, ids
 * and commands from them without any toolkit. The tables are read through MainControls, Menu and
 * AboutControls. Arrange places the children of one parent and Scaled converts a length for a DPI.
 * BuildMenu feeds the menu to a MenuBuilder, and CommandOf and MenuItemId map a control or item
 * name back to its Command or id. Both BuildMenu and MenuItemId number an item as FirstMenuId plus
 * its index in MenuItems, so an id from either names the same item.
 */
#include "FormDescription.h"

#include <algorithm>
#include <array>

#include "Texts.h"

namespace FormDescription {

namespace {

// Font face names, handed out by FontFaces in this order.
constexpr std::array<std::string_view, 6> Faces = {"MS Sans Serif", "Microsoft Sans Serif", "WenQuanYi Micro Hei",
                                                   "Noto Sans CJK SC", "SimSun", "sans-serif"};

// In the order of alignment: the status bar takes the bottom first, then the top group,
// then the button panel above the status bar; the log's group fills the rest.
constexpr std::array<Control, 12> Main = {{
    {"StatusBar1", Kind::StatusBar, "", Align::Bottom, {0, 0, 0, 19}, "", 0, NoFlags},
    {"GroupBox1", Kind::GroupBox, "", Align::Top, {0, 0, 0, 73}, "", 0, NoFlags},
    {"Label1", Kind::Label, "GroupBox1", Align::None, {16, 38, 41, 13}, Texts::FileLabelCaption.Written(), 0, NoFlags},
    {"edtFileName", Kind::Edit, "GroupBox1", Align::None, {64, 32, 289, 24}, "", 13, ReadOnly},
    {"Button1", Kind::Button, "GroupBox1", Align::None, {360, 32, 73, 25}, Texts::ChooseFilesCaption.Written(), 0, NoFlags},
    {"Panel1", Kind::Panel, "", Align::Bottom, {0, 0, 0, 41}, "", 0, NoFlags},
    {"btnMake", Kind::Button, "Panel1", Align::None, {168, 8, 75, 25}, Texts::GenerateCaption.Written(), 0, NoFlags},
    {"btnStop", Kind::Button, "Panel1", Align::None, {264, 8, 75, 25}, Texts::StopCaption.Written(), 0, NoFlags},
    {"btnclose", Kind::Button, "Panel1", Align::None, {352, 8, 75, 25}, Texts::CloseCaption.Written(), 0, NoFlags},
    {"GroupBox2", Kind::GroupBox, "", Align::Client, {}, Texts::LogGroupCaption.Written(), 0, NoFlags},
    {"edtMd5Log", Kind::Log, "GroupBox2", Align::Client, {}, "", 13, ReadOnly},
    // Created in the window, then moved into the status bar (see ProgressBarPlace).
    {"ProgressBar1", Kind::ProgressBar, "StatusBar1", Align::None, {152, 2, 150, 17}, "", 0, NoFlags},
}};

// The classic items keep the first version's names (N1-N7, MD51); those added since are named
// for what they do, and sit before the separator above 退出, which stays last.
constexpr std::array<MenuItem, 14> MenuItems = {{
    {"N1", "", Texts::FileMenuCaption.Written(), Command::None, false, "", 'F'},
    {"N2", "N1", Texts::OpenMenuCaption.Written(), Command::Choose, false, "Ctrl+O"},
    {"N3", "N1", "-", Command::None},
    {"N4", "N1", Texts::GenerateMenuCaption.Written(), Command::Generate, false, "F5"},
    {"ListsSeparator", "N1", "-", Command::None},
    {"VerifyItem", "N1", Texts::VerifyMenuCaption.Written(), Command::Verify},
    {"SaveItem", "N1", Texts::SaveMenuCaption.Written(), Command::SaveChecksums, false, "Ctrl+S"},
    {"Sha256Item", "N1", Texts::Sha256Caption.Written(), Command::ToggleSha256, true},
    {"CompareClipboardItem", "N1", Texts::CompareClipboardCaption.Written(), Command::CompareClipboard, false,
     "Ctrl+Shift+V"},
    {"FolderListItem", "N1", Texts::FolderListMenuCaption.Written(), Command::ChooseFolder},
    {"N5", "N1", "-", Command::None},
    {"N6", "N1", Texts::ExitMenuCaption.Written(), Command::Close, false, "Ctrl+Q"},
    {"N7", "", Texts::HelpMenuCaption.Written(), Command::None, false, "", 'H'},
    {"MD51", "N7", Texts::AboutMenuCaption.Written(), Command::About},
}};

// The main window's tab order, which is not the panel's left-to-right order: btnStop at 264 sits
// left of btnclose at 352.
constexpr std::array<std::string_view, 6> Tabs = {"edtFileName", "Button1", "btnMake", "btnclose", "btnStop",
                                                  "edtMd5Log"};

// Maps a button's control name to the command its click performs.
struct ButtonCommand {
    std::string_view name;
    Command command;
};
// Button1 chooses and then generates, unlike the menu's N2, which only chooses; a name missing
// here falls through to the menu table in CommandOf.
constexpr std::array<ButtonCommand, 4> Buttons = {{
    {"Button1", Command::ChooseAndGenerate},
    {"btnMake", Command::Generate},
    {"btnStop", Command::Stop},
    {"btnclose", Command::Close},
}};

constexpr std::array<Control, 10> About = {{
    {"Panel1", Kind::Panel, "", Align::None, {8, 4, 281, 166}, "", 0, Bevelled},
    {"ProgramIcon", Kind::Image, "Panel1", Align::None, {32, 24, 32, 32}, "", 0, NoFlags},
    {"ProductName", Kind::Label, "Panel1", Align::None, {88, 16, 153, 13}, "", 0, NoFlags},
    {"Version", Kind::Label, "Panel1", Align::None, {91, 48, 166, 25}, "", 13, NoFlags},
    {"Copyright", Kind::Label, "Panel1", Align::None, {27, 76, 0, 0}, "", 0, AutoSize},
    {"Comments", Kind::Label, "Panel1", Align::None, {27, 100, 97, 17}, "", 0, NoFlags},
    {"Label1", Kind::Label, "Panel1", Align::None, {163, 120, 102, 13}, Texts::InstantMessagingLine.Written(), 0, Centred},
    {"Label2", Kind::Label, "Panel1", Align::None, {24, 118, 145, 16}, Texts::EmailLine.Written(), 13, NoFlags},
    {"Label3", Kind::Link, "Panel1", Align::None, {27, 140, 206, 22}, Texts::WebAddress.Written(), 13,
     Centred | Navy | Underlined | HandCursor},
    {"OKButton", Kind::Button, "", Align::None, {111, 180, 75, 25}, Texts::OkCaption.Written(), 0, Default},
}};

}  // namespace

// Each span views a namespace-level constexpr array, so it stays valid for the whole run.
std::span<const std::string_view> FontFaces() { return Faces; }

std::span<const Control> MainControls() { return Main; }
std::span<const MenuItem> Menu() { return MenuItems; }
std::span<const std::string_view> TabOrder() { return Tabs; }
std::span<const Control> AboutControls() { return About; }

// Sums the heights of the edge-aligned controls and takes the widest right edge of the unaligned
// ones. From the table: 19 + 73 + 41 = 133 plus MinimumLogHeight, and Button1 at 360 + 73 = 433
// plus MinimumMargin, unless the status panels need more.
Size MainMinimumClientSize() {
    int width = StatusPanelWidths[0] + StatusPanelWidths[1] + MinimumStatusTextWidth;
    int height = MinimumLogHeight;
    for (const Control& c : Main) {
        if (c.align == Align::Top || c.align == Align::Bottom) height += c.place.height;
        if (c.align == Align::None) width = std::max(width, c.place.left + c.place.width + MinimumMargin);
    }
    return {width, height};
}

// Buttons are searched before menu items, and the two tables share no name. An unknown name, or a
// label, yields Command::None.
Command CommandOf(std::string_view controlName) {
    for (const ButtonCommand& b : Buttons)
        if (b.name == controlName) return b.command;
    for (const MenuItem& m : MenuItems)
        if (m.name == controlName) return m.command;
    return Command::None;
}

// The top-level menus and separators use up indexes too, so N4, at index 3, gets FirstMenuId + 3.
// An unknown name gives 0.
unsigned MenuItemId(std::string_view name) {
    for (std::size_t k = 0; k < MenuItems.size(); ++k)
        if (MenuItems[k].name == name) return FirstMenuId + static_cast<unsigned>(k);
    return 0;
}

// Only Sha256Item is checkable, so only ToggleSha256 gives a name; every other command gives an
// empty view.
std::string_view CheckItemOf(Command command) {
    for (const MenuItem& m : MenuItems)
        if (m.check && m.command == command) return m.name;
    return {};
}

// Top-level menus, the items with an empty parent, come in table order, each followed by its own
// items in table order. A "-" caption becomes a separator and receives no id.
void BuildMenu(MenuBuilder& builder) {
    for (const MenuItem& menu : MenuItems) {
        if (!menu.parent.empty()) continue;
        builder.AddMenu(menu);
        for (std::size_t k = 0; k < MenuItems.size(); ++k) {
            const MenuItem& item = MenuItems[k];
            if (item.parent != menu.name) continue;
            if (item.caption == "-")
                builder.AddSeparator(item);
            else
                builder.AddItem(item, FirstMenuId + static_cast<unsigned>(k));
        }
    }
}

// Strips Ctrl+, Shift+ and Alt+ in any order or repetition, then reads the key. Only an uppercase
// letter, a digit, Esc or F1 to F12 is accepted. Anything else, such as "ctrl+o" or "F13", gives
// an empty Shortcut whose key is 0.
Shortcut ParseShortcut(std::string_view text) {
    Shortcut s;
    for (;;) {
        if (text.starts_with("Ctrl+")) {
            s.ctrl = true;
            text.remove_prefix(5);
        } else if (text.starts_with("Shift+")) {
            s.shift = true;
            text.remove_prefix(6);
        } else if (text.starts_with("Alt+")) {
            s.alt = true;
            text.remove_prefix(4);
        } else {
            break;
        }
    }
    if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9'))) {
        s.key = text[0];
    } else if (text == "Esc") {
        s.key = KeyEscape;
    } else if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F') {
        int n = 0;
        // A non-digit sets n to 99, which is outside 1..12 and so rejects the key. "F5" gives n =
        // 5 and the key KeyF1 + 4.
        for (char ch : text.substr(1)) n = ch >= '0' && ch <= '9' ? n * 10 + (ch - '0') : 99;
        if (n >= 1 && n <= 12) s.key = KeyF1 + n - 1;
    }
    if (s.key == 0) return {};
    return s;
}

// Returns three panels. The first two take the fixed slots StatusPanelWidths[0] and [1], each
// narrowed by StatusPanelGap on its right, and the third takes whatever width is left. Every panel
// starts StatusPanelGap down, and widths and heights are clamped at 0 for a small bar.
std::vector<Rect> StatusPanels(int width, int height) {
    std::vector<Rect> panels;
    int x = 0;
    for (int k = 0; k < 3; ++k) {
        const int slot = k < 2 ? StatusPanelWidths[k] : std::max(0, width - x);
        const int w = k < 2 ? slot - StatusPanelGap : slot;
        panels.push_back({x, StatusPanelGap, std::max(0, w), std::max(0, height - StatusPanelGap)});
        x += slot;
    }
    return panels;
}

// Given in the status bar's own coordinates, just right of the first slot and as wide as the
// second slot.
Rect ProgressBarPlace(int statusBarHeight) {
    return {StatusPanelWidths[0] + 2, 2, StatusPanelWidths[1], statusBarHeight - 2};
}

const Control* Find(std::span<const Control> table, std::string_view name) {
    for (const Control& c : table)
        if (c.name == name) return &c;
    return nullptr;
}

// Lays out only the children of parent, in table order. Top controls stack down from 0 and Bottom
// controls stack up from clientHeight, each capped by the space still left. None keeps its
// designed place.
std::vector<Placement> Arrange(std::span<const Control> table, std::string_view parent, int clientWidth,
                               int clientHeight) {
    std::vector<Placement> out;
    int top = 0, bottom = clientHeight;
    for (const Control& c : table) {
        if (c.parent != parent) continue;
        Rect r = c.place;
        switch (c.align) {
        case Align::Top:
            r = {0, top, clientWidth, std::min(c.place.height, std::max(0, bottom - top))};
            top += r.height;
            break;
        case Align::Bottom:
            // With no room left, the control gets height 0 at the current bottom edge instead of a
            // negative height.
            r = {0, bottom - std::min(c.place.height, std::max(0, bottom - top)), clientWidth, 0};
            r.height = bottom - r.top;
            bottom = r.top;
            break;
        case Align::Client:
        case Align::None:
            break;
        }
        out.push_back({c.name, r});
    }
    // Client takes what the edges left, whatever its place in the table.
    for (Placement& p : out) {
        // Names are distinct within Main and within About, and p.name came from table, so this
        // finds the placement's own control.
        const Control* c = Find(table, p.name);
        if (c->align == Align::Client) p.place = {0, top, clientWidth, std::max(0, bottom - top)};
    }
    return out;
}

// Converts from 96 DPI, rounding half away from zero. Scaled(75, 144) = (10800 + 48) / 96 = 113,
// and Scaled(-75, 144) = -113.
int Scaled(int length, int dpi) { return (length * dpi + (length >= 0 ? 48 : -48)) / 96; }

// Drops bytes up to 0x20 (space and control characters) from both ends. Bytes of 0x80 and above
// stay, so UTF-8 text is untouched. The result views caption's storage, and an all-blank caption
// gives an empty view.
std::string_view Trimmed(std::string_view caption) {
    std::size_t first = 0, last = caption.size();
    while (first < last && static_cast<unsigned char>(caption[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(caption[last - 1]) <= 0x20) --last;
    return caption.substr(first, last - first);
}

bool IsWebAddress(std::string_view address) {
    std::string_view rest;
    if (address.starts_with("https://"))
        rest = address.substr(8);
    else if (address.starts_with("http://"))
        rest = address.substr(7);
    else
        return false;
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, end);
    if (host.empty()) return false;
    for (char ch : address)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == '"' || ch == '<' || ch == '>' || ch == '\\') return false;
    return true;
}

}  // namespace FormDescription
