#pragma once
// The editor page of the picture symbol style: the picture from the
// samples of one collection (a folder of the process-wide picture search
// path), size in points, colour, and the switches opaque background, apply
// colour and actual size. The page edits the clone handed to setStyle();
// every edit emits styleChanged(). Row r of the sample list is file r of
// the current folder. Every folder added to the search path anywhere in
// the process joins the collection list.

#include <norvia/gui/StyleWidget.h>
#include <norvia/render/Units.h>
#include <norvia/style/PictureSymbolStyle.h>

#include <QModelIndex>
#include <QStringList>

#include <memory>

namespace Ui {
class PictureSymbolStyleWidget;
}

namespace norvia {

class PictureSymbolStyleModel;

class PictureSymbolStyleWidget : public gui::StyleWidgetTemplate<PictureSymbolStyle>
{
    Q_OBJECT
public:
    explicit PictureSymbolStyleWidget(QWidget *parent = nullptr);
    ~PictureSymbolStyleWidget() override;

    QString widgetName() const override;
    void setProperties(const QVariantMap &properties) override;

    // Empties the collection list and fills it again from the search path.
    void initCollections();
    // The name patterns of the folder listing; a change shows at the next folder change.
    void setFilters(const QStringList &filters) { m_filters = filters; }
    void addFilter(const QString &filter) { m_filters.append(filter); }
    void removeFilter(int i);
    // Empty for an index out of range.
    QString filterAt(int i) const { return m_filters.value(i); }
    const QStringList &filters() const { return m_filters; }

    PictureSymbolStyleModel *model() const { return m_model; }
    const QStringList &fileNames() const { return m_fileNames; }

public slots:
    // Adds to the process-wide search path, which announces each new folder.
    void addPath(const QString &path, bool recursively);

protected:
    void updateWidgetData(bool readOnly) override;
    // Shows the size in whole points and makes it the style's.
    void updateUnitSizeWidgetData(const render::UnitSize &size);

private slots:
    void onStyleCollections(int ind);
    void onSymbolSize();
    void onShowBackground(bool checked);
    void onApplyColor(bool checked);
    void onRealSize(bool checked);
    void onColorChanged(const QColor &color);
    void onPictureStyle(const QModelIndex &index);
    void onPathAdded(const QString &path);

private:
    QString currentFolder() const;

    std::unique_ptr<Ui::PictureSymbolStyleWidget> m_ui;
    QStringList m_fileNames;
    QStringList m_filters;
    PictureSymbolStyleModel *m_model;
};

} // namespace norvia
