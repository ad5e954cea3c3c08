#pragma once
// A plug-in's action that opens data of its provider in its own way (a
// folder, a service) instead of through a file: the main window makes the
// action, runs openDataObject when it is triggered, shows every object the
// extension reports through dataObjectReady() and records the files it names
// through needAddToRecently().

#include <norvia/gui/ActionManager.h>

#include <norvia/dp/DataCatalog.h>

class QWidget;

namespace norvia {
class Gui;
}

namespace norvia::gui {

class DataObjectOpenerExtension : public ActionExtension
{
    Q_OBJECT
public:
    DataObjectOpenerExtension(const QString &providerId, const QString &actionId, const RibbonActionInfo &info,
                              QObject *parent = nullptr);
    ~DataObjectOpenerExtension() override;

    const QString &providerId() const { return m_providerId; }
    // Finds the provider by its id in the Gui and opens through it.
    void open(Gui &gui, QWidget *parent);
    virtual void openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent) = 0;

signals:
    void dataObjectReady(const std::shared_ptr<norvia::dp::DataObject> &object);
    // A file the opening wrote (such as a TAB file of a service) for the recent files.
    void needAddToRecently(const QString &path);

protected:
    // An action of the extension's own; none: the base's plain action.
    virtual QAction *createOpenerAction(QObject *parent) const;
    QAction *createAction_impl(QObject *parent) const override;

private:
    QString m_providerId;
};

} // namespace norvia::gui
