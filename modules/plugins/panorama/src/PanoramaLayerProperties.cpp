/*
 * Holds a kit layer's display settings and turns view type and node display into workspace text
 * and back. The background colour is stored without alpha, whether it comes from the application
 * settings, a TAB file or a caller.
 */
#include "PanoramaLayerProperties.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>

#include <QRegularExpression>

namespace norvia::render {

PanoramaLayerProperties::PanoramaLayerProperties()
{
    QColor background(224, 224, 224);
    if (const TypedSettings *settings = serviceLocator.get<TypedSettings>()) {
        const QColor stored = settings->value(TypedSettings::Key::MapBackgroundColor).value<QColor>();
        if (stored.isValid())
            background = stored;
    }
    setTransparentColor(background.rgb());
    m_raster.useTransparentColor = true;
}

QString PanoramaLayerProperties::extendedAttributes() const
{
    // The lowest bit is the nodes flag: view type 3 with nodes gives 3 * 2 + 1 = 7, and reading 7
    // gives 7 % 2 = 1 and 7 / 2 = 3.
    return QStringLiteral("viewtype:%1;").arg(m_viewType * 2 + (m_showNodes ? 1 : 0));
}

void PanoramaLayerProperties::setExtendedAttributes(const QString &text)
{
    if (text.isEmpty())
        return;
    static const QRegularExpression pattern(QStringLiteral("viewtype:(\\d+);"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Text without the part leaves both values as they were.
    if (!match.hasMatch())
        return;
    const int number = match.captured(1).toInt();
    m_showNodes = number % 2 == 1;
    m_viewType = number / 2;
}

std::shared_ptr<LayerProperties> PanoramaLayerProperties::clone() const
{
    return std::make_shared<PanoramaLayerProperties>(*this);
}

void PanoramaLayerProperties::setRasterSettings(const dp::RasterDisplaySettings &settings)
{
    // Kept aside because the assignment replaces the colour along with the other settings.
    const QColor background = m_raster.transparentColor;
    m_raster = settings;
    if (!m_raster.transparentColor.isValid())
        m_raster.transparentColor = background;
    setTransparentColor(m_raster.transparentColor.rgb());
}

void PanoramaLayerProperties::setViewType(int type)
{
    m_viewType = type;
    // Leaving the printer view does not bring the nodes back.
    if (type == PanoramaPrinterView)
        m_showNodes = false;
}

} // namespace norvia::render
