/*
 * Keeps the user's coordinate systems as a tree of named branches, each with a list of entries,
 * and moves that tree to and from an XML file. An entry pairs the source text with a description
 * and the system built from it, which may be null when the text cannot be built. Lookups either
 * compare the source data directly or compare built systems, so the two kinds can disagree about
 * the same system. Edits and the load from the object's own file emit contentChanged; the static
 * save and the load from a given file do not.
 */
#include "norvia/cs/UserCoordSystem.h"

#include "norvia/cs/CoordSystemText.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"

#include <norvia/Logger.h>
#include <norvia/utils/LockInfo.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace norvia::cs {

namespace {

// The context is spelled out because free functions have no class of their own; it must match the
// one in the translation files.
QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::UserCoordSystem", text); }

QString unnamed() { return tr("Без имени"); }

// An empty description leaves the one the system already has.
void describe(const CoordSystemPtr &system, const QString &description)
{
    if (system && !description.isEmpty())
        system->setDescription(description);
}

} // namespace

const QString UserCoordSystem::PrjTag = QStringLiteral("prj");
const QString UserCoordSystem::Proj4Tag = QStringLiteral("proj");
const QString UserCoordSystem::EpsgTag = QStringLiteral("epsg");
const QString UserCoordSystem::WktTag = QStringLiteral("wkt");
const QString UserCoordSystem::OracleTag = QStringLiteral("oracle");
const QString UserCoordSystem::DefaultFileName = QStringLiteral("UserCoordSystem.xml");

UserCoordSystem::CoordSystemParam::CoordSystemParam(CoordSystem::SourceData sourceData, const QString &text,
                                                    CoordSystemPtr cs)
    : data(std::move(sourceData)), description(text), system(std::move(cs))
{
    // Builds from the member data, because the sourceData argument has already been moved from. A
    // failed build leaves system null, and coordSystem() tries again later.
    if (!system) {
        system = csStringToInternalNoDescription(data);
        describe(system, description);
    }
}

// Returns the cached system, building it on demand. A text that cannot be built is not remembered
// as bad: each call tries it again, logs again and returns null, so callers must check the result.
CoordSystemPtr UserCoordSystem::CoordSystemParam::coordSystem() const
{
    if (!system) {
        system = csStringToInternalNoDescription(data);
        describe(system, description);
    }
    return system;
}

UserCoordSystem::UserCoordSystem() = default;

UserCoordSystem::UserCoordSystem(const QDir &dir) : m_file(dir, DefaultFileName) {}

UserCoordSystem::UserCoordSystem(CsDataTypeList branches) : m_branches(std::move(branches)) {}

// Changes only the directory and keeps the file name; the tree in memory stays as it is until a
// load.
void UserCoordSystem::setDir(const QDir &dir) { m_file = QFileInfo(dir, m_file.fileName()); }

// Gives the first branch with this name, or -1. Loading does not merge branches of the same name,
// so a later duplicate is not reachable through this index.
int UserCoordSystem::keyIndex(const QString &name) const
{
    for (int i = 0; i < m_branches.size(); ++i)
        if (m_branches[i].name == name)
            return i;
    return -1;
}

// Compares source data only and builds nothing, so the same system written in another way is not
// found here; hasCoordSystem compares the systems themselves.
bool UserCoordSystem::hasValue(const CoordSystem::SourceData &data) const
{
    for (const CsDataType &branch : m_branches)
        for (const CoordSystemParam &entry : branch.entries)
            if (entry.data == data)
                return true;
    return false;
}

// The first match in tree order wins. An empty result can mean either no such entry or an entry
// with an empty description.
QString UserCoordSystem::description(const CoordSystem::SourceData &data) const
{
    for (const CsDataType &branch : m_branches)
        for (const CoordSystemParam &entry : branch.entries)
            if (entry.data == data)
                return entry.description;
    return {};
}

// Turns a build failure into a log line and a null pointer, so that one bad entry does not stop a
// load or a search. Prj text goes through the factory call that sets no description, leaving that
// to describe().
CoordSystemPtr UserCoordSystem::csStringToInternalNoDescription(const CoordSystem::SourceData &data)
{
    try {
        if (data.type == CoordSystem::Prj)
            return OrvexFactory::defaultOrvexFactory()->createWithoutDescription(data.text);
        return csStringToInternal(data);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QStringLiteral("%1 (%2)").arg(data.text, QString::fromUtf8(e.what()));
        return {};
    }
}

// Returns the stored system, not the one passed in, so the caller gets the user's description with
// it. The search is linear and may build entries on the way; those that cannot be built are
// skipped.
CoordSystemPtr UserCoordSystem::getCoordSystem(const CoordSystemPtr &cs, QFlags<CoordSystem::TypeExtraCheck> checks) const
{
    if (!cs)
        return {};
    for (const CsDataType &branch : m_branches)
        for (const CoordSystemParam &entry : branch.entries) {
            const CoordSystemPtr system = entry.coordSystem();
            if (system && cs->isEqual(*system, checks))
                return system;
        }
    return {};
}

bool UserCoordSystem::hasCoordSystem(const CoordSystemPtr &cs) const
{
    // The rectangle takes part in this comparison, unlike in the lookup by source data below,
    // which asks for no extra check.
    return getCoordSystem(cs, CoordSystem::CheckInternalRect) != nullptr;
}

CoordSystemPtr UserCoordSystem::getCoordSystem(const CoordSystem::SourceData &data) const
{
    // The freshly built system serves only as a search pattern and is dropped afterwards; what is
    // returned comes from the tree.
    const CoordSystemPtr built = csStringToInternalNoDescription(data);
    return built ? getCoordSystem(built, CoordSystem::NoExtraCheck) : nullptr;
}

// Finds a Prj entry whose parsed projection matches the text, so the two strings need not be
// identical. Text of another type, or text that fails to parse, gives the empty entry.
UserCoordSystem::CoordSystemParam UserCoordSystem::testStringValue(const QString &text) const
{
    const CoordSystemParam none(CoordSystem::SourceData{}, QString(), nullptr);
    try {
        if (tryDetectTypeCoordSystem(text) != CoordSystem::Prj)
            return none;
        const MapHeaderOrvexConverter converter;
        const TABProjInfo_t pattern = converter.prjStrToTABProjInfo(text);
        for (const CsDataType &branch : m_branches)
            for (const CoordSystemParam &entry : branch.entries) {
                if (entry.data.type != CoordSystem::Prj)
                    continue;
                if (MapHeaderOrvexConverter::compareTabProjInfo(pattern, converter.prjStrToTABProjInfo(entry.data.text),
                                                                true, true))
                    return entry;
            }
    } catch (const std::exception &) {
    }
    return none;
}

// Within a branch the source data is the key: known data gets a new description, new data is
// appended, and an unknown branch is created. Other branches are not searched, so the same data
// may stand in several of them.
void UserCoordSystem::setCoordSystem(const QString &branch, const CoordSystem::SourceData &data,
                                     const QString &description)
{
    const int index = keyIndex(branch);
    if (index < 0) {
        m_branches.append(CsDataType{branch, {CoordSystemParam(data, description, nullptr)}});
    } else {
        QList<CoordSystemParam> &entries = m_branches[index].entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&data](const CoordSystemParam &e) { return e.data == data; });
        if (it != entries.end()) {
            CoordSystemPtr system = csStringToInternalNoDescription(data);
            describe(system, description);
            *it = CoordSystemParam(data, description, system);
        } else {
            entries.append(CoordSystemParam(data, description, nullptr));
        }
    }
    emit contentChanged(UserCoordSystemUpdateReason(UserCoordSystemUpdateReason::Changed, QVariant()));
}

// Removes the first match and returns at once, so the shifted indexes do no harm. A branch left
// without entries stays in the tree; the signal goes out only when something was removed.
bool UserCoordSystem::removeCoordSystem(const QString &branch, const CoordSystem::SourceData &data)
{
    const int index = keyIndex(branch);
    if (index < 0)
        return false;
    QList<CoordSystemParam> &entries = m_branches[index].entries;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].data == data) {
            entries.removeAt(i);
            emit contentChanged(UserCoordSystemUpdateReason(UserCoordSystemUpdateReason::Removed, QVariant()));
            return true;
        }
    }
    return false;
}

// Gives the entries of b that a lacks, so the order of arguments matters: with X in a and X, Y in
// b the result is Y. Branch names play no part in the comparison.
UserCoordSystem::CsDataTypeList UserCoordSystem::difference(const UserCoordSystem &a, const UserCoordSystem &b)
{
    CsDataTypeList result;
    for (const CsDataType &branch : b.m_branches) {
        CsDataType kept{branch.name, {}};
        // An entry whose system cannot be built finds no match in a, because a null system is
        // never found, and is therefore kept.
        for (const CoordSystemParam &entry : branch.entries)
            if (!a.getCoordSystem(entry.coordSystem(), CoordSystem::CheckInternalRect))
                kept.entries.append(entry);
        // Branches with nothing left are dropped, including those already empty in b.
        if (!kept.entries.isEmpty())
            result.append(kept);
    }
    return result;
}

// Replaces the whole tree and does not merge. With ignoreMissing a file that cannot be opened
// leaves the tree as it was; otherwise failures to open or parse are thrown as std::logic_error.
void UserCoordSystem::loadFromFile(const QFileInfo &file, bool ignoreMissing)
{
    QFile device(file.absoluteFilePath());
    if (!device.open(QIODevice::ReadOnly)) {
        if (ignoreMissing)
            return;
        throw std::logic_error(tr("Не могу открыть файл '%1'").arg(file.fileName()).toStdString());
    }
    QDomDocument document;
    QString error;
    int line = 0;
    // A file that does not parse keeps the tree, so a later save cannot erase the user's systems.
    if (!document.setContent(&device, &error, &line))
        throw std::logic_error(
            tr("Ошибка чтения файла '%1' (строка %2): %3").arg(file.fileName()).arg(line).arg(error).toStdString());
    device.close();

    // Filled aside and moved into m_branches only at the end, so an exception on the way leaves
    // the old tree whole.
    CsDataTypeList branches;
    int count = 0;
    for (QDomElement b = document.documentElement().firstChildElement(QStringLiteral("branch")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("branch"))) {
        CsDataType branch{b.hasAttribute(QStringLiteral("name")) ? b.attribute(QStringLiteral("name")) : tr("Каталог"),
                          {}};
        for (QDomNode n = b.firstChild(); !n.isNull() && n.isElement(); n = n.nextSibling()) {
            const QDomElement e = n.toElement();
            const CoordSystem::SourceData data{stringToSourceType(e.attribute(QStringLiteral("type")).toLower()),
                                               e.attribute(QStringLiteral("str"))};
            const QString desc = e.attribute(QStringLiteral("desc"), unnamed());
            CoordSystemPtr system = csStringToInternalNoDescription(data);
            // The placeholder name stays in the entry only and is not written into the system.
            if (desc != unnamed())
                describe(system, desc);
            branch.entries.append(CoordSystemParam(data, desc, system));
            ++count;
        }
        branches.append(branch);
    }
    m_branches = std::move(branches);
    // The numbered places are swapped on purpose of the text: 12 entries from a.xml are logged as
    // a.xml (12).
    LOG_INFO().noquote() << tr("Пользовательские КС: %2 (%1)").arg(count).arg(file.fileName());
}

void UserCoordSystem::loadFromFile(bool ignoreMissing)
{
    loadFromFile(m_file, ignoreMissing);
    // Not reached when the load throws, but sent even if a missing file was ignored and the tree
    // did not change.
    emit contentChanged(UserCoordSystemUpdateReason(UserCoordSystemUpdateReason::Loaded, QVariant()));
}

void UserCoordSystem::saveToFile(const QFileInfo &file, const CsDataTypeList &branches, bool overwrite)
{
    if (!overwrite && file.exists())
        throw std::logic_error(tr("Файл '%1' существует").arg(file.fileName()).toStdString());
    // The result is not tested here; a directory that could not be made shows up when the file is
    // opened below.
    QDir().mkpath(file.absolutePath());
    // A lambda, so the reason for the lock is looked up at the moment of failure.
    const auto failed = [&file] {
        return std::logic_error(tr("Не могу создать файл \"%1\"%2")
                                    .arg(file.fileName(), utils::LockInfo(file).lockReason(QStringLiteral(". ")))
                                    .toStdString());
    };
    // Written to a temporary file and renamed: a failure leaves the old file whole.
    QSaveFile device(file.absoluteFilePath());
    if (!device.open(QIODevice::WriteOnly))
        throw failed();
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    // Loading looks for branch elements by name but takes the root and the entries whatever they
    // are called; the names branch, name, type, str and desc must stay the same on both sides.
    writer.writeStartElement(QStringLiteral("orvex"));
    for (const CsDataType &branch : branches) {
        writer.writeStartElement(QStringLiteral("branch"));
        writer.writeAttribute(QStringLiteral("name"), branch.name);
        for (const CoordSystemParam &entry : branch.entries) {
            writer.writeStartElement(QStringLiteral("cs"));
            writer.writeAttribute(QStringLiteral("type"), sourceTypeToString(entry.data.type));
            writer.writeAttribute(QStringLiteral("str"), entry.data.text);
            writer.writeAttribute(QStringLiteral("desc"), entry.description);
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The order matters: after a write error commit() is not called, and QSaveFile discards the
    // temporary file when it is destroyed.
    if (writer.hasError() || !device.commit())
        throw failed();
    LOG_INFO().noquote() << tr("Пользовательские КС сохранены в файле \"%1\"").arg(file.absoluteFilePath());
}

void UserCoordSystem::saveToFile(bool overwrite) const { saveToFile(m_file, m_branches, overwrite); }

void UserCoordSystem::saveToFile(const QFileInfo &file, bool overwrite) const { saveToFile(file, m_branches, overwrite); }

} // namespace norvia::cs
