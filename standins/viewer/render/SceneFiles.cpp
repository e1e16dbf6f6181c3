/*
 * Reads the Inline models and texture images of one world from local files, all charged to one
 * budget of files, bytes, nodes and time. Model and Image each pass the path through
 * CanonicalPath, key it in upper case, and return any model or image something still holds through
 * the weak pointer. Otherwise they read, inflate or decode the file and charge the cost. A key
 * that fails once, for any reason, is refused until NewWorld clears the records and the spent
 * totals.
 */
#include "SceneFiles.h"

#include <windows.h>

#include <algorithm>

#include "SceneReader.h"
#include "TextureImages.h"
#include "engine/GzipData.h"
#include "engine/LocalFiles.h"

namespace standin {

namespace {

// One Inline file inflates to 1 GiB at most, as the engine's own loads do.
constexpr uint64_t kMaxInflatedBytes = uint64_t{1} << 30;

// The key every spelling of a file's path shares; empty when the path cannot be resolved.
std::wstring KeyOf(const std::wstring& fullPath) {
    // Upper-casing gives paths that differ only in letter case one key; an empty path gives an
    // empty key, which callers refuse.
    std::wstring key = fullPath;
    ::CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

} // namespace

void SceneFiles::NewWorld() {
    m_spent = SceneFileBudget{0, 0, 0, std::chrono::milliseconds(0)};
    m_models.clear();
    m_images.clear();
    m_failed.clear();
}

bool SceneFiles::MayRead() const noexcept {
    return m_spent.nFiles < m_budget.nFiles && m_spent.nBytes < m_budget.nBytes &&
           m_spent.nNodes < m_budget.nNodes && m_spent.time < m_budget.time;
}

uint64_t SceneFiles::BytesLeft() const noexcept {
    return m_budget.nBytes - std::min(m_spent.nBytes, m_budget.nBytes);
}

// Called after every read that was tried, failed or not, so broken files also use up the file
// count and the time.
void SceneFiles::Spend(std::chrono::steady_clock::time_point start) {
    ++m_spent.nFiles;
    m_spent.time += std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
}

std::shared_ptr<const InlineModel> SceneFiles::Model(const std::wstring& path) {
    const std::wstring file = CanonicalPath(path);
    const std::wstring key = KeyOf(file);
    if (key.empty() || m_failed.count(key))
        return nullptr;
    // operator[] adds an empty entry for a new key, and lock() then gives null, as it does for a
    // model no caller holds any more; either way the file is read again.
    std::weak_ptr<const InlineModel>& held = m_models[key];
    if (std::shared_ptr<const InlineModel> spModel = held.lock())
        return spModel;
    if (!m_pEngine || !MayRead()) {
        m_failed.insert(key);
        return nullptr;
    }
    const auto start = std::chrono::steady_clock::now();
    auto spModel = std::make_shared<InlineModel>();
    std::string bytes;
    if (ReadLocalFile(file, static_cast<size_t>(std::min<uint64_t>(BytesLeft(), SIZE_MAX)),
                      bytes) == FileRead::Ok) {
        m_spent.nBytes += bytes.size();
        bool bReadable = true;
        if (IsGzip(bytes)) {
            std::string text;
            // The inflated text may take only what the byte budget has left after the compressed
            // bytes, and never more than 1 GiB; any result but Ok leaves the file unreadable.
            bReadable = Gunzip(bytes, static_cast<size_t>(std::min(BytesLeft(), kMaxInflatedBytes)),
                               text) == GunzipResult::Ok;
            m_spent.nBytes += text.size();
            bytes = std::move(text);
        }
        if (bReadable) {
            spModel->roots = ModelFromText(m_pEngine, std::move(bytes));
            // CountNodes stops once it passes the remaining node budget, so a count above it means
            // the model is too large. With 100 nodes left, a count of 101 drops all roots and the
            // file fails.
            const size_t nNodes = CountNodes(
                spModel->roots, m_budget.nNodes - std::min(m_spent.nNodes, m_budget.nNodes));
            if (nNodes > m_budget.nNodes - m_spent.nNodes)
                spModel->roots.clear();
            else
                m_spent.nNodes += nNodes;
        }
    }
    Spend(start);
    if (spModel->roots.empty()) {
        m_failed.insert(key);
        return nullptr;
    }
    spModel->file = file;
    spModel->key = key;
    held = spModel;
    return spModel;
}

std::shared_ptr<const TextureImage> SceneFiles::Image(const std::wstring& path, bool bRepeatS,
                                                      bool bRepeatT) {
    const std::wstring file = CanonicalPath(path);
    const std::wstring key = KeyOf(file);
    if (key.empty() || m_failed.count(key))
        return nullptr;
    std::weak_ptr<const TextureImage>& held =
        m_images[{key, (bRepeatS ? 1 : 0) | (bRepeatT ? 2 : 0)}];
    if (std::shared_ptr<const TextureImage> spImage = held.lock())
        return spImage;
    if (!MayRead()) {
        m_failed.insert(key);
        return nullptr;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string bytes;
    std::shared_ptr<TextureImage> spImage;
    if (ReadLocalFile(file,
                      static_cast<size_t>(std::min<uint64_t>(BytesLeft(), kMaxImageFileBytes)),
                      bytes) == FileRead::Ok) {
        m_spent.nBytes += bytes.size();
        spImage = DecodeImage(bytes);
    }
    Spend(start);
    if (!spImage) {
        m_failed.insert(key);
        return nullptr;
    }
    spImage->bRepeatS = bRepeatS;
    spImage->bRepeatT = bRepeatT;
    held = spImage;
    return spImage;
}

} // namespace standin
