#pragma once
// Structural checks of foreign geometry blobs before SpatiaLite parses them:
// SpatiaLite's readers trust the counts inside a blob and crash on damaged
// ones, so every count is checked against the bytes that remain.

namespace norvia::engine::detail {

// One whole well-known-binary geometry (2D, Z, M, ZM in the ISO and the
// extended forms) whose counts fit the bytes; bytes after it are allowed.
bool isWholeWkb(const unsigned char *data, int size);
// What SpatiaLite's blob reader may be given: a SpatiaLite blob or a
// GeoPackage blob (a header and whole WKB) whose counts fit the bytes.
bool isWholeSpatiaLiteOrGpb(const unsigned char *data, int size);
// One whole FDO geometry.
bool isWholeFgf(const unsigned char *data, int size);

} // namespace norvia::engine::detail
