#pragma once
// The editor page of the 3.0 symbol style: the symbol from a list of every
// symbol of the set, size 1..240 points, colour, and a sample frame. The
// page edits the clone handed to setStyle(); every edit emits
// styleChanged(). Row r of the list is symbol firstSymbol() + r of the
// process-wide symbol manager.

#include <norvia/gui/StyleWidget.h>
#include <norvia/style/Torvel3SymbolStyle.h>

#include <QItemSelection>

#include <memory>

namespace Ui {
class Torvel3SymbolStyleWidget;
}

namespace norvia {

class Torvel3SymbolStyleModel;

class Torvel3SymbolStyleWidget : public gui::StyleWidgetTemplate<Torvel3SymbolStyle>
{
    Q_OBJECT
public:
    explicit Torvel3SymbolStyleWidget(QWidget *parent = nullptr);
    ~Torvel3SymbolStyleWidget() override;

    QString widgetName() const override;
    QIcon widgetIcon() const override;
    void setProperties(const QVariantMap &properties) override;

    Torvel3SymbolStyleModel *model() const { return m_model; }

protected:
    void updateWidgetData(bool readOnly) override;

private slots:
    void onSize();
    void onColor(const QColor &color);
    void onSymbolSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);

private:
    std::unique_ptr<Ui::Torvel3SymbolStyleWidget> m_ui;
    Torvel3SymbolStyleModel *m_model;
};

} // namespace norvia
