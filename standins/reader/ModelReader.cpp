// The stand-in model reader object.
#include "ModelReader.h"

#include <new>

#include "PackedModel.h"
#include "StandinComObject.h"

namespace standin {

namespace {

// Counted under its own kind, so LiveModelReaders reports only these objects; QueryInterface
// answers IUnknown and IModelReader.
class ModelReader final : public ComObject<ModelReader, IModelReader> {
public:
    HRESULT STDMETHODCALLTYPE ReadPackedFile(BSTR bstrPath, BSTR* pbstrContent) override {
        if (!pbstrContent)
            return E_POINTER;
        if (!bstrPath)
            return E_INVALIDARG;
        // The caller's BSTR serves as the output buffer, its byte length as the capacity; a null
        // BSTR gives a null buffer, which UnpackModelFile refuses once the header checks out.
        return NoThrow([&] {
            const BSTR bstrBuffer = *pbstrContent;
            return UnpackModelFile(bstrPath, reinterpret_cast<uint8_t*>(bstrBuffer),
                                   bstrBuffer ? SysStringByteLen(bstrBuffer) : 0);
        });
    }

private:
    // Private, so an object ends only through its last Release.
    ~ModelReader() override = default;
};

} // namespace

HRESULT CreateStandinModelReader(IModelReader** ppReader) {
    if (!ppReader)
        return E_POINTER;
    *ppReader = new (std::nothrow) ModelReader();
    // The new object starts with ComObject's count of one, which becomes the caller's reference.
    return *ppReader ? S_OK : E_OUTOFMEMORY;
}

LONG LiveModelReaders() {
    return LiveObjects<ModelReader>();
}

} // namespace standin
