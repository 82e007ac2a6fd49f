#pragma once

#include <array>
#include <string>
#include <vector>

// What the job list and the conversion run need from the file list page: the three-column list, its
// selection and focus, the column header, the page's buttons and edit box, the open-file dialog and
// message boxes. The desktop interface implements it on its page; tests implement it with a fake.
//
// Calls come from the interface thread, except those the conversion run makes from its worker thread
// (row selection, scrolling, cells, row count, control texts, icons and enabled states). An
// implementation carries such a call over to the interface thread, waits until it has been carried
// out and only then returns, so a worker never touches a widget itself.

// Dialog ids of the page's controls, used with setControlEnabled, controlText, setControlText and
// setControlIcon.
namespace PageControl {
inline constexpr int Settings = 1060;          // "Settings": the conversion options dialog
inline constexpr int List = 1071;              // the job list itself
inline constexpr int Add = 1073;               // "Add": files through the open-file dialog
inline constexpr int AddFolder = 1074;         // "...": add a folder
inline constexpr int Remove = 1075;            // "Remove"
inline constexpr int Up = 1076;                // "Up"
inline constexpr int Down = 1077;              // "Down"
inline constexpr int Convert = 1078;           // "Convert" / "Stop"
inline constexpr int SameFolderRadio = 1079;   // "Save in the same folder  as source"
inline constexpr int DestinationRadio = 1080;  // "Destination folder"
inline constexpr int DestinationEdit = 1081;   // the destination folder's edit box
inline constexpr int ChooseDestination = 1082; // "...": choose the destination folder
inline constexpr int OpenDestination = 1083;   // "Open": open the destination folder
} // namespace PageControl

// Icon resources of the Convert button.
namespace PageIcon {
inline constexpr int Stop = 149;    // while a run is in progress
inline constexpr int Convert = 150; // idle
} // namespace PageIcon

// Columns of a list row.
namespace JobColumn {
inline constexpr int Path = 0;
inline constexpr int Size = 1;
inline constexpr int Status = 2;
inline constexpr int Count = 3;
} // namespace JobColumn

using RowCells = std::array<std::string, JobColumn::Count>;

enum class MessageIcon { Error, Warning, Information };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageResult { Ok, Cancel, Yes, No };

class JobListView {
  public:
    virtual ~JobListView() = default;

    // Rows. Indices are 0-based; callers pass only valid ones (insertRow also accepts rowCount()).
    virtual int rowCount() const = 0;
    // Inserts an unselected, unfocused row showing `cells` before `row`; rowCount() appends.
    virtual void insertRow(int row, const RowCells& cells) = 0;
    virtual void deleteRow(int row) = 0;
    virtual void deleteAllRows() = 0;
    virtual std::string cellText(int row, int column) const = 0;
    virtual void setCellText(int row, int column, const std::string& text) = 0;

    // Selection and focus marks, per row. Several rows may be selected; the focus mark is the list's
    // current row, so setting it on one row takes it from any other.
    virtual bool isRowSelected(int row) const = 0;
    virtual void setRowSelected(int row, bool selected) = 0;
    virtual void setRowFocused(int row, bool focused) = 0;
    // Clears the selected and the focused mark of every row.
    virtual void clearSelection() = 0;
    // Scrolls the list so that `row` is fully visible.
    virtual void ensureVisible(int row) = 0;
    // Gives the list the keyboard focus.
    virtual void focusList() = 0;
    // Sets the header text of the first column (the path column).
    virtual void setPathHeader(const std::string& text) = 0;

    // Controls of the page, by their PageControl id.
    virtual void setControlEnabled(int controlId, bool enabled) = 0;
    // Whether the radio button (or check box) `controlId` is checked.
    virtual bool isControlChecked(int controlId) const = 0;
    // Text of a button or of the destination edit box.
    virtual std::string controlText(int controlId) const = 0;
    virtual void setControlText(int controlId, const std::string& text) = 0;
    // Sets a button's icon to the PageIcon resource `iconId`.
    virtual void setControlIcon(int controlId, int iconId) = 0;
    // Enables or disables the whole page (all its input) at once.
    virtual void setPageEnabled(bool enabled) = 0;
    // Carries out the window events that are waiting, so the page keeps painting during long additions.
    virtual void pumpEvents() = 0;

    // The open-file dialog, owned by the page: several files may be chosen, each must exist, no
    // read-only check box. `filter` is pairs of "label|patterns|" ended by an extra "|", the first pair
    // chosen at the start. `initialFolder` ends in "/". Returns false when cancelled; otherwise
    // `chosen` holds the full paths of the chosen files in the dialog's order.
    virtual bool chooseFilesToOpen(const std::string& title, const std::string& filter,
                                   const std::string& initialFolder, std::vector<std::string>& chosen) = 0;

    // A modal message box owned by the page; returns the button pressed (closing the box counts as
    // Cancel for OkCancel, No for YesNo and Ok for Ok).
    virtual MessageResult messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                                     MessageButtons buttons) = 0;
};
