// A node with one field whose viewer calls answer as a test says, for the field operators'
// failure paths. The node, its field collection and the field write every call they get to one
// list ("fields", "item speed", "get", "put", ...), so that a test compares the whole sequence:
// a call it did not expect makes the lists differ.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "FakeCom.h"
#include "VelmoraBase.h"

using CallList = std::vector<std::string>;

// The field: it offers the type interface it was made with and no other. A get that fails
// still writes a value into its out-parameter, as a careless viewer might, so that a test sees
// whether the caller takes anything from a failed call.
class FakeField : public FakeComObject<ISFNodeObject, ISFStringObject, IMFStringObject,
                                       ISFVec2fObject, ISFVec3fObject, ISFRotationObject> {
public:
    FakeField(const IID& type, CallList& calls, INodeObject* pNodeValue)
        : m_type(type), m_calls(calls), m_pNodeValue(pNodeValue) {}

    HRESULT m_hrGet = S_OK;
    HRESULT m_hrPut = S_OK;
    // How many floats a vector get hands out: four, as many as the largest type needs.
    LONG m_nFloats = 4;

    IFieldObject* AsField() { return static_cast<ISFNodeObject*>(this); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstrName) override;
    HRESULT STDMETHODCALLTYPE get_Type(LONG* pnType) override;
    // SFNode
    HRESULT STDMETHODCALLTYPE get_Value(INodeObject** ppNode) override;
    HRESULT STDMETHODCALLTYPE put_Value(INodeObject* pNode) override;
    // SFString
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* pbstrValue) override;
    HRESULT STDMETHODCALLTYPE put_Value(BSTR bstrValue) override;
    // MFString
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pnCount) override;
    HRESULT STDMETHODCALLTYPE get_Element(LONG nIndex, BSTR* pbstrValue) override;
    HRESULT STDMETHODCALLTYPE put_Element(LONG nIndex, BSTR bstrValue) override;
    // SFVec2f, SFVec3f, SFRotation: m_nFloats floats.
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvarValue) override;
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT varValue) override;

private:
    HRESULT Get(const std::string& call);

    const IID& m_type;
    CallList& m_calls;
    INodeObject* m_pNodeValue; // what an SFNode get hands out
};

// The node and its field collection in one object; the field is found by its name only.
class FakeFieldNode : public FakeComObject<INodeObject, IFieldsCollection> {
public:
    FakeFieldNode(const wchar_t* pszFieldName, const IID& fieldType)
        : m_field(fieldType, m_calls, this), m_strFieldName(pszFieldName) {}

    CallList m_calls;
    FakeField m_field;

    HRESULT STDMETHODCALLTYPE put_Name(BSTR bstrName) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstrName) override;
    HRESULT STDMETHODCALLTYPE get_TypeName(BSTR* pbstrType) override;
    HRESULT STDMETHODCALLTYPE get_Fields(IFieldsCollection** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT* pvarKey, IFieldObject** ppField) override;
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pnCount) override;

private:
    std::wstring m_strFieldName;
};
