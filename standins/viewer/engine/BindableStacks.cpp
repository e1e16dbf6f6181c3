/*
 * Keeps one vector per bindable type, bottom first, so the bound node is always the back element.
 * Bind, Unbind and Remove edit that vector and return the isBound events in send order, while Top
 * and Contains only read it. The same index serves the name table, so BindableTypeOf and
 * BindableTypeName agree on each type.
 */
#include "BindableStacks.h"

#include <algorithm>

#include "VrmlStandardNodes.h"

namespace standin {

namespace {

// The order must match the enum's, because the enum value is cast straight to an index here and an
// index is cast back to the enum below.
constexpr const char* kBindableTypeNames[kBindableTypeCount] = {"Viewpoint", "NavigationInfo",
                                                                "Background", "Fog"};

} // namespace

const char* BindableTypeName(BindableType type) {
    return kBindableTypeNames[static_cast<size_t>(type)];
}

// Compares addresses, not names, against the standard type registered under each name, so another
// NodeType object with one of these names gives none.
std::optional<BindableType> BindableTypeOf(const NodeType& standardType) {
    for (size_t i = 0; i < kBindableTypeCount; ++i)
        if (FindStandardNodeType(kBindableTypeNames[i]).get() == &standardType)
            return static_cast<BindableType>(i);
    return std::nullopt;
}

std::vector<BindChange> BindableStacks::Bind(BindableType type, NodeObject* pNode) {
    std::vector<NodeObject*>& stack = Stack(type);
    // Already bound: no events, and the stack keeps its single copy.
    if (!stack.empty() && stack.back() == pNode)
        return {};
    std::vector<BindChange> changes;
    // The covered node's unbind event comes first; for example stack [A, B] and Bind(A) gives {B
    // false}, {A true} and leaves [B, A].
    if (!stack.empty())
        changes.push_back({stack.back(), false});
    // Drops any earlier copy further down, so a node is in a stack at most once.
    stack.erase(std::remove(stack.begin(), stack.end(), pNode), stack.end());
    stack.push_back(pNode);
    changes.push_back({pNode, true});
    return changes;
}

std::vector<BindChange> BindableStacks::Unbind(BindableType type, NodeObject* pNode) {
    std::vector<NodeObject*>& stack = Stack(type);
    // On an empty stack, or for a node below the top or absent, the node is only erased (if
    // present) and no event goes out.
    if (stack.empty() || stack.back() != pNode) {
        stack.erase(std::remove(stack.begin(), stack.end(), pNode), stack.end());
        return {};
    }
    stack.pop_back();
    std::vector<BindChange> changes{{pNode, false}};
    if (!stack.empty())
        changes.push_back({stack.back(), true});
    return changes;
}

std::vector<BindChange> BindableStacks::Remove(BindableType type, NodeObject* pNode) {
    std::vector<BindChange> changes = Unbind(type, pNode);
    // Unbind's first event is always the removed node's own unbind, so at most the new top's bind
    // event is left.
    if (!changes.empty())
        changes.erase(changes.begin()); // a node going away sends nothing
    return changes;
}

NodeObject* BindableStacks::Top(BindableType type) const {
    const std::vector<NodeObject*>& stack = Stack(type);
    return stack.empty() ? nullptr : stack.back();
}

bool BindableStacks::Contains(BindableType type, const NodeObject* pNode) const {
    const std::vector<NodeObject*>& stack = Stack(type);
    return std::find(stack.begin(), stack.end(), pNode) != stack.end();
}

} // namespace standin
