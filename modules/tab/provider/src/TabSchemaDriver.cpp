/*
 * Checks table schemas against what a Torvel TAB table can hold and rebuilds other schemas towards
 * that form, with a stricter variant for DBF data files. Drivers are shared constant objects, one
 * per class and code page, obtained through instance() and kept until the process ends.
 * Normalizing puts simple attributes first, then geometry, then renditions, and finally repairs
 * the names for the code page. Checking only gathers messages for the user and changes nothing.
 * The DBF driver builds on the base results, swaps in its own simple definitions and refuses time
 * fields.
 */
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <norvia/tab/provider/TabAttributeDefinition.h>

#include <norvia/Logger.h>
#include <norvia/decimal/QDecNumber.h>

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <map>
#include <memory>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("QObject", text); }

QTextCodec *cyrillicCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// One driver per code page for the life of the process: tables hand out
// plain pointers to their driver.
template <class D, class Make>
const D &driverFor(QTextCodec *codec, Make make)
{
    // The mutex and the map exist once per driver class, so the plain and the DBF driver of one
    // code page do not compete for a slot.
    static QMutex mutex;
    static std::map<QByteArray, std::unique_ptr<const D>> drivers;
    QTextCodec *const chosen = codec ? codec : cyrillicCodec();
    const QMutexLocker locker(&mutex);
    // The key is the name of the codec chosen, so a null codec and an explicit Windows-1251 codec
    // end in the same driver. If make throws, the slot stays empty and the next call tries again.
    std::unique_ptr<const D> &driver = drivers[chosen->name()];
    if (!driver)
        driver.reset(make(chosen));
    return *driver;
}

// The text of a name and its trailing number: "road12" is ("road", 12), "road" is ("road", 0).
std::pair<QString, qlonglong> stringAndNumeral(const QString &name)
{
    int at = name.size();
    while (at > 0 && name[at - 1].isDigit() && name[at - 1].unicode() < 128)
        --at;
    bool ok = false;
    const qlonglong number = name.midRef(at).toLongLong(&ok);
    // A name without trailing digits, or with more digits than qlonglong holds, fails to convert
    // and comes back whole with 0, so the first replacement tried for it ends in 1.
    return ok ? std::make_pair(name.left(at), number) : std::make_pair(name, qlonglong(0));
}

// By the const list: TableSchema::tryIndexOf would detach the schema's definitions.
int indexOfName(const dp::AttributeList &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->name() == name)
            return i;
    }
    return -1;
}

// Looks only before the given index, at the entries whose names are already final while the list
// is being renamed.
bool containsName(const dp::AttributeList &list, int before, const QString &name)
{
    for (int i = 0; i < before; ++i) {
        if (list[i]->name() == name)
            return true;
    }
    return false;
}

} // namespace

// TabSchemaSpec

TabSchemaSpec::~TabSchemaSpec() = default;

QString TabSchemaSpec::displayText() const { return tr("Спецификация схемы таблицы Torvel"); }

// TabSchemaDriver

const TabSchemaDriver &TabSchemaDriver::instance()
{
    return instance(nullptr);
}

const TabSchemaDriver &TabSchemaDriver::instance(QTextCodec *codec)
{
    return driverFor<TabSchemaDriver>(codec, [](QTextCodec *chosen) { return new TabSchemaDriver(chosen); });
}

TabSchemaDriver::TabSchemaDriver(QTextCodec *codec) : m_codec(codec ? codec : cyrillicCodec()) {}

TabSchemaDriver::~TabSchemaDriver() = default;

dp::AttributeList TabSchemaDriver::attributePrototypes() const
{
    return {dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(
                QStringLiteral("TabSimpleAttributeDefinition"), dp::TabFieldType::Char, 254, 0)),
            dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("TabGeometryAttributeDefinition")))};
}

std::unique_ptr<dp::TableSchemaSpec> TabSchemaDriver::makeSchemaSpec() const
{
    return std::make_unique<TabSchemaSpec>(this, dp::TableSchema());
}

std::vector<int> TabSchemaDriver::allowedSimpleTypes() const
{
    // QDecNumber receives its type id at run time, on registration, so the list cannot be a
    // compile-time constant.
    return {QMetaType::QString, QMetaType::Int,   QMetaType::Short, QMetaType::Double,    QDecNumber::registerMetaType(),
            QMetaType::Bool,    QMetaType::QDate, QMetaType::QTime, QMetaType::QDateTime, QMetaType::LongLong};
}

dp::AttributeDefinitionPtr TabSchemaDriver::makeTabSimpleAttribute(const dp::SimpleAttributeDefinition &from) const
{
    return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(from));
}

dp::AttributeResult TabSchemaDriver::makeSimpleAttribute(const QString &name, QMetaType::Type type) const
{
    return {makeTabSimpleAttribute(dp::SimpleAttributeDefinitionImpl(name, type, 254, 0)), {}};
}

QStringList TabSchemaDriver::schemaErrors(const dp::TableSchema &schema) const
{
    return dp::TableSchemaDriver::schemaErrors(schema) + simpleErrors(schema) + geometryErrors(schema)
           + namingErrors(schema);
}

QStringList TabSchemaDriver::simpleErrors(const dp::TableSchema &schema) const
{
    // Only attributes already of the TAB kind count, so a schema of plain simple attributes fails
    // here until it is normalized.
    const auto plan = dp::attributePlan<TabSimpleAttributeDefinition>(schema);
    if (plan->empty())
        return {tr("Должен быть хотя бы один информационный атрибут")};
    const int count = int(plan->size());
    // With the plan in schema order, looking at its two ends is enough to find a gap. Three
    // attributes at positions 0, 1 and 3 end at 3 instead of 2, and the message then names the
    // range 0 to 2.
    if (plan->front().position != 0 || plan->back().position != count - 1)
        return {tr("В таблице Torvel информационные атрибуты должны идти по порядку с 0 до %1").arg(count - 1)};
    return {};
}

QStringList TabSchemaDriver::geometryErrors(const dp::TableSchema &schema) const
{
    const auto plan = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    // A table with no geometry passes; a single geometry must bring its coordinate system.
    if (plan->size() > 1)
        return {tr("В таблице Torvel не может быть более 1 геометрии")};
    if (plan->size() == 1 && !plan->front().definition->coordSystem())
        return {tr("Не указана координатная система")};
    return {};
}

QStringList TabSchemaDriver::namingErrors(const dp::TableSchema &schema) const
{
    // With Unicode properties on, alnum also matches letters the code page has no byte for, hence
    // the separate canEncode test.
    static const QRegularExpression good(QStringLiteral("^[[:alnum:]_]+$"), QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &name : *dp::attributeNames<dp::SimpleAttributeDefinition>(schema)) {
        if (!good.match(name).hasMatch() || !m_codec->canEncode(name))
            return {tr("Имена атрибутов таблицы Torvel могут содержать только алфавитно-цифровые символы и подчеркивание")};
    }
    return {};
}

void TabSchemaDriver::copyTabAttributes(const dp::TableSchema &schema, dp::AttributeList &list)
{
    // The pointer is shared with the source schema, not cloned, and goes into the slot of its old
    // position so that the order is kept.
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(schema))
        list[item.position] = schema.attributePtr(item.position);
}

void TabSchemaDriver::copyRemainingSimpleAttributes(const dp::TableSchema &schema, dp::AttributeList &list) const
{
    const auto plan = dp::attributePlan<dp::SimpleAttributeDefinition>(schema);
    if (plan->empty()) {
        // simpleErrors demands at least one simple attribute, so a schema without any is given an
        // integer ID.
        list.append(makeTabSimpleAttribute(dp::SimpleAttributeDefinitionImpl(QStringLiteral("ID"), QMetaType::Int)));
        return;
    }
    const std::vector<int> allowed = allowedSimpleTypes();
    for (const auto &item : *plan) {
        // These slots were filled by copyTabAttributes, which therefore has to run first.
        if (list[item.position])
            continue;
        const int type = item.definition->type();
        if (std::find(allowed.begin(), allowed.end(), type) != allowed.end()) {
            list[item.position] = makeTabSimpleAttribute(*item.definition);
        } else {
            // The slot stays null and normalizeSchema_impl drops it, so the log entry is the only
            // trace of the lost field.
            LOG_ERROR() << tr("Пропущено поле '%1' с неподдерживаемым типом данных '%2'.")
                               .arg(item.definition->name(), QString::fromLatin1(QMetaType::typeName(type)));
        }
    }
}

dp::ModifiedTableSchema TabSchemaDriver::normalizeSchema_impl(const dp::TableSchema &schema) const
{
    dp::AttributeList entries;
    // One null slot for each source position and one more. Slots that no simple attribute fills,
    // such as those of geometry and renditions, stay null and are filtered out below.
    for (int i = 0; i <= schema.count(); ++i)
        entries.append(dp::AttributeDefinitionPtr());
    copyTabAttributes(schema, entries);
    copyRemainingSimpleAttributes(schema, entries);

    dp::AttributeList list;
    // Closing the gaps gives the simple attributes positions from 0 without a break, as
    // simpleErrors requires. A source of geometry, A, B becomes A, B here, and the geometry is
    // appended after them.
    for (const auto &entry : entries) {
        if (entry)
            list.append(entry);
    }
    bool withGeometry = false;
    for (const auto &item : *dp::attributePlan<dp::GeometryAttributeDefinition>(schema)) {
        list.append(dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(*item.definition)));
        withGeometry = true;
    }
    const auto renditions = dp::attributePlan<dp::RenditionAttributeDefinition>(schema);
    for (const auto &item : *renditions)
        list.append(schema.attributePtr(item.position));
    if (renditions->empty() && withGeometry)
        list.append(dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition()));

    // Source indexes follow the names before renaming; new attributes have none.
    QVector<int> indexes;
    for (const auto &entry : std::as_const(list))
        indexes.append(indexOfName(schema.attributes(), entry->name()));

    static const QRegularExpression bad(QStringLiteral("[^[:alnum:]_%]"), QRegularExpression::UseUnicodePropertiesOption);
    for (int i = 0; i < list.size(); ++i) {
        const QString current = list.at(i)->name();
        // The round trip replaces characters the code page lacks, and the pattern then turns
        // whatever is not a letter, digit, underscore or percent sign into an underscore.
        QString name = m_codec->toUnicode(m_codec->fromUnicode(current));
        name.replace(bad, QStringLiteral("_"));
        // Cleaning can make different names equal, so duplicates are looked for after it. For
        // road, road, road1 the first stays, the second becomes road1, and the third, by now a
        // duplicate, becomes road2.
        if (containsName(list, i, name)) {
            const auto [text, number] = stringAndNumeral(name);
            qlonglong next = number;
            do
                name = text + QString::number(++next);
            while (containsName(list, i, name));
        }
        // A name that needs no change is not set again, so a definition shared with the source
        // stays shared.
        if (current != name)
            list[i]->setName(name); // detaches a definition shared with the source
    }
    return dp::ModifiedTableSchema(list, indexes);
}

// TabDbfSchemaDriver

const TabDbfSchemaDriver &TabDbfSchemaDriver::instance()
{
    return instance(nullptr);
}

const TabDbfSchemaDriver &TabDbfSchemaDriver::instance(QTextCodec *codec)
{
    return driverFor<TabDbfSchemaDriver>(codec, [](QTextCodec *chosen) { return new TabDbfSchemaDriver(chosen); });
}

dp::AttributeList TabDbfSchemaDriver::attributePrototypes() const
{
    dp::AttributeList prototypes = TabSchemaDriver::attributePrototypes();
    // The base class puts its simple prototype first; that one is exchanged and the geometry
    // prototype is kept.
    prototypes[0] = dp::AttributeDefinitionPtr(new TabDbfSimpleAttributeDefinition(
        QStringLiteral("TabSimpleAttributeDefinition"), dp::TabFieldType::Char, 254, 0));
    return prototypes;
}

QStringList TabDbfSchemaDriver::schemaErrors(const dp::TableSchema &schema) const
{
    QStringList errors = TabSchemaDriver::schemaErrors(schema);
    // Each time field adds a message of its own, while the base checks for naming and geometry
    // stop at their first fault.
    for (const auto &item : *dp::attributePlan<dp::SimpleAttributeDefinition>(schema)) {
        const int type = item.definition->type();
        if (type == QMetaType::QTime || type == QMetaType::QDateTime)
            errors.append(tr("Поле '%1': файл DBF не хранит время, допустимы только даты").arg(item.definition->name()));
    }
    return errors;
}

dp::AttributeDefinitionPtr TabDbfSchemaDriver::makeTabSimpleAttribute(const dp::SimpleAttributeDefinition &from) const
{
    return dp::AttributeDefinitionPtr(new TabDbfSimpleAttributeDefinition(from));
}

} // namespace norvia
