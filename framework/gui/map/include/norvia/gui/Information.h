#pragma once
// Feature information: the "InfoTool" asks the mediator to show the
// attributes of the feature clicked on the map (or the record a layer of
// objects of its own gives); the information panel
// shows what the mediator holds.

#include <norvia/gui/Tool.h>

#include <norvia/dp/Feature.h>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QTableWidget;
class QLabel;

namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::gui {

class MapView;

// A plug-in's own presentation of some features' information.
class InformationDialogExtension : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class InformationMediator : public QObject
{
    Q_OBJECT
public:
    explicit InformationMediator(const QList<InformationDialogExtension *> &extensions = {},
                                 QObject *parent = nullptr);
    ~InformationMediator() override;

    // The feature shown, with the name of the table it comes from; null after clear().
    dp::FeaturePtr feature() const { return m_feature; }
    QString tableName() const { return m_tableName; }
    // Attribute name and display text of every non-geometry value.
    QList<QPair<QString, QString>> attributes() const;

    void showFeature(const dp::FeaturePtr &feature, const QString &tableName);
    void clear();

signals:
    void featureChanged();

private:
    QList<QPointer<InformationDialogExtension>> m_extensions;
    dp::FeaturePtr m_feature;
    QString m_tableName;
};

class InformationTool : public Tool
{
    Q_OBJECT
public:
    InformationTool(MapView *view, InformationMediator *mediator);
    bool mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<InformationMediator> m_mediator;
};

class InformationToolController : public ToolController
{
    Q_OBJECT
public:
    InformationToolController(InformationMediator *mediator, WidgetManagerService *widgets,
                              plugin::ExtensionManager *extensions, QObject *parent = nullptr);

    bool accepts(ItemView *view) const override;

protected:
    Tool *createTool(ItemView *view) override;

private:
    QPointer<InformationMediator> m_mediator;
};

// The information panel's content.
class InformationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit InformationWidget(InformationMediator *mediator, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }

private:
    void refresh();

    QPointer<InformationMediator> m_mediator;
    QLabel *m_title;
    QTableWidget *m_table;
};

} // namespace norvia::gui
