#pragma once
// The coordinate-system factory: the process-wide default instance, its
// resource folder and language, and the catalogues it owns.

#include "norvia/cs/LinearUnit.h"

#include <QDir>
#include <QString>

#include <memory>

namespace norvia::cs {

class ProjectionParamsManager;

class OrvexFactory
{
public:
    // Empty until a program sets one.
    static std::shared_ptr<OrvexFactory> defaultOrvexFactory();
    static void setDefaultOrvexFactory(std::shared_ptr<OrvexFactory> factory);

    // Reads nothing from disk; the catalogues start empty.
    OrvexFactory(const QDir &resourceDir, const QDir &userDir, const QString &language);
    OrvexFactory(const QString &resourcePath, const QString &userPath, const QString &language);
    ~OrvexFactory();
    OrvexFactory(const OrvexFactory &) = delete;
    OrvexFactory &operator=(const OrvexFactory &) = delete;

    const QString &language() const { return m_language; }
    const QDir &resourceDir() const { return m_resourceDir; }

    std::shared_ptr<ProjectionParamsManager> projectionParamsManager() const { return m_projectionParams; }

    // Copies of catalogue units; the invalid unit for an unknown code.
    LinearUnit unitById(LinearUnit::MIUnitCode code) const;
    LinearUnit areaUnitById(LinearUnit::MIUnitCode code) const;

private:
    QDir m_resourceDir;
    QString m_language;
    std::shared_ptr<ProjectionParamsManager> m_projectionParams;
};

} // namespace norvia::cs
