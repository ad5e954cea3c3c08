/*
 * Offers the photo import as one ribbon action: a single extension ties the action id, the
 * controller type and a callback that dresses the QAction.
 */
#include "Quilp.h"

#include <norvia/exif/CreatePointsByExifActionController.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/EditorExtensions.h>

namespace norvia {

plugin::ExtensionList Quilp::createExtensions()
{
    const QIcon icon = QIcon::fromTheme(QStringLiteral("pointsByExif"));
    const QString text = tr("Точки по файлам");
    const QString toolTip = tr("Создать таблицу точечных объектов по данным о местоположении (EXIF), содержащихся в "
                               "медиафайлах. Например, в фотографиях.");
    auto *extension =
        new gui::ControllerExtensionTemplate<gui::ActionControllerExtension, CreatePointsByExifActionController>(
            gui::ActionIds::CreatePointsByExif,
            gui::RibbonActionInfo{QString(), QString(), gui::RibbonId::Category::Element},
            [icon, text, toolTip](QAction *action) {
                // The callback may run after createExtensions has returned, so it holds copies of
                // the icon and the texts.
                action->setIcon(icon);
                action->setText(text);
                action->setShortcut(QKeySequence());
                action->setToolTip(toolTip);
            });
    // By Qt's parent rule the controller is deleted with the extension, which itself stays without
    // a parent.
    if (QObject *controller = extension->controller())
        controller->setParent(extension);
    plugin::ExtensionList list;
    list << extension;
    return list;
}

} // namespace norvia
