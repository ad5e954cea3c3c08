#pragma once
// Style side of the object converter: tool definitions and the style fields
// of point, multipoint and text records.

#include <norvia/mimap/ToolBlock.h>

#include <QString>

#include <cstdint>

class QTextCodec;

namespace norvia {
class FontSymbolStyle;
class TorvelTextStyleData;
} // namespace norvia

namespace norvia::map {

// 0x1 bold, 0x10 black outline, 0x20 shadow, 0x200 white outline.
int fontSymbolFlags(const FontSymbolStyle &style);

// The name in the file's code page (UTF-8 without one), cut to at most 31
// bytes on a character boundary.
mimap::TABFontDef makeFontDef(const QTextCodec *codec, const QString &name);

// Justification, line spacing and callout bits of a text record.
int textAlignmentWord(const TorvelTextStyleData &data);
// Bold, italic, underline, shadow, box, halo, capitals and expanded spacing.
int textFontStyle(const TorvelTextStyleData &data);

// A symbol rotation in tenths of a degree: the remainder of a full turn with
// the sign of the rotation.
int symbolAngleTenths(double rotation);

// A tool-table result as the one byte a record keeps. A table that could not
// take the definition (-1) or an index past a byte fails the write rather
// than letting the object point at another tool.
uint8_t toolIndexByte(int index, const char *tool);
// A symbol code or size that does not fit the record's byte is clamped with a warning.
uint8_t clampedByte(int value, const char *field);

} // namespace norvia::map
