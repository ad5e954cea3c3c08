#pragma once
// Writes a value into a text archive and reads it back into `target`.

#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/TextArchive.h>

#include <QString>
#include <QTextStream>

namespace norvia::render::test {

template <class Save, class Load>
QString roundTrip(Save save, Load load)
{
    QString text;
    {
        QTextStream out(&text);
        serialization::TextOutputArchive archive(out);
        save(archive);
    }
    QTextStream in(&text);
    serialization::TextInputArchive archive(in);
    load(archive);
    return text;
}

} // namespace norvia::render::test
