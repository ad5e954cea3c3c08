/*
 * Finds out the columns of an Oracle table or query and writes edited features back to it. The
 * layout comes from running the query under a condition no row can meet and translating the
 * described columns through the schema factory. A save enters at commitChanges(), which holds the
 * source's write mutex, lets applyModifiedRecords() send one statement per feature, and then
 * commits or rolls back. An update that finds no row is tried again as an insert.
 */
#include <norvia/oracle/OracleDatabaseObject.h>

#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>

#include <norvia/Logger.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/render/TorvelStyleService.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/ToString.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/render/TextRenditionAttributeDefinition.h>

#include <QCoreApplication>

namespace norvia {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// A style value as the MapBasic clause the style service writes; empty without the service.
QVariant styleText(const QVariant &value)
{
    // Held until the text has been made, so the service is not taken out of the locator by a
    // writer of this lock while it is in use.
    const QReadLocker lock(&serviceLocator.lock());
    auto *service = serviceLocator.get<render::TorvelStyleService>();
    if (!service)
        return QString();
    // A value that holds no serializable object, or one that is not a style, reaches the service
    // as a null style.
    const auto serializable = value.userType() == qMetaTypeId<serialization::SerializablePtr>()
                                  ? value.value<serialization::SerializablePtr>()
                                  : nullptr;
    return service->stringFromStyle(std::dynamic_pointer_cast<render::Style>(serializable),
                                    render::StyleTranslationRules{});
}

} // namespace

// The base table is read back out of sqlText(), so a query and a plain table name take the same
// way. The definition and source must be set first, since both sqlText() and sqlMaker() use them.
// A name without a schema is looked up in the catalogue under the current schema, while
// baseTableName() stays as extracted.
OracleDatabaseObject::OracleDatabaseObject(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                                           const std::shared_ptr<OracleDataSource> &source)
    : m_definition(definition), m_source(source)
{
    const QString currentSchema = m_source->oracleMetadata()->currentSchema();
    setBaseTableName(sqlMaker()->extractTableName(sqlText(), currentSchema));
    const QString owner = baseTableName().schema.isEmpty() ? currentSchema : baseTableName().schema;
    // Reading an entry of a database without the catalogue would fail (ORA-00942): no entry then.
    const auto catalogue = m_source->torvelMapcatalog();
    m_catalogueEntry = std::make_unique<dp::TorvelMapcatalogPointer>(
        catalogue->checkExist() ? catalogue : nullptr, owner, baseTableName().table);
}

OracleDatabaseObject::~OracleDatabaseObject() = default;

// A query definition gives its own text. For a plain name the parts between dots are quoted one by
// one, because "OTHER.ROADS" quoted whole would name a single object with a dot in its name.
QString OracleDatabaseObject::sqlText() const
{
    if (const auto query = std::dynamic_pointer_cast<const dp::SqlObjectDefinition>(m_definition))
        return query->sqlText();
    QStringList parts;
    for (const QString &part : m_definition->displayName().split(QLatin1Char('.')))
        parts << sqlMaker()->quoteName(part);
    return QStringLiteral("select * from ") + parts.join(QLatin1Char('.'));
}

std::shared_ptr<dp::SqlMaker> OracleDatabaseObject::sqlMaker() const
{
    return m_source->sqlMaker();
}

cs::CoordSystemPtr OracleDatabaseObject::overrideCoordSystem() const
{
    const auto db = std::dynamic_pointer_cast<const dp::DbObjectDefinition>(m_definition);
    return db ? db->overrideCoordSystem() : nullptr;
}

// The factory makes text renditions without naming a column, so there is nothing in the table to
// write them to.
bool OracleDatabaseObject::allowChanged(const dp::AttributeDefinition *definition) const
{
    return !dynamic_cast<const render::TextRenditionAttributeDefinition *>(definition);
}

dp::TableSchema OracleDatabaseObject::initTableSchemaFromSql(const QString &sql) const
{
    ora::Statement statement = m_source->ociStatement();
    // With "1<>1" added Oracle still describes the result columns but fetches no rows.
    statement.execute(sqlMaker()->insertCondition(sql, QStringLiteral("1<>1")));
    const ora::Resultset described = statement.resultset();
    // The factory only points at the local result set, so it must not outlive this call.
    const OracleTableSchemaFactory factory(&described, this);
    return initTableSchemaNative(factory, int(described.columnCount()));
}

// The factory counts columns from 0 and the result set from 1: column 0 here is column 1 there.
std::unique_ptr<dp::AttributeDefinition>
OracleDatabaseObject::OracleTableSchemaFactory::attributeDefinition(int column) const
{
    return OracleField::ociToInternalDefinition(*m_resultset, unsigned(column + 1), m_object);
}

QString OracleDatabaseObject::OracleTableSchemaFactory::attributeName(int column) const
{
    return m_resultset->column(unsigned(column + 1)).name;
}

// An empty name stands for the default style column. When the column's index cannot be got, the
// error is logged and the answer is null, not an exception.
std::unique_ptr<dp::AttributeDefinition>
OracleDatabaseObject::OracleTableSchemaFactory::rendition(const QString &name) const
{
    const QString column = name.isEmpty() ? render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName : name;
    try {
        return std::make_unique<OracleRenditionAttributeDefinition>(column, m_resultset->columnIndex(column));
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QCoreApplication::translate("QObject", "Ошибка получения индекса поля %1: %2")
                                     .arg(column, QString::fromUtf8(e.what()));
        return nullptr;
    }
}

std::unique_ptr<dp::AttributeDefinition> OracleDatabaseObject::OracleTableSchemaFactory::textRendition() const
{
    return std::make_unique<render::TextRenditionAttributeDefinition>();
}

} // namespace norvia

namespace norvia {

// Writes an id as an SQL literal. Text is quoted with inner quotes doubled, so O'Brien becomes
// 'O''Brien'. Signed and unsigned integers go separate ways, so an unsigned value above the signed
// 64-bit range keeps its digits. A type not listed gives an empty string, which idLiteral() turns
// into an exception.
QString OracleDatabaseObject::idItem(const QVariant &id)
{
    switch (id.userType()) {
    case QMetaType::QString:
        return QLatin1Char('\'') + id.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    case QMetaType::QByteArray:
        return QLatin1Char('\'') + QString::fromUtf8(id.toByteArray()).replace(QLatin1Char('\''), QLatin1String("''")) +
               QLatin1Char('\'');
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(id.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(id.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return utils::toString(id.toDouble());
    default:
        return QString();
    }
}

QString OracleDatabaseObject::realDbFieldName(const QString &name) const
{
    // Quoted, ROWID would name a column instead of the pseudo-column (ORA-00904).
    return name == sqlMaker()->systemRowidFieldName(QString()) ? name : sqlMaker()->quoteName(name);
}

// Throws for an unwritable id, since an empty literal would leave the condition as "where ID = "
// with nothing after it. An empty text id passes as '', which Oracle treats as null, so it matches
// no row.
QString OracleDatabaseObject::idLiteral(const QVariant &id) const
{
    const QString item = idItem(id);
    if (item.isEmpty())
        throw err::UnexpectedValue(QStringLiteral("The id %1 cannot be written into a condition").arg(id.toString()));
    return item;
}

// Decides whether an attribute takes part in a save; null means it is left out. The returned
// pointer belongs to the definition kept in holder, so the caller must keep holder for as long as
// it uses the field.
const OracleField *OracleDatabaseObject::boundField(const dp::Feature &feature, int index,
                                                    dp::AttributeDefinitionPtr &holder) const
{
    if (index >= feature.schema().count())
        return nullptr;
    holder = getDefinitionOracleField(&feature.schema(), feature.schema().attribute(index).name());
    if (!holder || holder->isReadOnly() || !allowChanged(holder.constData()))
        return nullptr;
    return dynamic_cast<const OracleField *>(holder.constData());
}

// The same test as in bindVarsAndExec(): SQL that names its columns by this answer has a
// placeholder for what is bound there.
bool OracleDatabaseObject::commitsAttribute(const dp::Feature &feature, int index) const
{
    dp::AttributeDefinitionPtr holder;
    return boundField(feature, index, holder) != nullptr;
}

// Expects a prepared statement and binds only modified attributes that boundField() accepts. The
// number of affected rows goes back to the caller, for whom 0 after an update means the row no
// longer exists under that id.
quint64 OracleDatabaseObject::bindVarsAndExec(ora::Statement &statement, const dp::FeaturePtr &feature)
{
    // Bound variables are read at execution, not when they are bound, so what bindValue() returns
    // is kept until execute() is done.
    QVector<QVariant> holders;
    for (int i = 0; i < feature->count(); ++i) {
        if (!feature->isModified(i))
            continue;
        dp::AttributeDefinitionPtr definition;
        const OracleField *field = boundField(*feature, i, definition);
        if (!field)
            continue;
        const QVariant value = dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(definition.constData())
                                   ? styleText(feature->getAttribute(i))
                                   : feature->getAttribute(i);
        holders.append(field->bindValue(statement, prepareValueBind(i), value));
    }
    statement.execute();
    return statement.affectedRows();
}

// The mutex is recursive, so applyModifiedRecords() can lock it again on this thread. The commit
// stands inside the try block: when it fails, the changes are rolled back as well.
dp::FeatureIdMap OracleDatabaseObject::commitChanges(const FeatureList &inserted, const FeatureMap &modified)
{
    const std::lock_guard<std::recursive_mutex> lock(m_source->writeMutex());
    try {
        dp::FeatureIdMap ids = applyModifiedRecords(inserted, modified);
        m_source->commitTransaction();
        return ids;
    } catch (...) {
        // A failure of the rollback is only logged, so that the error which caused it is the one
        // that reaches the caller.
        try {
            m_source->rollbackTransaction();
        } catch (const std::exception &e) {
            LOG_ERROR().noquote() << "The failed save was not rolled back:" << e.what();
        }
        throw;
    }
}

// Sends the statements without committing; that is left to commitChanges(). Deletes and updates
// run first in the order of the map, then the inserts, then the updates that found no row. The map
// returned is empty, so new ids are not reported through it.
dp::FeatureIdMap OracleDatabaseObject::applyModifiedRecords(const FeatureList &inserted, const FeatureMap &modified)
{
    const std::lock_guard<std::recursive_mutex> lock(m_source->writeMutex());
    // Deletes and updates need a key for their condition. Without one they are refused before a
    // statement runs, while pure inserts may still go ahead.
    if (uniqueField().isEmpty() && !modified.empty())
        throw err::UnexpectedValue(trText(QT_TRANSLATE_NOOP("QObject", "Таблица %1 не имеет уникального поля")).arg(baseTableName().table).toStdString());
    // The connection's own schema is the default one: its tables go unqualified.
    dp::DbTableName target = baseTableName();
    if (target.schema.compare(m_source->oracleMetadata()->currentSchema(), Qt::CaseInsensitive) == 0)
        target.schema.clear();
    const QString table = target.fullTableName(*sqlMaker());
    FeatureList again;
    for (const auto &[id, feature] : modified) {
        ora::Statement statement = m_source->ociStatement();
        // A null feature under an id is the mark of a deletion.
        if (!feature) {
            const QString sql = QStringLiteral("delete from %1 where %2 = %3")
                                    .arg(table, realDbFieldName(uniqueField()), idLiteral(id));
            LOG_TRACE().noquote() << trText(QT_TRANSLATE_NOOP("QObject", "Удаление: %1")).arg(sql);
            statement.execute(sql);
            // The row is gone either way, so this is a notice to the user and does not stop the
            // save.
            if (statement.affectedRows() == 0)
                NotificationManager::staticPush(QString(), trText(QT_TRANSLATE_NOOP("QObject", "Запись %1 была удалена ранее.")).arg(id.toString()), 1,
                                                5000);
            continue;
        }
        const QString sql = prepareCommitSQL('U', feature, table, id);
        if (sql.isEmpty())
            continue;
        LOG_TRACE().noquote() << trText(QT_TRANSLATE_NOOP("QObject", "Обновление: %1")).arg(sql);
        statement.prepare(sql);
        if (bindVarsAndExec(statement, feature) == 0) {
            NotificationManager::staticPush(
                QString(), trText(QT_TRANSLATE_NOOP("QObject", "Запись %1 не обновлена. Пробуем вставить как новую.")).arg(feature->id().toString()),
                1, 5000);
            again.append(std::make_shared<dp::Feature>(*feature));
        }
    }
    for (const dp::FeaturePtr &feature : inserted) {
        const QString sql = prepareCommitSQL('I', feature, table, QVariant());
        if (sql.isEmpty())
            continue;
        LOG_TRACE().noquote() << trText(QT_TRANSLATE_NOOP("QObject", "Вставка: %1")).arg(sql);
        ora::Statement statement = m_source->ociStatement();
        statement.prepare(sql);
        bindVarsAndExec(statement, feature);
    }
    // The modified map passed on is empty, so the second pass can gather no more failed updates
    // and the recursion ends there. The comparator is handed over because an empty map still has
    // to be built with one.
    if (!again.isEmpty())
        applyModifiedRecords(again, FeatureMap(modified.key_comp()));
    return {};
}

} // namespace norvia
