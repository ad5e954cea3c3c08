#pragma once
// The user's own coordinate systems with descriptions, in named branches,
// kept in UserCoordSystem.xml. Every change is announced by contentChanged.

#include "norvia/cs/CoordSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace norvia::cs {

class UserCoordSystemUpdateReason
{
public:
    enum TypeOperation { Loaded = 1, Changed = 2, Removed = 3 };

    UserCoordSystemUpdateReason() = default;
    UserCoordSystemUpdateReason(int operation, QVariant data) : m_operation(operation), m_data(std::move(data)) {}
    int operation() const { return m_operation; }
    QVariant data() const { return m_data; }

private:
    int m_operation = 0;
    QVariant m_data;
};

class UserCoordSystem : public QObject
{
    Q_OBJECT
public:
    struct CoordSystemParam
    {
        CoordSystemParam() = default;
        // Builds the system from data when cs is null.
        CoordSystemParam(CoordSystem::SourceData sourceData, const QString &text, CoordSystemPtr cs);
        // Built on first request and kept; null when the text gives none.
        CoordSystemPtr coordSystem() const;

        CoordSystem::SourceData data;
        QString description;
        mutable CoordSystemPtr system;
    };

    struct CsDataType
    {
        QString name;
        QList<CoordSystemParam> entries;
    };
    using CsDataTypeList = QList<CsDataType>;

    static const QString PrjTag;
    static const QString Proj4Tag;
    static const QString EpsgTag;
    static const QString WktTag;
    static const QString OracleTag;
    static const QString DefaultFileName;

    UserCoordSystem();
    explicit UserCoordSystem(const QDir &dir);
    explicit UserCoordSystem(CsDataTypeList branches);

    void setDir(const QDir &dir);
    QFileInfo fileInfo() const { return m_file; }
    CsDataTypeList data() const { return m_branches; }
    bool isEmpty() const { return m_branches.isEmpty(); }
    int keyIndex(const QString &name) const;
    bool hasValue(const CoordSystem::SourceData &data) const;
    QString description(const CoordSystem::SourceData &data) const;

    // Null (logged) when the text gives no system.
    static CoordSystemPtr csStringToInternalNoDescription(const CoordSystem::SourceData &data);

    CoordSystemPtr getCoordSystem(const CoordSystemPtr &cs, QFlags<CoordSystem::TypeExtraCheck> checks) const;
    bool hasCoordSystem(const CoordSystemPtr &cs) const;
    CoordSystemPtr getCoordSystem(const CoordSystem::SourceData &data) const;
    // The stored clause entry equal to the clause text, bounds and affine part
    // included; an empty entry when none.
    CoordSystemParam testStringValue(const QString &text) const;

    void setCoordSystem(const QString &branch, const CoordSystem::SourceData &data, const QString &description);
    bool removeCoordSystem(const QString &branch, const CoordSystem::SourceData &data);
    static CsDataTypeList difference(const UserCoordSystem &a, const UserCoordSystem &b);

    // Throws std::logic_error when the file does not open (unless ignoreMissing)
    // or does not parse; the tree then stays as it was.
    void loadFromFile(const QFileInfo &file, bool ignoreMissing);
    void loadFromFile(bool ignoreMissing);
    // Written whole or not at all; throws std::logic_error on failure.
    static void saveToFile(const QFileInfo &file, const CsDataTypeList &branches, bool overwrite);
    void saveToFile(bool overwrite) const;
    void saveToFile(const QFileInfo &file, bool overwrite) const;

signals:
    void contentChanged(const norvia::cs::UserCoordSystemUpdateReason &reason);

private:
    QFileInfo m_file;
    CsDataTypeList m_branches;
};

} // namespace norvia::cs

Q_DECLARE_METATYPE(norvia::cs::UserCoordSystemUpdateReason)
