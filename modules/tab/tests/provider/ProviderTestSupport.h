#pragma once
// Shared pieces of the provider tests: the coordinate-system factory over the
// shipped catalogues and small file helpers.

#include <norvia/cs/OrvexFactory.h>

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace norvia::testing {

inline std::shared_ptr<cs::OrvexFactory> shippedFactory()
{
    static const std::shared_ptr<cs::OrvexFactory> factory = [] {
        auto f = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()),
                                                    QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(f);
        if (!f->initCoordSystemEnvironment())
            ADD_FAILURE() << "the shipped catalogues do not load";
        return f;
    }();
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    return factory;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace norvia::testing
