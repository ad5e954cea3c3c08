/*
 * Describes message boxes as plain values and shows them. A BaseMsg or one of its subclasses
 * carries title, text, buttons and icon; messageDlg first offers the message to the dialog
 * answerer and opens a real QMessageBox if no answer comes back. Boxes without a given parent hang
 * on the window found by globalDialogParent.
 */
#include <norvia/gui/MessageBox.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/utils/ErrorTracer.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace norvia::gui {

const QString BaseMsg::DefaultTitle = QStringLiteral("Norvia.GIS");

BaseMsg::BaseMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
                 QMessageBox::Icon icon)
    : m_title(title.isEmpty() ? DefaultTitle : title), m_text(text), m_buttons(buttons), m_icon(icon)
{
}

BaseMsg::~BaseMsg() = default;

QuestionMsg::QuestionMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
    : BaseMsg(title, text, buttons, QMessageBox::Question)
{
}

WarningMsg::WarningMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
    : BaseMsg(title, text, buttons, QMessageBox::Warning)
{
}

ErrorMsg::ErrorMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
    : BaseMsg(title, text, buttons, QMessageBox::Critical)
{
}

int messageDlg(const BaseMsg &message, QWidget *parent)
{
    DialogRequest request;
    request.kind = DialogRequest::Message;
    request.title = message.title();
    request.text = message.text();
    request.buttons = int(message.buttons());
    request.detail = message.detailedText();
    // An answer ends the call here with its button code as given, and nothing appears on screen.
    if (const auto answer = askDialogAnswerer(request))
        return answer->button;
    QMessageBox box(message.icon(), message.title(), message.text(), message.buttons(),
                    parent ? parent : globalDialogParent());
    box.setTextFormat(message.textFormat());
    // NoButton means no preference, and Qt then picks the default button itself.
    if (message.defaultButton() != QMessageBox::NoButton)
        box.setDefaultButton(message.defaultButton());
    if (!message.detailedText().isEmpty())
        box.setDetailedText(message.detailedText());
    if (!message.informativeText().isEmpty())
        box.setInformativeText(message.informativeText());
    return box.exec();
}

ErrorMsg initErrorMessageBox(const QStringList &messages, const QString &title)
{
    ErrorMsg message(title, ErrorTracer::errorListAsHtml(messages));
    // The error list has been turned into HTML, so the format is fixed to rich text instead of
    // being left to detection.
    message.setTextFormat(Qt::RichText);
    return message;
}

QString globalMainWindowObjName()
{
    return QStringLiteral("NorviaMainWindow");
}

QWidget *globalDialogParent()
{
    // No window is active while the application lacks focus, so the main window is looked up by
    // object name next. Null is a valid result and gives a box without a parent.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == globalMainWindowObjName())
            return top;
    return nullptr;
}

} // namespace norvia::gui
