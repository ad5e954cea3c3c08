/*
 * Defines the constructor, which passes the parent on, and the destructor.
 */
#include <norvia/dp/ForeignKeyManagerExtension.h>

namespace norvia::dp {

ForeignKeyManagerExtension::ForeignKeyManagerExtension(QObject *parent) : plugin::Extension(parent) {}

ForeignKeyManagerExtension::~ForeignKeyManagerExtension() = default;

} // namespace norvia::dp
