/*
 * Gives the page's controls their accessible names and descriptions and chains them in Tab order,
 * all from one table. The function walks the table once and links each control it finds to the one
 * found before it, so moving a row moves the control in the Tab order too.
 */
#include "FileListAccessibility.h"

#include <QWidget>

namespace {

// The object name must equal the one the page gives the control, since it is the only link between
// the two. The texts are read as Latin-1, so they must stay within that character set.
struct Description {
    const char* objectName;
    const char* name; // nullptr: the control's own text is its name
    const char* description;
};

// In Tab order.
constexpr Description kControls[] = {
    {"fileList", "PDF files",
     "The PDF files to convert, with their size and status; Delete removes the selected files"},
    {"addButton", nullptr, "Adds PDF files to the list"},
    {"addFolderButton", "Add folder", "Adds the PDF files of a folder to the list"},
    {"removeButton", nullptr, "Removes the selected files from the list"},
    {"upButton", nullptr, "Moves the selected files up"},
    {"downButton", nullptr, "Moves the selected files down"},
    {"convertButton", nullptr,
     "Converts the listed PDF files to HTML; while converting, stops after the current file"},
    {"settingsButton", nullptr, "Sets the passwords, page range and resolution of the conversion"},
    {"sameFolderRadio", nullptr, "Writes each PDF's HTML folder beside the PDF"},
    {"destinationRadio", nullptr, "Writes the HTML folders into the destination folder"},
    {"destinationEdit", "Destination folder", "The folder the HTML folders are written into"},
    {"chooseDestinationButton", "Choose destination folder", "Chooses the destination folder"},
    {"openDestinationButton", "Open destination folder", "Opens the destination folder"},
};

} // namespace

void DescribeFileListPage(QWidget& page) {
    QWidget* previous = nullptr;
    for (const Description& control : kControls) {
        auto* widget = page.findChild<QWidget*>(QLatin1String(control.objectName));
        // A name that matches no control is passed over without a message. `previous` stays as it
        // was, so the Tab chain joins the neighbours on either side.
        if (widget == nullptr) continue;
        if (control.name != nullptr) widget->setAccessibleName(QLatin1String(control.name));
        widget->setAccessibleDescription(QLatin1String(control.description));
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
