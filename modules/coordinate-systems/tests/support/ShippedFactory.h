#pragma once
// The process-wide factory over the shipped catalogues, initialised once per
// test program. Tests that replace the default put this one back, so no test
// depends on the order they run in.

#include "norvia/cs/OrvexFactory.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace norvia::cs::testing {

inline std::shared_ptr<OrvexFactory> shippedFactory()
{
    static const std::shared_ptr<OrvexFactory> factory = [] {
        auto f = std::make_shared<OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")),
                                                QDir(norvia::testing::newScratchDir()), QStringLiteral("en"));
        OrvexFactory::setDefaultOrvexFactory(f);
        if (!f->initCoordSystemEnvironment())
            ADD_FAILURE() << "the shipped catalogues do not load";
        return f;
    }();
    return factory;
}

// Puts a default factory back when it leaves scope.
struct DefaultFactoryRestorer
{
    std::shared_ptr<OrvexFactory> saved = OrvexFactory::defaultOrvexFactory();
    ~DefaultFactoryRestorer() { OrvexFactory::setDefaultOrvexFactory(saved ? saved : shippedFactory()); }
};

class ShippedFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { OrvexFactory::setDefaultOrvexFactory(shippedFactory()); }
    const OrvexFactory &factory() const { return *shippedFactory(); }
};

} // namespace norvia::cs::testing
