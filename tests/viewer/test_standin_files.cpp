// What the stand-in viewer reads from disk: gzip data through zlib, the one rule for which
// local paths a url may name, texture sizes read from file headers before decoding, and the
// files of one world read once under one budget.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "TestFiles.h"
#include "atl/AtlResource.h"
#include "viewer/engine/GzipData.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/engine/LocalFiles.h"
#include "viewer/engine/ModelUrls.h"
#include "viewer/render/SceneCompiler.h"
#include "viewer/render/TextureImages.h"

using namespace standin;

namespace {

// gzip (or, with nWindowBits 15, zlib) data of head, piece repeated nRepeat times and tail,
// made without holding the whole text.
std::string Deflated(const std::string& head, const std::string& piece, size_t nRepeat,
                     const std::string& tail, int nWindowBits = 16 + MAX_WBITS) {
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, nWindowBits, 8, Z_DEFAULT_STRATEGY));
    std::string out;
    char buffer[1 << 16];
    for (size_t i = 0; i <= nRepeat + 2; ++i) {
        const bool bLast = i == nRepeat + 2;
        const std::string& in = i == 0 ? head : i == nRepeat + 1 ? tail : piece;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = bLast ? 0 : static_cast<uInt>(in.size());
        int nResult;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof(buffer);
            nResult = deflate(&z, bLast ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof(buffer) - z.avail_out);
        } while (z.avail_out == 0 || (bLast && nResult != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

std::string Gzipped(const std::string& text) {
    return Deflated(text, "", 0, "");
}

std::string BigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return BigEndian32(static_cast<uint32_t>(data.size())) + body +
           BigEndian32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
}

// The signature and header of an 8-bit grey PNG.
std::string PngHeader(uint32_t nWidth, uint32_t nHeight) {
    return std::string("\x89PNG\r\n\x1A\n") +
           PngChunk("IHDR",
                    BigEndian32(nWidth) + BigEndian32(nHeight) + std::string("\x08\0\0\0\0", 5));
}

// A well-formed 8-bit grey PNG of nWidth x nHeight black pixels.
std::string Png(uint32_t nWidth, uint32_t nHeight) {
    // Each row: filter type 0, then the pixels.
    return PngHeader(nWidth, nHeight) +
           PngChunk("IDAT", Deflated("", std::string(nWidth + 1, '\0'), nHeight, "", MAX_WBITS)) +
           PngChunk("IEND", "");
}

size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize;
}

size_t WorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

// A fresh folder in the temporary folder, removed with what it holds.
class TempFolder {
public:
    explicit TempFolder(const wchar_t* pszName) {
        wchar_t szTemp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, szTemp);
        m_name = pszName;
        m_path = std::filesystem::path(szTemp) / pszName;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::wstring Path() const { return m_path.wstring() + L"\\"; }
    const std::wstring& Name() const { return m_name; }
    void Write(const std::wstring& file, const std::string& bytes) const {
        WriteBytes(m_path / file, bytes);
    }

private:
    std::wstring m_name;
    std::filesystem::path m_path;
};

const std::string kVrml = "#VRML V2.0 utf8\n";
const std::string kBox = "Shape { geometry Box {} }\n";

// Compiles the VRML text given as the top-level model, relative urls taken from folder.
class World {
public:
    explicit World(const std::wstring& folder, SceneFileBudget budget = {}) {
        EXPECT_EQ(S_OK, CreateStandinEngine(&m_spEngine));
        m_spCompiler = std::make_unique<SceneCompiler>(m_spEngine, folder, budget);
    }
    DrawList Compile(const std::string& body) {
        return m_spCompiler->Compile(ModelFromText(m_spEngine, kVrml + body), {});
    }

private:
    CComPtr<IEngine> m_spEngine;
    std::unique_ptr<SceneCompiler> m_spCompiler;
};

std::string Repeated(size_t nCount, const std::function<std::string(size_t)>& make) {
    std::string text;
    for (size_t i = 0; i < nCount; ++i)
        text += make(i);
    return text;
}

std::string InlineOf(const std::string& url) {
    return "Inline { url \"" + url + "\" }\n";
}

} // namespace

TEST(Gunzip, MembersChecksumsLengthsAndLimits) {
    const std::string text = kVrml + kBox;
    const std::string member = Gzipped(text);
    std::string wrongChecksum = member;
    wrongChecksum[member.size() - 8] ^= 1;
    std::string wrongLength = member;
    wrongLength[member.size() - 4] ^= 1;
    std::string wrongCode = member;
    wrongCode[member.size() / 2] ^= 0x55;
    std::string manyMembers;
    for (size_t i = 0; i <= kMaxGzipMembers; ++i)
        manyMembers += Gzipped("x");
    const struct {
        const char* what;
        std::string data;
        size_t nLimit;
        GunzipResult result;
        std::string text;
    } cases[] = {
        {"one member", member, 1 << 20, GunzipResult::Ok, text},
        {"two members in order", member + Gzipped("more"), 1 << 20, GunzipResult::Ok,
         text + "more"},
        {"padding after the last member", member + std::string(8, '\0'), 1 << 20, GunzipResult::Ok,
         text},
        {"as many members as allowed",
         manyMembers.substr(0, manyMembers.size() - Gzipped("x").size()), 1 << 20, GunzipResult::Ok,
         std::string(kMaxGzipMembers, 'x')},
        {"one member more", manyMembers, 1 << 20, GunzipResult::TooManyMembers, ""},
        {"exactly the limit", member, text.size(), GunzipResult::Ok, text},
        {"one byte over the limit", member, text.size() - 1, GunzipResult::TooLarge, ""},
        {"wrong checksum", wrongChecksum, 1 << 20, GunzipResult::Corrupt, ""},
        {"wrong length", wrongLength, 1 << 20, GunzipResult::Corrupt, ""},
        {"broken code", wrongCode, 1 << 20, GunzipResult::Corrupt, ""},
        {"cut in the data", member.substr(0, member.size() / 2), 1 << 20, GunzipResult::Truncated,
         ""},
        {"cut in the trailer", member.substr(0, member.size() - 3), 1 << 20,
         GunzipResult::Truncated, ""},
        {"second member cut", member + member.substr(0, 12), 1 << 20, GunzipResult::Truncated, ""},
        {"the magic bytes alone", member.substr(0, 2), 1 << 20, GunzipResult::Truncated, ""},
        {"not gzip", text, 1 << 20, GunzipResult::NotGzip, ""},
    };
    for (const auto& c : cases) {
        std::string out = "sentinel";
        EXPECT_EQ(c.result, Gunzip(c.data, c.nLimit, out)) << c.what;
        EXPECT_EQ(c.text, out) << c.what;
    }
}

// Run in a process of its own: it measures the process's peak memory.
TEST(GunzipMemory, ABombStopsAtTheLimitAndTextIsHeldOnce) {
    constexpr size_t kLimit = size_t{96} << 20;
    const std::string piece(1 << 20, ' ');
    const size_t nPieces = kLimit / piece.size();
    const struct {
        const char* what;
        std::string data;
        GunzipResult result;
    } cases[] = {
        // The text is allocated once, at the size the trailer gives.
        {"just under the limit", Deflated("", piece, nPieces - 1, "x"), GunzipResult::Ok},
        // Held up to the limit and no further, then refused.
        {"one byte over the limit", Deflated("", piece, nPieces, "x"), GunzipResult::TooLarge},
    };
    for (const auto& c : cases) {
        const size_t nBefore = WorkingSet();
        std::string text;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.result, Gunzip(c.data, kLimit, text)) << c.what;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(PeakWorkingSet() - std::min(nBefore, PeakWorkingSet()), kLimit * 5 / 4) << c.what;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << c.what;
    }
}

TEST(LocalFiles, UrlsNamingSharesDevicesAndPipesNameNoFile) {
    const struct {
        const wchar_t* url;
        bool bRead;
    } cases[] = {
        {L"chair.wrl", true},
        {L"file:///C:/models/chair.wrl", true},
        {L"file://localhost/C:/models/chair.wrl", true},
        {L"console.wrl", true},
        {L"COM10.wrl", true},
        {L"comet/nul-free.png", true},
        {L"//host/share/x.wrl", false},
        {L"\\\\host\\share\\x.wrl", false},
        {L"\\/host/share/x.wrl", false},
        {L"file://host/share/x.wrl", false},
        {L"file:////host/share/x.wrl", false},
        {L"file:%2F%2Fhost/share/x.wrl", false},
        {L"\\\\.\\pipe\\model", false},
        {L"\\\\?\\C:\\models\\chair.wrl", false},
        {L"//./COM1", false},
        {L"COM1", false},
        {L"com1.wrl", false},
        {L"C:\\models\\LPT9.png", false},
        {L"NUL.", false},
        {L"aux .txt", false},
        {L"models/CON/chair.wrl", false},
        {L"CONIN$", false},
        {L"file:///C:/models/prn.wrl", false},
        {L"LPT\u00B9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bRead, !LocalPathOfUrl(c.url, L"C:\\models\\").empty()) << c.url;
}

TEST(LocalFiles, OnlyRegularFilesAreRead) {
    const TempFolder folder(L"velmora_files_regular");
    folder.Write(L"a.wrl", kVrml);
    ::CreateDirectoryW((folder.Path() + L"sub").c_str(), nullptr);
    // A pipe another program holds: reading it would wait until that program closes it.
    const std::wstring pipe =
        L"\\\\.\\pipe\\velmora_files_" + std::to_wstring(::GetCurrentProcessId());
    const CUniqueFile server(::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE,
                                                1, 0, 0, 0, nullptr));
    ASSERT_TRUE(server);
    const struct {
        std::wstring path;
        size_t nLimit;
        FileRead result;
        std::string bytes;
    } cases[] = {
        {folder.Path() + L"a.wrl", 1024, FileRead::Ok, kVrml},
        {folder.Path() + L"a.wrl", kVrml.size() - 1, FileRead::TooLarge, ""},
        {folder.Path() + L"missing.wrl", 1024, FileRead::Missing, ""},
        // A folder does not open as a file at all.
        {folder.Path() + L"sub", 1024, FileRead::Missing, ""},
        {pipe, 1024, FileRead::Refused, ""},
        {L"NUL", 1024, FileRead::Refused, ""},
        {folder.Path() + L"nul.wrl", 1024, FileRead::Refused, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "sentinel";
        EXPECT_EQ(c.result, ReadLocalFile(c.path, c.nLimit, bytes)) << c.path;
        EXPECT_EQ(c.bytes, bytes) << c.path;
    }
}

namespace {

// Ends the process, naming what it waits for, unless it is destroyed within 5 s: a call that
// blocks fails its test instead of hanging the suite.
class Watchdog {
public:
    explicit Watchdog(std::string what)
        : m_what(std::move(what)), m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(5), [this] { return m_bDone; })) {
                  std::fprintf(stderr, "%s did not return within 5 s\n", m_what.c_str());
                  std::fflush(stderr);
                  ::TerminateProcess(::GetCurrentProcess(), 1);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::string m_what;
    std::thread m_thread; // last: it reads the members above
};

} // namespace

// A named pipe of the Unix file system that nothing writes to, reached through drive Z: (its
// test command makes one and names it in VELMORA_TEST_FIFO). Opening it for reading could wait
// for a writer: the file read, and an Inline and a texture that name it, are refused at once.
TEST(LocalFiles, AFifoWithoutAWriterIsRefusedAtOnce) {
    const std::wstring fifo = TestFifoPath();
    if (fifo.empty())
        GTEST_SKIP() << "no VELMORA_TEST_FIFO (test_standin_files_fifo makes one)";
    const size_t nSlash = fifo.find_last_of(L'\\');
    const std::wstring folder = fifo.substr(0, nSlash + 1);
    const std::string name(fifo.begin() + static_cast<std::ptrdiff_t>(nSlash) + 1, fifo.end());
    {
        const Watchdog watchdog("the file read");
        std::string bytes = "sentinel";
        EXPECT_EQ(FileRead::Refused, ReadLocalFile(fifo, 1024, bytes));
        EXPECT_EQ("", bytes);
    }
    {
        const Watchdog watchdog("an Inline");
        World world(folder);
        EXPECT_EQ(0u, world.Compile(InlineOf(name)).items.size());
    }
    {
        const Watchdog watchdog("a texture");
        World world(folder);
        const DrawList list =
            world.Compile("Shape { appearance Appearance { texture ImageTexture { url \"" + name +
                          "\" } } geometry Box {} }\n");
        ASSERT_EQ(1u, list.items.size());
        EXPECT_EQ(nullptr, list.items[0].spTexture);
    }
}

TEST(TextureFiles, SizesAreReadFromTheHeader) {
    const std::string jfif =
        "\xFF\xE0" + std::string("\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16);
    const std::string sof =
        std::string("\xFF\xC0\x00\x11\x08\xFF\xDC\x55\x62", 9) + std::string(12, '\0');
    std::string bmpInfo = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) +
                          std::string("\x10\0\0\0\xF0\xFF\xFF\xFF", 8);
    const std::string bmpCore = "BM" + std::string(12, '\0') +
                                std::string("\x0C\0\0\0\x20\0\x08\0", 8) + std::string(4, '\0');
    const struct {
        const char* what;
        std::string bytes;
        bool bKnown;
        uint32_t nWidth, nHeight;
    } cases[] = {
        {"PNG", PngHeader(65536, 16384), true, 65536, 16384},
        {"JPEG after fill bytes and an APP0 segment", "\xFF\xD8\xFF" + jfif + sof, true, 21858,
         65500},
        {"progressive JPEG", "\xFF\xD8" + std::string("\xFF\xC2", 2) + sof.substr(2), true, 21858,
         65500},
        {"JPEG scan before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) + sof, false, 0,
         0},
        {"JPEG cut in a segment", "\xFF\xD8" + jfif.substr(0, 6), false, 0, 0},
        {"BMP, rows from the top", bmpInfo + std::string(4, '\0'), true, 16, 16},
        {"BMP core header", bmpCore, true, 32, 8},
        {"GIF", std::string("GIF89a\x10\x27\x20\x4E", 10), true, 10000, 20000},
        {"TIFF", std::string("II*\0\x08\0\0\0", 8) + std::string(32, '\0'), false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t nWidth = 0, nHeight = 0;
        EXPECT_EQ(c.bKnown, ImageFileSize(c.bytes, nWidth, nHeight)) << c.what;
        if (c.bKnown) {
            EXPECT_EQ(c.nWidth, nWidth) << c.what;
            EXPECT_EQ(c.nHeight, nHeight) << c.what;
        }
    }
}

// Run in a process of its own: it measures the process's peak memory. Before the sizes were
// read from the header, the first two files ended the process inside the imaging component and
// the third cost half a gigabyte.
TEST(TextureFilesMemory, HugeImagesAreRefusedBeforeTheyAreDecoded) {
    const std::string claim = PngHeader(65536, 16384) +
                              PngChunk("IDAT", std::string(16 << 10, '\x55')) +
                              PngChunk("IEND", "");
    const std::string jpeg =
        std::string(
            "\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xDC\x55\x62\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00",
            21) +
        std::string(100, '\0') + "\xFF\xD9";
    const struct {
        const char* what;
        std::string bytes;
        bool bDecoded;
    } cases[] = {
        {"PNG claiming 65536 x 16384", claim, false},
        {"JPEG claiming 65500 x 21858", jpeg, false},
        {"PNG of 12000 x 12000", Png(12000, 12000), false},
        {"PNG of 4097 x 1", Png(4097, 1), false},
        {"PNG of 4096 x 2", Png(4096, 2), true},
    };
    for (const auto& c : cases) {
        const size_t nBefore = WorkingSet();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.bDecoded, DecodeImage(c.bytes) != nullptr) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
        EXPECT_LT(PeakWorkingSet() - std::min(nBefore, PeakWorkingSet()), size_t{48} << 20)
            << c.what;
    }
}

TEST(SceneFiles, AFileInliningItselfUnderOtherSpellingsIsWalkedOnce) {
    const TempFolder folder(L"velmora_files_self");
    const std::string a =
        kBox + InlineOf("./a.wrl") + InlineOf(".//a.wrl") +
        InlineOf("../" + std::string(folder.Name().begin(), folder.Name().end()) + "/A.WRL");
    folder.Write(L"a.wrl", kVrml + a);
    World world(folder.Path());
    const auto start = std::chrono::steady_clock::now();
    // The model's own box, then the file's box once under each of its three Inlines, which
    // stop there: each names the file they are in.
    EXPECT_EQ(4u, world.Compile(a).items.size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SceneFiles, InlinesAndTexturesOfOneFileShareOneRead) {
    const TempFolder folder(L"velmora_files_shared");
    folder.Write(L"part.wrl", kVrml + kBox);
    folder.Write(L"wood.png", Png(64, 64));
    const std::string spellings[] = {"part.wrl", "./part.wrl", "sub/../part.wrl", "PART.wrl"};
    const std::string textures[] = {"wood.png", "./wood.png", "sub/../wood.png", "WOOD.PNG"};
    // A budget of two files: enough only when every spelling is read as the same file.
    World world(folder.Path(),
                SceneFileBudget{2, uint64_t{1} << 30, 1000, std::chrono::seconds(60)});
    const DrawList list =
        world.Compile(Repeated(100, [&](size_t i) { return InlineOf(spellings[i % 4]); }) +
                      Repeated(40, [&](size_t i) {
                          return "Shape { appearance Appearance { texture ImageTexture { url \"" +
                                 textures[i % 4] + "\" } } geometry Box {} }\n";
                      }));
    ASSERT_EQ(140u, list.items.size());
    std::set<INodeObject*> inlinedShapes;
    std::set<const TextureImage*> images;
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (i < 100)
            inlinedShapes.insert(list.items[i].path.back());
        else
            images.insert(list.items[i].spTexture.get());
    }
    EXPECT_EQ(1u, inlinedShapes.size());
    EXPECT_EQ(1u, images.size());
    EXPECT_NE(nullptr, *images.begin());
}

TEST(SceneFiles, OneBudgetHoldsForTheWholeWorld) {
    const TempFolder folder(L"velmora_files_budget");
    folder.Write(L"a.wrl", kVrml + kBox);
    folder.Write(L"b.wrl", kVrml + kBox);
    folder.Write(L"c.wrl", kVrml + kBox);
    folder.Write(L"big.wrl", kVrml + Repeated(20, [](size_t) { return kBox; }));
    // A gzip file of a few KiB whose box lies past the byte budget.
    folder.Write(L"bomb.wrl.gz", Deflated(kVrml, std::string(1 << 20, ' '), 3, kBox));
    const auto budget = [](size_t nFiles, uint64_t nBytes, size_t nNodes) {
        return SceneFileBudget{nFiles, nBytes, nNodes, std::chrono::seconds(60)};
    };
    const std::string three = InlineOf("a.wrl") + InlineOf("b.wrl") + InlineOf("c.wrl");
    const struct {
        const char* what;
        SceneFileBudget budget;
        std::string scene;
        size_t nItems;
    } cases[] = {
        {"within every bound", budget(3, 1 << 20, 100), three, 3},
        {"two files", budget(2, 1 << 20, 100), three, 2},
        {"four nodes: two files of two", budget(3, 1 << 20, 4), three, 2},
        {"a file of more nodes than are left", budget(4, 1 << 20, 30), InlineOf("big.wrl") + three,
         3},
        {"bytes read", budget(3, kVrml.size() + kBox.size(), 100), three, 1},
        {"inflated bytes", budget(3, 2 << 20, 100), InlineOf("bomb.wrl.gz") + InlineOf("a.wrl"), 1},
    };
    for (const auto& c : cases) {
        World world(folder.Path(), c.budget);
        EXPECT_EQ(c.nItems, world.Compile(c.scene).items.size()) << c.what;
    }
}

// The time part of the budget, made deterministic by a budget of 1 ms: a world reads files
// only while less than its budget is spent, so the first of many slow files is read, and the
// time it takes, far more than 1 ms, stops the rest, which a larger budget reads.
TEST(SceneFiles, TheTimeBudgetStopsAWorldOfSlowFiles) {
    const TempFolder folder(L"velmora_files_time");
    // Ten thousand nodes to build: far more than 1 ms on any machine.
    constexpr size_t kShapes = 5'000, kFiles = 4;
    const std::string slow = kVrml + Repeated(kShapes, [](size_t) { return kBox; });
    for (size_t i = 0; i < kFiles; ++i)
        folder.Write(L"slow" + std::to_wstring(i) + L".wrl", slow);
    const std::string scene =
        Repeated(kFiles, [](size_t i) { return InlineOf("slow" + std::to_string(i) + ".wrl"); });
    const auto budget = [](std::chrono::milliseconds time) {
        return SceneFileBudget{1024, uint64_t{1} << 30, 1'000'000, time};
    };
    const struct {
        const char* what;
        std::chrono::milliseconds time;
        size_t nItems;
    } cases[] = {
        {"a minute: every file", std::chrono::milliseconds(60'000), kFiles * kShapes},
        {"1 ms: the first file", std::chrono::milliseconds(1), kShapes},
        {"no time at all: nothing", std::chrono::milliseconds(0), 0},
    };
    for (const auto& c : cases) {
        World world(folder.Path(), budget(c.time));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.nItems, world.Compile(scene).items.size()) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
    }
}

TEST(SceneFiles, ANewWorldHasTheWholeBudgetAgain) {
    const TempFolder folder(L"velmora_files_worlds");
    folder.Write(L"a.wrl", kVrml + kBox);
    folder.Write(L"b.wrl", kVrml + kBox);
    CComPtr<IEngine> spEngine;
    ASSERT_EQ(S_OK, CreateStandinEngine(&spEngine));
    SceneCompiler compiler(spEngine, folder.Path(),
                           SceneFileBudget{1, 1 << 20, 100, std::chrono::seconds(60)});
    const auto roots = [&](const std::string& text) {
        return ModelFromText(spEngine, kVrml + text);
    };
    const auto first = roots(InlineOf("a.wrl"));
    EXPECT_EQ(1u, compiler.Compile(first, {}).items.size());
    // The same world: the budget's one file is spent.
    auto more = first;
    for (const auto& spRoot : roots(InlineOf("b.wrl")))
        more.push_back(spRoot);
    EXPECT_EQ(1u, compiler.Compile(more, {}).items.size());
    // Every root replaced: another world.
    EXPECT_EQ(1u, compiler.Compile(roots(InlineOf("b.wrl")), {}).items.size());
}
