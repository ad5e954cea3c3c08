/*
 * Supplies the default SQL for the map catalogue table and reads one table's row of it into
 * fields. The updates and the deletion share one row condition, and values are bound by position.
 * TorvelMapcatalogPointer does its reading in the constructor, so later changes to the row do not
 * reach it.
 */
#include <norvia/dp/DatabaseTorvelMapcatalog.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>

namespace norvia::dp {

namespace {

// The owner is bound first and the table second, after the values of the set clause: the extent
// update takes four bounds, then owner, then table. Rows with a null owner match whichever owner
// is asked for.
const QString whereRow = QStringLiteral(" where (ownername in (?, '') or ownername is null) and tablename = ? collate nocase");

} // namespace

DatabaseTorvelMapcatalog::~DatabaseTorvelMapcatalog() = default;

QString DatabaseTorvelMapcatalog::sqlSetRectString() const
{
    return QStringLiteral("update mapinfo_mapcatalog set db_x_ll = ?, db_y_ll = ?, db_x_ur = ?, db_y_ur = ?") + whereRow;
}

QString DatabaseTorvelMapcatalog::sqlXYColumnNamesString() const
{
    return QStringLiteral("update mapinfo_mapcatalog set xcolumnname = ?, ycolumnname = ?") + whereRow;
}

QString DatabaseTorvelMapcatalog::sqlUpdateStringValueString(const QString &quotedColumn) const
{
    // A column name cannot be bound as a parameter, so it goes into the text and must arrive
    // already quoted.
    return QStringLiteral("update mapinfo_mapcatalog set %1 = ?").arg(quotedColumn) + whereRow;
}

QString DatabaseTorvelMapcatalog::insertQueryString() const
{
    // Fifteen values in the order of the column list. The table comes before the owner here, the
    // reverse of whereRow.
    return QStringLiteral("insert into mapinfo_mapcatalog (spatialtype, tablename, ownername, spatialcolumn, db_x_ll, "
                          "db_y_ll, db_x_ur, db_y_ur, coordinatesystem, symbol, xcolumnname, ycolumnname, renditiontype, "
                          "renditioncolumn, renditiontable) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

QString DatabaseTorvelMapcatalog::deleteQueryString() const
{
    return QStringLiteral("delete from mapinfo_mapcatalog") + whereRow;
}

DatabaseTorvelMapcatalogSupport::~DatabaseTorvelMapcatalogSupport() = default;

TorvelMapcatalogPointer::TorvelMapcatalogPointer(std::shared_ptr<const DatabaseTorvelMapcatalog> catalogue,
                                                 const QString &owner, const QString &table)
    : m_catalogue(std::move(catalogue)), m_owner(owner), m_table(table)
{
    if (!m_catalogue || !m_catalogue->tableExists(owner, table))
        return;
    m_exists = true;
    const auto value = [&](const char *column) {
        return m_catalogue->getSimpleValueCatalog(owner, table, QLatin1String(column));
    };
    m_spatialColumn = value("spatialcolumn").toString();
    m_symbol = value("symbol").toString();

    bool allNumbers = true;
    double bounds[4] = {};
    const char *names[4] = {"db_x_ll", "db_y_ll", "db_x_ur", "db_y_ur"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        bounds[i] = value(names[i]).toString().toDouble(&ok);
        allNumbers = allNumbers && ok;
    }
    // One missing or non-numeric bound leaves the extent unset instead of mixing a zero into it.
    // Corners stored the wrong way round are swapped: x from 10 to 2 becomes 2 to 10.
    if (allNumbers)
        m_rect = QRectF(QPointF(bounds[0], bounds[1]), QPointF(bounds[2], bounds[3])).normalized();

    const QString clause = value("coordinatesystem").toString().trimmed();
    if (const auto factory = cs::OrvexFactory::defaultOrvexFactory(); factory && !clause.isEmpty()) {
        try {
            m_coordSystem = factory->createFromPrj(clause);
        } catch (const std::exception &e) {
            // The table keeps the system of its own catalogue then.
            LOG_WARNING("The map catalogue's coordinate system of %s is unreadable: %s", qPrintable(table), e.what());
        }
    }

    m_styleInColumn = value("renditiontype").toString().trimmed() == QLatin1String("1");
    m_styleAttribute = value("renditioncolumn").toString();
    // Without a column name there is nowhere to read styles from, whatever the type says.
    if (m_styleAttribute.isEmpty())
        m_styleInColumn = false;
}

} // namespace norvia::dp
