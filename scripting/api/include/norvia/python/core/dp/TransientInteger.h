#pragma once
// Transient ids as scripts see them. The framework gives a feature inserted
// since the last save a transient id without a number; scripts see it as
// the negative of a 32-bit number given the first time the id is shown and
// kept for the process, so that −n names the same new feature until the
// save gives it its stored id. A number no feature has been shown under
// stays a TransientInteger of its own (registered with Qt as
// "norvia::dp::TransientInteger"), which names no feature of any table.
//
// No conversion from int is registered: stored ids must never read as transient.

#include <norvia/dp/Feature.h>

#include <QMetaType>

namespace norvia::python::core::dp {

struct TransientInteger
{
    qint32 value = -1;
};

namespace transient {

// Registers the meta type on first use; its id.
int metaTypeId();
// The framework's transient id's number (n > 0), given on first sight.
qint32 numberOf(const norvia::dp::FeatureId &id);
// The transient id shown as −number: the framework's one when a feature has
// been shown under it, else a TransientInteger of the number.
norvia::dp::FeatureId idOf(qint32 number);

} // namespace transient

} // namespace norvia::python::core::dp

Q_DECLARE_METATYPE(norvia::python::core::dp::TransientInteger)
