/*
 * Gives the renderer read access to engine nodes. SceneNode wraps an INodeObject only when
 * AsStandinNode finds the engine's NodeObject behind it. Every field getter goes through Find,
 * which looks the field up in the node's type and gives nothing when its value kind differs, so
 * the getter falls back to its default or to a shared empty value. The free functions collect the
 * scene's roots, build unattached roots from VRML text through a memory stream, and count a
 * model's distinct nodes up to a limit.
 */
#include "SceneReader.h"

#include <shlwapi.h>

#include <climits>
#include <cstdint>
#include <unordered_set>

#include "engine/LocalFiles.h"
#include "engine/NodeObject.h"

namespace standin {

namespace {

// Returned by reference when a field is missing or of another kind; as namespace-scope objects,
// they keep those references valid for the program's life.
const std::string kNoName;
const std::vector<float> kNoFloats;
const std::vector<int32_t> kNoInts;
const std::vector<std::wstring> kNoStrings;
const std::vector<CComPtr<INodeObject>> kNoNodes;
const std::wstring kNoFolder;
// A body cannot hold an instance of its own PROTO, so instances nest no deeper than the file's
// PROTOs; this bounds the walk all the same.
constexpr int kMaxProtoNesting = 64;

} // namespace

SceneNode::SceneNode(INodeObject* pNode) noexcept
    : m_pInterface(pNode), m_pNode(pNode ? AsStandinNode(pNode) : nullptr) {
    if (!m_pNode)
        m_pInterface = nullptr;
}

const std::string& SceneNode::TypeName() const noexcept {
    return m_pNode ? m_pNode->Type().name : kNoName;
}

uint64_t SceneNode::Revision() const noexcept {
    return m_pNode ? m_pNode->Revision() : 0;
}

// The value of a field whose type stores values of this kind, or null.
const void* SceneNode::Find(std::string_view field, int kind) const {
    if (!m_pNode)
        return nullptr;
    const int nField = m_pNode->Type().FindField(field);
    if (nField < 0)
        return nullptr;
    const FieldDecl& decl = m_pNode->Type().fields[static_cast<size_t>(nField)];
    // Kinds are compared, not exact field types. Asking Float of an SFInt32 field gives null and
    // so the default, while SFVec3f and MFFloat fields both yield floats.
    if (static_cast<int>(FieldTypeOf(decl.type).kind) != kind)
        return nullptr;
    return &m_pNode->Value(static_cast<size_t>(nField));
}

bool SceneNode::Bool(std::string_view field, bool bDefault) const {
    const auto* pValue = static_cast<const FieldValue*>(Find(field, int(ValueKind::Bool)));
    // SFBool is stored in ints: any nonzero first value reads TRUE, and a value with no ints gives
    // the default.
    return pValue && !pValue->ints.empty() ? pValue->ints[0] != 0 : bDefault;
}

int32_t SceneNode::Int(std::string_view field, int32_t nDefault) const {
    const auto* pValue = static_cast<const FieldValue*>(Find(field, int(ValueKind::Int32)));
    return pValue && !pValue->ints.empty() ? pValue->ints[0] : nDefault;
}

float SceneNode::Float(std::string_view field, float fDefault) const {
    const std::vector<float>& floats = Floats(field);
    // Takes the first float of any float field, so an SFVec3f read here gives its x.
    return floats.empty() ? fDefault : floats[0];
}

glm::vec3 SceneNode::Vector(std::string_view field, glm::vec3 vDefault) const {
    const std::vector<float>& f = Floats(field);
    // Fewer than three floats give the default; from an MFVec3f this reads only its first vector.
    return f.size() >= 3 ? glm::vec3{f[0], f[1], f[2]} : vDefault;
}

glm::vec3 SceneNode::ColorValue(std::string_view field, glm::vec3 cDefault) const {
    const std::vector<float>& f = Floats(field);
    return f.size() >= 3 ? glm::vec3{f[0], f[1], f[2]} : cDefault;
}

Rotation SceneNode::RotationValue(std::string_view field, Rotation rDefault) const {
    const std::vector<float>& f = Floats(field);
    // Axis from the first three floats, angle from the fourth, in the order VRML writes
    // SFRotation.
    return f.size() >= 4 ? Rotation{{f[0], f[1], f[2]}, f[3]} : rDefault;
}

const std::vector<float>& SceneNode::Floats(std::string_view field) const {
    const auto* pValue = static_cast<const FieldValue*>(Find(field, int(ValueKind::Float)));
    return pValue ? pValue->floats : kNoFloats;
}

const std::vector<int32_t>& SceneNode::Ints(std::string_view field) const {
    if (const auto* pValue = static_cast<const FieldValue*>(Find(field, int(ValueKind::Int32))))
        return pValue->ints;
    // SFImage stores its numbers as ints too; this is reached only when the field is not of Int32
    // kind.
    const auto* pImage = static_cast<const FieldValue*>(Find(field, int(ValueKind::Image)));
    return pImage ? pImage->ints : kNoInts;
}

const std::vector<std::wstring>& SceneNode::Strings(std::string_view field) const {
    const auto* pValue = static_cast<const FieldValue*>(Find(field, int(ValueKind::String)));
    return pValue ? pValue->strings : kNoStrings;
}

SceneNode SceneNode::Child(std::string_view field) const {
    const std::vector<CComPtr<INodeObject>>& nodes = Children(field);
    SceneNode child = nodes.empty() ? SceneNode() : SceneNode(nodes[0]);
    // A PROTO instance stands wherever its body's first node may stand, as that node.
    for (int nNesting = 0; nNesting < kMaxProtoNesting; ++nNesting) {
        // Each pass unwraps one level. An instance whose body starts with an instance of a second
        // PROTO, whose body starts with a Box, reads as the Box. The cap ends the loop after 64
        // steps.
        SceneNode body = child.ProtoBody();
        if (!body)
            break;
        child = body;
    }
    return child;
}

SceneNode SceneNode::ProtoBody() const {
    if (!m_pNode || m_pNode->BodyNodes().empty())
        return SceneNode();
    return SceneNode(m_pNode->BodyNodes()[0]);
}

const std::vector<CComPtr<INodeObject>>& SceneNode::Children(std::string_view field) const {
    const auto* pValue = static_cast<const FieldValue*>(Find(field, int(ValueKind::Node)));
    return pValue ? pValue->nodes : kNoNodes;
}

const std::wstring& SceneNode::BaseFolder() const noexcept {
    return m_pNode ? m_pNode->BaseFolder() : kNoFolder;
}

std::vector<CComPtr<INodeObject>> SceneRoots(IEngine* pEngine) {
    std::vector<CComPtr<INodeObject>> roots;
    CComPtr<INodesCollection> spNodes;
    LONG nCount = 0;
    // Any failure of the collection gives no roots; a single item that fails is only left out.
    if (!pEngine || FAILED(pEngine->get_Nodes(&spNodes)) || !spNodes ||
        FAILED(spNodes->get_Count(&nCount)))
        return roots;
    roots.reserve(static_cast<size_t>(nCount > 0 ? nCount : 0));
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spNode;
        if (SUCCEEDED(spNodes->get_Item(i, &spNode)) && spNode)
            roots.push_back(spNode);
    }
    return roots;
}

std::vector<CComPtr<INodeObject>> ModelFromText(IEngine* pEngine, std::string text) {
    std::vector<CComPtr<INodeObject>> roots;
    CComPtr<IStream> spStream;
    CComPtr<IMFNodeObject> spModel;
    LONG nCount = 0;
    // SHCreateMemStream takes its size as UINT, so longer text is refused rather than cut.
    if (!pEngine || text.size() > UINT_MAX)
        return roots;
    spStream.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()),
                                        static_cast<UINT>(text.size())));
    // The stream holds its own copy.
    std::string().swap(text);
    if (!spStream || FAILED(pEngine->CreateNodesFromStream(spStream, &spModel)) || !spModel ||
        FAILED(spModel->get_Count(&nCount)))
        return roots;
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spNode;
        if (SUCCEEDED(spModel->get_Element(i, &spNode)) && spNode)
            roots.push_back(spNode);
    }
    return roots;
}

std::vector<CComPtr<INodeObject>> ReadModelFile(IEngine* pEngine, const std::wstring& path) {
    std::string bytes;
    // Unlike reads through SceneFiles, this one is capped only at INT32_MAX bytes and charges no
    // budget.
    if (ReadLocalFile(path, INT32_MAX, bytes) != FileRead::Ok)
        return {};
    return ModelFromText(pEngine, std::move(bytes));
}

size_t CountNodes(const std::vector<CComPtr<INodeObject>>& roots, size_t nLimit) {
    // seen holds each node once, so nodes shared by several fields, or met again through a cycle,
    // are counted and walked only once.
    std::unordered_set<const NodeObject*> seen;
    std::vector<const NodeObject*> pending;
    const auto add = [&](const std::vector<CComPtr<INodeObject>>& nodes) {
        for (const CComPtr<INodeObject>& spNode : nodes) {
            const NodeObject* pNode = spNode ? AsStandinNode(spNode) : nullptr;
            // Insertion stops once seen holds more than nLimit nodes, so the result is at most
            // nLimit + 1. With nLimit 2 and five distinct nodes it returns 3, which tells the
            // caller the limit was passed.
            if (pNode && seen.size() <= nLimit && seen.insert(pNode).second)
                pending.push_back(pNode);
        }
    };
    add(roots);
    while (!pending.empty() && seen.size() <= nLimit) {
        const NodeObject* pNode = pending.back();
        pending.pop_back();
        const std::vector<FieldDecl>& fields = pNode->Type().fields;
        for (size_t i = 0; i < fields.size(); ++i)
            if (FieldTypeOf(fields[i].type).kind == ValueKind::Node)
                add(pNode->Value(i).nodes);
        // PROTO bodies are built along with their instances, so their nodes are counted as well.
        add(pNode->BodyNodes());
    }
    return seen.size();
}

} // namespace standin
