#pragma once
// Shared pieces of the provider tests: the coordinate-system factory over the
// shipped catalogues and small file helpers.

#include <norvia/cs/OrvexFactory.h>

#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace norvia::testing {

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
