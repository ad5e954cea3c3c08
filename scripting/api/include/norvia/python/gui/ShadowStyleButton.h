#pragma once
// A script's style button and console pane: a button of the script's shows
// the sample of the style it holds and edits it in the program's style
// dialog; the console runs what is typed in the interpreter the module
// hands it.

#include <norvia/gui/PythonConsoleWidget.h>
#include <norvia/gui/StyledButtonContainer.h>
#include <norvia/python/gui/WidgetMaker.h>
#include <norvia/python/style/ShadowStyle.h>

#include <QObject>
#include <QPixmap>
#include <QPointer>

class QAbstractButton;

namespace norvia::python::gui {

class ShadowGui;

class ShadowStyleButton : public QObject
{
    Q_OBJECT
public:
    // With an empty or no style the button holds none until set_style.
    explicit ShadowStyleButton(QAbstractButton *button, const style::ShadowStyle *shadowStyle = nullptr);
    ~ShadowStyleButton() override;

    // The button holds the wrapped style itself, shared with the script.
    void set_style(const style::ShadowStyle &newStyle);
    // The style the button holds now (null for none); scripts get a new wrapper of it.
    static style::StylePtr get_style(const ShadowStyleButton &btn);
    QPixmap pixmap() const;
    void reinitPixmap();
    norvia::gui::StyledButtonContainer *container() const { return m_container.data(); }

signals:
    void styleChanged();

private:
    norvia::gui::StyledButtonContainer &live() const;

    QPointer<norvia::gui::StyledButtonContainer> m_container;
};

class ShadowPythonConsoleWidget
{
public:
    using Maker = WidgetMaker<norvia::gui::PythonConsoleWidget, QWidget *>;
    explicit ShadowPythonConsoleWidget(const ShadowGui *gui, const Maker &make = Maker());
    virtual ~ShadowPythonConsoleWidget();
    static ShadowPythonConsoleWidget *create(const ShadowGui *gui);

    // None once something else deleted it.
    norvia::gui::PythonConsoleWidget *widget() const { return m_widget.data(); }

private:
    QPointer<norvia::gui::PythonConsoleWidget> m_widget;
};

} // namespace norvia::python::gui
