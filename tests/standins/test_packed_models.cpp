// Packed model files of the stand-in model reader: a round trip through a file and the reader,
// every kind of damage refused without writing the caller's buffer, and the registered server.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestData.h"
#include "TestFiles.h"
#include "atl/AtlComPtr.h"
#include "atl/AtlResource.h"
#include "reader/ModelReader.h"
#include "reader/PackedModel.h"

namespace {

// Packed files: round trip through a file and the reader, and every kind of damage refused.
class PackedModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_path = std::wstring(folder) + L"velmora_packed_model.vmp";
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinModelReader(&m_spReader));
    }
    // The reader is released before the live count is checked, so a count of 0 shows no reader
    // object outlived the test.
    void TearDown() override {
        m_spReader.Release();
        DeleteFileW(m_path.c_str());
        EXPECT_EQ(0, standin::LiveModelReaders());
    }
    // Reads the file through the reader into a buffer of nBufferBytes filled with '?'.
    HRESULT Read(const std::vector<uint8_t>& file, UINT nBufferBytes, std::string& content) {
        // The file is rewritten on every call, so each case reads only its own bytes.
        EXPECT_HRESULT_SUCCEEDED(standin::WriteWholeFile(m_path.c_str(), file));
        CUniqueBstr path(SysAllocString(m_path.c_str()));
        // SysAllocStringByteLen with a null source allocates nBufferBytes bytes without copying
        // anything. The '?' fill makes every byte the reader leaves untouched visible in content.
        CUniqueBstr buffer(SysAllocStringByteLen(nullptr, nBufferBytes));
        std::memset(buffer.get(), '?', nBufferBytes);
        BSTR bstr = buffer.get();
        const HRESULT hr = m_spReader->ReadPackedFile(path.get(), &bstr);
        // The reader gets the address of the BSTR but must write into that buffer rather than
        // replace it.
        EXPECT_EQ(buffer.get(), bstr) << "the reader fills the caller's buffer";
        // All nBufferBytes are copied whatever the result, so failing cases can be checked for
        // writes too.
        content.assign(reinterpret_cast<const char*>(buffer.get()), nBufferBytes);
        return hr;
    }

    std::wstring m_path;
    CComPtr<IModelReader> m_spReader;
};

TEST_F(PackedModelTest, RoundTripsThroughTheReader) {
    const std::optional<std::string> lamp = ReadBytes(TestDataPath(L"lamp_handwritten.wrl"));
    ASSERT_TRUE(lamp);
    const std::string& text = *lamp;
    const std::wstring plainPath = m_path + L".wrl";
    ASSERT_HRESULT_SUCCEEDED(
        standin::WriteWholeFile(plainPath.c_str(), std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_HRESULT_SUCCEEDED(standin::PackModelFile(plainPath.c_str(), m_path.c_str()));
    DeleteFileW(plainPath.c_str());
    std::vector<uint8_t> packed;
    ASSERT_HRESULT_SUCCEEDED(standin::ReadWholeFile(m_path.c_str(), packed));
    // The packed file is the text plus 16 bytes, the header size that the "header only" case below
    // cuts to.
    ASSERT_EQ(text.size() + 16, packed.size());
    EXPECT_EQ(std::string::npos, std::string(packed.begin(), packed.end()).find("VRML"))
        << "the packed form is not plain text";

    std::string content;
    ASSERT_HRESULT_SUCCEEDED(Read(packed, static_cast<UINT>(text.size()), content));
    EXPECT_EQ(text, content);
    // Four bytes more than the text: the reader writes only the content length and leaves the last
    // four '?'.
    ASSERT_HRESULT_SUCCEEDED(Read(packed, static_cast<UINT>(text.size() + 4), content));
    EXPECT_EQ(text + "????", content) << "a larger buffer keeps its tail";
}

TEST_F(PackedModelTest, RefusesDamagedFilesAndSmallBuffers) {
    const std::string text = "#VRML V2.0 utf8\nShape { geometry Box {} }\n";
    const std::vector<uint8_t> good =
        standin::PackModel(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Copies the good file and applies one change, so each case differs from a valid file in a
    // single way.
    const auto damaged = [&](auto change) {
        std::vector<uint8_t> file = good;
        change(file);
        return file;
    };
    const struct {
        const char* pszWhat;
        std::vector<uint8_t> file;
        UINT nBuffer;
    } cases[] = {
        {"buffer too small", good, static_cast<UINT>(text.size() - 1)},
        {"content byte changed", damaged([](auto& f) { f[20] ^= 0x40; }), 64},
        {"truncated", damaged([](auto& f) { f.pop_back(); }), 64},
        {"longer than said", damaged([](auto& f) { f.push_back(0); }), 64},
        {"magic changed", damaged([](auto& f) { f[0] = 'X'; }), 64},
        {"version changed", damaged([](auto& f) { f[4] = 9; }), 64},
        {"checksum changed", damaged([](auto& f) { f[12] ^= 1; }), 64},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16), 64},
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 10), 64},
        {"plain text", std::vector<uint8_t>(text.begin(), text.end()), 64},
    };
    for (const auto& c : cases) {
        std::string content;
        EXPECT_HRESULT_FAILED(Read(c.file, c.nBuffer, content)) << c.pszWhat;
        // A failing read must not have written even one byte of the '?' buffer.
        EXPECT_EQ(std::string(c.nBuffer, '?'), content) << c.pszWhat << ": buffer written";
    }
    // A path that cannot be opened fails too.
    CUniqueBstr missing(SysAllocString(L"Z:/no/such/file.vmp"));
    CUniqueBstr buffer(SysAllocStringByteLen(nullptr, 64));
    BSTR bstr = buffer.get();
    EXPECT_HRESULT_FAILED(m_spReader->ReadPackedFile(missing.get(), &bstr));
}

TEST_F(PackedModelTest, RegisteredServerMakesReaders) {
    CComPtr<IModelReader> spReader;
    // Creating the reader by CLSID goes through its registration, and the ProgID must map back to
    // that same CLSID.
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_StandinModelReader, nullptr,
                                              CLSCTX_INPROC_SERVER, IID_IModelReader,
                                              reinterpret_cast<void**>(&spReader)));
    CLSID clsid{};
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(kStandinModelReaderProgId, &clsid));
    EXPECT_EQ(CLSID_StandinModelReader, clsid);
}

} // namespace
