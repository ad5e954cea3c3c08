/*
 * Shows the OGR file dialog for a definition, except for KML and KMZ sources, which get a codec
 * and no dialog.
 */
#include <norvia/ogr/OgrGuiDialogExtension.h>

#include <norvia/ogr/OgrFileDefinitionWidget.h>

#include <norvia/dp/Json.h>
#include <norvia/utils/Paths.h>

#include <QFileInfo>
#include <QTextCodec>

namespace norvia {

bool OgrGuiDialogExtension::canAccept(const dp::JsonDefinition &definition) const
{
    return OgrFileDefinitionWidget::canAccept(definition);
}

int OgrGuiDialogExtension::showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent)
{
    // MIB 106 is UTF-8, so there is no encoding to ask the user for; 1 equals QDialog::Accepted.
    const QFileInfo source(dp::JsonController::source(definition));
    if (utils::hasSuffix(source, QStringList{QStringLiteral("kml"), QStringLiteral("kmz")})) {
        dp::JsonController::setCodec(definition, QString::fromLatin1(QTextCodec::codecForMib(106)->name()));
        return 1;
    }
    return OgrFileDefinitionWidget::showModal(definition, gui, parent);
}

} // namespace norvia
