/*
 * Edits a table schema as a list of fields in a QStandardItemModel and turns the list back into a
 * schema linked to the source attributes. The widgets are handed over first, init() connects them,
 * and setSchemaImpl() fills the model. A field change saves a snapshot for undo, alters the model
 * and ends in edited(), which validates the schema and refreshes the buttons. The selected row is
 * mirrored in the type, length and precision editors, whose signals write back to the row. The
 * m_loading flag marks updates made by the code, so that handlers do not record them as edits.
 */
#include <norvia/gui/TableSchemaDialogImpl.h>

#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/SpinBox.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/AttributeDefinition.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>

namespace norvia::gui {

namespace {

// Holds the QMetaType id on the type item, whose text is a translated name that rowAt could not
// read back.
constexpr int TypeRole = Qt::UserRole + 1;
// Holds, on the name item, the field's index in m_source; a negative value marks a field that did
// not come from there.
constexpr int SourceRole = Qt::UserRole + 2;

// Makes the form's widgets optional: f runs only for a pointer that is set.
template <class W, class F>
void ifAny(W *widget, F f)
{
    if (widget)
        f(widget);
}

} // namespace

TableSchemaDialogImpl::TableSchemaDialogImpl(QWidget *parent, TableSchemaDialogInvoker *invoker)
    : AnsweredDialog(parent)
    , m_invoker(invoker)
    , m_model(new QStandardItemModel(0, ColumnCount, this))
{
    m_model->setHorizontalHeaderLabels({tr("Имя"), tr("Тип"), tr("Длина"), tr("Точность")});
}

TableSchemaDialogImpl::~TableSchemaDialogImpl() = default;

void TableSchemaDialogImpl::setTableSchemaDriver(const dp::TableSchemaDriver *driver)
{
    // A null driver selects the shared instance, so m_driver can be used without a test from here
    // on.
    m_driver = driver ? driver : &dp::TableSchemaDriver::instance();
    if (m_widgets.typeCombo) {
        // Refilling the combo changes its index, which onFieldEdited would otherwise take for a
        // type chosen by the user. The showFieldEditors call below puts the selected row's type
        // back.
        const QSignalBlocker blocker(m_widgets.typeCombo);
        m_widgets.typeCombo->clear();
        for (int type : m_driver->allowedSimpleTypes())
            m_widgets.typeCombo->addItem(typeName(type), type);
    }
    showFieldEditors();
}

void TableSchemaDialogImpl::setWidgets(const Widgets &widgets)
{
    m_widgets = widgets;
}

// Needs the pointers from setWidgets: the connections are made here, so widgets set later stay
// unconnected.
void TableSchemaDialogImpl::init()
{
    const Widgets &w = m_widgets;
    ifAny(w.schemaView, [this](QTableView *view) {
        view->setModel(m_model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // The view gets a new selection model in setModel, so this connection has to come after
        // it.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TableSchemaDialogImpl::onSelectionChanged);
    });
    connect(m_model, &QStandardItemModel::itemChanged, this, &TableSchemaDialogImpl::onItemChanged);
    ifAny(w.addButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::clicked, this, &TableSchemaDialogImpl::addField); });
    ifAny(w.removeButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::clicked, this, &TableSchemaDialogImpl::removeField); });
    ifAny(w.upButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::clicked, this, &TableSchemaDialogImpl::moveFieldUp); });
    ifAny(w.downButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::clicked, this, &TableSchemaDialogImpl::moveFieldDown); });
    ifAny(w.undoButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::clicked, this, &TableSchemaDialogImpl::undo); });
    ifAny(w.redoButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::clicked, this, &TableSchemaDialogImpl::redo); });
    // One button of the spatial pair is enough: connecting the other as well would record the same
    // switch twice.
    ifAny(w.spatialButton, [this](QAbstractButton *b) { connect(b, &QAbstractButton::toggled, this, &TableSchemaDialogImpl::onSpatialChanged); });
    ifAny(w.typeCombo, [this](QComboBox *c) {
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TableSchemaDialogImpl::onFieldEdited);
    });
    ifAny(w.lengthSpinBox, [this](Int32SpinBox *s) { connect(s, &Int32SpinBox::textChanged, this, &TableSchemaDialogImpl::onFieldEdited); });
    ifAny(w.precisionSpinBox, [this](Int32SpinBox *s) { connect(s, &Int32SpinBox::textChanged, this, &TableSchemaDialogImpl::onFieldEdited); });
    ifAny(w.orvexButton, [this](OrvexButton *b) {
        connect(b, &OrvexButton::coordSystemUpdated, this, [this] {
            if (!m_loading)
                edited();
        });
    });
    // A form's placeholder text is no message.
    ifAny(w.errorLabel, [](QLabel *label) { label->clear(); });
    // Repeated here even for an unchanged driver, because the type combo can be filled only once
    // the widgets are known.
    setTableSchemaDriver(m_driver);
    updateControls();
}

QString TableSchemaDialogImpl::typeName(int type) const
{
    switch (type) {
    case QMetaType::QString: return tr("Символьное");
    case QMetaType::Int: return tr("Целое");
    case QMetaType::Short: return tr("Короткое целое");
    case QMetaType::LongLong: return tr("Большое целое");
    case QMetaType::Double: return tr("Вещественное");
    case QMetaType::Bool: return tr("Логическое");
    case QMetaType::QDate: return tr("Дата");
    case QMetaType::QTime: return tr("Время");
    case QMetaType::QDateTime: return tr("Дата и время");
    case QMetaType::QByteArray: return tr("Двоичное");
    default:
        // This type's id comes from a call and not from an enum constant, so it is compared after
        // the switch.
        if (type == QDecNumber::registerMetaType())
            return tr("Десятичное");
        return QString::fromLatin1(QMetaType::typeName(type));
    }
}

// Simple attributes become rows and a geometry attribute sets the spatial state. A style attribute
// gets no row; schema() looks it up in m_source again. The source kept with a row is the index in
// the schema, not in the list: for a geometry followed by one simple field, the only row has
// source 1.
void TableSchemaDialogImpl::setSchemaImpl(const dp::TableSchema &schema, bool resetHistory)
{
    m_source = schema;
    State state;
    for (int i = 0; i < schema.count(); ++i) {
        const dp::AttributeDefinition &attribute = schema.attribute(i);
        if (const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(&attribute)) {
            state.rows.append({simple->name(), simple->type(), simple->length(), simple->precision(), i});
        } else if (const auto *geometry = dynamic_cast<const dp::GeometryAttributeDefinition *>(&attribute)) {
            state.spatial = true;
            state.coordSystem = geometry->coordSystem();
        }
    }
    state.current = state.rows.isEmpty() ? -1 : 0;
    if (resetHistory) {
        m_undo.clear();
        m_redo.clear();
    }
    // showState does not go through edited(), so the flag stays false after loading.
    m_modified = false;
    showState(state);
}

// Reads a field back from the model, which is the working copy of the list. The row has to lie
// within the model, since item() gives null outside it.
TableSchemaDialogImpl::Row TableSchemaDialogImpl::rowAt(int row) const
{
    Row r;
    r.name = m_model->item(row, NameColumn)->text();
    r.type = m_model->item(row, TypeColumn)->data(TypeRole).toInt();
    r.length = m_model->item(row, LengthColumn)->text().toInt();
    r.precision = m_model->item(row, PrecisionColumn)->text().toInt();
    r.source = m_model->item(row, NameColumn)->data(SourceRole).toInt();
    return r;
}

// Takes the snapshot that undo and redo store. The selected row is part of it, so a step back also
// returns to that field.
TableSchemaDialogImpl::State TableSchemaDialogImpl::currentState() const
{
    State state;
    for (int row = 0; row < m_model->rowCount(); ++row)
        state.rows.append(rowAt(row));
    state.spatial = isSpatial();
    state.coordSystem = coordSystem();
    state.current = currentRow();
    return state;
}

void TableSchemaDialogImpl::showRow(const Row &row, int at)
{
    auto *name = new QStandardItem(row.name);
    name->setData(row.source, SourceRole);
    auto *type = new QStandardItem(typeName(row.type));
    type->setData(row.type, TypeRole);
    QList<QStandardItem *> items{name, type, new QStandardItem(QString::number(row.length)),
                                 new QStandardItem(QString::number(row.precision))};
    // The name alone can be typed into the table; type, length and precision go through the
    // editors, where the driver's limits are applied.
    for (int column = TypeColumn; column < ColumnCount; ++column)
        items[column]->setEditable(false);
    m_model->insertRow(at, items);
}

void TableSchemaDialogImpl::showState(const State &state)
{
    // The rollback restores the previous value rather than false, so showFieldEditors, which sets
    // the flag again when called from here, does not end the protection early.
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_model->removeRows(0, m_model->rowCount());
    for (const Row &row : state.rows)
        showRow(row, m_model->rowCount());
    // One button is checked and neither is unchecked, which relies on the pair being exclusive.
    if (m_widgets.spatialButton && m_widgets.nonSpatialButton)
        (state.spatial ? m_widgets.spatialButton : m_widgets.nonSpatialButton)->setChecked(true);
    if (m_widgets.orvexButton)
        m_widgets.orvexButton->setCoordSystem(state.coordSystem);
    if (m_widgets.schemaView && state.current >= 0 && state.current < m_model->rowCount())
        m_widgets.schemaView->selectRow(state.current);
    showFieldEditors();
    updateControls();
}

// The view selects single rows, so the first entry is the whole selection. The result is -1 with
// no selection or in a form without the view.
int TableSchemaDialogImpl::currentRow() const
{
    if (!m_widgets.schemaView || !m_widgets.schemaView->selectionModel())
        return -1;
    const QModelIndexList rows = m_widgets.schemaView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool TableSchemaDialogImpl::isSpatial() const
{
    return m_widgets.spatialButton && m_widgets.spatialButton->isChecked();
}

cs::CoordSystemPtr TableSchemaDialogImpl::coordSystem() const
{
    return m_widgets.orvexButton ? m_widgets.orvexButton->coordSystem() : nullptr;
}

// Builds the result in a fixed order: the fields as listed, then geometry, then style. The sources
// list runs parallel to the attributes and holds their indexes in m_source, negative for new ones.
// With a source of A, B and a geometry, removing A and adding C gives B, C and the geometry with
// sources 1, -1 and 2.
dp::ModifiedTableSchema TableSchemaDialogImpl::schema() const
{
    dp::AttributeList attributes;
    QVector<int> sources;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const Row r = rowAt(row);
        dp::AttributeDefinitionPtr definition;
        // A kept field starts from its source definition and so retains its identity; the row's
        // name, type, length and precision are then written over it.
        if (r.source >= 0 && r.source < m_source.count()
            && dynamic_cast<const dp::SimpleAttributeDefinition *>(&m_source.attribute(r.source)))
            definition = m_source.attributePtr(r.source);
        else
            definition = m_driver->makeSimpleAttribute(r.name, QMetaType::Type(r.type)).attribute;
        if (!definition)
            continue;
        // A new field has an identity of its own, so a schema change never
        // pairs it with a removed field of the same name.
        if (r.source < 0)
            definition->setId(dp::AttributeDefinition::newId());
        auto *simple = dynamic_cast<dp::SimpleAttributeDefinition *>(definition.data());
        simple->setName(r.name);
        simple->setType(QMetaType::Type(r.type));
        simple->setLength(r.length);
        simple->setPrecision(r.precision);
        attributes.append(definition);
        sources.append(r.source);
    }
    // The non-spatial choice leaves geometry and style out of the result, while m_source still has
    // them for a switch back.
    if (isSpatial()) {
        int geometrySource = -1;
        int renditionSource = -1;
        for (int i = 0; i < m_source.count(); ++i) {
            if (geometrySource < 0 && dynamic_cast<const dp::GeometryAttributeDefinition *>(&m_source.attribute(i)))
                geometrySource = i;
            if (renditionSource < 0 && dynamic_cast<const dp::RenditionAttributeDefinition *>(&m_source.attribute(i)))
                renditionSource = i;
        }
        // An existing geometry attribute is taken over, so switching to non-spatial and back does
        // not replace it with a new one.
        dp::AttributeDefinitionPtr geometry = geometrySource >= 0 ? m_source.attributePtr(geometrySource) : makeGeometryAttribute();
        if (geometry) {
            auto *typed = dynamic_cast<dp::GeometryAttributeDefinition *>(geometry.data());
            if (typed && coordSystem() && typed->coordSystem() != coordSystem()) {
                // The old bounds are in the old system's units: the new system brings its own.
                typed->setCoordSystem(coordSystem());
                typed->setBoundingRectF(coordSystem()->rectNumericOrvex());
            }
            attributes.append(geometry);
            sources.append(geometrySource);
        }
        // A table that gains its geometry here gains the style attribute with it.
        dp::AttributeDefinitionPtr rendition;
        // A source that has geometry but no style attribute is left without one.
        if (renditionSource >= 0)
            rendition = m_source.attributePtr(renditionSource);
        else if (geometrySource < 0)
            rendition = makeRenditionAttribute();
        if (rendition) {
            attributes.append(rendition);
            sources.append(renditionSource);
        }
    }
    return dp::ModifiedTableSchema(attributes, sources);
}

// Checks the schema as it would be returned, so geometry and style are covered besides the rows.
// The label shows one error per line; the result does not depend on the form having it.
bool TableSchemaDialogImpl::validateSchema()
{
    const QStringList errors = m_driver->schemaErrors(schema());
    if (m_widgets.errorLabel) {
        m_widgets.errorLabel->setText(errors.join(QLatin1Char('\n')));
        m_widgets.errorLabel->setStyleSheet(errors.isEmpty() ? QString() : QStringLiteral("color: red"));
    }
    return errors.isEmpty();
}

void TableSchemaDialogImpl::enableEditing(bool enabled, const QString &context)
{
    m_editing = std::make_unique<qint32>(enabled ? 1 : 0);
    LOG_DEBUG() << context << "schema editing" << (enabled ? "enabled" : "disabled");
    updateControls();
}

// A null m_editing means no choice has been made through enableEditing yet, and that counts as
// enabled.
bool TableSchemaDialogImpl::isEditingEnabled() const
{
    return !m_editing || *m_editing != 0;
}

bool TableSchemaDialogImpl::checkReady()
{
    return validateSchema();
}

// Takes the lowest free number, so gaps are filled: with Поле1 and Поле3 present it gives Поле2.
// MatchFixedString ignores case, so a field named поле1 blocks Поле1 too. The loop ends because
// the model holds a finite number of names.
QString TableSchemaDialogImpl::generateItemName() const
{
    const QString base = tr("Поле");
    for (int counter = 1;; ++counter) {
        const QString candidate = base + QString::number(counter);
        if (m_model->findItems(candidate, Qt::MatchFixedString, NameColumn).isEmpty())
            return candidate;
    }
}

bool TableSchemaDialogImpl::hasModified() const
{
    return m_modified;
}

dp::AttributeDefinitionPtr TableSchemaDialogImpl::makeGeometryAttribute() const
{
    return m_driver->makeGeometryAttribute(QStringLiteral("object")).attribute;
}

dp::AttributeDefinitionPtr TableSchemaDialogImpl::makeRenditionAttribute() const
{
    return m_driver->makeRenditionAttribute().attribute;
}

// Has to be called before the model is touched, since the snapshot is read from the model. A fresh
// edit drops the redo steps, which followed from the state it now replaces.
void TableSchemaDialogImpl::remember()
{
    m_undo.append(currentState());
    m_redo.clear();
}

// The closing step of a change. The result of checkReady is not used: the call refreshes the error
// label, and an invalid schema may be edited further.
void TableSchemaDialogImpl::edited()
{
    m_modified = true;
    checkReady();
    updateControls();
}

void TableSchemaDialogImpl::addField()
{
    if (!isEditingEnabled())
        return;
    remember();
    const std::vector<int> types = m_driver->allowedSimpleTypes();
    Row row;
    row.name = generateItemName();
    row.type = types.empty() ? int(QMetaType::QString) : types.front();
    // The default length is 254, cut to the type's limit: a limit of 100 gives 100, 4000 gives
    // 254, and 0 gives 0.
    row.length = std::min(m_driver->allowedMaxLength(QMetaType::Type(row.type)), 254);
    // The new field goes right below the selected one, or to the end when none is selected.
    const int at = currentRow() < 0 ? m_model->rowCount() : currentRow() + 1;
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        showRow(row, at);
    }
    if (m_widgets.schemaView)
        m_widgets.schemaView->selectRow(at);
    edited();
}

void TableSchemaDialogImpl::removeField()
{
    const int row = currentRow();
    if (!isEditingEnabled() || row < 0)
        return;
    remember();
    m_model->removeRow(row);
    // The selection stays at the same position or moves to the new last row: removing row 2 of
    // three selects row 1.
    if (m_widgets.schemaView && m_model->rowCount() > 0)
        m_widgets.schemaView->selectRow(std::min(row, m_model->rowCount() - 1));
    edited();
}

void TableSchemaDialogImpl::moveFieldUp()
{
    const int row = currentRow();
    if (!isEditingEnabled() || row <= 0)
        return;
    remember();
    // takeRow hands over the items themselves, so the type id and source index stored in their
    // roles move along with the field.
    m_model->insertRow(row - 1, m_model->takeRow(row));
    if (m_widgets.schemaView)
        m_widgets.schemaView->selectRow(row - 1);
    edited();
}

void TableSchemaDialogImpl::moveFieldDown()
{
    const int row = currentRow();
    if (!isEditingEnabled() || row < 0 || row + 1 >= m_model->rowCount())
        return;
    remember();
    // After takeRow the following field has moved up into row, so row + 1 lies behind it: A B C
    // with row 0 becomes B C, then B A C.
    m_model->insertRow(row + 1, m_model->takeRow(row));
    if (m_widgets.schemaView)
        m_widgets.schemaView->selectRow(row + 1);
    edited();
}

// Trades the shown state for the last remembered one. The stacks are handled here directly because
// remember() would clear the redo steps. An undo counts as a modification too, since edited() sets
// m_modified.
void TableSchemaDialogImpl::undo()
{
    if (m_undo.isEmpty())
        return;
    m_redo.append(currentState());
    showState(m_undo.takeLast());
    edited();
}

// The mirror of undo: the shown state goes onto the undo stack before it is replaced, so the two
// can alternate.
void TableSchemaDialogImpl::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(currentState());
    showState(m_redo.takeLast());
    edited();
}

void TableSchemaDialogImpl::onItemChanged()
{
    if (m_loading)
        return;
    // A name typed in place has replaced its old text already: the undo
    // step takes the names as they were last shown.
    State before = currentState();
    // updateControls refills m_lastNames after a change. If A is renamed to B, the model already
    // reads B and the snapshot gets A back. With differing sizes the names would not line up with
    // the rows, so they stay as read.
    if (m_lastNames.size() == before.rows.size())
        for (int i = 0; i < before.rows.size(); ++i)
            before.rows[i].name = m_lastNames[i];
    m_undo.append(before);
    m_redo.clear();
    edited();
}

void TableSchemaDialogImpl::onSpatialChanged()
{
    if (m_loading)
        return;
    State before = currentState();
    // The signal arrives after the button has switched, so the flag is turned back to get the
    // state before the click.
    before.spatial = !before.spatial;
    m_undo.append(before);
    m_redo.clear();
    edited();
}

void TableSchemaDialogImpl::onSelectionChanged()
{
    showFieldEditors();
    updateControls();
}

// Copies the selected row into the editors with m_loading set, because setting their values can
// raise the same signals as a user's edit. With nothing selected the editors keep what they show.
void TableSchemaDialogImpl::showFieldEditors()
{
    const int row = currentRow();
    const QScopedValueRollback<bool> loading(m_loading, true);
    if (row < 0 || !m_widgets.typeCombo)
        return;
    const Row r = rowAt(row);
    m_widgets.typeCombo->setCurrentIndex(m_widgets.typeCombo->findData(r.type));
    const auto type = QMetaType::Type(r.type);
    if (m_widgets.lengthSpinBox) {
        const int maxLength = m_driver->allowedMaxLength(type);
        // A type that takes a length needs at least 1; a type without one gets the range 0 to 0.
        m_widgets.lengthSpinBox->setRange(maxLength > 0 ? 1 : 0, std::max(0, maxLength));
        m_widgets.lengthSpinBox->setValue(r.length);
    }
    if (m_widgets.precisionSpinBox) {
        // The precision limit depends on the length as well as the type, so a shorter field may
        // allow less.
        m_widgets.precisionSpinBox->setRange(0, std::max(0, m_driver->allowedMaxPrecision(type, r.length)));
        m_widgets.precisionSpinBox->setValue(r.precision);
    }
}

// Fits the editors' values to the driver's limits and writes them to the row if something differs.
// The order matters: the type decides the length limit, and type and length together decide the
// precision limit.
void TableSchemaDialogImpl::onFieldEdited()
{
    const int row = currentRow();
    if (m_loading || row < 0 || !m_widgets.typeCombo)
        return;
    Row r = rowAt(row);
    Row next = r;
    next.type = m_widgets.typeCombo->currentData().toInt();
    const int maxLength = std::max(0, m_driver->allowedMaxLength(QMetaType::Type(next.type)));
    next.length = m_widgets.lengthSpinBox ? std::min(m_widgets.lengthSpinBox->value(), maxLength) : r.length;
    // After a change of type the length box still has the range of the old type, so the row's own
    // length is fitted instead. With a new limit of 254, a length of 0 becomes 1 and 300 becomes
    // 254.
    if (next.type != r.type && m_widgets.lengthSpinBox)
        next.length = maxLength == 0 ? 0 : std::clamp(r.length, 1, maxLength);
    const int maxPrecision = std::max(0, m_driver->allowedMaxPrecision(QMetaType::Type(next.type), next.length));
    next.precision = std::min(m_widgets.precisionSpinBox ? m_widgets.precisionSpinBox->value() : r.precision, maxPrecision);
    // Without this return, equal values would add an undo step that changes nothing and would
    // clear the redo steps.
    if (next.type == r.type && next.length == r.length && next.precision == r.precision)
        return;
    // The row still holds the old values here, so the snapshot is right although the editors
    // already show the new ones.
    remember();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        m_model->item(row, TypeColumn)->setText(typeName(next.type));
        m_model->item(row, TypeColumn)->setData(next.type, TypeRole);
        m_model->item(row, LengthColumn)->setText(QString::number(next.length));
        m_model->item(row, PrecisionColumn)->setText(QString::number(next.precision));
    }
    // The new type or length may have other limits, so the editors' ranges are set afresh.
    showFieldEditors();
    edited();
}

// Derives the enabled states from the editing switch, the model, the selection and the undo
// stacks, so it has to run after a change to one of them.
void TableSchemaDialogImpl::updateControls()
{
    const bool editable = isEditingEnabled();
    const int row = currentRow();
    const Widgets &w = m_widgets;
    ifAny(w.addButton, [&](QAbstractButton *b) { b->setEnabled(editable); });
    ifAny(w.removeButton, [&](QAbstractButton *b) { b->setEnabled(editable && row >= 0); });
    ifAny(w.upButton, [&](QAbstractButton *b) { b->setEnabled(editable && row > 0); });
    ifAny(w.downButton, [&](QAbstractButton *b) { b->setEnabled(editable && row >= 0 && row + 1 < m_model->rowCount()); });
    ifAny(w.undoButton, [&](QAbstractButton *b) { b->setEnabled(editable && canUndo()); });
    ifAny(w.redoButton, [&](QAbstractButton *b) { b->setEnabled(editable && canRedo()); });
    ifAny(w.fieldGroup, [&](QGroupBox *g) { g->setEnabled(editable && row >= 0); });
    for (QWidget *editor : {static_cast<QWidget *>(w.typeCombo), static_cast<QWidget *>(w.lengthSpinBox),
                            static_cast<QWidget *>(w.precisionSpinBox)})
        ifAny(editor, [&](QWidget *e) { e->setEnabled(editable && row >= 0); });
    // Narrows what the loop above enabled: a type whose length limit is 0 keeps the length box
    // disabled, and the precision box below follows the same rule.
    if (w.lengthSpinBox && row >= 0)
        w.lengthSpinBox->setEnabled(editable && m_driver->allowedMaxLength(QMetaType::Type(rowAt(row).type)) > 0);
    if (w.precisionSpinBox && row >= 0) {
        const Row r = rowAt(row);
        w.precisionSpinBox->setEnabled(editable && m_driver->allowedMaxPrecision(QMetaType::Type(r.type), r.length) > 0);
    }
    ifAny(w.spatialButton, [&](QAbstractButton *b) { b->setEnabled(editable); });
    ifAny(w.nonSpatialButton, [&](QAbstractButton *b) { b->setEnabled(editable); });
    ifAny(w.orvexButton, [&](OrvexButton *b) { b->setEnabled(editable && isSpatial()); });
    ifAny(w.schemaView, [&](QTableView *v) {
        v->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        | QAbstractItemView::SelectedClicked
                                    : QAbstractItemView::NoEditTriggers);
    });
    // Kept for onItemChanged, which learns of a rename when the old text is gone. Without the
    // refresh the names would fall out of step with the rows.
    m_lastNames.clear();
    for (int i = 0; i < m_model->rowCount(); ++i)
        m_lastNames.append(m_model->item(i, NameColumn)->text());
}

} // namespace norvia::gui
