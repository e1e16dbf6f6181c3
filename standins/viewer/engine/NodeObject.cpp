/*
 * Implements the engine's node object: its type, its field values (shared copy-on-write with the
 * type's defaults) and a Links block created on first need. Links holds route sources, outlets
 * with sent marks, back references, referrers and the body. A back reference is a node-field
 * element that keeps its pointer without holding a COM reference. The destructor and ForgetTarget
 * remove such elements before their target is gone. Changes raise revision counters in the shared
 * EngineState and are reported to the SceneRuntime and the listener. FieldsCollection gives a
 * node's fields by name or by index.
 */
#include "NodeObject.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "FieldObjects.h"
#include "SceneRuntime.h"

namespace standin {

namespace {

// Answered only by the engine's own nodes; gives the object itself.
constexpr IID kIidStandinNode = {
    0x8D27C4E1, 0x5A93, 0x4F0B, {0xB6, 0x1E, 0x3C, 0x70, 0xA2, 0x59, 0xE4, 0x17}};

// A node's fields, by name (VT_BSTR) or by index (any number).
class FieldsCollection final : public EngineComObject<IFieldsCollection> {
public:
    explicit FieldsCollection(NodeObject* pNode) : m_spNode(pNode) {}

    // *ppField is cleared before the key is checked, so it is null on every failure, E_INVALIDARG
    // included.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT* pvarKey, IFieldObject** ppField) override {
        return m_home.Run([&] {
            if (!ppField)
                return E_POINTER;
            *ppField = nullptr;
            if (!pvarKey)
                return E_POINTER;
            const int nField = FindField(*pvarKey);
            if (nField < 0)
                return E_INVALIDARG;
            return CreateFieldObject(m_spNode, static_cast<size_t>(nField), ppField);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pnCount) override {
        return m_home.Run([&] {
            return ReturnValue(static_cast<LONG>(m_spNode->Type().fields.size()), pnCount);
        });
    }

private:
    // A BSTR key, direct or by reference, is always a name, so the string "2" is looked up as a
    // name and not as index 2. A null BSTR is an empty name. Any other variant is converted to a
    // 32-bit integer, and an index of -1 or one at or past the count gives -1.
    int FindField(const VARIANT& key) const {
        const NodeType& type = m_spNode->Type();
        if (V_VT(&key) == VT_BSTR || V_VT(&key) == (VT_BSTR | VT_BYREF)) {
            const BSTR bstrName = V_VT(&key) == VT_BSTR ? V_BSTR(&key) : *V_BSTRREF(&key);
            return type.FindField(std::wstring_view(bstrName ? bstrName : L"",
                                                    bstrName ? SysStringLen(bstrName) : 0));
        }
        VARIANT varIndex;
        VariantInit(&varIndex);
        // varIndex ends up holding a VT_I4, so it needs no VariantClear.
        if (FAILED(VariantChangeType(&varIndex, const_cast<VARIANT*>(&key), 0, VT_I4)))
            return -1;
        const LONG nIndex = V_I4(&varIndex);
        return nIndex >= 0 && static_cast<size_t>(nIndex) < type.fields.size()
                   ? static_cast<int>(nIndex)
                   : -1;
    }

    // The collection holds a reference to the node, so the node outlives every collection it hands
    // out.
    CComPtr<NodeObject> m_spNode;
};

} // namespace

// The runtime is told only after type, values and name are in place.
NodeObject::NodeObject(EngineStatePtr spState, NodeTypePtr spType, std::wstring name,
                       std::vector<SharedFieldValue> values)
    : m_spState(std::move(spState)), m_spType(std::move(spType)), m_values(std::move(values)),
      m_name(std::move(name)) {
    if (SceneRuntime* pRuntime = Runtime())
        pRuntime->NodeCreated(*this);
}

// Without Links, no route, referrer or back reference involves this node, so there is nothing to
// unlink.
NodeObject::~NodeObject() {
    if (m_spState)
        ++m_spState->nSceneRevision; // nothing derived from the scene may keep it
    if (SceneRuntime* pRuntime = Runtime())
        pRuntime->NodeGone(*this);
    if (!m_spLinks)
        return;
    // SIZE_MAX drops every back reference this node holds, detaching each element and removing
    // this node from its target's referrers.
    DropBackReferences(SIZE_MAX);
    // Each node that still holds a back reference to this one erases those elements, so no field
    // is left pointing at this object.
    for (NodeObject* pReferrer : std::exchange(m_spLinks->backReferrers, {}))
        pReferrer->ForgetTarget(this);
    // AddRoute pushed one source entry per route, so one entry is erased per route. Routes into
    // itself die with its own lists.
    for (const Route& route : m_routes) {
        if (route.pTo == this)
            continue;
        auto& sources = route.pTo->m_spLinks->routeSources;
        sources.erase(std::find(sources.begin(), sources.end(), this));
    }
    // Every source node drops all of its routes into this one.
    for (NodeObject* pSource : m_spLinks->routeSources) {
        if (pSource == this)
            continue;
        auto& routes = pSource->m_routes;
        routes.erase(std::remove_if(routes.begin(), routes.end(),
                                    [this](const Route& route) { return route.pTo == this; }),
                     routes.end());
    }
}

// A route that already exists is ignored. Each from-field gets one outlet with a sent mark of 0,
// the first time a route leaves it.
void NodeObject::AddRoute(size_t nFromField, NodeObject* pTo, size_t nToField) {
    for (const Route& route : Routes())
        if (route.nFromField == nFromField && route.pTo == pTo && route.nToField == nToField)
            return;
    Links& links = OwnLinks();
    if (!SentMarkOf(nFromField))
        links.outlets.push_back(Outlet{nFromField, 0});
    m_routes.push_back(Route{nFromField, pTo, nToField});
    // pTo gets one entry per route, so two routes from this node into pTo give two entries.
    pTo->OwnLinks().routeSources.push_back(this);
}

// Removes one route and one matching source entry; the outlet and its sent mark stay.
void NodeObject::DeleteRoute(size_t nFromField, NodeObject* pTo, size_t nToField) {
    const auto it = std::find_if(m_routes.begin(), m_routes.end(), [&](const Route& route) {
        return route.nFromField == nFromField && route.pTo == pTo && route.nToField == nToField;
    });
    if (it == m_routes.end())
        return;
    m_routes.erase(it);
    auto& sources = pTo->m_spLinks->routeSources;
    sources.erase(std::find(sources.begin(), sources.end(), this));
}

// Null when there are no Links or no route has ever left that field.
SentMark* NodeObject::SentMarkOf(size_t nField) {
    if (!m_spLinks)
        return nullptr;
    for (Outlet& outlet : m_spLinks->outlets)
        if (outlet.nField == nField)
            return &outlet.sentMark;
    return nullptr;
}

// Replacing the type and values can change the set of nodes, hence the scene revision.
void NodeObject::Complete(NodeTypePtr spType, std::vector<SharedFieldValue> values) {
    m_spType = std::move(spType);
    m_values = std::move(values);
    if (m_spState)
        ++m_spState->nSceneRevision;
}

// The element in the field must already hold pTarget. Its reference is released here, and the
// element is later Detached and never Released. A node referring to itself is not added to its own
// referrers.
void NodeObject::MakeBackReference(size_t nField, size_t nIndex) {
    NodeObject* pTarget = AsStandinNode(OwnValue(nField).nodes[nIndex]);
    OwnLinks().backReferences.push_back(BackReference{nField, nIndex, pTarget});
    if (pTarget != this)
        pTarget->OwnLinks().backReferrers.push_back(this);
    pTarget->Release(); // the element keeps the pointer without its reference
}

bool NodeObject::IsBackReference(size_t nField, size_t nIndex) const {
    if (!m_spLinks)
        return false;
    const std::vector<BackReference>& backReferences = m_spLinks->backReferences;
    return std::any_of(
        backReferences.begin(), backReferences.end(),
        [&](const BackReference& back) { return back.nField == nField && back.nIndex == nIndex; });
}

// SIZE_MAX selects every field. The partition keeps the other fields' entries at the front, in
// order. Each dropped element is Detached so that overwriting or destroying it does not release a
// reference it does not own.
void NodeObject::DropBackReferences(size_t nField) {
    if (!m_spLinks)
        return;
    std::vector<BackReference>& backReferences = m_spLinks->backReferences;
    auto itKept = std::stable_partition(
        backReferences.begin(), backReferences.end(),
        [&](const BackReference& back) { return nField != SIZE_MAX && back.nField != nField; });
    for (auto it = itKept; it != backReferences.end(); ++it) {
        OwnValue(it->nField).nodes[it->nIndex].Detach();
        if (it->pTarget != this) {
            auto& referrers = it->pTarget->m_spLinks->backReferrers;
            referrers.erase(std::find(referrers.begin(), referrers.end(), this));
        }
    }
    backReferences.erase(itKept, backReferences.end());
}

void NodeObject::ForgetTarget(const NodeObject* pTarget) {
    // From the last element back, so that removing one keeps the indexes of those left.
    std::vector<BackReference>& backReferences = OwnLinks().backReferences;
    std::sort(backReferences.begin(), backReferences.end(),
              [](const BackReference& a, const BackReference& b) {
                  return a.nField != b.nField ? a.nField < b.nField : a.nIndex > b.nIndex;
              });
    for (auto it = backReferences.begin(); it != backReferences.end();) {
        if (it->pTarget != pTarget) {
            ++it;
            continue;
        }
        auto& nodes = OwnValue(it->nField).nodes;
        // Detached first, so that erasing the element releases nothing.
        nodes[it->nIndex].Detach();
        nodes.erase(nodes.begin() + static_cast<ptrdiff_t>(it->nIndex));
        // With element indexes 3 (another target), 2 and 1 in one field, erasing 2 moves the entry
        // for 3 to 2, and erasing 1 moves it to 1.
        for (BackReference& later : backReferences)
            if (later.nField == it->nField && later.nIndex > it->nIndex)
                --later.nIndex;
        it = backReferences.erase(it);
    }
}

// The body and IS links replace any earlier ones, and the runtime is told once they are stored.
void NodeObject::SetBody(std::vector<CComPtr<INodeObject>> bodyNodes, std::vector<IsLink> isLinks) {
    Links& links = OwnLinks();
    links.bodyNodes = std::move(bodyNodes);
    links.isLinks = std::move(isLinks);
    if (m_spState)
        ++m_spState->nSceneRevision;
    if (SceneRuntime* pRuntime = Runtime())
        pRuntime->BodyBound(*this);
}

// The listener and runtime hear only of values that StoreValue accepted.
HRESULT NodeObject::SetValue(size_t nField, FieldValue value) {
    const HRESULT hr = StoreValue(nField, value);
    if (FAILED(hr))
        return hr;
    if (EngineListener* pListener = m_spState->pListener)
        pListener->SceneChanged();
    if (SceneRuntime* pRuntime = Runtime())
        pRuntime->FieldWritten(*this, nField);
    return S_OK;
}

HRESULT NodeObject::StoreValue(size_t nField, const FieldValue& value) {
    // Storing a node's own current value object changes nothing and raises no revision.
    if (&value == m_values[nField].get())
        return S_OK;
    // A null or foreign node refuses the whole value, as does any node that contains this one.
    // Contains is true for this node itself, so a node can never be put in its own field.
    for (const CComPtr<INodeObject>& spNode : value.nodes) {
        const NodeObject* pNode = AsStandinNode(spNode);
        if (!pNode || pNode->Contains(this))
            return E_INVALIDARG;
    }
    // Back references in this field go first; otherwise the assignment would release references
    // their elements do not hold.
    DropBackReferences(nField);
    // When this node is the only holder, the value is changed in place; otherwise a new value is
    // made and other holders keep the old one.
    if (m_values[nField].use_count() == 1)
        OwnValue(nField) = value;
    else
        m_values[nField] = std::make_shared<const FieldValue>(value);
    ++m_nRevision;
    if (!m_spState)
        return S_OK;
    ++m_spState->nValuesStored;
    // The scene revision rises only for node-valued fields, or any field of a Switch.
    if (MovesNodes(nField))
        ++m_spState->nSceneRevision;
    return S_OK;
}

NodeObject::Links& NodeObject::OwnLinks() {
    if (!m_spLinks)
        m_spLinks = std::make_unique<Links>();
    return *m_spLinks;
}

FieldValue& NodeObject::OwnValue(size_t nField) {
    SharedFieldValue& spValue = m_values[nField];
    // A node type's default is shared with the type itself, so it never counts as held once.
    if (spValue.use_count() != 1)
        spValue = std::make_shared<const FieldValue>(*spValue);
    // Only this node holds it now: the one place where a value changes in place.
    return const_cast<FieldValue&>(*spValue);
}

bool NodeObject::MovesNodes(size_t nField) const {
    return FieldTypeOf(m_spType->fields[nField].type).kind == ValueKind::Node ||
           m_spType->name == "Switch";
}

SceneRuntime* NodeObject::Runtime() const {
    return m_spState ? m_spState->spRuntime.get() : nullptr;
}

// Depth-first over the ordinary node references. Back references are skipped, and the visited set
// stops a shared or cyclic graph from being walked twice.
bool NodeObject::Contains(const NodeObject* pNode) const {
    std::set<const NodeObject*> visited;
    std::vector<const NodeObject*> pending{this};
    while (!pending.empty()) {
        const NodeObject* pCurrent = pending.back();
        pending.pop_back();
        if (pCurrent == pNode)
            return true;
        if (!visited.insert(pCurrent).second)
            continue;
        for (size_t nField = 0; nField < pCurrent->m_values.size(); ++nField) {
            const auto& nodes = pCurrent->m_values[nField]->nodes;
            for (size_t i = 0; i < nodes.size(); ++i)
                if (!pCurrent->IsBackReference(nField, i))
                    if (const NodeObject* pChild = AsStandinNode(nodes[i]))
                        pending.push_back(pChild);
        }
    }
    return false;
}

// When EngineState::TakeFailure answers true for nNamesToFail, E_FAIL is returned and the name is
// kept. A null BSTR gives an empty name, and SysStringLen keeps embedded nulls.
HRESULT NodeObject::put_Name(BSTR bstrName) {
    return m_home.Run([&] {
        if (EngineState::TakeFailure(m_spState->nNamesToFail))
            return E_FAIL;
        m_name.assign(bstrName ? bstrName : L"", bstrName ? SysStringLen(bstrName) : 0);
        return S_OK;
    });
}

HRESULT NodeObject::get_Name(BSTR* pbstrName) {
    return m_home.Run([&] { return AllocBstr(m_name, pbstrName); });
}

HRESULT NodeObject::get_TypeName(BSTR* pbstrType) {
    return m_home.Run([&] { return AllocBstr(m_spType->wideName, pbstrType); });
}

// Each call makes a new collection holding its own reference to this node.
HRESULT NodeObject::get_Fields(IFieldsCollection** ppFields) {
    return m_home.Run([&] {
        if (!ppFields)
            return E_POINTER;
        *ppFields = nullptr;
        return NoThrow([&] {
            *ppFields = MakeComObject<FieldsCollection>(this).Detach();
            return S_OK;
        });
    });
}

// The private IID returns the raw object without adding a reference; AsStandinNode depends on that
// pairing with its Release.
void* NodeObject::FindExtraInterface(REFIID riid) {
    return riid == kIidStandinNode ? this : nullptr;
}

// Gives null for a null pointer or an INodeObject the engine did not make. The pointer is borrowed
// and valid only while the caller keeps pNode.
NodeObject* AsStandinNode(INodeObject* pNode) {
    void* pv = nullptr;
    if (!pNode || FAILED(pNode->QueryInterface(kIidStandinNode, &pv)) || !pv)
        return nullptr;
    NodeObject* pStandin = static_cast<NodeObject*>(pv);
    pStandin->Release(); // borrowed: the caller holds the node
    return pStandin;
}

// Empty text gives an empty BSTR rather than null, so a null result means the allocation failed.
HRESULT AllocBstr(const std::wstring& text, BSTR* pbstr) {
    if (!pbstr)
        return E_POINTER;
    *pbstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}

} // namespace standin
