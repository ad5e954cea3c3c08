#pragma once
// The settings page of an OGR file before it is opened or created: the code
// page of its text (remembered under "plugins/ogr/gui/lastCharset"), for a
// shapefile without ".prj" and for GML the coordinate system, and for an
// existing shapefile the offers to write its ".prj" and to build its spatial
// index. Filled once from a definition; writing the choices back into a
// definition also writes the ".prj" and builds the index (as a task behind a
// progress dialog). GUI thread only.

#include <norvia/ogr/OgrExport.h>

#include <norvia/geometry/CoordSystemFwd.h>

#include <QFileInfo>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QFormLayout;
class QLabel;
class QSettings;

namespace norvia {

class Gui;
class OgrFileDefinition;

namespace dp {
class JsonDefinition;
}

class NORVIA_OGR_EXPORT OgrFileDefinitionWidget : public QWidget
{
    Q_OBJECT
public:
    static const char *const LastCharsetKey;

    explicit OgrFileDefinitionWidget(QWidget *parent = nullptr);
    ~OgrFileDefinitionWidget() override;

    // The settings of the application; without them nothing is remembered.
    void useGUI(Gui *gui);
    void useSettings(QSettings *settings) { m_settings = settings; }

    // The remembered charset wins over the definition's codec.
    OgrFileDefinitionWidget &operator<<(const OgrFileDefinition &definition);
    // The code page found in an existing file wins over the remembered one.
    OgrFileDefinitionWidget &operator<<(const dp::JsonDefinition &definition);
    // The chosen system reaches only the ".prj".
    OgrFileDefinitionWidget &operator>>(OgrFileDefinition &definition);
    OgrFileDefinitionWidget &operator>>(dp::JsonDefinition &definition);

    // Definitions to be opened with the OGR provider.
    static bool canAccept(const dp::JsonDefinition &definition);

    // The text of the warning about attribute names; empty without one.
    QString warningText() const;
    void addFilenameToTitle(const QFileInfo &file);
    bool isValid() const { return true; }
    const cs::CoordSystemPtr &coordSystem() const { return m_coordSystem; }

    // Fills a page from the definition and, unless the parent is disabled,
    // shows it in a dialog: 1 when the choices were written back, else the
    // dialog's result (0 when cancelled).
    static int showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent);

public slots:
    void validateCharset(const QString &charset);
    void sl_coordSystemUpdated(std::shared_ptr<cs::CoordSystem> system);

private:
    void tryToAddCoordSystemDialog(const QFileInfo &file);
    void tryToAddCreateSpatialIndex(const QFileInfo &file);
    void tryToSaveShpCoordSystem(const QFileInfo &file) const;
    void tryToCreateSpatialIndex(const QFileInfo &file) const;
    QString charset() const;
    void rememberCharset() const;
    QString rememberedCharset() const;

    QStringList m_attributeNames;
    QSettings *m_settings = nullptr;
    QLabel *m_warning = nullptr;
    cs::CoordSystemPtr m_coordSystem;
    QCheckBox *m_prjBox = nullptr;
    QCheckBox *m_indexBox = nullptr;
    QFormLayout *m_layout;
};

// The system of the data set at path as GDAL reads it (the data set's, else
// its first layer's), through its CoordSys clause; null when there is none.
NORVIA_OGR_EXPORT cs::CoordSystemPtr tryToDetectCoordSystemForFile(const QString &path);

// The statement that builds a shapefile's spatial index, the layer name quoted as GDAL's parser reads it.
NORVIA_OGR_EXPORT QByteArray spatialIndexStatement(const QString &layerName);

} // namespace norvia
