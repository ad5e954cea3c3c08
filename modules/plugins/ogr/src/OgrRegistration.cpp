/*
 * Makes the decimal, serializable and number list types known to Qt and gives the serialization
 * registry a factory for the file definition; the once flag lets callers repeat the call from
 * several threads.
 */
#include <norvia/ogr/OgrRegistration.h>

#include <norvia/ogr/OgrFileDefinition.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/AttributeDefinition.h>

#include <QList>
#include <QMetaType>

#include <mutex>

namespace norvia {

void registerOgrTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QDecNumber::registerMetaType();
        dp::serializableMetaType();
        qRegisterMetaType<QList<double>>("QList<double>");
        serialization::Serializable::registerType(OgrFileDefinition::TypeName,
                                                  [] { return new OgrFileDefinition(QString()); });
    });
}

} // namespace norvia
