/*
 * Tells unary operation codes from the rest, anchors the destructors of the tree's base classes,
 * and makes the visitor's faultAction throw BadNodeTypeException.
 */
#include <norvia/sql/Ast.h>

namespace norvia::sql {

bool isUnaryOperation(OperationCode code)
{
    switch (code) {
    case Not:
    case Negate:
    case UnaryPlus:
    case Exists:
    case IsNull:
    case IsNotNull:
        return true;
    default:
        return false;
    }
}

namespace ast {

NodeBase::~NodeBase() = default;
NodeVisitor::~NodeVisitor() = default;

void NodeVisitor::faultAction()
{
    throw BadNodeTypeException();
}

} // namespace ast
} // namespace norvia::sql
