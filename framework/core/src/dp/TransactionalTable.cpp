/*
 * Lays unsaved edits over a wrapped table, which receives them on a save. An edit is first written
 * to a log file and then applied in memory to two containers, one of changed or deleted stored
 * features by id and one of new features; reads merge both into what the wrapped table delivers.
 * Undo and redo exchange whole copies of these containers, and recovery replays the log through
 * the same apply step. One mutex guards this state, while saves take turns so that edits can go on
 * as the wrapped table writes.
 */
#include <norvia/dp/TransactionalTable.h>

#include <norvia/Logger.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/DataSource.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/serialization/BinaryArchive.h>
#include <norvia/utils/Exceptions.h>

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <cstdio>
#include <set>
#include <vector>


namespace norvia::dp {

namespace {

// Log layout: a magic, then records of [length u32][kind u8][payload][crc32 u32]
// (length counts kind and payload). A record cut short by a crash, and all
// after it, is not replayed.
const QByteArray Magic("NVHLOG1\n");

// The numbers are part of the log format: renumbering a tag would make existing logs read wrongly.
enum ValueTag : quint8 { Invalid = 0, Plain = 1, Decimal = 2, Object = 3 };

// Puts a one-byte tag before the value, by which readValue picks the decoder. What is written
// after each tag must match what readValue takes from the stream, or the values behind it are
// misread.
void writeValue(QDataStream &out, const QVariant &value)
{
    if (!value.isValid()) {
        out << quint8(Invalid);
    } else if (value.userType() == QDecNumber::registerMetaType()) {
        out << quint8(Decimal) << value.value<QDecNumber>().toString();
    } else if (value.userType() == serializableMetaType()) {
        const auto object = value.value<std::shared_ptr<serialization::Serializable>>();
        QByteArray bytes;
        // A null object leaves the bytes empty, which readValue turns back into a variant holding
        // a null pointer, not into an invalid variant.
        if (object) {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            serialization::BinaryOutputArchive archive(stream);
            archive.openItem("value");
            archive.saveSerializable(object.get());
            archive.closeItem();
            archive.finish();
        }
        out << quint8(Object) << bytes;
    } else {
        out << quint8(Plain) << value;
    }
}

QVariant readValue(QDataStream &in)
{
    quint8 tag = Invalid;
    in >> tag;
    switch (tag) {
    case Decimal: {
        QString text;
        in >> text;
        return QVariant::fromValue(QDecNumber::fromString(text));
    }
    case Object: {
        QByteArray bytes;
        in >> bytes;
        std::shared_ptr<serialization::Serializable> object;
        if (!bytes.isEmpty()) {
            QDataStream stream(bytes);
            serialization::BinaryInputArchive archive(stream);
            if (archive.openItem("value")) {
                object = archive.loadSerializable();
                archive.closeItem();
            }
        }
        return QVariant::fromValue(object);
    }
    case Plain: {
        QVariant value;
        in >> value;
        return value;
    }
    // Takes the Invalid tag as well as an unknown one. A failed read also ends here, and shows in
    // the stream status that decodeFeature tests.
    default:
        return QVariant();
    }
}

// A feature by attribute names, so that the log survives a reordered schema.
QByteArray encodeFeature(const Feature &feature)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The layout is id, attribute count, then name, modified flag and value per attribute;
    // decodeFeature reads in this same order.
    writeValue(out, feature.id());
    out << qint32(feature.count());
    for (int i = 0; i < feature.count(); ++i) {
        out << feature.schema().attribute(i).name() << feature.isModified(i);
        writeValue(out, feature.getAttribute(i));
    }
    return bytes;
}

// Rebuilds a logged feature on the present schema by exact attribute name. An attribute the schema
// no longer has is still read, to keep the stream in step, and then dropped. Returns null when the
// bytes end too early, which stops the replay in recoverHistory.
FeaturePtr decodeFeature(const QByteArray &bytes, const TableSchema &schema)
{
    QDataStream in(bytes);
    auto feature = std::make_shared<Feature>(schema, readValue(in));
    qint32 count = 0;
    in >> count;
    // Testing the status here stops a damaged count from running on past the end of the data.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        bool modified = false;
        in >> name >> modified;
        const QVariant value = readValue(in);
        const int index = schema.tryIndexOf(name, Qt::CaseSensitive);
        if (index >= 0) {
            // The logged flag is set after the value, so it is the one that stands.
            feature->setAttribute(index, value, true);
            feature->setModified(index, modified);
        }
    }
    return in.status() == QDataStream::Ok ? feature : nullptr;
}

QByteArray encodeId(const FeatureId &id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeValue(out, id);
    return bytes;
}

FeatureId decodeId(const QByteArray &bytes)
{
    QDataStream in(bytes);
    return readValue(in);
}

// CRC-32 (IEEE), enough to tell a whole record from a torn one.
quint32 checksum(const QByteArray &bytes)
{
    // Built once, on the first call; C++ makes other threads wait for the initialisation of a
    // static local.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The start value and the final inversion are part of the checksum: with either changed, the
    // records of existing logs would fail their test.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A copy of a history feature in the form a query delivers: the cursor's schema.
FeaturePtr projected(const Feature &feature, const TableSchema &schema, const FeatureId &id)
{
    auto result = std::make_shared<Feature>(schema, id);
    for (int i = 0; i < schema.count(); ++i) {
        // Matching by name lets the query's schema have fewer attributes or another order than the
        // history feature. An attribute the feature lacks stays as the new Feature made it.
        const int source = feature.schema().tryIndexOf(schema.attribute(i).name(), Qt::CaseSensitive);
        if (source >= 0) {
            result->setAttribute(i, feature.getAttribute(source), true);
            result->setModified(i, feature.isModified(source));
        }
    }
    return result;
}

// Whether a geometry of the feature meets the rectangle.
bool reaches(const Feature &feature, const QRectF &rect)
{
    for (int i = 0; i < feature.count(); ++i) {
        if (!dynamic_cast<const GeometryAttributeDefinition *>(&feature.schema().attribute(i)))
            continue;
        const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(
            feature.getAttribute(i).value<std::shared_ptr<serialization::Serializable>>());
        if (!geometry)
            continue;
        // Closed bounds: a point's box has no extent.
        const QRectF box = geometry->boundingRect().normalized();
        // A point at (5, 5) meets a rectangle from (0, 0) to (5, 5), since 5 <= 5 and 5 >= 0 on
        // both axes; QRectF::intersects would say no to a box without extent. The test looks at
        // bounding boxes alone, so a shape can count although just its box touches the rectangle.
        if (box.left() <= rect.right() && box.right() >= rect.left() && box.top() <= rect.bottom()
            && box.bottom() >= rect.top())
            return true;
    }
    return false;
}

} // namespace

DataObjectPtr TransactionalTable::wrapIfTable(const DataObjectPtr &object)
{
    auto table = std::dynamic_pointer_cast<EditableTable>(object);
    // A wrapper is not wrapped again, as that would lay one history over another.
    if (!table || std::dynamic_pointer_cast<TransactionalTable>(object) || table->accessMode() != Access_ReadWrite)
        return object;
    return std::make_shared<TransactionalTable>(table, generateLogFileName(*table));
}

// The result is empty for a source that is not a file. journal then writes nothing, so the edits
// live in memory alone and cannot be recovered.
QString TransactionalTable::generateLogFileName(const DataObject &table)
{
    const auto source = table.originalSource();
    const auto definition = source ? std::dynamic_pointer_cast<FileDefinition>(source->dataSourceDefinition()) : nullptr;
    if (!definition || definition->path().isEmpty())
        return QString();
    return QFileInfo(definition->path()).absoluteFilePath() + QStringLiteral(".hlog");
}

// The base class is built first and so still reads table before the move empties it. m_modified
// gets its comparator through m_table, which therefore has to be declared before it in the class.
TransactionalTable::TransactionalTable(EditableTablePtr table, QString logFile)
    : EditableTable(table->originalSource()), m_table(std::move(table)), m_logFile(std::move(logFile)),
      m_modified(m_table->featureIdComparator())
{
    m_log.setFileName(m_logFile);
    // Signals of the wrapped table are passed on as this table's own, so listeners can connect to
    // the wrapper alone.
    connect(m_table.get(), &EditableTable::informSchemaChange, this, &EditableTable::informSchemaChange);
    connect(m_table.get(), &EditableTable::restoreRequested, this, &EditableTable::restoreRequested);
    connect(m_table.get(), &EditableTable::dataChanged, this, &EditableTable::dataChanged);
}

TransactionalTable::~TransactionalTable() = default;

// Appends one record, opening the log on the first call. Callers hold m_mutex and, for an edit,
// call this before apply, so that a failed write throws while the history is still unchanged. A
// record without payload, such as Undo, has a body of 1 byte and takes 4 + 1 + 4 = 9 bytes.
void TransactionalTable::journal(RecordKind kind, const QByteArray &payload)
{
    if (m_logFile.isEmpty())
        return;
    if (!m_logStarted) {
        // Opening truncates the file, so recoverHistory has to run before the first edit if the
        // old edits are wanted.
        if (!m_recovered && QFileInfo::exists(m_logFile))
            LOG_WARNING("Unsaved edits of an earlier run in %s are dropped", qPrintable(m_logFile));
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate) || m_log.write(Magic) != Magic.size())
            throw err::FileError(QStringLiteral("Cannot write the edit log %1: %2").arg(m_logFile, m_log.errorString()));
        m_logStarted = true;
    }
    QByteArray body;
    body.append(char(kind));
    body.append(payload);
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out << quint32(body.size());
    // Written raw, because streaming a QByteArray would add a length of its own, which
    // recoverHistory does not expect.
    out.writeRawData(body.constData(), body.size());
    out << checksum(body);
    // The flush hands the record to the operating system, so it outlasts a crash of the program.
    if (m_log.write(record) != record.size() || !m_log.flush())
        throw err::FileError(QStringLiteral("Cannot write the edit log %1: %2").arg(m_logFile, m_log.errorString()));
}

namespace {

// An edit the table's allowed operations leave out is refused.
void refuseUnlessAllowed(const Table &table, Table::Operation operation, const char *what)
{
    if (!(table.supportedOperations() & operation))
        throw err::UnsupportedOperation(QStringLiteral("%1: %2 is not allowed").arg(table.name(), QLatin1String(what)));
}

} // namespace

void TransactionalTable::refuseWhenReadOnly() const
{
    if (m_readOnly)
        throw err::UnsupportedOperation(QStringLiteral("%1: the table is open read-only").arg(name()));
}

// Keeps the state from before an edit for undo, once per step. Deleting three features between
// beginStep and endStep calls this three times: the first call stores the state and sets
// m_stepOpened, the other two return early, and one undo brings back all three. Outside a step,
// each edit stores a state.
void TransactionalTable::openStep()
{
    if (m_stepDepth > 0 && m_stepOpened)
        return;
    m_undo.append(State{m_modified, m_inserted});
    // The undone states do not follow from the new edit, so a redo to them would lose it.
    m_redo.clear();
    m_stepOpened = m_stepDepth > 0;
}

// Serves undo and redo alike, with the lists exchanged: the present state goes to the end of one
// list, and the last state of the other becomes the present one.
void TransactionalTable::restoreState(QList<State> &from, QList<State> &to)
{
    if (from.isEmpty())
        return;
    to.append(State{m_modified, m_inserted});
    State state = from.takeLast();
    m_modified = std::move(state.modified);
    m_inserted = std::move(state.inserted);
}

// Carries out one record on the history, for live edits and for the replay alike, so that a
// replayed log leads to the same state. Callers hold m_mutex. Features are kept by pointer, not
// copied, and undo states share them; a change must therefore come as a new Feature object, or it
// would show in the earlier states too.
void TransactionalTable::apply(RecordKind kind, const FeaturePtr &feature, const FeatureId &id)
{
    switch (kind) {
    case Insert:
        openStep();
        m_inserted.append(feature);
        break;
    case Modify:
        openStep();
        // A feature not yet saved remains an insert: the new version takes the old one's place in
        // m_inserted, so a save gets it once, with its last values.
        if (isTransientFeatureId(feature->id())) {
            for (auto &inserted : m_inserted) {
                if (inserted->id() == feature->id())
                    inserted = feature;
            }
        } else {
            m_modified[feature->id()] = feature;
        }
        break;
    case Delete:
        openStep();
        // A new feature is unknown to the wrapped table, so taking it out of m_inserted is enough.
        // A stored one needs the null entry below, which marks it as deleted for reads and for the
        // save.
        if (isTransientFeatureId(id)) {
            m_inserted.erase(std::remove_if(m_inserted.begin(), m_inserted.end(),
                                            [&id](const FeaturePtr &f) { return f->id() == id; }),
                             m_inserted.end());
        } else {
            m_modified[id] = nullptr;
        }
        break;
    case Discard:
    case SaveDone:
        m_modified.clear();
        m_inserted.clear();
        m_undo.clear();
        m_redo.clear();
        break;
    case Undo:
        restoreState(m_undo, m_redo);
        break;
    case Redo:
        restoreState(m_redo, m_undo);
        break;
    case ForgetRedo:
        m_redo.clear();
        break;
    case StepBegin:
        // Steps nest by counting. Just the outermost begin resets m_stepOpened, so an inner step
        // joins the undo state of the outer one.
        if (m_stepDepth++ == 0)
            m_stepOpened = false;
        break;
    case StepEnd:
        // Below 0, the next StepBegin would not find the depth at 0 and would keep a stale
        // m_stepOpened.
        m_stepDepth = std::max(0, m_stepDepth - 1);
        break;
    // Met in a replay when a save began and the log was not rewritten afterwards: the edits stay
    // and can be recovered.
    case SaveStarted:
        break;
    }
}

FeatureId TransactionalTable::insertFeature(const FeaturePtr &feature)
{
    refuseWhenReadOnly();
    refuseUnlessAllowed(*this, Table::Insert, "inserting");
    QMutexLocker locker(&m_mutex);
    // A feature that comes with a stored id, such as a copy, gets a transient one, since apply
    // tells new features from stored ones by the id. It is set on the caller's object, and before
    // encodeFeature, so that the log holds the same id.
    if (!feature->id().isValid() || !isTransientFeatureId(feature->id()))
        feature->setId(makeTransientFeatureId());
    journal(Insert, encodeFeature(*feature));
    apply(Insert, feature, feature->id());
    // The signals go out after the unlock, so that a slot can call methods that take the mutex
    // themselves, such as canUndo.
    locker.unlock();
    emit dataChanged({DataChangeEvent::Inserted, {feature->id()}});
    emit historyChanged();
    return feature->id();
}

void TransactionalTable::modifyFeature(const FeaturePtr &feature)
{
    refuseWhenReadOnly();
    refuseUnlessAllowed(*this, Table::Update, "updating");
    QMutexLocker locker(&m_mutex);
    // The whole feature is logged and kept, not a difference, so the last version passed in
    // replaces the ones before.
    journal(Modify, encodeFeature(*feature));
    apply(Modify, feature, feature->id());
    locker.unlock();
    emit dataChanged({DataChangeEvent::Modified, {feature->id()}});
    emit historyChanged();
}

void TransactionalTable::deleteFeature(const FeatureId &id)
{
    refuseWhenReadOnly();
    refuseUnlessAllowed(*this, Table::Delete, "deleting");
    QMutexLocker locker(&m_mutex);
    journal(Delete, encodeId(id));
    apply(Delete, nullptr, id);
    locker.unlock();
    emit dataChanged({DataChangeEvent::Deleted, {id}});
    emit historyChanged();
}

void TransactionalTable::deleteFeatures(const QList<FeatureId> &ids)
{
    if (ids.isEmpty())
        return;
    beginStep();
    try {
        for (const FeatureId &id : ids)
            deleteFeature(id);
    } catch (...) {
        // Without this the depth would stay above 0, and later single edits would share one undo
        // state. Deletions made before the failure remain, and one undo takes them back.
        endStep();
        throw;
    }
    endStep();
}

// Runs a bulk edit as one step and takes it back if the cursor or the edit throws or the user
// cancels. The cancel is tested between features, so no single edit is cut in half.
void TransactionalTable::editEach(Cursor &features, const OperationContext &context,
                                  const std::function<void(const FeaturePtr &)> &edit)
{
    const concurrent::ProgressHandlerPtr &progress = context.progress();
    // The step's first edit raises the index by one. If it went from 4 to 5, the handler undoes
    // that state; if it is still 4, nothing was applied, and an undo would take back an earlier
    // edit.
    const int before = currentChangeIndex();
    beginStep();
    try {
        while (features.moveNext()) {
            if (progress && progress->isCanceled())
                throw err::OperationAborted(QStringLiteral("%1 was cancelled").arg(context.name()));
            if (const FeaturePtr feature = features.item())
                edit(feature);
            if (progress)
                progress->setProgress(concurrent::progress::Add{});
        }
    } catch (...) {
        endStep();
        // What the edit applied goes, and cannot come back by a redo.
        if (currentChangeIndex() > before) {
            undo();
            // Logged as a record of its own, so that a replay drops the redo state as well.
            record(ForgetRedo);
            emit historyChanged();
        }
        throw;
    }
    endStep();
}

QList<FeatureId> TransactionalTable::insertFeatures(Cursor &features, const OperationContext &context)
{
    // These ids are transient; the map that a save returns leads from them to the stored ones.
    QList<FeatureId> ids;
    editEach(features, context, [&](const FeaturePtr &feature) { ids.append(insertFeature(feature)); });
    return ids;
}

void TransactionalTable::modifyFeatures(Cursor &features, const OperationContext &context)
{
    editEach(features, context, [this](const FeaturePtr &feature) { modifyFeature(feature); });
}

void TransactionalTable::deleteFeatures(Cursor &features, const OperationContext &context)
{
    editEach(features, context, [this](const FeaturePtr &feature) { deleteFeature(feature->id()); });
}

// Logs and applies a record that has no payload. It takes the mutex itself, so callers must not
// hold it.
void TransactionalTable::record(RecordKind kind)
{
    refuseWhenReadOnly();
    QMutexLocker locker(&m_mutex);
    journal(kind, {});
    apply(kind, nullptr, {});
}

void TransactionalTable::beginStep()
{
    record(StepBegin);
}

void TransactionalTable::endStep()
{
    record(StepEnd);
    emit historyChanged();
}

bool TransactionalTable::canUndo() const
{
    QMutexLocker locker(&m_mutex);
    return !m_readOnly && !m_undo.isEmpty();
}

bool TransactionalTable::canRedo() const
{
    QMutexLocker locker(&m_mutex);
    return !m_readOnly && !m_redo.isEmpty();
}

int TransactionalTable::currentChangeIndex() const
{
    QMutexLocker locker(&m_mutex);
    // Counts undo states, not features: a step of many edits adds one.
    return m_undo.size();
}

void TransactionalTable::undo()
{
    if (!canUndo())
        return;
    record(Undo);
    // The restored state is not compared with the one before, so the event can name no features.
    emit dataChanged({DataChangeEvent::Reset, {}});
    emit historyChanged();
}

void TransactionalTable::redo()
{
    if (!canRedo())
        return;
    record(Redo);
    emit dataChanged({DataChangeEvent::Reset, {}});
    emit historyChanged();
}

bool isModifiedAndCanSave(const DataObject *object)
{
    const auto *table = dynamic_cast<const TransactionalTable *>(object);
    // A null object, or one of another class, gives false, because the cast then yields null.
    return table && !table->isReadOnly() && table->hasChanges();
}

void TransactionalTable::restore(int mode)
{
    if (mode == 0)
        discardChanges();
}

void TransactionalTable::discardChanges()
{
    QMutexLocker locker(&m_mutex);
    apply(Discard, nullptr, {});
    m_log.close();
    // The next edit starts a new log, as journal opens the file again when this is false.
    m_logStarted = false;
    m_recovered = true; // the old log is the user's to drop
    if (!m_logFile.isEmpty() && !m_readOnly)
        QFile::remove(m_logFile);
    locker.unlock();
    emit dataChanged({DataChangeEvent::Reset, {}});
    emit historyChanged();
}

bool TransactionalTable::hasChanges() const
{
    QMutexLocker locker(&m_mutex);
    return !m_modified.empty() || !m_inserted.isEmpty();
}

HistorySnapshot TransactionalTable::history() const
{
    QMutexLocker locker(&m_mutex);
    return HistorySnapshot(m_modified, m_inserted);
}

// Replays the log of an earlier run and then goes on writing to it. It works on a table without
// edits of its own, since a replay over present ones would mix two histories. Returns true if
// unsaved edits came back; throws if the file cannot be read or is no edit log.
bool TransactionalTable::recoverHistory()
{
    QMutexLocker locker(&m_mutex);
    if (m_recovered || m_logStarted || !m_modified.empty() || !m_inserted.isEmpty() || m_logFile.isEmpty())
        return false;
    m_recovered = true;
    const QFileInfo info(m_logFile);
    // A dangling link does not exist by Qt's test, yet it occupies the name. It goes on to the
    // open below and ends in the error there.
    if (!info.exists() && !info.isSymLink())
        return false;
    // Whatever stands in the log's place is not ours to delete.
    QFile file(m_logFile);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        // Cleared again so that a later call can make another attempt.
        m_recovered = false;
        throw err::FileError(QStringLiteral("Cannot read the edit log %1").arg(m_logFile));
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.startsWith(Magic)) {
        m_recovered = false;
        throw err::FileError(QStringLiteral("%1 is not an edit log").arg(m_logFile));
    }
    const TableSchema schema = m_table->tableSchema();
    QDataStream in(bytes);
    in.skipRawData(Magic.size());
    // The end of the last record that was applied. After the 8-byte magic and one whole 9-byte
    // record it is 17; if a torn record follows, the log is cut back to 17 bytes.
    qint64 goodEnd = Magic.size();
    bool saveDone = false;
    while (!in.atEnd()) {
        quint32 length = 0;
        in >> length;
        // Tested before the buffer is allocated, so that a damaged length cannot ask for more than
        // the file's size. A length of 0 is refused because the body needs at least its kind byte.
        if (in.status() != QDataStream::Ok || length == 0 || length > quint32(bytes.size()))
            break;
        QByteArray body(int(length), Qt::Uninitialized);
        quint32 crc = 0;
        if (in.readRawData(body.data(), int(length)) != int(length))
            break;
        in >> crc;
        if (in.status() != QDataStream::Ok || crc != checksum(body))
            break;
        const auto kind = RecordKind(quint8(body[0]));
        const QByteArray payload = body.mid(1);
        if (kind == Insert || kind == Modify) {
            const FeaturePtr feature = decodeFeature(payload, schema);
            if (!feature)
                break;
            apply(kind, feature, feature->id());
        } else {
            apply(kind, nullptr, kind == Delete ? decodeId(payload) : FeatureId());
        }
        saveDone = kind == SaveDone;
        goodEnd = in.device()->pos();
    }
    m_stepDepth = 0; // a step the crash cut short ends here
    if (saveDone || (m_modified.empty() && m_inserted.isEmpty())) {
        // Everything in it was saved (or there was nothing): nothing to bring back.
        QFile::remove(m_logFile);
        return false;
    }
    // Further edits continue the log behind its last whole record.
    if (!m_log.open(QIODevice::ReadWrite) || !m_log.resize(goodEnd) || !m_log.seek(goodEnd))
        throw err::FileError(QStringLiteral("Cannot continue the edit log %1: %2").arg(m_logFile, m_log.errorString()));
    // With this set, journal appends behind goodEnd and does not truncate the recovered log.
    m_logStarted = true;
    const int count = int(m_modified.size()) + m_inserted.size();
    locker.unlock();
    LOG_INFO("Recovered the unsaved changes of %d features of %s", count, qPrintable(name()));
    emit dataChanged({DataChangeEvent::Reset, {}});
    emit historyChanged();
    return true;
}

FeatureIdMap TransactionalTable::saveChanges(const concurrent::ProgressHandlerPtr &progress, int flags)
{
    SaveInfo info;
    info.flags = flags;
    info.progress = progress;
    {
        // The history is taken once the turn is ours: an earlier save may still change it.
        QMutexLocker locker(&m_mutex);
        beginSave();
        // Tells save_impl that the turn is already held; a second beginSave on this thread would
        // throw.
        m_turnTaken = true;
        info.snapshot = HistorySnapshot(m_modified, m_inserted);
    }
    // Ends the turn if save came back before save_impl took it over. Once save_impl has cleared
    // m_turnTaken it ends the turn itself, and this does nothing.
    const auto giveBack = [this] {
        QMutexLocker locker(&m_mutex);
        if (m_turnTaken) {
            m_turnTaken = false;
            endSave();
        }
    };
    try {
        const FeatureIdMap ids = save(info);
        giveBack();
        return ids;
    } catch (...) {
        giveBack();
        throw;
    }
}

// Waits for the turn to save. m_mutex must be held; the wait releases it meanwhile, so the running
// save can finish. A save started by the saving thread itself, for example from a slot, would wait
// for its own end, so it throws.
void TransactionalTable::beginSave()
{
    if (m_saving && m_savingThread == QThread::currentThreadId())
        throw err::UnsupportedOperation(QStringLiteral("%1: the table is being saved").arg(name()));
    // A loop, because another waiting thread may have taken the turn by the time this one wakes.
    while (m_saving)
        m_saveEnded.wait(&m_mutex);
    m_saving = true;
    m_savingThread = QThread::currentThreadId();
}

void TransactionalTable::endSave()
{
    m_saving = false;
    m_savingThread = nullptr;
    m_saveEnded.wakeAll();
}

// Takes what the save wrote out of the history and keeps what was edited while it ran. Pointers
// tell the two apart: an edit puts another object in place, so the pointer from the snapshot means
// the feature is untouched. ids leads from the ids before the save to those after it.
void TransactionalTable::keepEditsMadeDuring(const HistorySnapshot &saved, const FeatureIdMap &ids)
{
    const auto newId = [&ids](const FeatureId &id) {
        const auto found = ids.find(id);
        return found == ids.end() ? id : found->second;
    };
    // What the save wrote goes; a feature changed again since stays.
    for (const auto &[id, feature] : saved.modifications()) {
        const auto now = m_modified.find(id);
        // A saved deletion goes as well, since both sides are null and compare equal.
        if (now != m_modified.end() && now->second == feature)
            m_modified.erase(now);
    }
    for (const FeaturePtr &feature : saved.inserted()) {
        const auto now = std::find_if(m_inserted.begin(), m_inserted.end(),
                                      [&](const FeaturePtr &f) { return f->id() == feature->id(); });
        const auto stored = ids.find(feature->id());
        if (now != m_inserted.end() && *now == feature) {
            m_inserted.erase(now);
        } else if (stored != ids.end()) {
            // Changed or deleted while it was written: now an edit of the stored feature.
            FeaturePtr changed;
            if (now != m_inserted.end()) {
                changed = *now;
                changed->setId(stored->second);
                m_inserted.erase(now);
            }
            // Say a new feature was stored as 12. If it was changed meanwhile, the later version
            // gets id 12 and becomes a modification; if it was deleted meanwhile, changed is null
            // and the entry marks 12 for deletion by the next save.
            m_modified[stored->second] = changed;
        }
    }
    // A rewrite may have given the remaining features new ids.
    HistorySnapshot::Modifications renamed(m_modified.key_comp());
    // The keys of a map cannot be changed in place, so the entries go into a second map with the
    // same ordering.
    for (const auto &[id, feature] : m_modified) {
        const FeatureId to = newId(id);
        if (feature && to != id)
            feature->setId(to);
        renamed[to] = feature;
    }
    m_modified.swap(renamed);
}

// Brings the log in line with the edits in memory, or removes it if there are none. Undo states
// are not written, which fits save_impl clearing them first.
void TransactionalTable::rewriteLog()
{
    m_log.close();
    m_logStarted = false;
    if (m_logFile.isEmpty())
        return;
    if (m_modified.empty() && m_inserted.isEmpty()) {
        QFile::remove(m_logFile);
        return;
    }
    // The kept edits go into a new log that takes the old one's place in one
    // step: after a crash the one or the other is there, never neither.
    const QString fresh = m_logFile + QStringLiteral(".new");
    // journal writes to the file m_log names and, with m_logStarted false, opens it anew. The name
    // can be changed because the file was closed above.
    m_log.setFileName(fresh);
    const bool recovered = m_recovered;
    // Keeps journal from warning of dropped edits, as the old log still exists while the new one
    // is written.
    m_recovered = true;
    try {
        for (const FeaturePtr &feature : m_inserted)
            journal(Insert, encodeFeature(*feature));
        for (const auto &[id, feature] : m_modified)
            feature ? journal(Modify, encodeFeature(*feature)) : journal(Delete, encodeId(id));
    } catch (...) {
        m_log.close();
        m_log.setFileName(m_logFile);
        m_logStarted = false;
        m_recovered = recovered;
        QFile::remove(fresh);
        throw;
    }
    m_recovered = recovered;
    m_log.close();
    m_log.setFileName(m_logFile);
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_logFile).constData()) != 0 ||
        !m_log.open(QIODevice::WriteOnly | QIODevice::Append))
        throw err::FileError(QStringLiteral("Cannot write the edit log %1: %2").arg(m_logFile, m_log.errorString()));
    m_logStarted = true;
}

// A cancelled save shows as a map with one pair of two invalid ids. An empty map is not one and
// counts as a finished save.
bool TransactionalTable::isCancelled(const FeatureIdMap &ids)
{
    return ids.size() == 1 && !ids.begin()->first.isValid() && !ids.begin()->second.isValid();
}

// Hands the snapshot to the wrapped table. The turn is held throughout, but the mutex just for the
// bookkeeping before and after, so edits can go on during a long write and are sorted out by
// keepEditsMadeDuring.
FeatureIdMap TransactionalTable::save_impl(const SaveInfo &info)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_turnTaken)
            m_turnTaken = false;
        else
            beginSave();
    }
    // The destructor ends the turn on return and on exception alike; a turn left open would make
    // later saves wait for ever.
    struct Turn
    {
        TransactionalTable &table;
        ~Turn()
        {
            QMutexLocker locker(&table.m_mutex);
            table.endSave();
        }
    } turn{*this};
    if (info.snapshot.isEmpty())
        return {};
    {
        QMutexLocker locker(&m_mutex);
        journal(SaveStarted, {});
    }
    // The wrapped table's failure passes on with the history untouched.
    const FeatureIdMap ids = m_table->save(info);
    if (isCancelled(ids))
        return ids;
    {
        QMutexLocker locker(&m_mutex);
        keepEditsMadeDuring(info.snapshot, ids);
        // A save ends the history: its steps would undo what is now in the files.
        m_undo.clear();
        m_redo.clear();
        rewriteLog();
    }
    emit saved(ids);
    emit dataChanged({DataChangeEvent::Reset, {}});
    emit historyChanged();
    return ids;
}

void TransactionalTable::modifyTableSchema_impl(const ModifiedTableSchema &schema)
{
    // The features in the history are built on the old attributes.
    if (hasChanges())
        throw err::UnsupportedOperation(QStringLiteral("%1: save or discard the edits before changing the schema").arg(name()));
    m_table->modifyTableSchema(schema);
}

FeatureIdMap TransactionalTable::exportCursor_impl(Cursor &cursor, const ProviderExportContext &context)
{
    // The history refers to stored features by id, and the data put in their place need not have
    // the same ids.
    if (hasChanges())
        throw err::UnsupportedOperation(QStringLiteral("%1: save or discard the edits before replacing the data").arg(name()));
    return m_table->exportCursor(cursor, context);
}

Table::OperationFlags TransactionalTable::availableOperations() const
{
    return m_readOnly ? m_table->supportedOperations() & Table::Read : m_table->supportedOperations();
}

AccessMode TransactionalTable::accessMode() const
{
    if (m_readOnly)
        return Access_ReadOnly;
    return m_table->accessMode();
}

namespace {

// The wrapped table's features as the edits of a snapshot leave them, one at
// a time: changed ones replaced, deleted ones left out, then the new ones and
// those changed into the query's rectangle. A whole selection held in memory
// kept a large table twice and drew nothing before the last feature was read.
class OverlaidCursor : public Cursor
{
public:
    OverlaidCursor(CursorPtr source, HistorySnapshot::Modifications modified, QVector<FeaturePtr> added,
                   std::vector<std::pair<FeatureId, FeaturePtr>> movedIn, const utils::PageRange &range)
        : m_source(std::move(source)), m_modified(std::move(modified)), m_added(std::move(added)),
          m_movedIn(std::move(movedIn)), m_seen(m_modified.key_comp()), m_skip(range.first), m_left(range.count)
    {
    }

    FeaturePtr item() const override { return m_current; }
    bool atEnd() const override { return m_ended; }

    // Applies the page range to the merged features. With first 2 and count 3, two are read and
    // dropped, three are delivered, and the next call ends without reading. A count of All is not
    // lowered, so reading goes on until next has nothing more.
    bool moveNext() override
    {
        m_current.reset();
        while (m_left != 0 && (m_current = next())) {
            if (m_skip == 0) {
                if (m_left != utils::PageRange::All)
                    --m_left;
                return true;
            }
            --m_skip;
        }
        m_current.reset();
        m_source.reset();
        m_ended = true;
        return false;
    }

private:
    FeaturePtr next()
    {
        while (m_source) {
            // Ours let go first: the source may read into a feature nobody holds.
            if (!m_source->moveNext()) {
                m_source.reset();
                // A changed feature in the rectangle is added here unless the source has delivered
                // it. If 7 was moved in from outside, the source does not know it there and it is
                // added; if 8 was inside before, it is in m_seen and would come twice.
                for (auto &[id, feature] : m_movedIn)
                    if (!m_seen.count(id))
                        m_added.append(std::move(feature));
                break;
            }
            const FeaturePtr feature = m_source->item();
            if (!feature)
                continue;
            const auto it = m_modified.find(feature->id());
            if (it == m_modified.end())
                return feature;
            m_seen.insert(feature->id());
            // A null entry is a deletion, so the loop goes on to the source's next feature.
            if (it->second)
                return projected(*it->second, feature->schema(), feature->id());
        }
        return m_next < m_added.size() ? m_added[m_next++] : nullptr;
    }

    CursorPtr m_source;
    HistorySnapshot::Modifications m_modified;
    QVector<FeaturePtr> m_added;
    std::vector<std::pair<FeatureId, FeaturePtr>> m_movedIn;
    // Has to stay below m_modified, because the constructor takes its comparator from there.
    std::set<FeatureId, FeatureIdComparator> m_seen;
    FeaturePtr m_current;
    int m_next = 0;
    quint64 m_skip;
    quint64 m_left;
    bool m_ended = false;
};

} // namespace

CursorPtr TransactionalTable::overlaid(CursorPtr source, const TableQuery &query, const utils::PageRange &range) const
{
    QMutexLocker locker(&m_mutex);
    const TableSchema full = m_table->tableSchema();
    const ModifiedTableSchema schema(full, query.names().isEmpty() ? QStringList() : query.names(), Qt::CaseInsensitive);
    QVector<FeaturePtr> added;
    std::vector<std::pair<FeatureId, FeaturePtr>> movedIn;
    // New features belong to queries that take every feature, and to those
    // of a rectangle they reach; so do changed features moved into it.
    if (const auto *inRect = dynamic_cast<const QuerySelectInMbr *>(&query)) {
        // The history's geometries are compared in the table's own coordinate system, so the
        // rectangle is brought into it first.
        const QRectF rect = inRect->rect().transformedToCoordSystem(m_table->coordSystem()).rect().normalized();
        for (const FeaturePtr &feature : m_inserted)
            if (reaches(*feature, rect))
                added.append(projected(*feature, schema, feature->id()));
        for (const auto &[id, feature] : m_modified)
            if (feature && reaches(*feature, rect))
                movedIn.emplace_back(id, projected(*feature, schema, id));
    } else if (dynamic_cast<const QuerySelectAll *>(&query)) {
        for (const FeaturePtr &feature : m_inserted)
            added.append(projected(*feature, schema, feature->id()));
    } else if (const auto *byId = dynamic_cast<const QuerySelectById *>(&query)) {
        // Changed features need nothing here, since the source delivers them by their id and the
        // cursor replaces them. New ones are looked up in the history.
        for (const FeatureId &id : byId->ids()) {
            for (const FeaturePtr &feature : m_inserted) {
                if (feature->id() == id)
                    added.append(projected(*feature, schema, id));
            }
        }
    }
    // Edits replace the maps' entries, never change a feature in them: a copy is the state of now.
    return std::make_unique<OverlaidCursor>(std::move(source), m_modified, std::move(added), std::move(movedIn), range);
}

CursorPtr TransactionalTable::select(const TableQuery &query, const utils::PageRange &range) const
{
    // The range is kept from the wrapped table because edits shift the positions: if 3 of the
    // first 13 stored features are deleted, a first page of 10 has to read all 13.
    return overlaid(m_table->select(query), query, range);
}

quint64 TransactionalTable::count(const TableQuery &query) const
{
    {
        QMutexLocker locker(&m_mutex);
        // Without edits the wrapped table can count for itself; otherwise the merged features are
        // walked one by one.
        if (m_modified.empty() && m_inserted.isEmpty())
            return m_table->count(query);
    }
    // select takes the mutex itself, so the block above has to have released it.
    const CursorPtr features = select(query);
    quint64 count = 0;
    while (features->moveNext())
        ++count;
    return count;
}

} // namespace norvia::dp
