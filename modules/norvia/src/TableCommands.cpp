/*
 * Two commands on the table of the active table window: one fills a column with a constant or from
 * another column, the other builds a point in a row from two numeric columns. The action handlers
 * collect input in a modal dialog and pass it to updateColumn or createPoints. Those check the
 * column names against the schema, prepare changed copies of the rows and hand them to store,
 * which writes them as one history step. Since the copies are ready before the first write, a
 * refused value leaves the table as it was. Refusals travel as std::invalid_argument and end in a
 * warning box, while other standard exceptions end in the error box.
 */
#include <norvia/app/TableCommands.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/StoredKinds.h>
#include <norvia/render/StyleService.h>
#include <norvia/utils/ErrorTracer.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <cmath>
#include <stdexcept>

namespace ids = norvia::gui::ActionIds;

namespace norvia {

namespace {

// Geometry and rendition columns are recognised by the class of their definition, not by a type
// code. What passes is offered in the dialog and may be overwritten with plain values, so a
// further special kind of column has to be excluded here.
bool isValueColumn(const dp::AttributeDefinition &attribute)
{
    return !dynamic_cast<const dp::GeometryAttributeDefinition *>(&attribute)
           && !dynamic_cast<const dp::RenditionAttributeDefinition *>(&attribute);
}

bool isNumberColumn(const dp::AttributeDefinition &attribute)
{
    return isValueColumn(attribute) && dp::SimpleAttributeDefinition::isNumberType(attribute.type());
}

// The value as the field keeps it; false when it does not fit (a text
// longer than the field's width included).
bool fitted(const dp::AttributeDefinition &attribute, QVariant &value)
{
    // Text meant for a number column is read by the default locale before normalizeValue sees it:
    // under a decimal-comma locale "12,5" becomes 12.5. Text that cannot be read stays text, and
    // normalizeValue decides about it.
    if (value.userType() == QMetaType::QString && dp::SimpleAttributeDefinition::isNumberType(attribute.type())) {
        const QString text = value.toString().trimmed();
        // Blank text clears a number column: the value becomes an invalid QVariant and is accepted
        // without going through normalizeValue.
        if (text.isEmpty()) {
            value = QVariant();
            return true;
        }
        bool number = false;
        // A whole-number column converts only a reading without a fraction: with a decimal comma
        // "7,0" turns into 7, while "7,5" fails the floor test and goes on as text.
        const double read = QLocale().toDouble(text, &number);
        if (number && (attribute.type() == QMetaType::Double || attribute.type() == QMetaType::Float
                       || read == std::floor(read)))
            value = attribute.type() == QMetaType::Double || attribute.type() == QMetaType::Float
                        ? QVariant(read)
                        : QVariant(qlonglong(read));
    }
    // Normalisation comes before the length check, so the length measured is that of the text to
    // be stored.
    if (!attribute.normalizeValue(value))
        return false;
    // The limit applies to text columns with a positive length; 0 means no limit. With a length of
    // 10, a text of 10 characters fits and one of 11 is refused.
    const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(&attribute);
    return !(simple && attribute.type() == QMetaType::QString && simple->length() > 0
             && value.toString().size() > simple->length());
}

// An empty id list means the whole table, so a caller that wants no rows must not come here. The
// columns are requested by the schema's own name list, and the callers then address attributes by
// schema index.
dp::CursorPtr rowsOf(const dp::TransactionalTable &table, const QList<dp::FeatureId> &ids)
{
    const QStringList names = table.tableSchema().names();
    return ids.isEmpty() ? table.select(dp::QuerySelectAll(names)) : table.select(dp::QuerySelectById(ids, names));
}

// Writes the rows in one step of the table's history.
void store(dp::TransactionalTable &table, const QList<dp::FeaturePtr> &features)
{
    // Leaving before beginStep keeps an empty change from opening a step in the history.
    if (features.isEmpty())
        return;
    // Each beginStep needs its endStep, on the normal path as well as in the handler below; a step
    // left open would take in later, unrelated changes.
    table.beginStep();
    try {
        for (const dp::FeaturePtr &feature : features)
            table.modifyFeature(feature);
    } catch (...) {
        // Nothing of a failed change stays.
        table.endStep();
        table.undo();
        // The exception goes on to the command handler, which shows it to the user.
        throw;
    }
    table.endStep();
}

std::optional<double> numberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// The button box is a child of the dialog and is destroyed with it; the caller only places the
// returned pointer in the layout.
QDialogButtonBox *okCancel(QDialog &dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace

TableCommands::TableCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets,
                             dp::SelectionManager *selection, QWidget *window)
    : QObject(window), m_actions(actions), m_widgets(widgets), m_selection(selection), m_window(window)
{
    // One row for each command. A new row is registered by the loop below, but its id must also be
    // added to updateActions, or its enabled state will not follow the active window.
    const struct
    {
        QString id;
        // QT_TR_NOOP only marks the text for the translators; the translation is looked up by tr()
        // when the action is made.
        const char *text;
        const char *toolTip;
        const char *icon;
        void (TableCommands::*run)();
    } commands[] = {
        {ids::ColumnUpdate, QT_TR_NOOP("Обновить колонку..."),
         QT_TR_NOOP("Значение или другая колонка во все или в выбранные строки колонки таблицы окна списка"),
         "column_update", &TableCommands::columnUpdate},
        {ids::CreatePointObjects, QT_TR_NOOP("Создать точки..."),
         QT_TR_NOOP("Точечный объект каждой строки по двум числовым колонкам координат"), "create_point_objects",
         &TableCommands::createPointObjects},
    };
    for (const auto &command : commands) {
        // Copied into the closure, because the commands array is gone by the time the action is
        // triggered.
        const auto run = command.run;
        QAction *action = m_actions.addAction(QIcon::fromTheme(QLatin1String(command.icon)), tr(command.text),
                                              command.id, window, [this, run] { (this->*run)(); },
                                              gui::RibbonActionInfo{{}, {}, gui::RibbonId::Category::Element},
                                              QKeySequence(), false);
        action->setToolTip(tr(command.toolTip));
    }
    if (m_widgets)
        connect(m_widgets, &gui::WidgetManagerService::activeWidgetChanged, this, &TableCommands::updateActions);
    // Called once by hand, since the signal reports only later changes. Without a widget manager
    // this is the one call, and it finds no table and disables both actions.
    updateActions();
}

// Returns null when there is no widget manager, when the active widget is not a table window, or
// when its table is read-only or not transactional. The handlers and updateActions share this
// test, so an action is enabled under the condition its handler checks again. The shared pointer
// keeps the table alive while a dialog is open.
std::shared_ptr<dp::TransactionalTable> TableCommands::activeTable() const
{
    auto *window = qobject_cast<gui::TableWindow *>(m_widgets ? m_widgets->activeWidget() : nullptr);
    auto table = window ? std::dynamic_pointer_cast<dp::TransactionalTable>(window->table()) : nullptr;
    return table && !table->isReadOnly() ? table : nullptr;
}

// Rows marked in the table window take precedence over the shared selection. An empty result means
// that nothing is selected, and it must be kept apart from the empty id list that rowsOf reads as
// the whole table.
QList<dp::FeatureId> TableCommands::chosenIds(const dp::TransactionalTable &table) const
{
    QList<dp::FeatureId> chosen;
    // selectedRows() reports a row only when it is selected across its columns, so a few marked
    // cells do not count as a chosen row.
    if (auto *window = qobject_cast<gui::TableWindow *>(m_widgets ? m_widgets->activeWidget() : nullptr))
        for (const QModelIndex &row : window->tableView()->selectionModel()->selectedRows())
            if (const dp::FeaturePtr feature = window->model()->feature(row.row()))
                chosen.append(feature->id());
    // The selection manager is asked only if the window yielded no feature; the two sources are
    // not merged.
    if (chosen.isEmpty() && m_selection)
        chosen = m_selection->selection(&table);
    return chosen;
}

void TableCommands::updateActions()
{
    const bool table = activeTable() != nullptr;
    for (const QString &id : {ids::ColumnUpdate, ids::CreatePointObjects})
        if (QAction *action = m_actions.actionByName(id))
            action->setEnabled(table);
}

// Works in two passes: the rows are first read and checked into copies, then stored together. If
// the tenth row is refused, the nine before it have not been written either. An empty ids list
// updates the whole table.
void TableCommands::updateColumn(dp::TransactionalTable &table, const QList<dp::FeatureId> &ids,
                                 const QString &column, const ColumnSource &source)
{
    const dp::TableSchema schema = table.tableSchema();
    const int at = schema.tryIndexOf(column);
    if (at < 0 || !isValueColumn(schema.attribute(at)))
        throw std::invalid_argument(tr("В таблице нет колонки %1").arg(column).toStdString());
    // Here -1 stands for using the constant. A source column that is named but absent, or is no
    // value column, is refused below instead of falling back to the constant.
    const int from = source.fromColumn.isEmpty() ? -1 : schema.tryIndexOf(source.fromColumn);
    if (!source.fromColumn.isEmpty() && (from < 0 || !isValueColumn(schema.attribute(from))))
        throw std::invalid_argument(tr("В таблице нет колонки %1").arg(source.fromColumn).toStdString());
    QList<dp::FeaturePtr> changed;
    const dp::CursorPtr cursor = rowsOf(table, ids);
    while (cursor->moveNext()) {
        const dp::FeaturePtr row = cursor->item();
        if (!row)
            continue;
        // Taken afresh for each row, because fitted changes the value in place.
        QVariant value = from >= 0 ? row->getAttribute(from) : source.value;
        // Kept before fitted may rewrite the value, so that the message quotes what was given.
        const QString given = value.toString();
        if (!fitted(schema.attribute(at), value))
            throw std::invalid_argument(tr("Строка %1: значение «%2» не подходит для колонки %3")
                                            .arg(row->id().toString(), given, column)
                                            .toStdString());
        // The change goes into a copy, not into the feature handed out by the cursor; the table
        // learns of it through modifyFeature in store.
        auto copy = std::make_shared<dp::Feature>(*row);
        copy->setAttribute(at, value, true);
        changed.append(copy);
    }
    store(table, changed);
}

// Goes through the whole table whatever is selected. A row without usable coordinates is counted
// as skipped and keeps its present geometry, so made plus skipped equals the number of rows read.
// Rows that do get a point have their former geometry replaced.
TableCommands::PointsMade TableCommands::createPoints(dp::TransactionalTable &table, const QString &xColumn,
                                                      const QString &yColumn, const cs::CoordSystemPtr &system,
                                                      const render::StylePtr &style)
{
    const dp::TableSchema schema = table.tableSchema();
    int geometryAt = -1;
    int styleAt = -1;
    // The first geometry column and the first rendition column are taken; further ones of the same
    // kind are left alone. A table without a rendition column still gets its points.
    for (int i = 0; i < schema.count(); ++i) {
        if (geometryAt < 0 && dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            geometryAt = i;
        else if (styleAt < 0 && dynamic_cast<const dp::RenditionAttributeDefinition *>(&schema.attribute(i)))
            styleAt = i;
    }
    if (geometryAt < 0)
        throw std::invalid_argument(tr("Таблица %1 не содержит геометрии").arg(table.name()).toStdString());
    const int x = schema.tryIndexOf(xColumn);
    const int y = schema.tryIndexOf(yColumn);
    if (x < 0 || y < 0)
        throw std::invalid_argument(tr("В таблице нет колонки %1").arg(x < 0 ? xColumn : yColumn).toStdString());
    const cs::CoordSystemPtr target = table.coordSystem();
    // The numbers are read in the chosen system, or in the table's own if none was given. The
    // stored point is in the table's system either way.
    const cs::CoordSystemPtr read = system ? system : target;
    // A geometry column may limit the kinds of shapes it holds. It is asked once, with a sample
    // point at 0, 0, so that an unsuitable table is refused before its rows are read. A definition
    // without StoredKinds is taken to accept points.
    const auto *kinds = dynamic_cast<const render::StoredKinds *>(&schema.attribute(geometryAt));
    if (kinds && !kinds->holds(geometry::PointImpl(read, 0, 0)))
        throw std::invalid_argument(tr("Таблица %1 не может хранить точки").arg(table.name()).toStdString());
    PointsMade made;
    QList<dp::FeaturePtr> changed;
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(schema.names()));
    while (cursor->moveNext()) {
        const dp::FeaturePtr row = cursor->item();
        if (!row)
            continue;
        const std::optional<double> px = numberOf(row->getAttribute(x));
        const std::optional<double> py = numberOf(row->getAttribute(y));
        geometry::GeometryUPtr point;
        // Both numbers are needed; with one of them missing the point stays null and the row is
        // skipped.
        if (px && py) {
            const geometry::PointImpl source(read, *px, *py);
            try {
                point = source.transformed(target);
            } catch (const std::exception &) {
                // Outside what the table's system reaches: skipped.
            }
            // A transformation can also fail without throwing and return infinite or NaN
            // coordinates. Such a point is dropped here and counted as skipped like the ones that
            // threw.
            const QRectF at = point ? point->boundingRect() : QRectF();
            if (point && !(std::isfinite(at.x()) && std::isfinite(at.y())))
                point.reset();
        }
        if (!point) {
            ++made.skipped;
            continue;
        }
        auto copy = std::make_shared<dp::Feature>(*row);
        // Ownership moves from the unique pointer into the variant, so point must not be used
        // after this line.
        copy->setAttribute(geometryAt, QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryPtr(std::move(point)))),
                           true);
        // The style is cloned for each row, so rows do not share one style object. With no style
        // given, the row keeps the one it has.
        if (styleAt >= 0 && style)
            copy->setAttribute(styleAt, QVariant::fromValue(serialization::SerializablePtr(style->clone())), true);
        changed.append(copy);
        ++made.made;
    }
    store(table, changed);
    return made;
}

void TableCommands::columnUpdate()
{
    // Looked up again when the command runs, as the active window may have changed since the
    // action was enabled.
    const auto table = activeTable();
    if (!table)
        return;
    const dp::TableSchema schema = table->tableSchema();
    QStringList columns;
    for (int i = 0; i < schema.count(); ++i)
        if (isValueColumn(schema.attribute(i)))
            columns << schema.attribute(i).name();
    if (columns.isEmpty())
        return;
    // Taken before the dialog opens: the count on the button and the rows updated later come from
    // this same list.
    const QList<dp::FeatureId> chosen = chosenIds(*table);

    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("ColumnUpdateDialog"));
    dialog.setWindowTitle(tr("Обновить колонку"));
    auto *form = new QFormLayout(&dialog);
    auto *column = new QComboBox(&dialog);
    column->setObjectName(QStringLiteral("column"));
    column->addItems(columns);
    form->addRow(tr("Колонка:"), column);
    auto *allRows = new QRadioButton(tr("Все строки"), &dialog);
    allRows->setObjectName(QStringLiteral("allRows"));
    auto *selectedRows = new QRadioButton(tr("Выбранные строки (%1)").arg(chosen.size()), &dialog);
    selectedRows->setObjectName(QStringLiteral("selectedRows"));
    selectedRows->setEnabled(!chosen.isEmpty());
    form->addRow(allRows);
    form->addRow(selectedRows);
    auto *byValue = new QRadioButton(tr("Значение:"), &dialog);
    byValue->setObjectName(QStringLiteral("byValue"));
    auto *value = new QLineEdit(&dialog);
    value->setObjectName(QStringLiteral("value"));
    form->addRow(byValue, value);
    auto *byColumn = new QRadioButton(tr("Из колонки:"), &dialog);
    byColumn->setObjectName(QStringLiteral("byColumn"));
    auto *fromColumn = new QComboBox(&dialog);
    fromColumn->setObjectName(QStringLiteral("fromColumn"));
    fromColumn->addItems(columns);
    // Disabled by hand to match byValue, which is checked at the start: byColumn does not change
    // state then, so its toggled signal does not come.
    fromColumn->setEnabled(false);
    form->addRow(byColumn, fromColumn);
    // Two choices: the buttons of one dialog would otherwise exclude each other all four.
    auto *rows = new QButtonGroup(&dialog);
    rows->addButton(allRows);
    rows->addButton(selectedRows);
    auto *sources = new QButtonGroup(&dialog);
    sources->addButton(byValue);
    sources->addButton(byColumn);
    (chosen.isEmpty() ? allRows : selectedRows)->setChecked(true);
    byValue->setChecked(true);
    // The two connections work as a pair, leaving just one of the two inputs enabled.
    connect(byColumn, &QRadioButton::toggled, fromColumn, &QWidget::setEnabled);
    connect(byColumn, &QRadioButton::toggled, value, &QWidget::setDisabled);
    form->addRow(okCancel(dialog));
    value->setFocus();
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return;
    ColumnSource source;
    // An empty field leaves source.value at its default instead of passing on an empty text.
    if (byColumn->isChecked())
        source.fromColumn = fromColumn->currentText();
    else if (!value->text().isEmpty())
        source.value = value->text();
    try {
        // The empty list stands for all rows. With nothing chosen the selected-rows button is
        // disabled and allRows is checked, so an empty selection cannot be confirmed as if it were
        // a real one.
        updateColumn(*table, selectedRows->isChecked() ? chosen : QList<dp::FeatureId>(), column->currentText(),
                     source);
    } catch (const std::invalid_argument &refused) {
        // This handler has to stand before the one for std::exception, the base class, which would
        // otherwise take the refusals too.
        gui::messageDlg(gui::WarningMsg(tr("Обновить колонку"), QString::fromStdString(refused.what())), m_window);
    } catch (const std::exception &) {
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError()), m_window);
    }
}

void TableCommands::createPointObjects()
{
    const auto table = activeTable();
    if (!table)
        return;
    const dp::TableSchema schema = table->tableSchema();
    QStringList numbers;
    for (int i = 0; i < schema.count(); ++i)
        if (isNumberColumn(schema.attribute(i)))
            numbers << schema.attribute(i).name();
    // Two number columns are the least that can serve as X and Y; with fewer the user is told why
    // no dialog appears.
    if (numbers.size() < 2) {
        gui::messageDlg(gui::WarningMsg(tr("Создать точки"), tr("В таблице %1 нет двух числовых колонок координат")
                                                                 .arg(table->name())),
                        m_window);
        return;
    }
    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("CreatePointObjectsDialog"));
    dialog.setWindowTitle(tr("Создать точки"));
    auto *form = new QFormLayout(&dialog);
    auto *x = new QComboBox(&dialog);
    x->setObjectName(QStringLiteral("x"));
    x->addItems(numbers);
    auto *y = new QComboBox(&dialog);
    y->setObjectName(QStringLiteral("y"));
    y->addItems(numbers);
    // Index 1 exists because of the check above. X stays at 0, so the two boxes start on different
    // columns.
    y->setCurrentIndex(1);
    auto *system = new gui::OrvexButton(&dialog);
    system->setObjectName(QStringLiteral("system"));
    // Starts with the table's own system, for columns whose numbers are already in it.
    system->setCoordSystem(table->coordSystem());
    form->addRow(tr("Колонка X:"), x);
    form->addRow(tr("Колонка Y:"), y);
    form->addRow(tr("Система координат:"), system);
    form->addRow(okCancel(dialog));
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return;
    // The style is optional: without the service or its collection it stays null, and createPoints
    // leaves the rendition column alone.
    const auto *styles = serviceLocator.get<render::StyleService>();
    const auto collection = styles ? styles->newObjectStyle() : nullptr;
    // The collection picks a style by geometry, so it is given a sample point; the position 0, 0
    // only fills the constructor.
    const render::StylePtr style =
        collection ? collection->style(geometry::GeometryConstPtr(std::make_shared<geometry::PointImpl>(
                         table->coordSystem(), 0, 0)))
                   : nullptr;
    try {
        const PointsMade made = createPoints(*table, x->currentText(), y->currentText(), system->coordSystem(), style);
        // Complete success passes without a message; the counts are shown only when some rows were
        // left out.
        if (made.skipped > 0)
            gui::messageDlg(gui::BaseMsg(tr("Создать точки"), tr("Создано точек: %1, пропущено строк: %2")
                                                                         .arg(made.made)
                                                                         .arg(made.skipped)),
                            m_window);
    } catch (const std::invalid_argument &refused) {
        gui::messageDlg(gui::WarningMsg(tr("Создать точки"), QString::fromStdString(refused.what())), m_window);
    } catch (const std::exception &) {
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError()), m_window);
    }
}

} // namespace norvia
