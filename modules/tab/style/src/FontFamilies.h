#pragma once
// Stored and installed font family names. The framework has no font
// substitution table yet, so a stored family stands for itself.

#include <QString>
#include <QStringList>

namespace norvia::font {

// The installed family that stands for a stored family name.
QString substitute(const QString &family);
// The stored family name of an installed family.
QString override(const QString &family);
// The installed families that may hold symbols (every family not meant for text only).
QStringList visibleSymbolFamilies();

} // namespace norvia::font
