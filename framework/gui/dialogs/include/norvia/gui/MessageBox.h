#pragma once
// Message boxes: a message is a value (kind, title, text, buttons) shown by
// messageDlg(), which answers the pressed QMessageBox::StandardButton
// (Yes 0x4000, Ok 0x400). A dialog answerer, when set, answers instead.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace norvia::gui {

class BaseMsg
{
public:
    // The application's title for boxes that name none.
    static const QString DefaultTitle;

    BaseMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::Icon icon = QMessageBox::Information);
    virtual ~BaseMsg();

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QMessageBox::StandardButtons buttons() const { return m_buttons; }
    QMessageBox::Icon icon() const { return m_icon; }
    QMessageBox::StandardButton defaultButton() const { return m_default; }
    void setDefaultButton(QMessageBox::StandardButton button) { m_default = button; }
    QString detailedText() const { return m_detail; }
    void setDetailedText(const QString &text) { m_detail = text; }
    // The line under the text.
    QString informativeText() const { return m_informative; }
    void setInformativeText(const QString &text) { m_informative = text; }
    // Escaped HTML texts say so: a box guesses plain for a text without tags.
    Qt::TextFormat textFormat() const { return m_format; }
    void setTextFormat(Qt::TextFormat format) { m_format = format; }

private:
    QString m_title;
    QString m_text;
    QMessageBox::StandardButtons m_buttons;
    QMessageBox::Icon m_icon;
    QMessageBox::StandardButton m_default = QMessageBox::NoButton;
    QString m_detail;
    QString m_informative;
    Qt::TextFormat m_format = Qt::AutoText;
};

// Yes and No, question icon.
class QuestionMsg : public BaseMsg
{
public:
    QuestionMsg(const QString &title, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);
};

class WarningMsg : public BaseMsg
{
public:
    WarningMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
};

// Ok, critical icon.
class ErrorMsg : public BaseMsg
{
public:
    ErrorMsg(const QString &title, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
};

// The pressed button; the box's parent is globalDialogParent() unless given.
int messageDlg(const BaseMsg &message, QWidget *parent = nullptr);

// An error box listing the messages of an exception chain
// (ErrorTracer::traceFatalError()), outermost first.
ErrorMsg initErrorMessageBox(const QStringList &messages, const QString &title = BaseMsg::DefaultTitle);

// The widget dialogs without an explicit parent belong to: the active
// window, else the main window (object name globalMainWindowObjName()).
QWidget *globalDialogParent();
QString globalMainWindowObjName();

} // namespace norvia::gui
