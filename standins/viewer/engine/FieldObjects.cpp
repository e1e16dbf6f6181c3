/*
 * Wraps one field of a node as a COM object that reads and writes through the node, by reference
 * and field index, and holds no copy of the value. CreateFieldObject looks up the field's VRML
 * type in a table and picks the class made for it; any type not in the table gets a VARIANT-based
 * object. Each COM method runs inside m_home.Run. Each write goes through NoThrow and builds a
 * whole new FieldValue for the node's SetValue.
 */
#include "FieldObjects.h"

#include "VariantValues.h"

namespace standin {

namespace {

template <class I> class FieldObject : public EngineComObject<I> {
public:
    FieldObject(NodeObject* pNode, size_t nField) : m_spNode(pNode), m_nField(nField) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstrName) override {
        return this->m_home.Run([&] { return AllocBstr(Decl().wideName, pbstrName); });
    }
    HRESULT STDMETHODCALLTYPE get_Type(LONG* pnType) override {
        return this->m_home.Run(
            [&] { return ReturnValue(static_cast<LONG>(Decl().type), pnType); });
    }

protected:
    void* FindExtraInterface(REFIID riid) override {
        return riid == IID_IFieldObject ? static_cast<IFieldObject*>(this) : nullptr;
    }
    // Looked up again on each call from the node's type by index, so m_nField must lie within that
    // type's field list.
    const FieldDecl& Decl() const { return m_spNode->Type().fields[m_nField]; }
    const FieldTypeInfo& TypeInfo() const { return FieldTypeOf(Decl().type); }
    const FieldValue& Value() const { return m_spNode->Value(m_nField); }
    HRESULT SetValue(FieldValue value) { return m_spNode->SetValue(m_nField, std::move(value)); }

private:
    // A counted reference: the node lives at least as long as any field object made from it.
    CComPtr<NodeObject> m_spNode;
    size_t m_nField;
};

// get_Value gives null for NULL; put_Value takes null as NULL.
class SFNodeField final : public FieldObject<ISFNodeObject> {
public:
    using FieldObject::FieldObject;

    HRESULT STDMETHODCALLTYPE get_Value(INodeObject** ppNode) override {
        return this->m_home.Run([&] {
            const auto& nodes = Value().nodes;
            // An empty node list is NULL. Only the first node of the list is handed out.
            return ReturnInterface<INodeObject>(nodes.empty() ? nullptr : nodes[0].p, ppNode);
        });
    }
    HRESULT STDMETHODCALLTYPE put_Value(INodeObject* pNode) override {
        return this->m_home.Run([&] {
            return NoThrow([&] {
                FieldValue value;
                if (pNode)
                    value.nodes.emplace_back(pNode);
                return SetValue(std::move(value));
            });
        });
    }
};

class SFStringField final : public FieldObject<ISFStringObject> {
public:
    using FieldObject::FieldObject;

    HRESULT STDMETHODCALLTYPE get_Value(BSTR* pbstrValue) override {
        return this->m_home.Run([&] { return AllocBstr(Value().strings[0], pbstrValue); });
    }
    HRESULT STDMETHODCALLTYPE put_Value(BSTR bstrValue) override {
        return this->m_home.Run([&] {
            return NoThrow([&] {
                FieldValue value;
                // A null BSTR counts as an empty string. The length comes from SysStringLen, so a
                // string with embedded nulls is kept whole.
                value.strings.emplace_back(bstrValue ? bstrValue : L"",
                                           bstrValue ? SysStringLen(bstrValue) : 0);
                return SetValue(std::move(value));
            });
        });
    }
};

// put_Element at the index equal to the count appends, so the first element of an empty
// list can be written.
class MFStringField final : public FieldObject<IMFStringObject> {
public:
    using FieldObject::FieldObject;

    HRESULT STDMETHODCALLTYPE get_Count(LONG* pnCount) override {
        return this->m_home.Run(
            [&] { return ReturnValue(static_cast<LONG>(Value().strings.size()), pnCount); });
    }
    HRESULT STDMETHODCALLTYPE get_Element(LONG nIndex, BSTR* pbstrValue) override {
        return this->m_home.Run([&] {
            if (!pbstrValue)
                return E_POINTER;
            *pbstrValue = nullptr;
            const auto& strings = Value().strings;
            if (nIndex < 0 || static_cast<size_t>(nIndex) >= strings.size())
                return E_INVALIDARG;
            return AllocBstr(strings[static_cast<size_t>(nIndex)], pbstrValue);
        });
    }
    HRESULT STDMETHODCALLTYPE put_Element(LONG nIndex, BSTR bstrValue) override {
        return this->m_home.Run([&] {
            // An index equal to the count is allowed and appends. For a list of 2 strings, 0 and 1
            // replace, 2 adds a third, and 3 or -1 give E_INVALIDARG.
            if (nIndex < 0 || static_cast<size_t>(nIndex) > Value().strings.size())
                return E_INVALIDARG;
            return NoThrow([&] {
                // The whole list is copied, one element is changed, and the whole list is stored
                // back through SetValue.
                FieldValue value = Value();
                std::wstring text(bstrValue ? bstrValue : L"",
                                  bstrValue ? SysStringLen(bstrValue) : 0);
                if (static_cast<size_t>(nIndex) == value.strings.size())
                    value.strings.push_back(std::move(text));
                else
                    value.strings[static_cast<size_t>(nIndex)] = std::move(text);
                return SetValue(std::move(value));
            });
        });
    }
};

// Values as VARIANTs: the vector types and every type without an interface of its own.
template <class I> class VariantField final : public FieldObject<I> {
public:
    using FieldObject<I>::FieldObject;

    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvarValue) override {
        return this->m_home.Run(
            [&] { return ValueToVariant(this->TypeInfo(), this->Value(), pvarValue); });
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT varValue) override {
        return this->m_home.Run([&] {
            return NoThrow([&] {
                FieldValue value;
                // If the VARIANT cannot be turned into this type, its HRESULT is returned and
                // SetValue is never called.
                const HRESULT hr = VariantToValue(this->TypeInfo(), varValue, value);
                return FAILED(hr) ? hr : this->SetValue(std::move(value));
            });
        });
    }
};

using FieldFactory = IFieldObject* (*)(NodeObject* pNode, size_t nField);

template <class T> IFieldObject* MakeField(NodeObject* pNode, size_t nField) {
    return static_cast<IFieldObject*>(new T(pNode, nField));
}

struct FieldInterface {
    VrmlFieldType type;
    FieldFactory make;
};

// The types whose field objects offer an interface of their own. Any other type gets
// VariantField<IVariantFieldObject>.
constexpr FieldInterface kOwnInterfaces[] = {
    {VRML_SFNODE, MakeField<SFNodeField>},
    {VRML_SFSTRING, MakeField<SFStringField>},
    {VRML_MFSTRING, MakeField<MFStringField>},
    {VRML_SFVEC2F, MakeField<VariantField<ISFVec2fObject>>},
    {VRML_SFVEC3F, MakeField<VariantField<ISFVec3fObject>>},
    {VRML_SFROTATION, MakeField<VariantField<ISFRotationObject>>},
};

} // namespace

HRESULT CreateFieldObject(NodeObject* pNode, size_t nField, IFieldObject** ppField) {
    if (!ppField)
        return E_POINTER;
    // pNode must not be null and nField must be a valid index for its type; neither is checked
    // here.
    const VrmlFieldType type = pNode->Type().fields[nField].type;
    // The default, replaced by the table entry whose type matches. Each type appears once in the
    // table, so at most one entry can match.
    FieldFactory make = MakeField<VariantField<IVariantFieldObject>>;
    for (const FieldInterface& entry : kOwnInterfaces)
        if (entry.type == type)
            make = entry.make;
    *ppField = nullptr;
    return NoThrow([&] {
        *ppField = make(pNode, nField);
        return S_OK;
    });
}

} // namespace standin
