#pragma once
// The coordinate-system factory over the shipped catalogues, made once per
// test program and set as the default on every call, so no test depends on
// the order tests run in. For test targets that link orvex.

#include <norvia/cs/OrvexFactory.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace norvia::testing {

inline std::shared_ptr<cs::OrvexFactory> shippedFactory()
{
    static const std::shared_ptr<cs::OrvexFactory> factory = [] {
        auto made = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()),
                                                       QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(made);
        if (!made->initCoordSystemEnvironment())
            ADD_FAILURE() << "the shipped catalogues do not load";
        return made;
    }();
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    return factory;
}

} // namespace norvia::testing
