/*
 * Opens a TAB table and serves its schema, bounds, access mode and file readers. The constructor
 * parses the header, builds the schema from it and then borrows DAT and MAP readers from a pool,
 * whose openers call back into this class. Two settings, the cursor type and the schema check flag
 * share one word, m_options. When the number of DAT columns differs from the schema, checkSchema
 * asks listeners for a restore and reloads the header. A thread-local mark keeps queries made
 * meanwhile on that thread from starting the check again.
 */
#include <norvia/tab/provider/TabTable.h>

#include <norvia/tab/check/TabDbfFeatureChecker.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabFileDefinition.h>
#include <norvia/tab/provider/TabReaderPool.h>
#include <norvia/tab/provider/TabSchemaDriver.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QFile>
#include <QPointer>
#include <QThread>

#include <stdexcept>

namespace norvia {

namespace {

// The table whose schema check runs on this thread. Only that thread's
// queries hold back; queries of other threads go on reading.
thread_local const TabTable *checkingTable = nullptr;

// Why a TAB file gives no header, said before any comparison with its data file.
QString headerFault(const QFileInfo &tab)
{
    const QString path = tab.absoluteFilePath();
    // The order matters, since each message assumes the earlier tests did not apply. A file of
    // zero bytes is thus reported as empty and not as one lacking its table line.
    if (tab.isDir())
        return QObject::tr("'%1' - папка, а не TAB-файл").arg(path);
    if (!tab.exists())
        return QObject::tr("TAB-файл '%1' не найден").arg(path);
    if (tab.size() == 0)
        return QObject::tr("TAB-файл '%1' пуст").arg(path);
    if (!tab.isReadable())
        return QObject::tr("TAB-файл '%1' не читается").arg(path);
    return QObject::tr("Файл '%1' не является заголовком TAB-таблицы (нет строки \"!table\")").arg(path);
}

// A rectangle without area counts as no bounds, so the extent of a single point or of a level line
// is turned down.
bool positive(const QRectF &rect)
{
    return rect.width() > 0 && rect.height() > 0;
}

} // namespace

TabTable::TabTable(const std::shared_ptr<TabDataSource> &source)
    : dp::EditableTable(source), m_source(source)
{
    // The openers run on a later borrow, so the parser they use may be created after the pool.
    // They hold a bare this, hence the pool must not outlive the table.
    m_pool = std::make_unique<TabReaderPool>(
        this, [this] { return openMapReadFile(); }, [this] { return createDbfTable(); });
    subscribeSettings();
    m_parser = std::make_unique<TorvelTabFileParser>();
    // The header in whatever letter case it was written ("ROADS.TAB" for "roads.tab").
    const QFileInfo tab = utils::lookUpExistingFileInDirectory(m_source->tabFile());
    // The header is read once: the bytes parsed are the ones a save compares with.
    QFile header(tab.absoluteFilePath());
    bool parsed = false;
    if (header.open(QIODevice::ReadOnly)) {
        m_parsedHeader = header.readAll();
        m_parser->setTabFile(QFileInfo(tab.absoluteFilePath()));
        parsed = m_parser->parseHeader(m_parsedHeader);
    } else {
        // The file could not be opened here; the parser makes its own attempt, and m_parsedHeader
        // stays unfilled.
        parsed = m_parser->parse(tab);
    }
    if (!parsed)
        throw err::FileError(headerFault(tab));
    // The schema must stand before the first borrow, because setupDbf compares the DAT columns
    // with it.
    m_parser->initSchema();

    // The pooled DAT table goes back before the schema and the MAP reader
    // ask for one, so that they reuse it instead of opening the file again.
    const int datRecords = m_pool->borrowDat(QueryIdleCount)->recordCount();
    stampFiles();
    if (!isSpatial())
        return;
    auto map = m_pool->borrowMap(QueryIdleCount);
    // A difference is only logged, and the table still opens.
    if (datRecords != map->recordCount()) {
        LOG_WARNING() << QStringLiteral("Число записей данных (%0) не совпадает с числом геометрических записей (%1)")
                             .arg(datRecords)
                             .arg(map->recordCount());
    }
    TabDbfFeatureChecker::checkAtOpening(QFileInfo(tabFileName()).absoluteFilePath(), *map);
}

TabTable::~TabTable()
{
    // The pool goes first, as its openers reach into the parser and the source.
    m_pool.reset();
    m_parser.reset();
    m_source.reset();
}

void TabTable::subscribeSettings()
{
    auto *settings = serviceLocator.get<TypedSettings>();
    if (!settings)
        return;
    // The closure may run later on the settings' thread, when the table could already be gone.
    const QPointer<TabTable> self(this);
    auto subscribe = [self, settings] {
        if (!self)
            return;
        const auto &list = settings->list();
        QObject::connect(settings->getEmitter(list.name(DefaultSettingsList::MinTabVersion)), &SettingsEmitter::changed,
                         self, [self](const QVariant &value) {
                             // The version has 12 bits of the word, so values from 0 to 4095 are
                             // kept whole.
                             const quint32 bits = (quint32(value.toInt()) & 0xFFF) << MinVersionShift;
                             self->m_options = (self->m_options.load() & ~MinVersionMask) | bits;
                         });
        const int minVersion = settings->value(DefaultSettingsList::MinTabVersion).toInt();
        QObject::connect(settings->getEmitter(list.name(DefaultSettingsList::DisableTabCompression)),
                         &SettingsEmitter::changed, self, [self](const QVariant &value) {
                             const quint32 bit = value.toBool() ? DisableCompressionBit : 0;
                             self->m_options = (self->m_options.load() & ~DisableCompressionBit) | bit;
                         });
        const bool disable = settings->value(DefaultSettingsList::DisableTabCompression).toBool();
        self->storeSettings(minVersion, disable);
    };
    // Connecting and reading happen on the thread the settings live in. From another thread the
    // call is queued, so the constructor may finish before the stored values arrive.
    if (settings->thread() == QThread::currentThread())
        subscribe();
    else
        QMetaObject::invokeMethod(settings, subscribe, Qt::AutoConnection);
}

void TabTable::storeSettings(int minVersion, bool disableCompression)
{
    // Both fields are cleared before the new bits go in; otherwise a version of 1 set over an old
    // 2 would read as 3.
    quint32 word = m_options.load() & ~(MinVersionMask | DisableCompressionBit);
    word |= (quint32(minVersion) & 0xFFF) << MinVersionShift;
    if (disableCompression)
        word |= DisableCompressionBit;
    m_options = word;
}

QString TabTable::tabFileName() const
{
    return m_parser->tabFile().filePath();
}

QString TabTable::datSuffix() const
{
    return m_parser->datSuffix();
}

QFileInfo TabTable::dataFileName() const
{
    const auto definition = std::dynamic_pointer_cast<TabFileDefinition>(m_source->dataSourceDefinition());
    // An external file wins only if it exists and the type is not NativeX. In other cases, a
    // definition of another kind included, the source's own file with the DAT suffix is taken.
    if (definition && definition->externalFile().exists() && definition->typeSource() != dp::TabFileParser::NativeX)
        return definition->externalFile();
    return m_source->fileBySuffix(datSuffix());
}

std::unique_ptr<map::MapReadFile> TabTable::openMapReadFile() const
{
    const QFileInfo file = m_source->fileBySuffix(QStringLiteral("map"));
    // Stands outside the try block, so what it throws reaches the caller without the read error
    // wrapped around it.
    checkRollback(file);
    try {
        auto map = std::make_unique<map::MapReadFile>(file.absoluteFilePath());
        map->setDataCoordSystem(coordSystem());
        // Only a table opened read-only: a save of this program's own could shorten a mapped file.
        map->setMemoryMapped(accessMode() == dp::Access_ReadOnly);
        // A missing MAP file is no error here: the reader comes back unopened, and a borrower has
        // to test isOpen(), as the shape batch cursor does.
        if (file.exists())
            map->open();
        map->setTextCodec(m_parser->codecData());
        return map;
    } catch (...) {
        std::throw_with_nested(std::runtime_error(
            QObject::tr("Ошибка чтения файла '%1'").arg(file.absoluteFilePath()).toStdString()));
    }
}

std::unique_ptr<dbf::DbfTable> TabTable::createDbfTable() const
{
    checkRollback(m_source->tabFile());
    return std::make_unique<dbf::DbfTable>(createDbfTable(dataFileName().absoluteFilePath(), QIODevice::ReadOnly));
}

dbf::DbfTable TabTable::setupDbf(dbf::DbfTable table, QIODevice::OpenMode mode) const
{
    table.destroyDeviceAtExit(true);
    table.overrideTextCodec(m_parser->codecData());
    // checkSchema passes over a table that is not open, so the opening comes first.
    table.open(mode);
    checkSchema(table);
    // The plan is made after checkSchema, which may have reloaded the parser; an earlier plan
    // could describe the old schema.
    const auto simple = dp::attributePlan<TabSimpleAttributeDefinition>(m_parser->tableSchema());
    if (int(simple->size()) != table.fieldCount()) {
        if (!table.isOpen())
            throw std::logic_error(QObject::tr("DAT-файл '%1' не открыт: его нет, он не читается или в нём нет "
                                               "заголовка dBase, умещающегося в файле")
                                       .arg(dataFileName().absoluteFilePath())
                                       .toStdString());
        throw std::logic_error(QObject::tr("Выявлено различие между числом простых атрибутов в схеме TAB-файла (%0 шт.) "
                                           "и числом столбцов в структуре DAT-файла (%1 шт.)")
                                   .arg(simple->size())
                                   .arg(table.fieldCount())
                                   .toStdString());
    }
    // Converters go by order, the nth simple attribute to the nth DBF column, which is why the
    // counts had to agree.
    int field = 0;
    for (const auto &item : *simple)
        table.setFieldConverter(field++, item.definition->dbfColumn().converter());
    return table;
}

bool TabTable::schemaCheckRunning() const
{
    return checkingTable == this;
}

void TabTable::checkSchema(dbf::DbfTable &table) const
{
    if (schemaCheckRunning())
        return;
    // Checks nest when handling one table's signal leads to another table's check, so the outer
    // mark is remembered and put back on both ways out.
    const TabTable *outer = checkingTable;
    checkingTable = this;
    m_options |= SchemaCheckBit;
    try {
        const auto simple = dp::attributePlan<TabSimpleAttributeDefinition>(m_parser->tableSchema());
        // Only the number of columns is compared, not their names or types.
        if (int(simple->size()) != table.fieldCount() && table.isOpen()) {
            auto *self = const_cast<TabTable *>(this);
            // A listener may ask this table for its schema while handling the signal; the mark set
            // above makes tableSchema() answer straight from the parser.
            emit self->restoreRequested(1);
            self->refreshSchema();
        }
    } catch (...) {
        m_options &= ~SchemaCheckBit;
        checkingTable = outer;
        throw;
    }
    m_options &= ~SchemaCheckBit;
    checkingTable = outer;
}

dp::TableSchema TabTable::tableSchema() const
{
    if (!schemaCheckRunning()) {
        // With an idle count of 0 the pool lends an idle table if it has one, but does not keep
        // one opened for this call.
        auto dat = m_pool->borrowDat(0);
        checkSchema(*dat);
    }
    return m_parser->tableSchema();
}

const dp::TableSchemaDriver *TabTable::tableSchemaDriver() const
{
    // Names are checked against the table's own code page.
    if (m_parser->typeSource() == dp::TabFileParser::Dbf)
        return &TabDbfSchemaDriver::instance(m_parser->codecData());
    return &TabSchemaDriver::instance(m_parser->codecData());
}

dp::AccessMode TabTable::accessMode() const
{
    if (const auto props = properties()) {
        // The metadata can only tighten access: TRUE in any letter case means read-only, and any
        // other value leaves the decision to the source.
        if (props->metadata().value(dp::TabMetaKey::IsReadOnly).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return dp::Access_ReadOnly;
    }
    return m_source->accessMode();
}

dp::DataObjectDefinitionPtr TabTable::definition() const
{
    return dp::NamedObjectDefinition::emptyInstance();
}

std::shared_ptr<dp::DataSource> TabTable::originalSource() const
{
    return m_source;
}

QString TabTable::defaultName_impl() const
{
    return m_source->name();
}

dp::FeatureIdComparator TabTable::featureIdComparator() const
{
    static const dp::FeatureIdComparator comparator = [](const dp::FeatureId &a, const dp::FeatureId &b) {
        // Compared as numbers, 9 comes before 10, which text order would reverse.
        return a.toInt() < b.toInt();
    };
    return comparator;
}

dp::GeoRect TabTable::boundingRect() const
{
    cs::CoordSystemPtr system;
    const auto geometries = dp::attributePlan<TabGeometryAttributeDefinition>(m_parser->tableSchema());
    if (!geometries->empty()) {
        const auto *definition = geometries->front().definition;
        system = definition->overrideCoordSystem() ? definition->overrideCoordSystem() : definition->coordSystem();
    }
    // The sources are tried in falling order of preference. With an MBR of 0 by 0 and header
    // bounds of 100 by 50, the header's are returned. Without a coordinate system to fall back on,
    // a rectangle without area is returned as it is.
    QRectF rect = getMBR_impl();
    if (!positive(rect))
        rect = m_parser->bounds();
    if (!positive(rect) && system)
        rect = system->rectNumericOrvex();
    return dp::GeoRect(rect, system);
}

void TabTable::setCursorType(TabTableCursorFactory::Type type)
{
    // Masking the type keeps stray high bits out of the settings stored in the same word.
    m_options = (m_options.load() & ~CursorTypeMask) | (quint32(type) & CursorTypeMask);
    m_cursorTypeChosen = true;
}

TabTableCursorFactory::Type TabTable::cursorType() const
{
    return TabTableCursorFactory::Type(m_options.load() & CursorTypeMask);
}

void TabTable::cleanCache(bool deferred)
{
    if (!deferred) {
        // Readers still borrowed live on through their shared pointers; the pool merely forgets
        // them.
        m_pool->clear();
        return;
    }
    const QPointer<TabTable> self(this);
    // Queued into the table's thread, whichever thread asks.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->m_pool->clear();
        },
        Qt::QueuedConnection);
}

void TabTable::refreshSchema()
{
    // The clearing is queued because the pool can run an opener while holding a list's mutex,
    // which clear() takes too. A schema check started from such an opener would otherwise lock it
    // twice on one thread.
    cleanCache(true);
    m_parser->reload();
    emit informSchemaChange();
}

} // namespace norvia
