#pragma once
// The editor page of the font symbol style: symbol font, size, colour,
// rotation, the character (chosen in a CharacterPickerDialog), outline,
// shadow and bold, with a sample frame. The page edits the clone handed to
// setStyle(); every edit emits styleChanged(). U+F020 is no symbol and
// shows as "Нет". A style whose family is not installed leaves the font
// list without a current entry and keeps its family through later edits.

#include <norvia/gui/StyleWidget.h>
#include <norvia/style/FontSymbolStyle.h>

#include <memory>

namespace Ui {
class FontSymbolStyleWidget;
}

namespace norvia {

class FontSymbolStyleWidget : public gui::StyleWidgetTemplate<FontSymbolStyle>
{
    Q_OBJECT
public:
    explicit FontSymbolStyleWidget(QWidget *parent = nullptr);
    ~FontSymbolStyleWidget() override;

    QString widgetName() const override;
    QIcon widgetIcon() const override;
    void setProperties(const QVariantMap &properties) override;

    void onOutline(render::PointStyle::OutlineType type);
    // Makes the picked code the style's symbol, with the font of the controls.
    void onCharacterChanged(uint code);
    // All controls but bold, whose programmatic setChecked() does not click it.
    void blockSignalsFromWidgets(bool block);

protected:
    void updateWidgetData(bool readOnly) override;

private slots:
    void onCharacter();
    void onColor(const QColor &color);
    void onAngle();
    void onShadow(bool checked);
    void onFont(int index);
    void onSize();
    void onBold(bool checked);
    void onNoOutline(bool checked);
    void onBlackOutline(bool checked);
    void onWhiteOutline(bool checked);
    void updateCharacterButtonSymbol(uint character);

private:
    void enableFontSelection();
    void updateWidgetDataImpl(bool readOnly);
    // The chosen entry's family; the style's own while no entry is chosen.
    QString chosenFamily() const;
    QFont fontFromControls(const QString &family) const;

    std::unique_ptr<Ui::FontSymbolStyleWidget> m_ui;
    // The code the character button shows.
    uint m_shownCode = FontSymbolStyle::DefaultSymbol;
};

} // namespace norvia
