#include "norvia/concurrent/TaskThreadPool.h"
#include "norvia/utils/Exceptions.h"

#include <gtest/gtest.h>

#include <typeinfo>

// A library binds its own vtables and type_info objects. An error it throws
// must still be caught here by its type, and its type_info must name the very
// text this side's names: type_info compares name addresses first, and every
// dynamic_cast and catch across libraries would fall back to string compares.
TEST(ErrorTypes, ThrownInALibraryAreCaughtByTypeAndShareOneTypeName)
{
    norvia::concurrent::TaskThreadPool pool;
    bool caught = false;
    try {
        pool.start(nullptr);
    } catch (const std::exception &e) {
        caught = true;
        EXPECT_TRUE(typeid(e) == typeid(norvia::err::NullArgument));
        EXPECT_EQ(static_cast<const void *>(typeid(e).name()),
                  static_cast<const void *>(typeid(norvia::err::NullArgument).name()));
        EXPECT_NE(dynamic_cast<const norvia::err::NullArgument *>(&e), nullptr);
        EXPECT_NE(dynamic_cast<const std::invalid_argument *>(&e), nullptr);
    }
    EXPECT_TRUE(caught);
}
