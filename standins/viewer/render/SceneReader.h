// The renderer's one road into the engine's scene: node types, field values and child nodes,
// read through the engine's own node objects. Engine changes touch this file only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math/Transform.h"
#include "ViewerInterfaces.h"
#include "atl/AtlComPtr.h"

namespace standin {

class NodeObject;

// A borrowed view of one scene node; an empty view for a null node or one the engine did not
// make. Missing fields and fields of another kind read as the defaults given.
class SceneNode {
public:
    SceneNode() noexcept = default;
    explicit SceneNode(INodeObject* pNode) noexcept;

    explicit operator bool() const noexcept { return m_pNode != nullptr; }
    INodeObject* Interface() const noexcept { return m_pInterface; }
    // The type's name as written in VRML ("Transform"); empty for an empty view.
    const std::string& TypeName() const noexcept;
    // Grows with every write to one of the node's fields.
    uint64_t Revision() const noexcept;

    bool Bool(std::string_view field, bool bDefault) const;
    int32_t Int(std::string_view field, int32_t nDefault) const;
    float Float(std::string_view field, float fDefault) const;
    glm::vec3 Vector(std::string_view field, glm::vec3 vDefault) const;
    glm::vec3 ColorValue(std::string_view field, glm::vec3 cDefault) const;
    Rotation RotationValue(std::string_view field, Rotation rDefault) const;

    // Every float of an SF or MF float field, all components in a row.
    const std::vector<float>& Floats(std::string_view field) const;
    // Every value of an MFInt32 field, or the SFImage numbers (width, height, components,
    // pixels).
    const std::vector<int32_t>& Ints(std::string_view field) const;
    const std::vector<std::wstring>& Strings(std::string_view field) const;
    // The node of an SFNode field, or an empty view; for a PROTO instance, the first node of its
    // body.
    SceneNode Child(std::string_view field) const;
    // For a PROTO instance, the first node of its body (what the instance shows); an empty
    // view for every other node.
    SceneNode ProtoBody() const;
    const std::vector<CComPtr<INodeObject>>& Children(std::string_view field) const;
    // For a root node of a model read from a file, that file's folder: where the model's
    // relative urls start. Empty for every other node.
    const std::wstring& BaseFolder() const noexcept;

private:
    const void* Find(std::string_view field, int kind) const;

    INodeObject* m_pInterface = nullptr;
    NodeObject* m_pNode = nullptr;
};

// The scene's root nodes, in order.
std::vector<CComPtr<INodeObject>> SceneRoots(IEngine* pEngine);

// The root nodes of VRML text (or gzip data), built by the engine without adding them to the
// scene; none when it is not VRML.
std::vector<CComPtr<INodeObject>> ModelFromText(IEngine* pEngine, std::string text);

// The same for the local file at path (as ReadLocalFile reads it); none when the file cannot
// be read or is not VRML.
std::vector<CComPtr<INodeObject>> ReadModelFile(IEngine* pEngine, const std::wstring& path);

// How many distinct nodes roots hold, through every node field and PROTO body; counting stops
// once it passes nLimit.
size_t CountNodes(const std::vector<CComPtr<INodeObject>>& roots, size_t nLimit);

} // namespace standin
