/*
 * Turns the columns of an Arrow stream back into OGR features. The schema is checked once against
 * the layer's definition, which gives a plan: for each column its place in the batch, its target
 * (field, FID or geometry) and its storage kind. Rows are then read by that plan without checking
 * types again, so a maker fits only batches of the stream whose schema it was made from. It keeps
 * the bare definition handle, which has to stay alive as long as the maker is used.
 */
#include "OgrArrowFeatures.h"

#include <norvia/handles/Handles.h>

#include <cstring>
#include <string>

namespace norvia::ogr_arrow {

namespace {

// Buffer 0 is Arrow's validity bitmap, lowest bit first, with a set bit for a value that is
// present. Row 10 is bit 2 of byte 1. A column without nulls may leave the bitmap out, so a null
// pointer means every row is valid.
bool isValid(const ArrowArray &column, int64_t row)
{
    const auto *bits = static_cast<const uint8_t *>(column.buffers[0]);
    return !bits || (bits[row >> 3] >> (row & 7)) & 1;
}

// T has to match the column's width, as the row's place is a multiple of it: row 3 of an int32
// column starts at byte 12. Copying the bytes needs no aligned buffer.
template <class T>
T fixed(const ArrowArray &column, int64_t row)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(column.buffers[1]) + row * int64_t(sizeof(T)), sizeof(T));
    return value;
}

// The bytes of a text or binary value; Offset is the column's offset type.
template <class Offset>
std::pair<const char *, size_t> bytesOf(const ArrowArray &column, int64_t row)
{
    // A column of n rows has n + 1 offsets into one shared data buffer. With offsets 0, 3, 3, 7,
    // row 1 is an empty value and row 2 is the 4 bytes from 3 on. The result points into the batch
    // and ends without a zero byte.
    const auto *offsets = static_cast<const Offset *>(column.buffers[1]);
    const char *data = static_cast<const char *>(column.buffers[2]);
    return {data + offsets[row], size_t(offsets[row + 1] - offsets[row])};
}

} // namespace

std::unique_ptr<FeatureMaker> FeatureMaker::forStream(OGRFeatureDefnH definition, const ArrowSchema &schema)
{
    // The plan has a single mark for geometry (-2), so a layer with several geometry fields cannot
    // be told apart and is refused.
    if (OGR_FD_GetGeomFieldCount(definition) > 1)
        return nullptr;
    std::unique_ptr<FeatureMaker> maker(new FeatureMaker);
    maker->m_definition = definition;
    const int fieldCount = OGR_FD_GetFieldCount(definition);
    std::vector<bool> found(size_t(fieldCount), false);
    for (int64_t child = 0; child < schema.n_children; ++child) {
        const ArrowSchema &column = *schema.children[child];
        const std::string format = column.format;
        const int field = OGR_FD_GetFieldIndex(definition, column.name);
        Kind kind;
        if (format == "c")
            kind = Kind::Int8;
        else if (format == "s")
            kind = Kind::Int16;
        else if (format == "i")
            kind = Kind::Int32;
        else if (format == "l")
            kind = Kind::Int64;
        else if (format == "f")
            kind = Kind::Float32;
        else if (format == "g")
            kind = Kind::Float64;
        else if (format == "u")
            kind = Kind::Text;
        else if (format == "U")
            kind = Kind::LargeText;
        else if (format == "z")
            kind = Kind::Binary;
        else if (format == "Z")
            kind = Kind::LargeBinary;
        else // booleans among them: GDAL's bits did not read back as its features
            return nullptr;
        if (field < 0) {
            // The FID leads; the geometry is the one binary column that names no field.
            const bool binary = kind == Kind::Binary || kind == Kind::LargeBinary;
            if (child == 0 && kind == Kind::Int64)
                maker->m_columns.push_back({int(child), -1, kind});
            else if (binary && OGR_FD_GetGeomFieldCount(definition) == 1)
                maker->m_columns.push_back({int(child), -2, kind});
            else
                return nullptr;
            continue;
        }
        // The storage must agree with the field's type. A 32-bit integer field takes 8, 16 or
        // 32-bit columns, a 64-bit one only 64-bit columns. Field types without a pair here, such
        // as dates and lists, refuse the whole layer, as does a second column for the same field.
        const OGRFieldType type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, field));
        const bool integer = kind == Kind::Int8 || kind == Kind::Int16 || kind == Kind::Int32;
        const bool fits = (type == OFTInteger && integer) || (type == OFTInteger64 && kind == Kind::Int64) ||
                          (type == OFTReal && (kind == Kind::Float32 || kind == Kind::Float64)) ||
                          (type == OFTString && (kind == Kind::Text || kind == Kind::LargeText)) ||
                          (type == OFTBinary && (kind == Kind::Binary || kind == Kind::LargeBinary));
        if (!fits || found[size_t(field)])
            return nullptr;
        found[size_t(field)] = true;
        maker->m_columns.push_back({int(child), field, kind});
    }
    // visitRows relies on this check: it reuses one feature, and a field without a column would
    // keep whatever value it had.
    for (const bool each : found)
        if (!each)
            return nullptr;
    return maker;
}

void FeatureMaker::visitRows(const ArrowArray &batch, const std::function<void(OGRFeatureH)> &visit) const
{
    // One feature serves all rows of the batch, which saves an allocation per row. The text buffer
    // is reused for the same reason.
    const handles::OgrFeature feature(OGR_F_Create(m_definition));
    std::string text;
    for (int64_t i = 0; i < batch.length; ++i) {
        // FID and geometry are cleared for each row because a null value in their columns is
        // skipped below and would otherwise leave those of the row before. Fields need no
        // clearing: each is either set or made null.
        OGR_F_SetFID(feature.get(), OGRNullFID);
        OGR_F_SetGeometryDirectly(feature.get(), nullptr);
        for (const Column &column : m_columns) {
            const ArrowArray &values = *batch.children[column.child];
            // Both the batch and the column can start inside their buffers, so both offsets count.
            // With a batch offset of 100, a column offset of 0 and i = 5, row 105 is read.
            const int64_t row = batch.offset + values.offset + i;
            if (!isValid(values, row)) {
                if (column.field >= 0)
                    OGR_F_SetFieldNull(feature.get(), column.field);
                continue;
            }
            if (column.field == -2) {
                const auto [data, size] = column.kind == Kind::Binary ? bytesOf<int32_t>(values, row)
                                                                      : bytesOf<int64_t>(values, row);
                OGRGeometryH geometry = nullptr;
                // The size bounds how far the parser reads. The feature takes ownership of the
                // geometry; when the bytes cannot be parsed, the row is still visited, without a
                // shape.
                if (OGR_G_CreateFromWkbEx(data, nullptr, &geometry, size) == OGRERR_NONE)
                    OGR_F_SetGeometryDirectly(feature.get(), geometry);
                continue;
            }
            // The column's target picks the setter. The narrowing to int loses nothing, because
            // only 8, 16 and 32-bit kinds reach it.
            const auto setInteger = [&](GIntBig value) {
                if (column.field == -1)
                    OGR_F_SetFID(feature.get(), value);
                else if (column.kind == Kind::Int64)
                    OGR_F_SetFieldInteger64(feature.get(), column.field, value);
                else
                    OGR_F_SetFieldInteger(feature.get(), column.field, int(value));
            };
            switch (column.kind) {
            case Kind::Int8:
                setInteger(fixed<int8_t>(values, row));
                break;
            case Kind::Int16:
                setInteger(fixed<int16_t>(values, row));
                break;
            case Kind::Int32:
                setInteger(fixed<int32_t>(values, row));
                break;
            case Kind::Int64:
                setInteger(fixed<int64_t>(values, row));
                break;
            case Kind::Float32:
                OGR_F_SetFieldDouble(feature.get(), column.field, fixed<float>(values, row));
                break;
            case Kind::Float64:
                OGR_F_SetFieldDouble(feature.get(), column.field, fixed<double>(values, row));
                break;
            case Kind::Text:
            case Kind::LargeText: {
                const auto [data, size] = column.kind == Kind::Text ? bytesOf<int32_t>(values, row)
                                                                    : bytesOf<int64_t>(values, row);
                // OGR expects a zero-terminated string, which an Arrow value is not, so the bytes
                // are copied first.
                text.assign(data, size);
                OGR_F_SetFieldString(feature.get(), column.field, text.c_str());
                break;
            }
            case Kind::Binary:
            case Kind::LargeBinary: {
                const auto [data, size] = column.kind == Kind::Binary ? bytesOf<int32_t>(values, row)
                                                                      : bytesOf<int64_t>(values, row);
                OGR_F_SetFieldBinary(feature.get(), column.field, int(size), reinterpret_cast<const GByte *>(data));
                break;
            }
            }
        }
        visit(feature.get());
    }
}

} // namespace norvia::ogr_arrow
