// The stacks of bindable nodes: one each for Viewpoint, NavigationInfo, Background and Fog. The
// node on top of a stack is the bound one, which the viewer shows. set_bind TRUE moves a node to
// the top and set_bind FALSE takes it out; each change lists the nodes that gain or lose the
// binding, in the order their isBound events go out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace standin {

class NodeObject;
class NodeType;

enum class BindableType : uint8_t { Viewpoint, NavigationInfo, Background, Fog };
constexpr size_t kBindableTypeCount = 4;

// The standard type's name ("Viewpoint", ...).
const char* BindableTypeName(BindableType type);
// The bindable type a standard node type is; none for every other type.
std::optional<BindableType> BindableTypeOf(const NodeType& standardType);

struct BindChange {
    NodeObject* pNode;
    bool bBound;
};

class BindableStacks {
public:
    // set_bind TRUE: the node goes on top, out of its place further down if it was there. The
    // node it covers loses the binding first. Nothing changes when it is on top already.
    std::vector<BindChange> Bind(BindableType type, NodeObject* pNode);
    // set_bind FALSE: the node on top gives up the binding to the one below it; a node further
    // down leaves the stack without an event; one not in the stack changes nothing.
    std::vector<BindChange> Unbind(BindableType type, NodeObject* pNode);
    // The node goes away: it leaves every stack without an event of its own, and the node below
    // it takes the binding when it was on top.
    std::vector<BindChange> Remove(BindableType type, NodeObject* pNode);

    // The bound node; null for an empty stack.
    NodeObject* Top(BindableType type) const;
    bool IsEmpty(BindableType type) const { return Stack(type).empty(); }
    bool Contains(BindableType type, const NodeObject* pNode) const;

private:
    std::vector<NodeObject*>& Stack(BindableType type) {
        return m_stacks[static_cast<size_t>(type)];
    }
    const std::vector<NodeObject*>& Stack(BindableType type) const {
        return m_stacks[static_cast<size_t>(type)];
    }

    std::array<std::vector<NodeObject*>, kBindableTypeCount> m_stacks; // bottom first
};

} // namespace standin
