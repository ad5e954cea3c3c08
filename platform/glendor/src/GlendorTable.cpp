/*
 * Opens a TAB table from disk, describes its columns to SQLite and delivers its rows. The
 * constructor prepares the process, opens the table and fixes m_schema, which a later reopening
 * does not replace. rowCount and scan first compare the files' stamps with those of the last
 * opening and reopen the table when they differ. scan requests the attributes in the order of
 * m_schema, so a column number from SQLite is also the position in the feature that deliver reads.
 */
#include "GlendorTable.h"

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Feature.h>
#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// SQLite's calls go through the host's routines (the sqlite3 shell may carry its own copy).
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3

#include <mutex>
#include <stdexcept>

namespace norvia::glendor {

namespace {

// Inside a host that set up nothing (the sqlite3 shell) the family and the
// shipped coordinate systems are made known once.
void prepareProcess()
{
    static std::once_flag once;
    // If the body throws, call_once leaves the flag unset and the next table tries again.
    std::call_once(once, [] {
        tab::registerTabFamily();
        // A default factory already set by the host is kept.
        if (!cs::OrvexFactory::defaultOrvexFactory()) {
            auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir::temp(),
                                                              QStringLiteral("en"));
            cs::OrvexFactory::setDefaultOrvexFactory(factory);
            factory->initCoordSystemEnvironment();
        }
        if (!QCoreApplication::instance())
            TorvelPatternManager::instance().loadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
    });
}

// The module knows no table of the engine but its own.
class ModuleCache : public engine::EngineCache
{
public:
    cs::CoordSystemPtr tableCoordSystem(const QString &) override { return nullptr; }
};

dp::DataProvider &provider()
{
    // A function static outlives the tables, so the bare pointer handed to each TabDataSource
    // stays valid.
    static TabDataProvider tabProvider;
    return tabProvider;
}

} // namespace

QString pathFromArgument(const char *argument)
{
    QString text = QString::fromUtf8(argument).trimmed();
    // The engine quotes with whichever quote character the path does not hold.
    for (const QChar quote : {QLatin1Char('\''), QLatin1Char('"')}) {
        // The length check keeps a lone quote character, which both starts and ends the text, from
        // being stripped. For 'it''s.tab' the outer quotes go first, then the doubled one shrinks,
        // giving it's.tab.
        if (text.size() >= 2 && text.startsWith(quote) && text.endsWith(quote))
            return text.mid(1, text.size() - 2).replace(QString(2, quote), QString(quote));
    }
    return text;
}

GlendorTable::GlendorTable(const QString &tabPath) : m_path(tabPath), m_cache(std::make_unique<ModuleCache>())
{
    prepareProcess();
    open();
    m_schema = m_table->tableSchema();
}

void GlendorTable::open()
{
    if (!QFileInfo(m_path).isFile())
        throw std::runtime_error(QStringLiteral("Нет файла таблицы: %1").arg(m_path).toStdString());
    // Taken before the files are opened, so a save that lands in between shows up as a difference
    // at the next check.
    m_stamps = stamps();
    // Cursors of statements still running read the table they began with.
    if (m_table)
        m_retired.push_back({m_source, m_table});
    m_source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(m_path, dp::Access_ReadOnly),
                                               &provider());
    m_table = std::dynamic_pointer_cast<TabTable>(m_source->openDataObject(nullptr));
    if (!m_table)
        throw std::runtime_error(QStringLiteral("Таблица не открывается: %1").arg(m_path).toStdString());
    // The reading cursor runs in the caller's thread: SQLite's frames stay on one thread.
    m_table->setCursorType(TabTableCursorFactory::Reader);
}

QStringList GlendorTable::stamps() const
{
    const QFileInfo tab(m_path);
    QStringList list;
    // The pattern for roads.tab also matches roads.old.dat, whose complete base name is roads.old;
    // the comparison below drops it. Sorting by name keeps the order steady, without which equal
    // sets of files could compare as different.
    for (const QFileInfo &file :
         tab.dir().entryInfoList({tab.completeBaseName() + QStringLiteral(".*")}, QDir::Files, QDir::Name))
        if (file.completeBaseName() == tab.completeBaseName())
            list.append(QStringLiteral("%1 %2 %3")
                            .arg(file.fileName())
                            .arg(file.size())
                            .arg(file.lastModified().toMSecsSinceEpoch()));
    return list;
}

// With equal stamps the open table is kept, and the cost is one directory listing.
void GlendorTable::reopenIfSaved()
{
    if (stamps() == m_stamps)
        return;
    open();
    if (m_table->tableSchema().names() != m_schema.names())
        throw std::runtime_error(
            QStringLiteral("Структура таблицы %1 изменилась: откройте запрос заново").arg(m_path).toStdString());
}

GlendorTable::~GlendorTable() = default;

// SQLite takes the columns from this text and ignores the table name x.
QByteArray GlendorTable::declaration() const
{
    QString sql = QStringLiteral("Create Table x(");
    engine::SchemaState state;
    for (int i = 0; i < m_schema.count(); ++i)
        sql += (i == 0 ? QString() : QStringLiteral(",")) + engine::toString(m_schema.attributePtr(i), state, m_cache.get());
    return (sql + QStringLiteral(");")).toUtf8();
}

quint64 GlendorTable::rowCount()
{
    reopenIfSaved();
    return m_table->count(dp::QuerySelectAll());
}

dp::CursorPtr GlendorTable::scan()
{
    reopenIfSaved();
    return m_table->select(dp::QuerySelectAll(m_schema.names()));
}

sqlite3_int64 GlendorTable::rowid(const dp::Feature &feature)
{
    return feature.id().toLongLong() + 1;
}

void GlendorTable::deliver(const dp::Feature &feature, int column, sqlite3_context *context) const
{
    // A column the feature does not hold becomes NULL, so getAttribute is not asked for a position
    // out of range.
    if (column < 0 || column >= feature.count()) {
        sqlite3_result_null(context);
        return;
    }
    const auto &definition = m_schema.attributePtr(column);
    const QVariant &value = feature.getAttribute(column);
    if (!engine::isStyle(definition)) {
        engine::resultValue(context, definition, value, m_cache.get());
        return;
    }
    // Built at the first style value and then shared by all tables.
    static const MapBasicStyleTranslator translator{render::StyleTranslationRules()};
    const auto style = std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>());
    // A value that holds no style gives a null string and so NULL. The later test is isNull, not
    // isEmpty, so an empty text would still be delivered as text.
    const QString text = style ? translator.stringFromStyle(style) : QString();
    if (text.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    // bytes dies on return, so SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_result_text(context, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
}

} // namespace norvia::glendor
