#pragma once
// The application's typed settings as scripts read and write them, by key
// of DefaultSettingsList: most pass straight to the store; the style
// catalogues go to the style catalogue service, their defaults are read-only.

#include <norvia/DefaultSettingsList.h>

#include <QVariant>

namespace norvia::python::core {

class ShadowSettings
{
public:
    using Key = DefaultSettingsList::Key;

    // "vantro is not initialized." without the running Gui; "Service of
    // style is not initialized." for a catalogue key without the service.
    static QVariant value(Key key);
    static QVariant defaultValue(Key key);
    // "Parameter is readonly" for the three catalogue defaults.
    static void setValue(Key key, const QVariant &value);
};

} // namespace norvia::python::core
