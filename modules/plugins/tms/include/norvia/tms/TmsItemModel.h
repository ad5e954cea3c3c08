#pragma once
// The tile-service connections the user keeps: TILESERVER TAB pairs in the
// user's folder (editable) and the system's (read-only), as a table of
// "С" (system), "Название" and "Адрес". Every change goes straight to disk.

#include <norvia/dp/Json.h>

#include <QAbstractTableModel>
#include <QDir>

#include <optional>

namespace norvia {

class PathSettings;

// The open definition of a TILESERVER TAB file; none (and an error line)
// when it cannot be read.
std::optional<dp::JsonDefinition> parse(const QString &path);

class TmsItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Creates the user folder when it is missing.
    explicit TmsItemModel(PathSettings *settings, QObject *parent = nullptr);
    TmsItemModel(const QString &userFolder, const QString &systemFolder, QObject *parent = nullptr);
    ~TmsItemModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void reload();

    // Throws std::runtime_error("Out of range") for an invalid index.
    dp::JsonDefinition definitionAt(const QModelIndex &index) const;
    // Empty for a row outside the items.
    QString filePathAt(int row) const;
    bool isSystem(int row) const;
    bool isNameUnique(const dp::JsonDefinition &definition) const;
    // -1 when no connection has the definition's name.
    int rowOfName(const dp::JsonDefinition &definition) const;

    // Write into the user folder; a failed write throws (TmsTabFileExtension::write)
    // and leaves the connections as they were.
    void addConnection(const dp::JsonDefinition &definition);
    void replaceConnection(const QModelIndex &index, const dp::JsonDefinition &definition);
    // Exactly one row of a user connection.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    QDir userDir() const { return m_userDir; }
    QDir systemDir() const { return m_systemDir; }

private:
    struct Item
    {
        dp::JsonDefinition definition;
        QString filePath;
        // The companion the TAB file names.
        QString companionPath;
        bool system = false;
    };
    // The item's own TAB file and its companion unless another TAB file
    // names that companion too; the paths in kept stay.
    void removeConnectionFiles(const Item &item, const QStringList &kept = {});
    void readFolder(const QDir &dir, bool system);

    QVector<Item> m_items;
    QDir m_userDir;
    QDir m_systemDir;
};

} // namespace norvia
