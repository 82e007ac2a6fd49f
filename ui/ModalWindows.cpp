/*
 * Shows dialogs, menus and message boxes in one of two ways, chosen on each call by whether an
 * answer function is set. Without one, Qt runs the window; with one, the window is only shown, the
 * function acts on it, and what it leaves visible is closed. message() goes through exec() and
 * notify() through open(), so both follow the same choice.
 */
#include "ModalWindows.h"

#include "ProductIdentity.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

namespace ModalWindows {

namespace {

Answer& currentAnswer() {
    static Answer answer;
    return answer;
}

QString shownText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

void setAnswer(Answer answer) {
    currentAnswer() = std::move(answer);
}

int exec(QDialog& dialog) {
    WindowPlacement::belongTo(dialog, dialog.parentWidget());
    // The copy lasts for the whole call, so an answer that calls setAnswer does not replace the
    // function still running.
    const Answer answer = currentAnswer();
    if (!answer) return dialog.exec();
    dialog.setModal(true);
    dialog.show();
    answer(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

void open(QDialog& dialog) {
    WindowPlacement::belongTo(dialog, dialog.parentWidget());
    const Answer answer = currentAnswer();
    if (!answer) return dialog.open();
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    answer(dialog);
    if (dialog.isVisible()) dialog.reject();
}

QAction* exec(QMenu& menu, const QPoint& at) {
    const Answer answer = currentAnswer();
    if (!answer) return menu.exec(at);
    QAction* chosen = nullptr;
    // popup() returns at once, unlike exec(), so the chosen command is learned from triggered; the
    // lambda refers to a local and is disconnected before that goes away.
    const QMetaObject::Connection heard =
        QObject::connect(&menu, &QMenu::triggered, [&chosen](QAction* action) { chosen = action; });
    menu.popup(at);
    answer(menu);
    if (menu.isVisible()) menu.close();
    QObject::disconnect(heard);
    return chosen;
}

QMessageBox* notify(QWidget* owner, QMessageBox::Icon icon, const QString& text, const char* objectName) {
    auto* box =
        new QMessageBox(icon, QString::fromUtf8(Product::kName), shownText(text), QMessageBox::Ok, owner);
    box->setObjectName(QLatin1String(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    open(*box);
    return box;
}

QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton escape) {
    QMessageBox box(icon, QString::fromUtf8(Product::kName), shownText(text), buttons, owner);
    QAbstractButton* escapeButton = box.button(escape);
    // With Yes and No as buttons and Cancel as escape, button() finds none, so a hidden Cancel is
    // added for Escape to press.
    if (escapeButton == nullptr) {
        escapeButton = box.addButton(escape);
        escapeButton->hide();
    }
    box.setEscapeButton(escapeButton);
    exec(box);
    // A box ended by reject() has no clicked button, which gives NoButton here.
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    return pressed == QMessageBox::NoButton ? escape : pressed;
}

} // namespace ModalWindows
