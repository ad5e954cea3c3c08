// Export into Oracle: the table with its key sequence and trigger, columns,
// Spatial metadata, new coordinate reference systems and spatial indexes,
// then one insert per feature. Oracle commits around every DDL statement,
// so only the rows can roll back: every failure and a cancel roll them back
// on the connection.

#include <norvia/oracle/OracleDataSource.h>

#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>
#include <norvia/oracle/OracleSqlMaker.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/DatabaseValues.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/geometry/Operations.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/tab/mif/TextConverter.h>
#include <norvia/utils/Iterator.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>

namespace norvia {

namespace {

using Options = dp::DatabaseProviderExportSupport;

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// For text placed between single quotes. It also serves whole statements nested in a quoted
// argument, where the quotes inside a name have to be doubled once more.
QString literalPart(const QString &text)
{
    return QString(text).replace(QLatin1Char('\''), QLatin1String("''"));
}

// A name written into DDL: as it is when it holds only letters, digits and
// '_' and is no reserved word (Oracle reads it in upper case), else quoted.
QString ddlName(const QString &name, const dp::SqlMaker &dialect)
{
    // A name that begins with a quote is taken as already written for DDL.
    if (name.startsWith(QLatin1Char('"')))
        return name;
    // "OTHER.ROADS": a schema and its table, each a name of its own.
    if (name.count(QLatin1Char('.')) == 1 && !name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char('.')))
        return ddlName(name.section(QLatin1Char('.'), 0, 0), dialect) + QLatin1Char('.') +
               ddlName(name.section(QLatin1Char('.'), 1), dialect);
    // roads stays as it is and means ROADS to Oracle; "2020 roads" is quoted for its digit and
    // blank, and a"b becomes "a""b". Letters of other alphabets count as letters too. A name with
    // two or more dots was not split above and is quoted whole, because a dot is not a plain
    // character.
    const bool plain = !name.isEmpty() && name.at(0).isLetter() &&
                       std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }) &&
                       !dialect.keyWords().contains(name.toUpper());
    return plain ? name : QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Metres per unit of a non-earth system, by the TAB family's unit code.
QPair<QString, QString> nonEarthUnit(int code)
{
    switch (code) {
    case 0: return {QStringLiteral("Mile"), QStringLiteral("1609.344")};
    case 1: return {QStringLiteral("Kilometer"), QStringLiteral("1000")};
    case 3: return {QStringLiteral("Foot"), QStringLiteral("0.3048")};
    case 5: return {QStringLiteral("Millimeter"), QStringLiteral("0.001")};
    case 6: return {QStringLiteral("Centimeter"), QStringLiteral("0.01")};
    // 1200/3937 is about 0.3048006 metres, slightly more than the 0.3048 of the other foot.
    case 8: return {QStringLiteral("U.S. Foot"), utils::toString(1200.0 / 3937.0)};
    default: return {QStringLiteral("Meter"), QStringLiteral("1.0")};
    }
}

// The WKT stored with a new SRID. For a non-earth system it is composed here and only the unit
// varies; its LOCAL_CS head later selects the kind ENGINEERING.
QString coordSystemWkt(const cs::CoordSystem &system)
{
    if (system.isNonEarth()) {
        const auto unit = nonEarthUnit(system.unit().unitCode());
        return QStringLiteral("LOCAL_CS [ \"Non-Earth (%1)\", LOCAL_DATUM [\"Local Datum\", 0], UNIT [\"%1\", %2], "
                              "AXIS [\"X\", EAST], AXIS[\"Y\", NORTH]]")
            .arg(unit.first, unit.second);
    }
    // Removes clauses such as ,AUTHORITY["EPSG","4326"] together with their leading comma, so the
    // list around them stays well formed. The character class has no blank, so a clause with a
    // blank inside its brackets is kept.
    static const QRegularExpression clauses(QStringLiteral(",(AUTHORITY|AXIS)\\[[\\d\\w\",]+\\]"));
    return system.exportToWkt().remove(clauses).trimmed();
}

QString toDate(const QString &text, const char *model)
{
    return QStringLiteral("TO_DATE('%1', '%2')").arg(text, QLatin1String(model));
}

// A plain value in the target column's type; NULL when it does not convert or is not finite.
QString plainValueText(const QVariant &value, int type)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    // The column's type picks the branch, not the value's own type: the text "1.5" for a number
    // column is read as a number.
    switch (type) {
    case QMetaType::Bool: {
        // Text is compared word by word because QVariant::toBool() would take any other non-empty
        // text, even "no", for true. Here such text becomes NULL.
        if (value.userType() == QMetaType::QString) {
            const QString text = value.toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("1"))
                return QStringLiteral("1");
            if (text == QLatin1String("false") || text == QLatin1String("0"))
                return QStringLiteral("0");
            return QStringLiteral("NULL");
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok && std::isfinite(number) ? QString::number(number != 0 ? 1 : 0) : QStringLiteral("NULL");
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double: {
        const int from = value.userType();
        // Integers headed for an integer column bypass double, which cannot hold each integer
        // above 2^53: 9007199254740993 would turn into 9007199254740992.
        if (from != QMetaType::Double && from != QMetaType::Float && from != QMetaType::QString && type != QMetaType::Double) {
            bool ok = false;
            const qlonglong integer = value.toLongLong(&ok);
            if (ok)
                return QString::number(integer);
        }
        bool ok = false;
        // The C locale makes "1.5" read the same whatever the user's regional settings are.
        // Infinity and NaN have no SQL literal here and become NULL.
        const double number = value.userType() == QMetaType::QString ? QLocale::c().toDouble(value.toString().trimmed(), &ok)
                                                                      : value.toDouble(&ok);
        return ok && std::isfinite(number) ? utils::toString(number) : QStringLiteral("NULL");
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? toDate(date.toString(QStringLiteral("yyyy-MM-dd")), "YYYY-MM-DD") : QStringLiteral("NULL");
    }
    // An Oracle DATE cannot hold a time alone: with no date in the model, TO_DATE fills in the
    // first day of the current month.
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? toDate(time.toString(QStringLiteral("hh:mm:ss")), "HH24:MI:SS") : QStringLiteral("NULL");
    }
    // Fractions of a second are dropped, as a DATE holds whole seconds only.
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        return moment.isValid() ? toDate(moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), "YYYY-MM-DD HH24:MI:SS")
                                : QStringLiteral("NULL");
    }
    default:
        break;
    }
    // The type id is looked up by name at run time, so it cannot be a case label of the switch.
    if (type == QMetaType::type("QDecNumber")) {
        // Exact digits as the decimal writes them, when they are a number.
        static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d*)?([eE][-+]?\\d+)?$"));
        // The digits are passed on as text and not through double, so none are lost: "-12.50" goes
        // out unchanged, while "NaN" fails the pattern and becomes NULL.
        const QString text = value.toString().trimmed();
        return number.match(text).hasMatch() ? text : QStringLiteral("NULL");
    }
    return dp::variantToStringTableValue(value);
}

QString sqlType(const dp::SimpleAttributeDefinition &definition)
{
    const int type = definition.type();
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QStringLiteral("integer");
    case QMetaType::Double:
        return QStringLiteral("number");
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return QStringLiteral("date");
    default:
        break;
    }
    if (type == QMetaType::type("QDecNumber"))
        return QStringLiteral("number");
    // Doubling the length leaves room for two bytes per character where varchar2 counts bytes:
    // length 50 gives varchar2(100). An unknown length gets 4000.
    return QStringLiteral("varchar2(%1)").arg(definition.length() > 0 ? definition.length() * 2 : 4000);
}

// Counts first, so that dropping something that is not there raises no error. PL/SQL takes DDL
// only through execute immediate, and as %2 stands inside quotes there, its text must go through
// literalPart().
const QString DropBlock = QStringLiteral(
    "declare\n c int;\nbegin\n select count(*) into c from %1;\n if c = 1 then\n  execute immediate '%2';\n end if;\nend;");

// Fills the key of each new row from the sequence, which is why the inserts never name the key
// column. The text closes with "end;", the form whose semicolon executeCommand() keeps.
const QString TriggerText = QStringLiteral(
    "create or replace trigger %1 before insert on %2\n for each row\n begin\n  select %3.nextval into :new.%4 from dual;\n end;");

// Stores a row whose geometry is written as text. The row goes in with a NULL geometry, the key
// set by the trigger comes back in v_id, and an update by that key then puts the geometry in. The
// two values after USING are matched to :gm and :id by position.
const QString RowBlock = QStringLiteral(
    "declare\n v_geom SDO_GEOMETRY;\n v_id number;\nbegin\n %1 returning %2 into v_id;\n v_geom := %3;\n"
    " execute immediate 'update %4 set %5 = :gm where %2 = :id' USING v_geom, v_id;\nend;");

// Pairs a definition with its index in the target schema, by which valueOf() finds the source
// attribute. The pointer owns nothing: it refers either to the target schema or to an entry of
// made.
template <class T>
struct Column
{
    int index;
    const T *definition;
};

} // namespace

void OracleDataSource::exportFeaturesSql(utils::Iterator<dp::FeaturePtr> &features, const QJsonObject &options,
                                         const dp::ModifiedTableSchema &mapping, const dp::ModifiedTableSchema &target,
                                         unsigned long long &written, StatementSink statements, ErrorSink errors,
                                         TableNameParams &names) const
{
    // Recursive, so an export opened with beginExportTransaction() can lock it again on the same
    // thread.
    const std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    const dp::SqlMaker &dialect = *m_dialect;
    const QString owner = dialect.unquotedName(names.schema);
    // Reads the incoming names.tableName, which is overwritten two lines below with the DDL form
    // for the caller. The bare name, without quotes or schema, serves dictionary lookups and
    // derived names.
    const QString bareName = OracleMetadata::getValidIdentifier(dialect.unquotedName(names.tableName), QString());
    const QString tableName = ddlName(OracleMetadata::getValidIdentifier(names.givenName, QString()), dialect);
    names.tableName = tableName;
    // An empty prefix means the connection's own schema. It also decides further down which
    // metadata table is written and whether a spatial index can be created.
    const QString prefix = owner.compare(m_metadata->currentSchema(), Qt::CaseInsensitive) == 0
                               ? QString()
                               : names.schema + QLatin1Char('.');
    const QString sequenceName = ddlName(OracleMetadata::getValidIdentifier(bareName, QStringLiteral("_seq")), dialect);
    const QString triggerName = ddlName(OracleMetadata::getValidIdentifier(bareName, QStringLiteral("_bi")), dialect);
    const QString key = Options::primaryKeyName;
    // Negative when the target has no such column; then no plain column is skipped as the key.
    const int keyIndex = target.tryIndexOf(key, Qt::CaseInsensitive);

    // The target's columns as Oracle columns: what the framework made is turned into the source's own.
    std::vector<std::unique_ptr<dp::AttributeDefinition>> made;
    std::vector<Column<dp::SimpleAttributeDefinition>> plain;
    std::vector<Column<OracleGeometryAttributeDefinition>> geometries;
    std::vector<Column<OracleGeometryTextAttributeDefinition>> texts;
    std::vector<Column<OracleRenditionAttributeDefinition>> styles;
    // Oracle's own definitions are tested before the framework's general ones, so one that already
    // fits is used directly and not made anew. An attribute of none of these kinds gets no column.
    for (int i = 0; i < target.count(); ++i) {
        const dp::AttributeDefinition &attribute = target.attribute(i);
        if (const auto *text = dynamic_cast<const OracleGeometryTextAttributeDefinition *>(&attribute)) {
            texts.push_back({i, text});
        } else if (const auto *geometry = dynamic_cast<const OracleGeometryAttributeDefinition *>(&attribute)) {
            geometries.push_back({i, geometry});
        } else if (const auto *style = dynamic_cast<const OracleRenditionAttributeDefinition *>(&attribute)) {
            styles.push_back({i, style});
        } else if (const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(&attribute)) {
            plain.push_back({i, simple});
        } else if (const auto *other = dynamic_cast<const dp::GeometryAttributeDefinition *>(&attribute)) {
            const cs::CoordSystemPtr system = other->coordSystem();
            // The SRID given in the options wins, then the EPSG code of the coordinate system.
            // With neither, the undefined mark makes makeGeometryDefinition() choose a new number.
            int srid = options.value(Options::sridTag).toInt(0);
            if (srid <= 0)
                srid = system && system->epsg() > 0 ? system->epsg() : cs::CoordSystem::EPSG_UNDEFINDED;
            made.push_back(makeGeometryDefinition(other->name(), system, srid));
            auto *oracle = static_cast<OracleGeometryAttributeDefinition *>(made.back().get());
            // The new definition knows no extent of its own, and without this one the check
            // further down would refuse the column.
            oracle->setBoundingRectF(other->boundingRectF());
            geometries.push_back({i, oracle});
        } else if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&attribute)) {
            made.push_back(makeRenditionDefinition(attribute.name()));
            styles.push_back({i, static_cast<const OracleRenditionAttributeDefinition *>(made.back().get())});
        }
    }
    // Style attributes of the mapping, whether or not the target has a style column: text columns
    // are written together with the value of the first one.
    QVector<int> mappingStyles;
    for (int i = 0; i < mapping.count(); ++i)
        if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&mapping.attribute(i)))
            mappingStyles << i;

    // The DDL is only gathered here and run further down, so an exception while the list is being
    // built, such as the one for a missing extent, leaves the existing table undropped.
    QStringList list;
    if (options.value(Options::dropTableTag).toBool()) {
        list << DropBlock.arg(QStringLiteral("all_tables where upper(owner) = upper('%1') and upper(table_name) = upper('%2')")
                                  .arg(literalPart(owner), literalPart(bareName)),
                              literalPart(QStringLiteral("drop table %1 cascade constraints").arg(tableName)));
        // Dropping a table takes its triggers along but not a separate sequence, which would then
        // make the create sequence below fail.
        list << DropBlock.arg(QStringLiteral("all_sequences where upper(sequence_owner) = upper('%1') and "
                                             "upper(sequence_name) = upper('%2')")
                                  .arg(literalPart(owner),
                                       literalPart(OracleMetadata::getValidIdentifier(bareName, QStringLiteral("_seq")))),
                              literalPart(QStringLiteral("drop sequence %1%2").arg(prefix, sequenceName)));
        // Spatial metadata is not part of the table and outlives it; a leftover row would collide
        // with the one inserted below for the same column.
        if (texts.empty()) {
            list << (prefix.isEmpty()
                         ? QStringLiteral("delete from USER_SDO_GEOM_METADATA where upper(table_name) = upper('%1')")
                               .arg(literalPart(bareName))
                         : QStringLiteral("delete from mdsys.sdo_geom_metadata_table where upper(sdo_owner) = upper('%1') "
                                          "and upper(sdo_table_name) = upper('%2') ")
                               .arg(literalPart(owner), literalPart(bareName)));
        }
    }
    // Sequence and table come before the trigger that refers to both. The table starts with the
    // key alone, and the other columns are added one at a time.
    list << QStringLiteral("create sequence %1%2 start with 1 nocache;").arg(prefix, sequenceName);
    list << QStringLiteral("create table %1 (%2 number primary key);").arg(tableName, key);
    list << TriggerText.arg(prefix + triggerName, tableName, sequenceName, key);

    // Filled in the order plain, geometry, text, style. The row loop below builds its values in
    // the same order, and the two must stay in step, since the insert matches them by position.
    QStringList insertColumns;
    for (const auto &column : plain) {
        if (column.index == keyIndex)
            continue;
        const QString name = dialect.quoteName(OracleMetadata::getValidIdentifier(column.definition->name(), QString()));
        list << QStringLiteral("alter table %1 add %2 %3;").arg(tableName, name, sqlType(*column.definition));
        insertColumns << name;
    }
    for (const auto &column : geometries) {
        const QString bareColumn = OracleMetadata::getValidIdentifier(column.definition->name(), QString());
        const QString name = ddlName(bareColumn, dialect);
        list << QStringLiteral("alter table %1 add %2 mdsys.sdo_geometry;").arg(tableName, name);
        const QRectF extent = column.definition->boundingRectF();
        const bool finite = std::isfinite(extent.x()) && std::isfinite(extent.y()) && std::isfinite(extent.width()) &&
                            std::isfinite(extent.height());
        // An unset extent is the empty rectangle at the origin.
        if (!finite || extent == QRectF() || extent.width() < 0 || extent.height() < 0)
            throw std::logic_error(trText(QT_TRANSLATE_NOOP("QObject", "Границы не определены")).toStdString());
        // One point or a straight line still has an extent: the tolerance around it.
        const double widenX = extent.width() == 0 ? 0.005 : 0;
        const double widenY = extent.height() == 0 ? 0.005 : 0;
        // A single point at 10, 20 gets the extent 9.995 to 10.005 by 19.995 to 20.005. A
        // horizontal line keeps its X range and is widened in Y only.
        const double xMin = extent.x() - widenX, xMax = extent.x() + extent.width() + widenX;
        const double yMin = extent.y() - widenY, yMax = extent.y() + extent.height() + widenY;
        const int srid = column.definition->srid();
        // An SRID the database does not know is registered before the metadata refers to it. The
        // head of the WKT gives the kind: GEOGCS is geographic, LOCAL_CS engineering, and what
        // remains counts as projected.
        if (executeQueryValue(QStringLiteral("select count(srid) from mdsys.cs_srs where srid = %1").arg(srid)).toInt() == 0) {
            const QString wkt = column.definition->coordSystem() ? coordSystemWkt(*column.definition->coordSystem()) : QString();
            const QString kind = wkt.startsWith(QLatin1String("GEOGCS"))     ? QStringLiteral("GEOGRAPHIC2D")
                                 : wkt.startsWith(QLatin1String("LOCAL_CS")) ? QStringLiteral("ENGINEERING")
                                                                             : QStringLiteral("PROJECTED");
            list << QStringLiteral("insert into sdo_coord_ref_system (SRID, COORD_REF_SYS_NAME,COORD_REF_SYS_KIND, IS_LEGACY, "
                                   "LEGACY_WKTEXT, IS_VALID, SUPPORTS_SDO_GEOMETRY) values( %1, 'norvia', '%2','TRUE',"
                                   "SDO_CS.TO_OGC_SIMPLEFEATURE_SRS('%3'),'TRUE', 'TRUE')")
                        .arg(QString::number(srid), kind, literalPart(wkt));
        }
        // The common tail of both metadata inserts; it closes the parenthesis they open after
        // VALUES.
        const QString dimensions =
            QStringLiteral(" MDSYS.SDO_DIM_ARRAY( MDSYS.SDO_DIM_ELEMENT('X', %1, %2, 0.005), MDSYS.SDO_DIM_ELEMENT('Y', %3, %4, "
                           "0.005) ), %5);")
                .arg(utils::toString(xMin), utils::toString(xMax), utils::toString(yMin), utils::toString(yMax),
                     QString::number(srid));
        // The USER_ view records the current user as owner by itself, so it serves only the
        // connection's own schema. For another schema the underlying table is written with the
        // owner given explicitly.
        list << (prefix.isEmpty()
                     ? QStringLiteral("INSERT INTO USER_SDO_GEOM_METADATA VALUES ( '%1', '%2',")
                           .arg(literalPart(dialect.unquotedName(tableName)), literalPart(bareColumn))
                     : QStringLiteral("INSERT INTO mdsys.sdo_geom_metadata_table VALUES ( upper('%1'), upper('%2'), upper('%3'),")
                           .arg(literalPart(owner), literalPart(bareName), literalPart(bareColumn))) +
                    dimensions;
        // Comes after the metadata row, because Oracle refuses to build a spatial index on a
        // column without one.
        if (options.value(Options::createIndexTag).toBool()) {
            if (prefix.isEmpty()) {
                const QString index = ddlName(
                    OracleMetadata::getValidIdentifier(QStringLiteral("%1_%2").arg(bareName, column.definition->name()),
                                                       QStringLiteral("_si")),
                    dialect);
                list << QStringLiteral("create index %1 ON %2(%3) INDEXTYPE IS MDSYS.SPATIAL_INDEX;")
                            .arg(index, tableName, dialect.quoteName(bareColumn));
            } else {
                // A missing index does not stop the export: the user is told and the table is
                // filled all the same.
                NotificationManager::staticPush(
                    trText(QT_TRANSLATE_NOOP("QObject", "Экспорт %1")).arg(names.givenName),
                    trText(QT_TRANSLATE_NOOP("QObject", "При экспорте в другую схему БД oracle создание пространственного индекса не поддерживается")), 1,
                    5000);
            }
        }
        insertColumns << dialect.quoteName(bareColumn);
    }
    for (const auto &column : texts) {
        const QString name = dialect.quoteName(OracleMetadata::getValidIdentifier(column.definition->name(), QString()));
        list << QStringLiteral("alter table %1 add %2 varchar2(4000);").arg(tableName, name);
        insertColumns << name;
    }
    for (const auto &column : styles) {
        const QString name = dialect.quoteName(OracleMetadata::getValidIdentifier(column.definition->name(), QString()));
        list << QStringLiteral("alter table %1 add %2 varchar2(512);").arg(tableName, name);
        insertColumns << name;
    }

    // Null for an iterator that cannot be cancelled; the export then runs to its end.
    const auto *signaling = dynamic_cast<const utils::SignalingIteratorBase *>(&features);
    for (const QString &statement : list) {
        // Lets a pending cancel from the user interface be seen before the next statement.
        // Statements already executed stay in effect after the return.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (signaling && signaling->isCanceled())
            return;
        statements(statement, true);
    }

    // Without a log or error file the geometry can be bound as a variable. With one, the row has
    // to exist as complete text, so the geometry is written out through RowBlock.
    const bool direct = !options.contains(Options::logFileTag) && !options.contains(Options::errorFileTag);
    const bool fix = options.value(Options::fixGeometryTag).toBool();
    ora::Connection connection = m_connection;
    // Goes from a target index to the source attribute. A column with no source, or one beyond the
    // feature's values, yields an invalid QVariant, which plainValueText() writes as NULL.
    const auto valueOf = [&](const dp::Feature &feature, int index) {
        const int from = mapping.indexInSource(index);
        return from >= 0 && from < feature.count() ? feature.getAttribute(from) : QVariant();
    };
    while (features.moveNext()) {
        const dp::FeaturePtr feature = features.item();
        // Declared outside the try block so the handler can report it; it is still empty when the
        // failure came while the values were being converted.
        QString rowText;
        try {
            QStringList values;
            for (const auto &column : plain)
                if (column.index != keyIndex)
                    values << plainValueText(valueOf(*feature, column.index), column.definition->type());
            QVariant geometry;
            for (const auto &column : geometries) {
                geometry = valueOf(*feature, column.index);
                // Only invalid shapes are replaced; a valid one goes on unchanged.
                if (fix && geometry.userType() == qMetaTypeId<serialization::SerializablePtr>()) {
                    const auto shape = std::dynamic_pointer_cast<geometry::Geometry>(geometry.value<serialization::SerializablePtr>());
                    if (shape && !geometry::isValid(*shape))
                        geometry = QVariant::fromValue<serialization::SerializablePtr>(
                            std::shared_ptr<geometry::Geometry>(geometry::normalizedGeometry(*shape)));
                }
                // The NULL is a place that RowBlock's update fills afterwards.
                values << (direct ? QStringLiteral(":geom") : QStringLiteral("NULL"));
            }
            for (const auto &column : texts) {
                const QVariant value = valueOf(*feature, column.index);
                values << (mappingStyles.isEmpty()
                               ? column.definition->variantToDBText(value)
                               : geometry::DbTextConverter::variantToDBText(value, valueOf(*feature, mappingStyles.first())));
            }
            for (const auto &column : styles)
                values << dp::variantToStringTableValue(
                    render::MapBasicRenditionAttributeDefinition::variantToMbString(valueOf(*feature, column.index)));
            // This arg() fills all three markers in one pass, so a text value that contains "%1"
            // is not taken for a marker.
            const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                                       .arg(tableName, insertColumns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
            if (!direct && !geometries.empty()) {
                rowText = RowBlock.arg(insert, key, geometries.front().definition->variantToDBText(geometry), tableName,
                                       ddlName(OracleMetadata::getValidIdentifier(geometries.front().definition->name(), QString()),
                                               dialect));
                statements(rowText, true);
            } else if (!direct) {
                rowText = insert + QLatin1Char(';');
                statements(rowText, true);
            } else {
                rowText = insert;
                ora::Statement statement(connection);
                statement.prepare(insert);
                // Keeps the bound geometry alive until the statement has been executed.
                QVariant holder;
                if (!geometries.empty())
                    holder = geometries.front().definition->bindValue(statement, QStringLiteral(":geom"), geometry);
                statement.execute();
            }
        } catch (const std::exception &e) {
            // Without an error sink the first bad row ends the export: the rows are rolled back,
            // the table remains, and the original exception travels nested in the new one. With a
            // sink the row is reported, not counted, and the loop goes on.
            if (!errors) {
                statements(QStringLiteral("rollback;"), false);
                connection.rollback();
                std::throw_with_nested(std::runtime_error(
                    (trText(QT_TRANSLATE_NOOP("QObject", "Ошибка выполнения выражения.\t%1")).arg(rowText) + QLatin1Char('\n') +
                     trText(QT_TRANSLATE_NOOP("QObject", "Таблица %1 создана, записи в неё не вставлены.")).arg(tableName))
                        .toStdString()));
            }
            errors(trText(QT_TRANSLATE_NOOP("QObject", "\n\nЗапись %1")).arg(feature->id().toLongLong()));
            errors(rowText);
            errors(QString::fromUtf8(e.what()));
            continue;
        }
        statements(QStringLiteral("commit;"), false);
        ++written;
    }
    // The loop can also end because of a cancel, so this is asked once more before the final
    // commit.
    if (signaling && signaling->isCanceled()) {
        // The rows wait on the shared connection: the next commit of any object would keep them.
        connection.rollback();
        return;
    }
    statements(QStringLiteral("commit;"), true);
}

// Takes the write mutex beyond the end of this call. A commit or rollback of the export must
// follow on the same thread, because only the owning thread may unlock it.
void OracleDataSource::beginExportTransaction()
{
    m_writeMutex.lock();
    m_exportLocks.fetch_add(1);
}

void OracleDataSource::commitExportTransaction()
{
    // Set up before the commit, so the mutex is released even when the commit throws.
    const auto release = qScopeGuard([this] { endExport(); });
    m_connection.commit();
}

void OracleDataSource::rollbackExportTransaction()
{
    const auto release = qScopeGuard([this] { endExport(); });
    m_connection.rollback();
}

void OracleDataSource::endExport()
{
    // The count keeps a commit or rollback without a matching begin from unlocking a mutex that is
    // not held. Two begins need two ends.
    if (m_exportLocks.load() > 0) {
        m_exportLocks.fetch_sub(1);
        m_writeMutex.unlock();
    }
}

// Goes through executeCommand() so that the closing semicolons of the export's statements are
// dropped or kept as Oracle needs.
void OracleDataSource::executeExportStatement(const QString &sql)
{
    executeCommand(sql);
}

} // namespace norvia
