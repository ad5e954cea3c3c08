/*
 * Lets the user create or edit a tile connection and hands the result back as a JSON definition.
 * The nested Ui struct builds the widgets and layout. The first constructor fills them with
 * defaults and wires the signals, and the second runs it and then overwrites the fields from an
 * existing definition. The Ok button does not close the dialog directly: checkAndAccept tests the
 * extent and then the text fields, and only then accepts, after which definition() gathers the
 * field values. Credentials take a separate path, since onAuthReset stores them in the settings
 * under the address and they do not enter the JSON.
 */
#include <norvia/tms/TmsItemEditDialog.h>

#include <norvia/tms/TmsDefinition.h>

#include <norvia/ServiceLocator.h>
#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/gui/BoundingRectWidget.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/yarvik/WebParameterList.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>

namespace norvia {

const QString TmsItemEditDialog::DefaultServerKey = QStringLiteral("Tms/DefaultTileServer");

namespace {

// Half the side of the square EPSG:3857 world, in metres: pi times the 6378137 m earth radius. The
// default extent runs from minus this value to plus this value on both axes.
constexpr double WorldHalf = 20037508.3428;
const QString ServersGroup = QStringLiteral("tms");

// The host comes from the settings if the key is set there, otherwise from the fallback. The
// appended path begins with a slash, so the stored host is expected to end without one.
QString defaultTemplate()
{
    const QString host = QSettings().value(TmsItemEditDialog::DefaultServerKey, QStringLiteral("https://tiles.example.org")).toString();
    return host + QStringLiteral("/osm/{LEVEL}/{ROW}/{COL}.png");
}

// Ignores letter case, so "{level}" satisfies "{LEVEL}". An empty key list gives true.
bool containsAll(const QString &text, std::initializer_list<const char *> keys)
{
    return std::all_of(keys.begin(), keys.end(),
                       [&](const char *key) { return text.contains(QLatin1String(key), Qt::CaseInsensitive); });
}

} // namespace

// The pointers have no value until setup runs. The widgets belong to the dialog through Qt
// parenting, so destroying this struct does not delete them.
struct TmsItemEditDialog::Ui
{
    QLineEdit *leName;
    QLineEdit *leUrl;
    QSpinBox *sbMin;
    QSpinBox *sbMax;
    QComboBox *cbTileSize;
    QLineEdit *leWatermark;
    gui::OrvexButton *btnCoordSystem;
    QGroupBox *groupBox;
    gui::BoundingRectWidget *bboxWidget;
    QPushButton *pbAuth;
    QDialogButtonBox *buttonBox;

    void setup(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("TmsItemEditDialog"));
        dialog->resize(726, 377);
        dialog->setWindowTitle(TmsItemEditDialog::tr("Редактировать подключение"));
        // Returns the widget with its concrete type, so creation, naming and assignment to the
        // typed member fit in one expression.
        const auto named = [](auto *widget, const char *name) {
            widget->setObjectName(QLatin1String(name));
            return widget;
        };
        leName = named(new QLineEdit(TmsItemEditDialog::tr("New connection 1"), dialog), "leName");
        leName->setPlaceholderText(TmsItemEditDialog::tr("Название подключения"));
        leName->setClearButtonEnabled(true);
        leUrl = named(new QLineEdit(defaultTemplate(), dialog), "leUrl");
        leUrl->setClearButtonEnabled(false);
        sbMin = named(new QSpinBox(dialog), "sbMin");
        // A spin box pulls a value set from code into its range, so a stored minimum of 20 would
        // show as 15.
        sbMin->setRange(0, 15);
        sbMin->setValue(1);
        sbMin->setMinimumWidth(100);
        sbMax = named(new QSpinBox(dialog), "sbMax");
        sbMax->setRange(1, 30);
        sbMax->setValue(18);
        sbMax->setMinimumWidth(100);
        // Left empty here; the constructor adds the two entries, and their order carries meaning.
        cbTileSize = named(new QComboBox(dialog), "cbTileSize");
        leWatermark = named(new QLineEdit(dialog), "leWatermark");
        btnCoordSystem = named(new gui::OrvexButton(dialog), "btnCoordSystem");
        groupBox = named(new QGroupBox(dialog), "groupBox");
        bboxWidget = named(new gui::BoundingRectWidget(groupBox), "bboxWidget");
        bboxWidget->setMinimumSize(500, 80);
        // The extent widget takes focus by Tab but not by a mouse click.
        bboxWidget->setFocusPolicy(Qt::TabFocus);
        auto *boxLayout = new QVBoxLayout(groupBox);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(0);
        boxLayout->addWidget(bboxWidget, 0, Qt::AlignTop | Qt::AlignLeft);
        pbAuth = named(new QPushButton(TmsItemEditDialog::tr("Аутентификация"), dialog), "pbAuth");
        buttonBox = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog),
                          "buttonBox");

        auto *names = new QGridLayout;
        names->addWidget(new QLabel(TmsItemEditDialog::tr("Название"), dialog), 0, 0);
        names->addWidget(leName, 0, 1, 1, 3);
        names->addWidget(new QLabel(TmsItemEditDialog::tr("Адрес"), dialog), 1, 0);
        names->addWidget(leUrl, 1, 1, 1, 3);
        auto *grid = new QGridLayout;
        grid->addLayout(names, 0, 0, 1, 3);
        // Row 0 holds the name and address grid, so the fields start at row 1. The lambda below
        // captures the counter by reference and moves it on with each call.
        int row = 1;
        const auto addRow = [&](const QString &label, QWidget *field, bool spacer = false) {
            grid->addWidget(new QLabel(label, dialog), row, 0);
            grid->addWidget(field, row, 1);
            // The expanding spacer in column 2 takes up the spare width beside the spin boxes.
            if (spacer)
                grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 2);
            ++row;
        };
        addRow(TmsItemEditDialog::tr("Мин. уровень"), sbMin, true);
        addRow(TmsItemEditDialog::tr("Макс. уровень"), sbMax, true);
        addRow(TmsItemEditDialog::tr("Разрешение тайлов"), cbTileSize);
        addRow(TmsItemEditDialog::tr("Данные о правообладателе"), leWatermark);
        addRow(TmsItemEditDialog::tr("Система координат"), btnCoordSystem);
        auto *extentLabel = new QLabel(TmsItemEditDialog::tr("Охват"), dialog);
        // Five calls of addRow have moved the counter from 1 to 6, so the extent lands just below
        // the coordinate system. It is placed by hand because it spans two columns and its label
        // sits at the top.
        grid->addWidget(extentLabel, row, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(groupBox, row, 1, 1, 2);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(pbAuth);
        bottom->addStretch();
        bottom->addWidget(buttonBox);
        auto *layout = new QVBoxLayout(dialog);
        layout->addLayout(grid);
        layout->addLayout(bottom);

        // Each call places the second widget right after the first in the tab chain, so the pairs
        // must follow one another in this order. A new field needs its own link between its
        // neighbours.
        QWidget::setTabOrder(leName, leUrl);
        QWidget::setTabOrder(leUrl, sbMin);
        QWidget::setTabOrder(sbMin, sbMax);
        QWidget::setTabOrder(sbMax, cbTileSize);
        QWidget::setTabOrder(cbTileSize, leWatermark);
        QWidget::setTabOrder(leWatermark, btnCoordSystem);
        QWidget::setTabOrder(btnCoordSystem, bboxWidget);
        QWidget::setTabOrder(bboxWidget, pbAuth);
    }

    // The system must not be null, as its unit is read here. The extent is set after the button:
    // should the button emit coordSystemUpdated, the handler would put in the system's own extent,
    // and this later call makes the passed one win.
    void setCoordSystem(const cs::CoordSystemPtr &system, const QRectF &extent)
    {
        btnCoordSystem->setCoordSystem(system);
        bboxWidget->setRect(extent);
        bboxWidget->setUnit(system->unit());
    }
};

TmsItemEditDialog::TmsItemEditDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui>())
{
    ui->setup(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The position in the list is the stored choice: index 0 stands for 256 and index 1 for 512,
    // both in the editing constructor and in definition(). Reordering or inserting entries means
    // changing those two places as well.
    ui->cbTileSize->addItem(tr("%1 (256x256) / 96 DPI").arg(tr("Стандартное")));
    ui->cbTileSize->addItem(tr("%1 (512x512) / 192 DPI").arg(tr("Высокое")));
    // Allows Latin and Cyrillic letters, digits, underscore and space. The letter ё is listed
    // apart because it lies outside the А-я range in Unicode. The pattern also matches an empty
    // name, which is why validate() checks for that.
    ui->leName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-zА-Яа-яёЁ0-9_ ]*")), ui->leName));
    // Goes to checkAndAccept and not to accept(), so that a failed check keeps the dialog open.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &TmsItemEditDialog::checkAndAccept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->pbAuth, &QPushButton::clicked, this, &TmsItemEditDialog::onAuthReset);
    // Another system chosen: its own extent and unit, the old numbers mean nothing in it.
    connect(ui->btnCoordSystem, &gui::OrvexButton::coordSystemUpdated, this, [this](const cs::CoordSystemPtr &system) {
        // A null system leaves the extent and unit as they were; validate() reports the empty
        // system when the user presses Ok.
        if (system) {
            ui->bboxWidget->setRect(system->rectNumericOrvex());
            ui->bboxWidget->setUnit(system->unit());
        }
    });
    ui->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857(),
                       QRectF(-WorldHalf, -WorldHalf, 2 * WorldHalf, 2 * WorldHalf));
    {
        // The read lock covers both the lookup and the use of the help manager, and the inner
        // block releases it right after. With no help manager registered the dialog goes without
        // help.
        const QReadLocker locker(&serviceLocator.lock());
        if (auto *help = serviceLocator.get<gui::HelpManager>())
            help->enableFor(this, QStringLiteral("TmsSourceDialog"));
    }
    new gui::WidgetStatePreserve(this, QStringLiteral("TmsItemEdit"));
}

// The delegated constructor has already built the widgets, set the defaults and connected the
// signals, so a field left alone here keeps the value for a new connection.
TmsItemEditDialog::TmsItemEditDialog(const dp::JsonDefinition &definition, QWidget *parent)
    : TmsItemEditDialog(parent)
{
    ui->leName->setText(dp::JsonController::object(definition));
    ui->leUrl->setText(dp::JsonController::source(definition));
    ui->sbMin->setValue(TmsJsonController::minLevel(definition));
    // A definition without this key shows 19, the default of the JSON getter, and not the 18 a new
    // connection starts with.
    ui->sbMax->setValue(TmsJsonController::maxLevel(definition));
    const QString prj = dp::JsonController::prj(definition);
    // An empty projection keeps the EPSG:3857 system and world extent from the delegated
    // constructor.
    if (!prj.isEmpty()) {
        try {
            const cs::CoordSystemPtr system = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(prj);
            // The extent travels inside the projection: definition() stores it in the system
            // before writing the text, and here it is read back from the system.
            ui->setCoordSystem(system, system->rectNumericOrvex());
        } catch (const std::exception &error) {
            // An unreadable projection does not stop the dialog from opening. If creation throws,
            // neither the button nor the extent has been touched yet, so the defaults remain and
            // the failure goes to the log.
            LOG_WARNING() << "The connection's coordinate system cannot be read:" << error.what();
        }
    }
    // Only a width of 512 picks the second entry; other widths show as the 256 one.
    ui->cbTileSize->setCurrentIndex(TmsJsonController::tileSize(definition).width() == 512 ? 1 : 0);
    ui->leWatermark->setText(TmsJsonController::watermarkText(definition));
}

// Defined here and not in the class declaration because unique_ptr needs the complete Ui type to
// delete it.
TmsItemEditDialog::~TmsItemEditDialog() = default;

// The name and address stay enabled but not editable, so their text can still be selected and
// copied. The fields in the loop are disabled outright, and so is Ok, which leaves Cancel as the
// working button of the box.
void TmsItemEditDialog::setReadOnly(bool readOnly)
{
    ui->leName->setReadOnly(readOnly);
    ui->leUrl->setReadOnly(readOnly);
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->sbMin, ui->sbMax, ui->cbTileSize, ui->btnCoordSystem,
                                                            ui->leWatermark})
        widget->setEnabled(!readOnly);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!readOnly);
}

// Builds the result from the widgets alone, starting with an empty JSON object. It does no checks
// of its own, so the values are as validated only after checkAndAccept has accepted them.
dp::JsonDefinition TmsItemEditDialog::definition() const
{
    dp::JsonDefinition json;
    dp::JsonController::setObject(json, ui->leName->text());
    const QString url = ui->leUrl->text();
    dp::JsonController::setSource(json, url);
    // The address kind is derived from the template and has no field of its own. If {QUADKEY}
    // appears together with {LEVEL}, {ROW} and {COL}, the quadkey wins.
    TmsJsonController::setTypeAddress(json, url.contains(QLatin1String("{QUADKEY}"), Qt::CaseInsensitive)
                                                ? TmsDefinition::QuadKey
                                                : TmsDefinition::LevelRowColumn);
    TmsJsonController::setMinLevel(json, ui->sbMin->value());
    TmsJsonController::setMaxLevel(json, ui->sbMax->value());
    if (const cs::CoordSystemPtr system = ui->btnCoordSystem->coordSystem()) {
        // The extent goes into a copy, so the system held by the button keeps its own rectangle
        // and definition() can be called repeatedly.
        const cs::CoordSystemPtr clone = system->clone();
        const QRectF extent = ui->bboxWidget->resultRect();
        // A null rectangle, with zero width and height, counts as no extent given, and the copy
        // keeps the one it came with.
        if (!extent.isNull())
            clone->setRectCoordSystem(extent);
        dp::JsonController::setPrj(json, clone->prjStr());
    }
    const int side = ui->cbTileSize->currentIndex() == 1 ? 512 : 256;
    TmsJsonController::setTileSize(json, QSize(side, side));
    TmsJsonController::setWatermarkText(json, ui->leWatermark->text());
    return json;
}

// Returns the message for the first failed check, or an empty string when all pass. The extent is
// not covered here; checkAndAccept tests it beforehand.
QString TmsItemEditDialog::validate() const
{
    // Trimming matters because the field's validator lets spaces through, so a name of three
    // spaces gets this far.
    if (ui->leName->text().trimmed().isEmpty())
        return tr("Название подключения пустое");
    const QString url = ui->leUrl->text();
    // One complete set of variables is enough: "{level}/{row}/{col}" passes, and so does
    // "{QUADKEY}" alone, while "{LEVEL}/{ROW}" fails for want of the column.
    if (!containsAll(url, {"{QUADKEY}"}) && !containsAll(url, {"{LEVEL}", "{ROW}", "{COL}"}))
        return tr("Адрес должен содержать переменные %1 или %2")
            .arg(QStringLiteral("{LEVEL}, {ROW}, {COL}"), QStringLiteral("{QUADKEY}"));
    if (!ui->btnCoordSystem->coordSystem())
        return tr("Система координат пустая");
    return {};
}

// Shows one problem at a time: a bad extent returns before the text fields are examined. Both
// early returns leave the dialog open with its values intact.
void TmsItemEditDialog::checkAndAccept()
{
    if (!ui->bboxWidget->resultIsValidSquared()) {
        gui::messageDlg(gui::ErrorMsg(tr("Проверка охвата"), tr("Охват должен быть квадратом")), this);
        return;
    }
    const QString message = validate();
    if (!message.isEmpty()) {
        gui::messageDlg(gui::ErrorMsg(tr("Проверка подключения"), message), this);
        return;
    }
    accept();
}

// Edits the user and password for the address currently in the field. They are saved as soon as
// the password dialog is accepted, so cancelling the connection dialog later does not undo them.
// The lookup key is the address text itself, so the entry belongs to the address as it stood at
// that moment.
void TmsItemEditDialog::onAuthReset()
{
    WebParameterList servers;
    // The stored list is loaded first because the whole object is saved again below; only the
    // entry for this address is meant to change.
    servers.restoreSettings(ServersGroup);
    const QString url = ui->leUrl->text();
    gui::PasswordDialog dialog(this);
    const QJsonObject server = servers.server(url);
    // Fills in the known user and password; an address without an entry opens the password dialog
    // with its own initial fields.
    if (server.contains(WebParameterList::WebAuthTag)) {
        const QJsonObject auth = server.value(WebParameterList::WebAuthTag).toObject();
        dialog.setUser(auth.value(WebParameterList::WebUsrTag).toString());
        dialog.setPassword(auth.value(WebParameterList::WebPwdTag).toString());
    }
    // Cancelling returns before the list is changed or saved.
    if (dialog.exec() != QDialog::Accepted)
        return;
    servers.setServer(url, QJsonObject{{WebParameterList::WebUrlTag, url},
                                       {WebParameterList::WebAuthTag,
                                        QJsonObject{{WebParameterList::WebUsrTag, dialog.user()},
                                                    {WebParameterList::WebPwdTag, dialog.password()}}}});
    try {
        servers.saveSettings(ServersGroup);
    } catch (const std::exception &error) {
        // A failed save is reported to the user and goes no further, so the exception does not
        // leave the slot and the connection dialog stays usable.
        gui::messageDlg(gui::ErrorMsg(tr("Аутентификация"), QString::fromLocal8Bit(error.what())), this);
    }
}

} // namespace norvia
