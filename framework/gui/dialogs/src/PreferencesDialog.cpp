/*
 * Shows the program settings on tabs, one row per key, with a further tab for keyboard shortcuts,
 * and stores what the user changed on OK. The constructor takes the arrangement from pages and an
 * editor for each key from makeControl, keeping the editors in m_controls. On accept, valueOf
 * reads the editors back and textOf decides whether a value differs from the stored one. Nothing
 * is written before that, so Cancel needs no undo. The action manager may be null, which leaves
 * the shortcut table empty.
 */
#include <norvia/gui/PreferencesDialog.h>

#include <norvia/TypedSettings.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ColorButton.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSizeF>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

namespace norvia::gui {

namespace {

using Key = DefaultSettingsList::Key;

// Values shown as text: fonts and sizes have a text form of their own.
QString textOf(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    case QMetaType::QSizeF: {
        const QSizeF size = value.toSizeF();
        // A default QSizeF is invalid and becomes an empty text, which valueOf turns back into an
        // invalid size. A size of 320 by 180 gives 320 x 180, the form valueOf splits on the
        // letter x.
        return size.isValid() ? QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()) : QString();
    }
    case QMetaType::QColor:
        return value.value<QColor>().name();
    default:
        return value.toString();
    }
}

bool isReadOnly(Key key)
{
    // These keys are shown but not edited: makeControl disables their editors and accept skips
    // them, so both must agree through this test.
    return key == Key::PenCatalogDefault || key == Key::BrushCatalogDefault || key == Key::SymbolCatalogDefault;
}

} // namespace

QList<std::pair<QString, QList<Key>>> PreferencesDialog::pages()
{
    // The order here is the order of tabs and rows. A key should appear once, as m_controls keeps
    // one editor per key and a second would replace the first. Shortcuts is left out because it
    // has its own table.
    return {
        {tr("Редактирование"),
         {Key::SnapSensitiveRadius, Key::EditNodeColor, Key::EditCentroidColor, Key::EditSelectionColor,
          Key::EditNodeSize, Key::NearlyGeometriesTopology, Key::NodesUpdateMode, Key::ShowDrawingToolTip,
          Key::FloatPrecision}},
        {tr("Карта"),
         {Key::SensitiveMouse, Key::ShowDegreeTypeNumeric, Key::UseAntialiasing, Key::PreserveScaleMap,
          Key::ShowMapScaleBar, Key::ShowScrollOnMapView, Key::SelectByInformationTool, Key::DrawOrvexBounds,
          Key::PercentToShowMapView, Key::MapBackgroundColor, Key::DefaultCoordSystem, Key::PhysicalScreenSize,
          Key::ShowMeshLayout, Key::MeshSizeLayout, Key::SnapToMeshLayout, Key::SnapToGuidelinesLayout,
          Key::ShowMeshLegend, Key::MeshSizeLegend, Key::SnapToMeshLegend, Key::SnapToGuidelinesLegend,
          Key::LegendBackgroundColor, Key::ReportBackgroundColor}},
        {tr("Линейка"), {Key::RulerModeSpherical, Key::RulerColorLine, Key::DistancePrecision}},
        {tr("Таблицы"),
         {Key::CreateTabAfterOpen, Key::RenameDataObjectFromTab, Key::SaveAsToOriginalFileFolder,
          Key::TableUniqueValuesLimit, Key::DisableTabCompression, Key::MinTabVersion, Key::TableTextFont,
          Key::TableTextColor, Key::TableHeaderFont, Key::TableHeaderColor}},
        {tr("Пути и каталоги"),
         {Key::DefaultPathCache, Key::PenCatalog, Key::BrushCatalog, Key::SymbolCatalog, Key::PenCatalogDefault,
          Key::BrushCatalogDefault, Key::SymbolCatalogDefault}},
        {tr("Интерфейс"),
         {Key::SilentCloseWidget, Key::SilentCloseNonEmptyReport, Key::SilentCloseMapWithThematic,
          Key::ShowSplashScreen, Key::UseNativeFileDialog, Key::SimpleCloseDialog, Key::LoadLastWorkspace,
          Key::UseLastSelectedFilter, Key::PythonEditorFontFamily, Key::PythonEditorFontSize,
          Key::PythonEditorShowWhiteSpaces, Key::RibbonCaptionVisibility, Key::UsingTypeInterface,
          Key::TitanInterfaceStyle, Key::EnableSmartTabs, Key::InterfaceTheme, Key::StorePassword, Key::LogLevel}},
    };
}

PreferencesDialog::PreferencesDialog(TypedSettings &settings, ActionManager *actions, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_actions(actions)
{
    setWindowTitle(tr("Настройки"));
    setObjectName(QStringLiteral("PreferencesDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    const DefaultSettingsList list;
    for (const auto &[title, keys] : pages()) {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        for (Key key : keys) {
            // The editor starts without a parent; adding it to the row's layout hands it to the
            // row widget, which then owns it.
            QWidget *control = makeControl(key, settings.value(key));
            const QString fallback = textOf(settings.defaultValue(key));
            control->setToolTip(tr("По умолчанию: %1").arg(fallback));
            auto *row = new QWidget(page);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(control, 1);
            line->addWidget(new QLabel(tr("(по умолчанию: %1)").arg(fallback), row));
            form->addRow(list.name(key), row);
            m_controls.insert(key, control);
        }
        auto *scroll = new QScrollArea(tabs);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        tabs->addTab(scroll, title);
    }

    // The actions' keys, as set or given by the program.
    m_shortcuts = new QTableWidget(0, 3, tabs);
    m_shortcuts->setObjectName(QStringLiteral("Shortcuts"));
    m_shortcuts->setHorizontalHeaderLabels({tr("Команда"), tr("Название"), tr("Клавиши")});
    m_shortcuts->horizontalHeader()->setStretchLastSection(true);
    m_shortcuts->verticalHeader()->hide();
    QList<QAction *> sorted = actions ? actions->actions() : QList<QAction *>();
    std::sort(sorted.begin(), sorted.end(),
              [](const QAction *a, const QAction *b) { return a->objectName() < b->objectName(); });
    for (QAction *action : qAsConst(sorted)) {
        // Actions without an object name cannot be found again by accept, and those with a menu
        // just open it, so neither gets a row.
        if (action->objectName().isEmpty() || action->menu())
            continue;
        const int row = m_shortcuts->rowCount();
        m_shortcuts->insertRow(row);
        auto *id = new QTableWidgetItem(action->objectName());
        // The name in this column is the lookup key in accept, so it must not be edited.
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        auto *text = new QTableWidgetItem(action->text().remove(QLatin1Char('&')));
        text->setFlags(text->flags() & ~Qt::ItemIsEditable);
        m_shortcuts->setItem(row, 0, id);
        m_shortcuts->setItem(row, 1, text);
        // Portable text does not depend on platform or language, so it can be stored and compared
        // in accept.
        m_shortcuts->setItem(row, 2, new QTableWidgetItem(action->shortcut().toString(QKeySequence::PortableText)));
    }
    tabs->addTab(m_shortcuts, tr("Клавиши"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 520);
}

QWidget *PreferencesDialog::makeControl(Key key, const QVariant &value)
{
    const DefaultSettingsList list;
    QWidget *control = nullptr;
    // The editor follows the type registered for the key, not the type of the stored value, which
    // is converted. Types without a case of their own, such as fonts, sizes and strings, are
    // edited as text.
    switch (list.type(key)) {
    case QMetaType::Bool: {
        auto *box = new QCheckBox;
        box->setChecked(value.toBool());
        control = box;
        break;
    }
    case QMetaType::Int: {
        auto *box = new QSpinBox;
        // The default range of 0 to 99 would clamp a stored value, and accept would then save the
        // clamped one.
        box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        box->setValue(value.toInt());
        control = box;
        break;
    }
    case QMetaType::Double: {
        auto *box = new QDoubleSpinBox;
        box->setDecimals(3);
        box->setRange(-1e9, 1e9);
        box->setValue(value.toDouble());
        control = box;
        break;
    }
    case QMetaType::QColor:
        control = new ColorButton(nullptr, value.value<QColor>());
        break;
    default: {
        auto *line = new QLineEdit(textOf(value));
        line->setReadOnly(isReadOnly(key));
        control = line;
        break;
    }
    }
    control->setObjectName(list.name(key));
    control->setEnabled(!isReadOnly(key));
    return control;
}

QVariant PreferencesDialog::valueOf(const QWidget *control, int type)
{
    // The class of the editor decides the result first; the type argument matters just for line
    // edits, where one text field serves several types.
    if (const auto *box = qobject_cast<const QCheckBox *>(control))
        return box->isChecked();
    if (const auto *box = qobject_cast<const QSpinBox *>(control))
        return box->value();
    if (const auto *box = qobject_cast<const QDoubleSpinBox *>(control))
        return box->value();
    if (const auto *button = qobject_cast<const ButtonWithColor *>(control))
        return button->color();
    const auto *line = qobject_cast<const QLineEdit *>(control);
    const QString text = line ? line->text() : QString();
    switch (type) {
    case QMetaType::QFont: {
        QFont font;
        return font.fromString(text) ? QVariant(font) : QVariant();
    }
    case QMetaType::QSizeF: {
        const QStringList parts = text.split(QLatin1Char('x'), Qt::SkipEmptyParts);
        bool w = false, h = false;
        // value() gives an empty string for a missing part, so a lone 320 fails on the second
        // number and yields an invalid variant, as does a text with three parts. Blank text is
        // accepted and means no size.
        const QSizeF size(parts.value(0).trimmed().toDouble(&w), parts.value(1).trimmed().toDouble(&h));
        return parts.size() == 2 && w && h ? QVariant(size) : (text.trimmed().isEmpty() ? QVariant(QSizeF()) : QVariant());
    }
    default:
        return text;
    }
}

void PreferencesDialog::accept()
{
    const DefaultSettingsList list;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        if (isReadOnly(it.key()))
            continue;
        // The comparison below works on text, so a stored string 5 and the number 5 count as the
        // same and a mere difference in type causes no write.
        const QVariant value = valueOf(it.value(), list.type(it.key()));
        // A text that does not read as the key's type keeps what is stored.
        if (value.isValid() && textOf(value) != textOf(m_settings.value(it.key())))
            m_settings.setValue(it.key(), value);
    }
    // Starting from the stored table keeps entries for actions that were not changed or are not
    // listed now.
    QVariantHash shortcuts = m_settings.value(Key::Shortcuts).toHash();
    bool changed = false;
    for (int row = 0; row < m_shortcuts->rowCount(); ++row) {
        const QString id = m_shortcuts->item(row, 0)->text();
        // Parsing the typed text and writing it out again brings it to one spelling: ctrl+s
        // becomes Ctrl+S and can be compared with the action's shortcut. An emptied cell gives an
        // empty sequence, which is stored like any other change.
        const QString keys = QKeySequence(m_shortcuts->item(row, 2)->text()).toString(QKeySequence::PortableText);
        QAction *action = m_actions ? m_actions->actionByName(id) : nullptr;
        if (!action || action->shortcut().toString(QKeySequence::PortableText) == keys)
            continue;
        shortcuts.insert(id, keys);
        changed = true;
    }
    if (changed) {
        // The whole table goes to the settings and then to the action manager, not just the
        // changed rows.
        m_settings.setValue(Key::Shortcuts, shortcuts);
        if (m_actions)
            m_actions->setShortcuts(shortcuts);
    }
    // The base call closes the dialog with Accepted, so it comes last, after the settings are
    // written.
    QDialog::accept();
}

} // namespace norvia::gui
