/*
 * Searches one table for records whose field meets a typed condition, and offers the matches as a
 * table of their own. The dialog fills its lists from a catalog, so setCatalog must come before a
 * search. On acceptance finish builds a Matcher, scans the chosen table under a progress dialog
 * and stores a SubsetTable in m_result. That subset holds the base table and a list of ids, and
 * answers queries by asking the base for those ids.
 */
#include <norvia/gui/SearchDialog.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/TableScan.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Query.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <optional>
#include <set>

namespace norvia::gui {

namespace {

// Selects how values are compared: as doubles, as ISO text or as plain strings.
enum class Kind { Number, Moment, Text };

Kind kindOf(int type)
{
    if (dp::SimpleAttributeDefinition::isNumberType(type))
        return Kind::Number;
    switch (type) {
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return Kind::Moment;
    default:
        return Kind::Text;
    }
}

// Takes a comma or a point as the decimal mark whatever the user's locale: "3,5" and " 3.5 " both
// give 3.5. Grouped digits such as "1,234.5" become "1.234.5" and give nullopt.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// ISO text puts the larger units first, so comparing strings also compares moments: "09:30:00"
// sorts before "10:15:00". Matcher relies on this for its order conditions.
QString momentText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return value.toTime().toString(Qt::ISODate);
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODate);
    default: return value.toString();
    }
}

template <class T>
bool holds(SearchDialog::Condition condition, const T &a, const T &b)
{
    // The comparisons are built from == and < alone, so T needs no other operators. Contains is no
    // comparison; Matcher deals with it before calling here.
    switch (condition) {
    case SearchDialog::Equal: return a == b;
    case SearchDialog::NotEqual: return !(a == b);
    case SearchDialog::Less: return a < b;
    case SearchDialog::Greater: return b < a;
    case SearchDialog::LessOrEqual: return !(b < a);
    case SearchDialog::GreaterOrEqual: return !(a < b);
    case SearchDialog::Contains: break;
    }
    return false;
}

// Whether a record's value meets the condition with the typed text.
class Matcher
{
public:
    // Contains turns any field into text, so valid() does not ask for a number and "12" can be
    // sought inside a numeric value.
    Matcher(Kind kind, SearchDialog::Condition condition, const QString &text)
        : m_kind(condition == SearchDialog::Contains ? Kind::Text : kind), m_condition(condition), m_text(text),
          m_number(number(text))
    {
    }

    // Must hold before operator() is called, which dereferences m_number for the Number kind
    // without a test.
    bool valid() const { return m_kind != Kind::Number || m_number.has_value(); }

    bool operator()(const QVariant &value) const
    {
        // A null value meets no condition, not even NotEqual.
        if (value.isNull())
            return false;
        if (m_condition == SearchDialog::Contains)
            return value.toString().contains(m_text, Qt::CaseInsensitive);
        switch (m_kind) {
        case Kind::Number: {
            const std::optional<double> own = number(value.toString());
            return own && holds(m_condition, *own, *m_number);
        }
        // The typed text is only trimmed, so it has to be in the same ISO form, such as 09:30:00.
        case Kind::Moment: return holds(m_condition, momentText(value), m_text.trimmed());
        case Kind::Text: break;
        }
        // Compares case and spaces exactly, whereas Contains ignores case.
        return holds(m_condition, value.toString(), m_text);
    }

private:
    Kind m_kind;
    SearchDialog::Condition m_condition;
    QString m_text;
    std::optional<double> m_number;
};

} // namespace

SearchDialog::SearchDialog(QWidget *parent)
    : QDialog(parent), m_table(new QComboBox(this)), m_field(new QComboBox(this)), m_condition(new QComboBox(this)),
      m_value(new QLineEdit(this)), m_showTable(new QCheckBox(tr("Показать таблицу"), this)),
      m_addLayer(new QCheckBox(tr("Добавить слой на карту"), this)),
      m_zoom(new QCheckBox(tr("Показать найденное на карте"), this))
{
    setObjectName(QStringLiteral("SearchDialog"));
    setWindowTitle(tr("Найти"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_table->setObjectName(QStringLiteral("tableCombo"));
    m_field->setObjectName(QStringLiteral("fieldCombo"));
    m_condition->setObjectName(QStringLiteral("conditionCombo"));
    m_value->setObjectName(QStringLiteral("valueEdit"));
    m_showTable->setObjectName(QStringLiteral("showTableCheck"));
    m_addLayer->setObjectName(QStringLiteral("addLayerCheck"));
    m_zoom->setObjectName(QStringLiteral("zoomCheck"));
    // The order must match the values of Condition, because finish casts the combo index straight
    // to it.
    m_condition->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">"),
                           QStringLiteral("<="), QStringLiteral(">="), tr("содержит")});

    auto *form = new QFormLayout;
    form->addRow(tr("Таблица:"), m_table);
    form->addRow(tr("Поле:"), m_field);
    form->addRow(tr("Условие:"), m_condition);
    form->addRow(tr("Значение:"), m_value);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_showTable);
    layout->addWidget(m_addLayer);
    layout->addWidget(m_zoom);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SearchDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SearchDialog::reject);
    connect(m_table, qOverload<int>(&QComboBox::currentIndexChanged), this, &SearchDialog::fillFields);
}

SearchDialog::~SearchDialog() = default;

void SearchDialog::setCatalog(dp::DataCatalogWithSelection *catalog)
{
    m_catalog = catalog;
    m_tables.clear();
    // Without the blocker fillFields would run while m_tables and the combo are still being
    // filled; it is called once at the end instead.
    const QSignalBlocker blocker(m_table);
    m_table->clear();
    int start = -1;
    if (catalog) {
        QList<const dp::DataObject *> selected;
        for (const auto &ref : catalog->selection())
            selected.append(ref->dataObject().get());
        for (const auto &ref : catalog->allDataObjectRefs()) {
            auto table = std::dynamic_pointer_cast<dp::Table>(ref->dataObject());
            if (!table || plainAttributeNames(table->tableSchema()).isEmpty())
                continue;
            // The first listed table that is selected in the catalog becomes the starting choice.
            if (start < 0 && selected.contains(table.get()))
                start = m_tables.size();
            // Table and combo item are added together, so one index serves both lists.
            m_tables.append(table);
            m_table->addItem(ref->name());
        }
    }
    m_table->setCurrentIndex(qMax(start, 0));
    fillFields();
}

void SearchDialog::fillFields()
{
    m_field->clear();
    const int row = m_table->currentIndex();
    if (row >= 0 && row < m_tables.size())
        m_field->addItems(plainAttributeNames(m_tables[row]->tableSchema()));
}

SelectionFlags SearchDialog::selectionFlags() const
{
    SelectionFlags flags;
    flags.setFlag(ShowTableWindow, m_showTable->isChecked());
    flags.setFlag(AddLayer, m_addLayer->isChecked());
    flags.setFlag(ZoomToSelection, m_zoom->isChecked());
    return flags;
}

// Clears the old result first so that it cannot pass for a new one. If the dialog ends as Accepted
// with no result stored, the search has not run through accept(), so it runs here, and its failure
// turns the answer into Rejected.
int SearchDialog::run()
{
    m_result.reset();
    const int result = execDialog(*this);
    if (result == Accepted && !m_result && !finish())
        return Rejected;
    return result;
}

// A failed search leaves the dialog open, so the user can correct the input and try again.
void SearchDialog::accept()
{
    if (finish())
        QDialog::accept();
}

bool SearchDialog::finish()
{
    const int row = m_table->currentIndex();
    if (row < 0 || row >= m_tables.size() || m_field->currentText().isEmpty())
        return false;
    const dp::TablePtr table = m_tables[row];
    const QString field = m_field->currentText();
    const dp::TableSchema schema = table->tableSchema();
    const int index = schema.tryIndexOf(field);
    if (index < 0)
        return false;
    const Matcher matches(kindOf(schema.attribute(index).type()), Condition(m_condition->currentIndex()),
                          m_value->text());
    if (!matches.valid()) {
        messageDlg(WarningMsg(windowTitle(), tr("Значение '%1' не является числом").arg(m_value->text())), this);
        return false;
    }
    QList<dp::FeatureId> found;
    const ProgressSpec progress(tr("Поиск записей"), this, ProgressSpec::Cancelable, windowTitle());
    const bool complete = scanTableWithProgress(*table, {field}, progress, [&](const dp::Feature &feature) {
        // Looked up in each record's own schema, since a record read with one field need not
        // number its attributes as the table does.
        const int at = feature.schema().tryIndexOf(field);
        if (at >= 0 && matches(feature.getAttribute(at)))
            found.append(feature.id());
    });
    // A scan that did not complete gives no result, and the ids found so far are dropped. A
    // complete scan without matches still gives an empty subset.
    if (!complete)
        return false;
    m_result = std::make_shared<SubsetTable>(table, found, tr("%1_Поиск").arg(table->name()));
    return true;
}

// ---- SubsetTable

SubsetTable::SubsetTable(dp::TablePtr base, QList<dp::FeatureId> ids, const QString &name)
    : m_base(std::move(base)), m_ids(std::move(ids))
{
    setName(name);
    setTemporary(true);
}

SubsetTable::~SubsetTable() = default;

dp::CursorPtr SubsetTable::select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
{
    // The page is cut from the id list itself, so no range goes on to the base, which would page a
    // second time. First 20 and count 10 send the ids at positions 20 to 29.
    const utils::PageRange page = range.croppedToSize(quint64(m_ids.size()));
    return m_base->select(dp::QuerySelectById(m_ids.mid(int(page.first), int(page.count)), query.names()));
}

dp::CursorPtr SubsetTable::select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const
{
    // Ids outside the subset are dropped, so the base cannot return records the search did not
    // find. Paging applies to what is left and is passed to the base.
    const std::set<dp::FeatureId, dp::FeatureIdLess> own(m_ids.begin(), m_ids.end());
    QList<dp::FeatureId> asked;
    for (const dp::FeatureId &id : query.ids())
        if (own.count(id))
            asked.append(id);
    return m_base->select(dp::QuerySelectById(asked, query.names()), range);
}

quint64 SubsetTable::count_impl(const dp::QuerySelectById &query) const
{
    const std::set<dp::FeatureId, dp::FeatureIdLess> own(m_ids.begin(), m_ids.end());
    quint64 known = 0;
    // Adds 0 or 1 for each id asked, without querying the base. An id asked twice counts twice,
    // just as select_impl passes it on twice.
    for (const dp::FeatureId &id : query.ids())
        known += own.count(id);
    return known;
}

} // namespace norvia::gui
