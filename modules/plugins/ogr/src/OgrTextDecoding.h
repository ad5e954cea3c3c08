#pragma once
// Text of a field as the source's codec decodes it. Qt's ICU codecs open a
// converter for each call without a state, which costs more than the read of
// the row: codecs of one byte a character decode through a table of their
// characters, made once per codec, instead.

class QString;
class QTextCodec;

namespace norvia::ogr_text {

// What codec->toUnicode(bytes) gives (QString::fromUtf8 without a codec), a
// null text made empty: an empty text is a value, not a missing one.
QString decode(const char *bytes, const QTextCodec *codec);

} // namespace norvia::ogr_text
