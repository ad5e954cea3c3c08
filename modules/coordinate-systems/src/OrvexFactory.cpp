#include "norvia/cs/OrvexFactory.h"

#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/Logger.h>

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace norvia::cs {

namespace {

struct DefaultInstance
{
    QReadWriteLock lock;
    std::shared_ptr<OrvexFactory> factory;
};

DefaultInstance &defaultInstance()
{
    static DefaultInstance instance;
    return instance;
}

} // namespace

std::shared_ptr<OrvexFactory> OrvexFactory::defaultOrvexFactory()
{
    DefaultInstance &instance = defaultInstance();
    QReadLocker locker(&instance.lock);
    return instance.factory;
}

void OrvexFactory::setDefaultOrvexFactory(std::shared_ptr<OrvexFactory> factory)
{
    DefaultInstance &instance = defaultInstance();
    {
        QWriteLocker locker(&instance.lock);
        instance.factory.swap(factory);
    }
    // The previous instance goes here, outside the lock.
}

OrvexFactory::OrvexFactory(const QDir &resourceDir, const QDir &userDir, const QString &language)
    : m_resourceDir(resourceDir), m_language(language),
      m_projectionParams(std::make_shared<ProjectionParamsManager>())
{
    if (!m_resourceDir.exists())
        LOG_ERROR().noquote() << QStringLiteral("Путь с ресурсами неверен:%1").arg(m_resourceDir.absolutePath());
    LOG_TRACE().noquote() << QStringLiteral("Системные ресурсы КС: %1").arg(m_resourceDir.absolutePath());
    LOG_TRACE().noquote() << QStringLiteral("Пользовательские ресурсы КС: %1").arg(userDir.absolutePath());
}

OrvexFactory::OrvexFactory(const QString &resourcePath, const QString &userPath, const QString &language)
    : OrvexFactory(QDir(resourcePath), QDir(userPath), language)
{
}

OrvexFactory::~OrvexFactory() = default;

LinearUnit OrvexFactory::unitById(LinearUnit::MIUnitCode code) const
{
    const MIUnitConvParam *unit = m_projectionParams->unitByID(code, std::nothrow);
    return unit ? LinearUnit(*unit) : LinearUnit();
}

LinearUnit OrvexFactory::areaUnitById(LinearUnit::MIUnitCode code) const
{
    const MIAreaConvParam *unit = m_projectionParams->areaUnitByID(code, std::nothrow);
    return unit ? LinearUnit(*unit) : LinearUnit();
}

} // namespace norvia::cs
