/*
 * Lets the user choose the charset of an OGR file and, where they apply, its coordinate system, a
 * .prj file and a spatial index. operator<< reads a definition and adds the rows that suit the
 * file; operator>> writes the choices back and then creates the requested companion files. The
 * optional checkboxes stay null when their row was not added, and later steps test for that. Load
 * a widget once, since another operator<< would add to the title and could repeat rows. useGUI
 * must come before loading, because the remembered charset is read there.
 */
#include <norvia/ogr/OgrFileDefinitionWidget.h>

#include <norvia/gui/SettingsPageDialog.h>

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrTableSchemaDriver.h>
#include <norvia/ogr/ShpExportTarget.h>
#include <norvia/ogr/ShpJsonDefinitionController.h>

#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/JsonDataCreationController.h>
#include <norvia/gui/CharsetSelector.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/Theme.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/Text.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QTextCodec>
#include <QThread>
#include <QVBoxLayout>

#include <gdal.h>
#include <ogr_srs_api.h>

namespace norvia {

const char *const OgrFileDefinitionWidget::LastCharsetKey = "plugins/ogr/gui/lastCharset";

namespace {

const QString WarningStyle = QStringLiteral("color:#9F6000");

// A shapefile whose companion of that suffix is missing or unreadable; other files lack nothing.
bool lacksCompanion(const QFileInfo &file, const QString &suffix)
{
    if (!utils::hasSuffix(file, QStringLiteral("shp")))
        return false;
    // Opening the file tests that it can be read; the QFile closes it again on leaving the
    // function.
    QFile companion(utils::findExistingFileWithExtension(file, suffix).absoluteFilePath());
    return !companion.exists() || !companion.open(QIODevice::ReadOnly);
}

// Tries the text as a tagged string first and as a prj string second. Empty text, no factory or an
// exception gives null, which lets the caller go on to detect a system from the file.
cs::CoordSystemPtr systemOfJson(const QString &prj)
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (prj.isEmpty() || !factory)
        return nullptr;
    try {
        const cs::CoordSystemPtr system = factory->createFromTaggedString(prj);
        return system ? system : factory->createFromPrj(prj);
    } catch (const std::exception &e) {
        LOG_ERROR() << e.what();
        return nullptr;
    }
}

// Runs inside the background task, so it opens its own dataset from the path and shares no handle
// with the widget.
void buildSpatialIndex(const QString &path)
{
    const QFileInfo file(path);
    // Update mode is needed because the index is written next to the shapefile.
    const handles::GdalDataset dataset(
        GDALOpenEx(file.absoluteFilePath().toUtf8().constData(), GDAL_OF_UPDATE | GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!dataset) {
        LOG_ERROR() << "Create spatial index:" << CPLGetLastErrorMsg();
        return;
    }
    // A shapefile's layer is named after the file without its last suffix: "a.b.shp" has the layer
    // "a.b", so baseName(), which gives "a", would not do.
    const QByteArray statement = spatialIndexStatement(file.completeBaseName());
    // A null result does not mean failure, as statements without rows return null too. Success is
    // therefore judged below by whether the .qix file exists.
    if (OGRLayerH result = GDALDatasetExecuteSQL(dataset.get(), statement.constData(), nullptr, nullptr))
        GDALDatasetReleaseResultSet(dataset.get(), result);
    if (!utils::findExistingFileWithExtension(file, QStringLiteral("qix")).exists())
        NotificationManager::staticPush(QString(),
                                        OgrFileDefinitionWidget::tr("Ошибка при создании индекса для '%1'")
                                            .arg(file.completeBaseName()),
                                        Notification::Warning, 5000);
}

} // namespace

// Builds the statement with the name quoted for OGR SQL. Backslashes are doubled before quotes are
// escaped; in the other order the backslashes added for the quotes would be doubled as well. For
// example, the name a"b becomes "a\"b" in the statement.
QByteArray spatialIndexStatement(const QString &layerName)
{
    QString quoted = layerName;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("CREATE SPATIAL INDEX ON \"%1\"").arg(quoted).toUtf8();
}

// Reads the spatial reference of the dataset or, failing that, of its first layer, and converts it
// through a MapInfo CoordSys clause. Null means that nothing usable was found; exceptions are
// logged and do not reach the caller.
cs::CoordSystemPtr tryToDetectCoordSystemForFile(const QString &path)
{
    try {
        const handles::GdalDataset dataset(
            GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        if (!dataset)
            return nullptr;
        // Both lookups return borrowed references: they must not be released and are valid only
        // while the dataset is open.
        OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset.get());
        if (!srs && GDALDatasetGetLayerCount(dataset.get()) > 0)
            srs = OGR_L_GetSpatialRef(GDALDatasetGetLayer(dataset.get(), 0));
        if (!srs)
            return nullptr;
        char *clause = nullptr;
        const OGRErr error = OSRExportToMICoordSys(srs, &clause);
        // The handle takes over the allocated clause before the error check, so the early return
        // below does not leak it. A null clause becomes an empty string.
        const QString text = QString::fromUtf8(handles::CplText(clause).get());
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        if (error != OGRERR_NONE || text.isEmpty() || !factory)
            return nullptr;
        return factory->createFromPrj(text);
    } catch (const std::exception &e) {
        LOG_ERROR() << e.what();
        return nullptr;
    }
}

OgrFileDefinitionWidget::OgrFileDefinitionWidget(QWidget *parent) : QWidget(parent), m_layout(new QFormLayout(this))
{
    setWindowTitle(tr("Настройки файла OGR"));
    // Later code finds this selector with findChild and does not test the result, so it must
    // remain a child of the widget.
    auto *selector = new gui::CharsetSelector(Qt::Horizontal, this);
    m_layout->addRow(selector);
    selector->setFixedHeight(selector->sizeHint().height());
    connect(selector, &gui::CharsetSelector::currentCharsetChanged, this, &OgrFileDefinitionWidget::validateCharset);
}

OgrFileDefinitionWidget::~OgrFileDefinitionWidget() = default;

void OgrFileDefinitionWidget::useGUI(Gui *gui)
{
    // Without a Gui there are no settings, and the charset is neither recalled nor remembered.
    m_settings = gui ? gui->settings() : nullptr;
}

bool OgrFileDefinitionWidget::canAccept(const dp::JsonDefinition &definition)
{
    return dp::JsonController::openWith(definition) == OgrDataProvider::Id;
}

QString OgrFileDefinitionWidget::charset() const
{
    return findChild<gui::CharsetSelector *>()->currentCharset();
}

QString OgrFileDefinitionWidget::rememberedCharset() const
{
    return m_settings ? m_settings->value(QLatin1String(LastCharsetKey)).toString() : QString();
}

void OgrFileDefinitionWidget::rememberCharset() const
{
    if (m_settings)
        m_settings->setValue(QLatin1String(LastCharsetKey), charset());
}

OgrFileDefinitionWidget &OgrFileDefinitionWidget::operator<<(const OgrFileDefinition &definition)
{
    const QFileInfo file(definition.path());
    addFilenameToTitle(file);
    const QString remembered = rememberedCharset();
    // The charset last accepted by the user takes precedence over the definition's codec here.
    findChild<gui::CharsetSelector *>()->setCharset(
        remembered.isEmpty() ? QString::fromLatin1(definition.codec()->name()) : remembered);
    // Must be set before the coordinate system row is added, which searches for a system only if
    // none is known.
    m_coordSystem = definition.defaultCoordSystem();
    tryToAddCoordSystemDialog(file);
    tryToAddCreateSpatialIndex(file);
    return *this;
}

// Unlike the overload above, this one prefers the encoding found in the file. The order is
// detected, remembered, named in the definition, then "utf8". A shapefile with no declared
// encoding and nothing remembered thus gets the definition's codec.
OgrFileDefinitionWidget &OgrFileDefinitionWidget::operator<<(const dp::JsonDefinition &definition)
{
    m_coordSystem = systemOfJson(dp::JsonController::prj(definition));
    const QFileInfo file(dp::JsonController::source(definition));
    addFilenameToTitle(file);
    QString detected;
    if (utils::hasSuffix(file, QStringLiteral("shp"))) {
        const int mib = ShpExportTarget::getShapeEncoding(file);
        // A MIB of 0 means that no encoding was found.
        if (QTextCodec *codec = mib ? QTextCodec::codecForMib(mib) : nullptr)
            detected = QString::fromLatin1(codec->name());
    } else if (utils::hasSuffix(file, QStringList{QStringLiteral("json"), QStringLiteral("geojson")})) {
        if (QTextCodec *codec = utils::codecForTextFile(file.absoluteFilePath()))
            detected = QString::fromLatin1(codec->name());
    }
    tryToAddCoordSystemDialog(file);
    if (utils::hasSuffix(file, QStringLiteral("shp")))
        tryToAddCreateSpatialIndex(file);
    if (detected.isEmpty()) {
        detected = rememberedCharset();
        if (detected.isEmpty()) {
            const QString named = dp::JsonController::codec(definition);
            detected = named.isEmpty() ? QStringLiteral("utf8") : named;
        }
    }
    // The names are stored before setCharset so that the change it signals is checked against
    // them. While the list is empty, validateCharset does nothing.
    if (dp::JsonDataCreationController::create(definition, false) && utils::hasSuffix(file, QStringLiteral("shp")))
        m_attributeNames = ShpJsonDefinitionController::attributeNames(definition);
    findChild<gui::CharsetSelector *>()->setCharset(detected);
    return *this;
}

OgrFileDefinitionWidget &OgrFileDefinitionWidget::operator>>(OgrFileDefinition &definition)
{
    rememberCharset();
    // An unknown charset name leaves the definition's codec as it was.
    definition.setCodecByName(charset().toLocal8Bit().constData());
    tryToSaveShpCoordSystem(QFileInfo(definition.path()));
    tryToCreateSpatialIndex(QFileInfo(definition.path()));
    return *this;
}

OgrFileDefinitionWidget &OgrFileDefinitionWidget::operator>>(dp::JsonDefinition &definition)
{
    rememberCharset();
    QTextCodec *codec = QTextCodec::codecForName(charset().toLatin1());
    // Stores the codec's own name, not the text from the selector; an unknown charset is stored as
    // an empty string.
    dp::JsonController::setCodec(definition, codec ? QString::fromLatin1(codec->name()) : QString());
    dp::JsonController::setPrj(definition, m_coordSystem ? m_coordSystem->prjStr() : QString());
    const QFileInfo file(dp::JsonController::source(definition));
    tryToSaveShpCoordSystem(file);
    tryToCreateSpatialIndex(file);
    return *this;
}

QString OgrFileDefinitionWidget::warningText() const
{
    return m_warning ? m_warning->text() : QString();
}

void OgrFileDefinitionWidget::addFilenameToTitle(const QFileInfo &file)
{
    setWindowTitle(windowTitle() + QStringLiteral(" [") + file.fileName() + QStringLiteral("]"));
}

// Checks the attribute names against the chosen charset and shows the errors in a label, which is
// created on the first check. An unknown charset leaves the driver's own codec in use.
void OgrFileDefinitionWidget::validateCharset(const QString &charsetName)
{
    if (m_attributeNames.isEmpty())
        return;
    if (!m_warning) {
        m_warning = new QLabel(this);
        m_warning->setObjectName(QStringLiteral("warningLabel"));
        m_warning->setWordWrap(true);
        m_warning->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_warning->setStyleSheet(QStringLiteral("color:%0").arg(theme::warningText().name()));
        m_layout->addRow(m_warning);
    }
    ShpTableSchemaDriver driver;
    if (QTextCodec *codec = utils::codecForName(charsetName))
        driver.setTextCodec(codec);
    const QStringList errors = driver.shpAttributeNameErrors(m_attributeNames);
    // Errors become separate paragraphs: "A" and "B" join to "A</p><p style=...>B" inside the
    // outer paragraph. Passing both arguments in one arg() call keeps percent signs in the error
    // text from being taken as placeholders.
    m_warning->setText(QStringLiteral("<p style=\"%0\">%1</p>")
                           .arg(WarningStyle, errors.join(QStringLiteral("</p><p style=\"%0\">").arg(WarningStyle))));
}

void OgrFileDefinitionWidget::sl_coordSystemUpdated(std::shared_ptr<cs::CoordSystem> system)
{
    m_coordSystem = std::move(system);
    // The checkbox exists only for some shapefiles, and without a system there is nothing to write
    // to a .prj.
    if (m_prjBox)
        m_prjBox->setEnabled(bool(m_coordSystem));
}

// Adds the coordinate system row for a shapefile without a readable .prj and for any .gml file.
// The initial system is the definition's, else the one detected in the file, else WGS 84
// latitude/longitude.
void OgrFileDefinitionWidget::tryToAddCoordSystemDialog(const QFileInfo &file)
{
    const bool shapefileWithoutPrj = lacksCompanion(file, QStringLiteral("prj"));
    if (!shapefileWithoutPrj && !utils::hasSuffix(file, QStringLiteral("gml")))
        return;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Координатная система:"), this);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto *button = new gui::OrvexButton(this);
    button->setObjectName(QStringLiteral("orvexButton"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(label);
    row->addWidget(button);
    m_layout->addRow(row);
    if (!m_coordSystem) {
        m_coordSystem = tryToDetectCoordSystemForFile(file.absoluteFilePath());
        if (!m_coordSystem) {
            if (const auto factory = cs::OrvexFactory::defaultOrvexFactory())
                m_coordSystem = factory->latLongWgs84CoordSystem();
        }
    }
    const cs::CoordSystemPtr shown = m_coordSystem;
    button->setCoordSystem(shown);
    // Connected after the initial value is set, so that setting it does not call the slot.
    connect(button, &gui::OrvexButton::coordSystemUpdated, this, &OgrFileDefinitionWidget::sl_coordSystemUpdated);
    // A .gml file gets the button but no checkbox, and neither does a shapefile that does not
    // exist yet.
    if (shapefileWithoutPrj && file.exists()) {
        m_prjBox = new QCheckBox(tr("Генерировать prj файл"), this);
        m_prjBox->setObjectName(QStringLiteral("prjBox"));
        m_prjBox->setEnabled(bool(m_coordSystem));
        // On by default when a system is known, so accepting the page unchanged writes the .prj.
        m_prjBox->setChecked(bool(m_coordSystem));
        m_layout->addRow(m_prjBox);
    }
}

// Offers the index only for an existing file whose .qix is missing or unreadable. It is off by
// default, so building it takes a deliberate choice.
void OgrFileDefinitionWidget::tryToAddCreateSpatialIndex(const QFileInfo &file)
{
    if (!file.exists() || !utils::hasSuffix(file, QStringList{QStringLiteral("shp"), QStringLiteral("shz")})
        || !lacksCompanion(file, QStringLiteral("qix")))
        return;
    m_indexBox = new QCheckBox(tr("Генерировать индексный файл"), this);
    m_indexBox->setObjectName(QStringLiteral("indexBox"));
    m_indexBox->setChecked(false);
    m_layout->addRow(m_indexBox);
}

// The checkbox was added only if no readable .prj was found on loading, so one that was present
// then is not truncated here.
void OgrFileDefinitionWidget::tryToSaveShpCoordSystem(const QFileInfo &file) const
{
    if (!m_coordSystem || !m_prjBox || !m_prjBox->isChecked())
        return;
    const QString path = utils::makeByExtension(file, QStringLiteral("prj"), QString()).absoluteFilePath();
    QFile prj(path);
    if (!prj.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The failure is only logged, and operator>> continues with the spatial index.
        LOG_ERROR() << utils::pathOpenError(tr("Ошибка создания файла '%0'%1"), path, QStringLiteral(". "));
        return;
    }
    prj.write(m_coordSystem->exportToWkt().toUtf8() + '\n');
}

void OgrFileDefinitionWidget::tryToCreateSpatialIndex(const QFileInfo &file) const
{
    if (!m_indexBox || !m_indexBox->isChecked())
        return;
    gui::ProgressElement *dialog = gui::ProgressElementFactory::makeDialog(
        gui::ProgressSpec(QString(), QApplication::activeWindow(), gui::ProgressSpec::Cancelable, tr("Построение индекса.")));
    const QString path = file.absoluteFilePath();
    // The pool owns the task; the dialog closes when it finishes, also before the dialog starts.
    auto *task = new concurrent::FunctionTask<void>([path] { buildSpatialIndex(path); });
    // The future is taken before the task is handed over, because the pool owns the task from then
    // on and it must not be touched again.
    auto future = task->future();
    gui::startWithProgress(task, dialog);
    try {
        future.get();
    } catch (const std::exception &e) {
        // A failed build is logged and goes no further, so the settings are still accepted.
        LOG_ERROR() << e.what();
    }
}

// Passes the Gui to the page through a callback, as the page itself is created inside
// showSettingsPage.
int OgrFileDefinitionWidget::showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent)
{
    return gui::showSettingsPage<OgrFileDefinitionWidget>(definition, parent,
                                                          [gui](OgrFileDefinitionWidget &page) { page.useGUI(gui); });
}

} // namespace norvia
