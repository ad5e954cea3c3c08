#pragma once
// Decides whether document windows and the application may close now: not
// while a user interaction runs; panels handed over as hidden stay hidden
// when the window state is restored. The exporter saves data a closing
// window would lose.

#include <QList>
#include <QObject>
#include <QPointer>

class QDockWidget;

#include <memory>

namespace norvia::dp {
class DataObject;
class DataObjectRef;
} // namespace norvia::dp

namespace norvia::gui {

class UserInteractionMediator;
class WidgetManagerService;

class DataObjectExporter
{
public:
    virtual ~DataObjectExporter();
    // True when the object was exported (the caller may then close it);
    // with openResult the user is offered to open what was written.
    virtual bool exportDataObject(const std::shared_ptr<dp::DataObject> &object, bool openResult) = 0;
};

class CloseRequestArbiter : public QObject
{
    Q_OBJECT
public:
    explicit CloseRequestArbiter(WidgetManagerService *widgets, QObject *parent = nullptr);
    ~CloseRequestArbiter() override;

    WidgetManagerService *widgetManager() const { return m_widgets; }
    void setInteractionFilter(UserInteractionMediator *mediator);
    void addHiddenPanel(QDockWidget *dock);
    QList<QDockWidget *> hiddenPanels() const;
    void setExporter(DataObjectExporter *exporter) { m_exporter = exporter; }
    DataObjectExporter *exporter() const { return m_exporter; }

    // False while a user interaction is under way.
    bool mayClose() const;

public slots:
    // Passes the request on as doClose() unless closing must wait.
    void onCloseRequest(const QList<std::shared_ptr<norvia::dp::DataObjectRef>> &refs);

signals:
    void doClose(const QList<std::shared_ptr<norvia::dp::DataObjectRef>> &refs);

protected:
    // Watched windows do not close while a user interaction is under way.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<WidgetManagerService> m_widgets;
    QPointer<UserInteractionMediator> m_interaction;
    QList<QPointer<QDockWidget>> m_hidden;
    DataObjectExporter *m_exporter = nullptr;
};

} // namespace norvia::gui
