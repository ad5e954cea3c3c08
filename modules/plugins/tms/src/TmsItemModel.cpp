/*
 * Keeps a table of tile service connections, each row read from a .tab file in a user or a system
 * folder. Loading runs from reload through readFolder to parseTab, which turns a file into a
 * definition plus the path of its companion file. Edits do not touch the rows directly: they write
 * or delete files in the user folder and then call reload, so the disk stays the source of the
 * list. A reload resets the model, so row numbers and indexes taken before an edit must not be
 * used after it.
 */
#include <norvia/tms/TmsItemModel.h>

#include <norvia/tms/TmsTabFile.h>

#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/dp/TabFileParser.h>

#include <QFile>

#include <stdexcept>

namespace norvia {

namespace {

// What one .tab file yields. The companion is the absolute path of the parser's external file,
// kept so that a deletion can find both files.
struct Parsed
{
    dp::JsonDefinition definition;
    QString companion;
};

std::optional<Parsed> parseTab(const QString &path)
{
    try {
        dp::TabFileParser parser;
        // A file the parser refuses leaves the same way as one that throws: a log line and an
        // empty result, so a bad file costs its own row and not the whole list.
        if (!parser.parse(path))
            throw std::runtime_error("not a TAB file");
        return Parsed{TmsTabFileExtension::sourceJsonDefinition(parser), parser.externalFile().absoluteFilePath()};
    } catch (const std::exception &error) {
        LOG_ERROR() << QStringLiteral("Could not parse %1").arg(path) << error.what();
    }
    return std::nullopt;
}

QString samePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

std::optional<dp::JsonDefinition> parse(const QString &path)
{
    if (const auto parsed = parseTab(path))
        return parsed->definition;
    return std::nullopt;
}

TmsItemModel::TmsItemModel(PathSettings *settings, QObject *parent)
    : TmsItemModel(settings->userResourcePath(PathSettings::TileServices),
                   settings->systemResourcePath(PathSettings::TileServices), parent)
{
}

TmsItemModel::TmsItemModel(const QString &userFolder, const QString &systemFolder, QObject *parent)
    : QAbstractTableModel(parent), m_userDir(userFolder), m_systemDir(systemFolder)
{
    // Only the user folder is created when absent, because new connections are written there. A
    // missing system folder simply lists no files.
    if (!m_userDir.exists())
        m_userDir.mkpath(QStringLiteral("."));
    reload();
}

TmsItemModel::~TmsItemModel() = default;

int TmsItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

int TmsItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TmsItemModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    switch (index.column()) {
    case 0:
        return item.system ? QVariant(QStringLiteral("*")) : QVariant();
    case 1:
        // This name is also the key that rowOfName compares.
        return dp::JsonController::object(item.definition);
    case 2:
        return dp::JsonController::source(item.definition);
    default:
        return {};
    }
}

QVariant TmsItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return tr("С");
        case 1:
            return tr("Название");
        case 2:
            return tr("Адрес");
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && section == 0)
        return tr("Системный");
    return {};
}

void TmsItemModel::readFolder(const QDir &dir, bool system)
{
    // NoSort leaves the order to the directory, so the row order within a folder is not fixed.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.tab")}, QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (const auto parsed = parseTab(file.absoluteFilePath()))
            m_items.append({parsed->definition, file.absoluteFilePath(), parsed->companion, system});
    }
}

void TmsItemModel::reload()
{
    beginResetModel();
    m_items.clear();
    // User rows come first, so rowOfName finds a user connection ahead of a system one with the
    // same name.
    readFolder(m_userDir, false);
    // When both paths name one folder it is read once and its rows count as user rows, which keeps
    // them removable.
    if (m_systemDir.absolutePath() != m_userDir.absolutePath())
        readFolder(m_systemDir, true);
    endResetModel();
}

dp::JsonDefinition TmsItemModel::definitionAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        throw std::runtime_error("Out of range");
    return m_items.at(index.row()).definition;
}

QString TmsItemModel::filePathAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row).filePath : QString();
}

bool TmsItemModel::isSystem(int row) const
{
    return row >= 0 && row < m_items.size() && m_items.at(row).system;
}

bool TmsItemModel::isNameUnique(const dp::JsonDefinition &definition) const
{
    return rowOfName(definition) < 0;
}

// Names are compared exactly, case included. A connection edited without renaming also matches its
// own row.
int TmsItemModel::rowOfName(const dp::JsonDefinition &definition) const
{
    const QString name = dp::JsonController::object(definition);
    for (int row = 0; row < m_items.size(); ++row)
        if (dp::JsonController::object(m_items.at(row).definition) == name)
            return row;
    return -1;
}

void TmsItemModel::addConnection(const dp::JsonDefinition &definition)
{
    // If the write throws, reload is not reached and the rows stay as they were.
    TmsTabFileExtension::write(m_userDir, definition);
    reload();
}

void TmsItemModel::replaceConnection(const QModelIndex &index, const dp::JsonDefinition &definition)
{
    if (!index.isValid() || index.row() >= m_items.size())
        throw std::runtime_error("Out of range");
    const Item old = m_items.at(index.row());
    // The new pair first: a write that fails leaves the old connection whole.
    TmsTabFileExtension::write(m_userDir, definition);
    const QString name = dp::JsonController::object(definition);
    // A system connection stays in place and the new one appears as a user row. For a user
    // connection the kept list shields the new pair: saving "roads" again as "roads" deletes
    // neither file of that name, while renaming it to "streets" lets the old pair go.
    if (!old.system)
        removeConnectionFiles(old, {samePath(m_userDir.absoluteFilePath(name + QStringLiteral(".tab"))),
                                    samePath(m_userDir.absoluteFilePath(name + QStringLiteral(".xml")))});
    reload();
}

bool TmsItemModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // A request for two rows fails as a whole instead of removing the first.
    if (parent.isValid() || count != 1 || row < 0 || row >= m_items.size() || m_items.at(row).system)
        return false;
    removeConnectionFiles(m_items.at(row));
    reload();
    return true;
}

// Must run before reload, because m_items tells whether another row still uses the companion. A
// failed deletion is only logged.
void TmsItemModel::removeConnectionFiles(const Item &item, const QStringList &kept)
{
    const QString userFolder = m_userDir.absolutePath();
    const auto removable = [&](const QString &path) {
        // The parent folder must equal the user folder, so a companion in a subfolder or elsewhere
        // is left alone.
        return !path.isEmpty() && QFileInfo(path).absolutePath() == userFolder && !kept.contains(samePath(path));
    };
    const QString companion = samePath(item.companionPath);
    // Two .tab files may name one companion: removing the first row keeps it, removing the second
    // deletes it.
    const bool shared = std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item &other) {
        return other.filePath != item.filePath && samePath(other.companionPath) == companion;
    });
    if (removable(item.filePath) && !QFile::remove(item.filePath))
        LOG_WARNING() << "Cannot remove" << item.filePath;
    if (!shared && removable(companion) && QFile::exists(companion) && !QFile::remove(companion))
        LOG_WARNING() << "Cannot remove" << companion;
}

} // namespace norvia
