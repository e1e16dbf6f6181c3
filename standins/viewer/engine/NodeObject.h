// A node the engine built: its type, its name, its field values (which its field objects read
// and write), the ROUTEs leaving it, and for a PROTO instance the nodes its body expanded to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComObject.h"
#include "EngineState.h"
#include "EventCascade.h"
#include "VrmlTypes.h"

namespace standin {

class NodeObject;

// A ROUTE from a member of one node that sends events (eventOut, exposedField) to a member of
// a node that takes them (eventIn, exposedField) of the same type. Routes keep no node alive:
// when either end goes away, the route goes with it.
struct Route {
    size_t nFromField;
    NodeObject* pTo;
    size_t nToField;
};

// In a PROTO instance: a member of a node of the expanded body bound by IS to a member of the
// instance's interface. Events into the interface member go on to the body member; events out
// of the body member leave through the interface member.
struct IsLink {
    size_t nInterfaceField;
    CComPtr<NodeObject> spNode;
    size_t nNodeField;
};

class NodeObject final : public EngineComObject<INodeObject> {
public:
    NodeObject(EngineStatePtr spState, NodeTypePtr spType, std::wstring name,
               std::vector<SharedFieldValue> values);
    ~NodeObject() override;

    const NodeType& Type() const { return *m_spType; }
    const FieldValue& Value(size_t nField) const { return *m_values[nField]; }
    // Replaces a field's value, as a write through a field object: the scene repaints and the
    // member's events go out. Node values must be this engine's kind of node and must not
    // contain this node (a node cannot be its own descendant).
    HRESULT SetValue(size_t nField, FieldValue value);
    // Counts the writes to this node's fields, so that what was derived from them (a drawn
    // mesh) can tell it is out of date.
    uint64_t Revision() const noexcept { return m_nRevision; }
    // Replaces a field's value as an event does: the same checks, and nothing else.
    HRESULT StoreValue(size_t nField, const FieldValue& value);

    // The routes that start at this node, in the order the file gave them.
    const std::vector<Route>& Routes() const { return m_routes; }
    // Adds a route from this node; the same route given twice is kept once.
    void AddRoute(size_t nFromField, NodeObject* pTo, size_t nToField);
    // Removes that route, when there is one.
    void DeleteRoute(size_t nFromField, NodeObject* pTo, size_t nToField);
    // The mark of the cascade a member last sent in, kept from its first route on (also after
    // its routes are gone, so that one added again in the same cascade sends no second time);
    // null for a member that never had a route.
    SentMark* SentMarkOf(size_t nField);

    // The DEF name (or the name a host gave); empty for a node without one.
    const std::wstring& Name() const noexcept { return m_name; }

    // For a PROTO instance: the root nodes of its expanded body (the first one is what the
    // instance shows) and the IS bindings into them. Empty for every other node and for
    // EXTERNPROTO instances, whose definition is not fetched.
    const std::vector<CComPtr<INodeObject>>& BodyNodes() const {
        return m_spLinks ? m_spLinks->bodyNodes : None<CComPtr<INodeObject>>();
    }
    const std::vector<IsLink>& IsLinks() const {
        return m_spLinks ? m_spLinks->isLinks : None<IsLink>();
    }

    // For a root node of a model read from a named stream: the folder of that file, which the
    // model's relative urls start from. Empty for every other node.
    const std::wstring& BaseFolder() const noexcept { return m_baseFolder; }
    void SetBaseFolder(std::wstring folder) { m_baseFolder = std::move(folder); }

    // Gives a node that was named while its body was still being read its type and values.
    void Complete(NodeTypePtr spType, std::vector<SharedFieldValue> values);
    void SetBody(std::vector<CComPtr<INodeObject>> bodyNodes, std::vector<IsLink> isLinks);
    // A Script's field may name the Script itself or a node that contains it. Such a value
    // element (field, index) holds no reference, so the two do not keep each other alive; it
    // is dropped from the value when the node it names goes away.
    void MakeBackReference(size_t nField, size_t nIndex);

    HRESULT STDMETHODCALLTYPE put_Name(BSTR bstrName) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstrName) override;
    HRESULT STDMETHODCALLTYPE get_TypeName(BSTR* pbstrType) override;
    HRESULT STDMETHODCALLTYPE get_Fields(IFieldsCollection** ppFields) override;

protected:
    void* FindExtraInterface(REFIID riid) override;

private:
    // Told of this node's life and writes; null for nodes made without an engine.
    SceneRuntime* Runtime() const;
    struct BackReference {
        size_t nField;
        size_t nIndex;
        NodeObject* pTarget;
    };

    bool Contains(const NodeObject* pNode) const;
    // Whether a new value of the field may change which nodes lie below which: nodes added or
    // taken away, a Switch's choice. Transforms and sensors changing leave that as it was.
    bool MovesNodes(size_t nField) const;
    bool IsBackReference(size_t nField, size_t nIndex) const;
    // Gives up the back references within one field, or within all fields (SIZE_MAX).
    void DropBackReferences(size_t nField);
    // The target of some back references goes away: drop the elements that name it.
    void ForgetTarget(const NodeObject* pTarget);

    // A field's value for changing in place: copied first while anything else holds it.
    FieldValue& OwnValue(size_t nField);

    // What each event stored and passed on reads comes first, together in as few cache lines
    // as can be; the names, which events never read, come last.
    EngineStatePtr m_spState;
    NodeTypePtr m_spType;
    std::vector<SharedFieldValue> m_values;
    // Beside the values rather than among the links: each hop of a cascade reads them to find
    // the next node, one memory access sooner.
    std::vector<Route> m_routes;
    struct Outlet { // a member that has had routes, and the mark it keeps
        size_t nField;
        SentMark sentMark;
    };
    // What few nodes have: the rest of what routes need, a PROTO body, back references. Kept
    // apart, so that the many nodes without them stay small, and made when first needed.
    struct Links {
        std::vector<Outlet> outlets;           // one per member that has had routes
        std::vector<NodeObject*> routeSources; // one entry per route arriving here
        std::vector<CComPtr<INodeObject>> bodyNodes;
        std::vector<IsLink> isLinks;
        std::vector<BackReference> backReferences;
        std::vector<NodeObject*> backReferrers; // nodes whose back references name this one
    };
    Links& OwnLinks();
    template <class T> static const std::vector<T>& None() {
        static const std::vector<T> none;
        return none;
    }
    std::unique_ptr<Links> m_spLinks;
    uint64_t m_nRevision = 0;
    std::wstring m_name;
    std::wstring m_baseFolder;
};

// The engine's node behind an interface (borrowed), or null for a node made elsewhere.
NodeObject* AsStandinNode(INodeObject* pNode);

// A BSTR holding the whole text, embedded NULs included.
HRESULT AllocBstr(const std::wstring& text, BSTR* pbstr);

} // namespace standin
