/*
 * Paints a sample text in the current style data on a preview background, or the no-preview
 * drawing when there is no data.
 */
#include <norvia/tabgui/TextStylePreview.h>

#include <norvia/style/TorvelTextStyleData.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/tabgui/LineStylePreview.h>

#include <QCoreApplication>
#include <QPainter>

namespace norvia {

TextStylePreview::TextStylePreview(QWidget *parent)
    : QFrame(parent)
    , m_settings(lookUpSettings())
{
}

TextStylePreview::~TextStylePreview() = default;

QString TextStylePreview::text()
{
    // The Russian literal is both the fallback text and the lookup key for translations, so
    // editing it detaches existing ones.
    return QCoreApplication::translate("TextStylePreview",
                                       "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ \nабвгдеёжзийклмнопрстуфхцчшщъыьэюя \n"
                                       "0123456789 \n!@#$%^&*()_+~`",
                                       "Образец в окне настроек стиля текста");
}

void TextStylePreview::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const int w = width();
    const int h = height();
    const QRect rect(0, 0, w, h);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect, previewBackground(m_settings));
    // Tested after the background is filled, so both outcomes share it.
    if (!m_data) {
        drawNoPreview(painter, rect);
        return;
    }
    geometry::TextImpl sample(nullptr);
    sample.setText(text());
    // The box is given with y down; toggling puts the text upright on the screen.
    sample.setToggledRect(QRectF(4, 3, w - 8, h - 6), 0);
    sample.toggleOrientation();
    m_data->drawText(sample, painter);
}

} // namespace norvia
