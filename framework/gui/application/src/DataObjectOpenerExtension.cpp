/*
 * Opens a data object through the provider with the stored id and makes the action for it. An
 * action from createOpenerAction() is preferred; the default gives null, which leads to the plain
 * action of ActionExtension.
 */
#include <norvia/gui/DataObjectOpenerExtension.h>

#include <norvia/Gui.h>
#include <norvia/dp/DataProvider.h>

#include <QAction>

namespace norvia::gui {

DataObjectOpenerExtension::DataObjectOpenerExtension(const QString &providerId, const QString &actionId,
                                                     const RibbonActionInfo &info, QObject *parent)
    : ActionExtension(actionId, info, parent), m_providerId(providerId)
{
}

DataObjectOpenerExtension::~DataObjectOpenerExtension() = default;

void DataObjectOpenerExtension::open(Gui &gui, QWidget *parent)
{
    openDataObject(gui.dataProviderManager()->providerById(m_providerId), gui.dataCatalog(), &gui, parent);
}

QAction *DataObjectOpenerExtension::createOpenerAction(QObject *) const { return nullptr; }

QAction *DataObjectOpenerExtension::createAction_impl(QObject *parent) const
{
    if (QAction *own = createOpenerAction(parent)) {
        // The main window finds and places it by its id.
        if (own->objectName().isEmpty())
            own->setObjectName(actionId());
        // Called here because this path passes by the base createAction_impl(), which otherwise
        // customizes the action.
        customizeAction(own);
        return own;
    }
    return ActionExtension::createAction_impl(parent);
}

} // namespace norvia::gui
