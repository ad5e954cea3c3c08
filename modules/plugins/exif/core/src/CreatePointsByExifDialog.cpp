/*
 * Shows the form that collects the photo folder, the point style, the coordinate system and the
 * output path, and enables OK once all four are present. The two paths live in their line edits,
 * while the style and the coordinate system are members. Each change leads to checkData(), which
 * emits dataIsValidated(), and the handler connected in connectGui() switches the OK button.
 * setupUi() must run first, since the defaults set after it write to its widgets and rely on its
 * connections. The caller reads the answers through the accessors after exec().
 */
#include <norvia/exif/CreatePointsByExifDialog.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/gui/ChooseCoordSystemDialog.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/StyledButton.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/StyleService.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <optional>

namespace norvia {

namespace {

// Serves the code outside the dialog class; the context string must match the one in the
// translation files, or the source text is shown.
QString tr(const char *text) { return QCoreApplication::translate("CreatePointsByExifDialog", text); }

// A stored folder setting as text; empty without typed settings.
std::optional<QString> storedPath(DefaultSettingsList::Key key)
{
    // Held until the value has been read, so that the settings service is used under the lock.
    QReadLocker lock(&serviceLocator.lock());
    const TypedSettings *settings = serviceLocator.get<TypedSettings>();
    if (!settings)
        return std::nullopt;
    const QVariant value = settings->value(key);
    return value.canConvert<QString>() ? value.toString() : QString();
}

// The name is a fixed identifier and is not translated; the title goes through tr(). The dialog is
// the parent and deletes the box.
QGroupBox *group(QDialog *dialog, const char *name, const char *title)
{
    auto *box = new QGroupBox(tr(title), dialog);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

// Every widget gets a parent here, so the dialog deletes them and the pointers kept in this class
// do not own anything.
void Ui_CreatePointsByExifDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("CreatePointsByExifDialog"));
    dialog->resize(382, 387);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/icons/share/16px/images.png")));
    dialog->setWindowTitle(tr("Данные EXIF"));
    auto *verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    QGroupBox *groupBox = group(dialog, "groupBox", "Папка для извлечения данных EXIF");
    auto *horizontalLayout = new QHBoxLayout(groupBox);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    openFolderLineEdit = new QLineEdit(groupBox);
    openFolderLineEdit->setObjectName(QStringLiteral("openFolderLineEdit"));
    horizontalLayout->addWidget(openFolderLineEdit);
    openFolderButton = new QPushButton(QIcon(QStringLiteral(":/icons/share/16px/folder_image.png")),
                                       tr("Выберите папку.."), groupBox);
    openFolderButton->setObjectName(QStringLiteral("openFolderButton"));
    horizontalLayout->addWidget(openFolderButton);
    verticalLayout->addWidget(groupBox);

    QGroupBox *groupBox3 = group(dialog, "groupBox_3", "Настройка стиля точечных объектов");
    auto *horizontalLayout3 = new QHBoxLayout(groupBox3);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // Equal expanding spacers on both sides keep the style button centred when the dialog is
    // widened.
    horizontalLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pointStyleButton = new gui::StyledButton(groupBox3, true);
    pointStyleButton->setObjectName(QStringLiteral("pointStyleButton"));
    horizontalLayout3->addWidget(pointStyleButton);
    horizontalLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(groupBox3);

    QGroupBox *groupBox4 = group(dialog, "groupBox_4", "Настройка проекции");
    auto *verticalLayout2 = new QVBoxLayout(groupBox4);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Made without a parent because it is nested: addLayout() below hands it to the group's
    // layout.
    auto *horizontalLayout5 = new QHBoxLayout();
    horizontalLayout5->setObjectName(QStringLiteral("horizontalLayout_5"));
    label = new QLabel(tr("Текущая проекция: "), groupBox4);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout5->addWidget(label);
    csLabel = new QLabel(groupBox4);
    csLabel->setObjectName(QStringLiteral("csLabel"));
    csLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout5->addWidget(csLabel);
    verticalLayout2->addLayout(horizontalLayout5);
    csButton = new QPushButton(tr("Изменить проекцию.."), groupBox4);
    csButton->setObjectName(QStringLiteral("csButton"));
    verticalLayout2->addWidget(csButton);
    verticalLayout->addWidget(groupBox4);

    QGroupBox *groupBox2 = group(dialog, "groupBox_2", "Сохранить в файл");
    auto *horizontalLayout2 = new QHBoxLayout(groupBox2);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    saveAsLineEdit = new QLineEdit(groupBox2);
    saveAsLineEdit->setObjectName(QStringLiteral("saveAsLineEdit"));
    horizontalLayout2->addWidget(saveAsLineEdit);
    saveAsButton = new QPushButton(QIcon(QStringLiteral(":/icons/share/16px/save_as.png")), tr("Сохранить как.."),
                                   groupBox2);
    saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
    horizontalLayout2->addWidget(saveAsButton);
    verticalLayout->addWidget(groupBox2);

    // Takes up the spare height, so the groups stay at the top and the buttons at the bottom.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(buttonBox);

    // These connections go by name because the parameter is a plain QDialog, while checkData() and
    // orvexChanged() belong to the derived class. Renaming either still compiles, and the
    // connection then fails at run time with a warning.
    QObject::connect(openFolderLineEdit, SIGNAL(textChanged(QString)), dialog, SLOT(checkData()));
    QObject::connect(saveAsLineEdit, SIGNAL(textChanged(QString)), dialog, SLOT(checkData()));
    QObject::connect(dialog, SIGNAL(orvexChanged(QString)), csLabel, SLOT(setText(QString)));
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

CreatePointsByExifDialog::CreatePointsByExifDialog(QWidget *parent)
    : gui::AnsweredDialog(parent), ui(std::make_unique<Ui_CreatePointsByExifDialog>())
{
    ui->setupUi(this);
    // Emits orvexChanged(), which setupUi() has already connected to the label; run any earlier,
    // the name of the default system would not be shown.
    setDefaultOrvex();
    setDefaultStyle();
    // No check has run yet, so OK starts disabled and waits for the first dataIsValidated(true).
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    ui->csButton->setIcon(QIcon::fromTheme(QStringLiteral("orvex_edit")));
    connectGui();
    if (gui::HelpManager *help = serviceLocator.get<gui::HelpManager>())
        help->enableFor(this, QStringLiteral("CreatePointsByExifDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    new gui::WidgetStatePreserve(this, QStringLiteral("CreatePointsByExif"));
}

CreatePointsByExifDialog::~CreatePointsByExifDialog() = default;

// The text is taken as it stands: a relative path resolves against the working directory, and the
// folder need not exist. An accepted dialog has a non-empty text here, because checkData() demands
// it.
QDir CreatePointsByExifDialog::directory() const { return QDir(ui->openFolderLineEdit->text()); }

QString CreatePointsByExifDialog::filename() const { return ui->saveAsLineEdit->text(); }

void CreatePointsByExifDialog::connectGui()
{
    // The one place that enables OK; checkData() decides and this handler applies the result.
    connect(this, &CreatePointsByExifDialog::dataIsValidated, this,
            [this](bool valid) { ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(valid); });
    connect(ui->openFolderButton, &QPushButton::clicked, this, &CreatePointsByExifDialog::openFolder);
    connect(ui->csButton, &QPushButton::clicked, this, &CreatePointsByExifDialog::changeProjection);
    connect(ui->saveAsButton, &QPushButton::clicked, this, &CreatePointsByExifDialog::saveAs);
    connect(ui->pointStyleButton, &QPushButton::clicked, this, &CreatePointsByExifDialog::changeStyle);
}

void CreatePointsByExifDialog::setDefaultOrvex()
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    // Without a factory the system stays null, the label is cleared and checkData() keeps OK
    // disabled.
    coordSystem = factory ? factory->LatLongCoordSystem() : nullptr;
    emit orvexChanged(coordSystem ? coordSystem->description() : QString());
}

void CreatePointsByExifDialog::setDefaultStyle()
{
    render::StylePtr style;
    {
        // The scope ends the lock as soon as the service has given its style, before the fallback
        // is looked up.
        QReadLocker lock(&serviceLocator.lock());
        if (const auto *service = serviceLocator.get<render::StyleService>())
            style = service->newObjectStyle()->style(QLatin1String(render::PointGeometryClass::Id));
    }
    // Without a style service, the point class's own default.
    if (!style)
        style = render::GeometryStyleManager::instance().defaultStyle(QLatin1String(render::PointGeometryClass::Id));
    // A style of another kind casts to null, which checkData() treats as no style chosen.
    m_pointStyle = std::dynamic_pointer_cast<render::PointStyle>(style);
    ui->pointStyleButton->setStyleParameters(std::make_shared<render::PointGeometryClass>(), m_pointStyle);
}

void CreatePointsByExifDialog::changeStyle()
{
    // The button holds the current style, so it is read back from there; anything that is not a
    // point style becomes null and disables OK.
    m_pointStyle = std::dynamic_pointer_cast<render::PointStyle>(ui->pointStyleButton->style());
    checkData();
}

void CreatePointsByExifDialog::changeProjection()
{
    // Tries the default again when none was available at construction, so the chooser starts from
    // a system if there is one.
    if (!coordSystem)
        setDefaultOrvex();
    gui::ChooseCoordSystemDialog dialog(coordSystem, this);
    if (dialog.exec() == QDialog::Accepted) {
        // Cancelling, or accepting without a choice, keeps the previous system.
        if (cs::CoordSystemPtr chosen = dialog.chosenCoordSystem()) {
            coordSystem = chosen;
            emit orvexChanged(coordSystem->description());
        }
    }
    // Runs after a cancel too, because the default may have been filled in above.
    checkData();
}

void CreatePointsByExifDialog::openFolder()
{
    const QString start = storedPath(DefaultSettingsList::LastOpenPath).value_or(QString());
    // The result goes straight into the field, so an empty one clears the folder and OK goes off
    // with it.
    ui->openFolderLineEdit->setText(
        gui::getExistingDirectory(this, tr("Выберите папку"), start, QFileDialog::ShowDirsOnly));
    checkData();
}

void CreatePointsByExifDialog::saveAs()
{
    const QString start = storedPath(DefaultSettingsList::LastSavePath)
                              .value_or(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString path = gui::getSaveFileName(this, tr("Сохранить как"), start, QStringLiteral("Torvel Tab (*.tab)"),
                                              nullptr, {}, QStringLiteral("://icons/share/16px/save_as.png"));
    if (path.isEmpty()) {
        // Clearing a filled field emits textChanged(), which runs checkData() and disables OK, so
        // the early return needs no call of its own.
        ui->saveAsLineEdit->clear();
        return;
    }
    // Gives the chosen path the tab suffix.
    ui->saveAsLineEdit->setText(utils::assignSuffix(path, QStringLiteral("tab")));
    checkData();
}

// Tests presence and nothing more: neither the folder's existence nor the output path is looked
// at. With a style, a system and the folder /photos but an empty output field, it emits false.
void CreatePointsByExifDialog::checkData()
{
    emit dataIsValidated(m_pointStyle && coordSystem && !ui->openFolderLineEdit->text().isEmpty() &&
                         !ui->saveAsLineEdit->text().isEmpty());
}

} // namespace norvia
