#pragma once
// The dialect's function names by number and what kind each is, and the
// sets of functions and operators a database offers.
//
// Numbers run 1 to 760; a number without a name belongs to no function
// this system knows.

#include <norvia/sql/Ast.h>

#include <QBitArray>
#include <QFlags>

#include <map>
#include <string>

namespace norvia::sql {

enum FunctionName : int {
    NoFunction = 0,
    CountFunction = 44,
    TransformToNorGeoFunction = 68,
    TransformToSLGeoFunction = 700,
    BufferFunction = 758,
    CartesianBufferFunction = 759,
    SphericalBufferFunction = 760,
    LastFunctionName = 760,
};

struct FunctionInfo
{
    enum TypeMask { Scalar = 1, Aggregate = 2, Window = 8 };
    Q_DECLARE_FLAGS(TypeMasks, TypeMask)
};
Q_DECLARE_OPERATORS_FOR_FLAGS(FunctionInfo::TypeMasks)

class FunctionNameInfo
{
public:
    // The SQL name (UTF-8); empty for a number without a function.
    static std::string name(FunctionName id);
    // The number of a name, letter case ignored; NoFunction when unknown.
    static FunctionName find(const std::string &name);
};

class FunctionSet
{
public:
    // Adds the function, or widens its mask.
    void addMask(FunctionName id, FunctionInfo::TypeMask mask);
    void addMask(FunctionName id, FunctionInfo::TypeMasks mask);
    bool contains(FunctionName id) const { return m_masks.count(id) != 0; }
    FunctionInfo::TypeMasks mask(FunctionName id) const;
    const std::map<FunctionName, FunctionInfo::TypeMasks> &functions() const { return m_masks; }

private:
    std::map<FunctionName, FunctionInfo::TypeMasks> m_masks;
};

class OperatorSet
{
public:
    OperatorSet() = default;
    // Bit n set: operation code n is supported.
    explicit OperatorSet(QBitArray codes) : m_codes(std::move(codes)) {}
    bool supports(OperationCode code) const { return code >= 0 && code < m_codes.size() && m_codes.testBit(code); }
    const QBitArray &codes() const { return m_codes; }

private:
    QBitArray m_codes;
};

} // namespace norvia::sql
