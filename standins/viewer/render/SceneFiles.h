// The files one world reads from disk: Inline models and texture images, each file read once
// while the world holds it (two spellings of one path are one file), all of them under one
// budget, so that a model cannot make the viewer read, inflate or build without end through
// many Inlines of large, compressed or self-including files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DrawList.h"
#include "ViewerInterfaces.h"
#include "atl/AtlComPtr.h"

namespace standin {

// What the files of one world may cost together. A file that would take the world past one
// of these is not read (or, for nodes, not kept), and draws nothing.
struct SceneFileBudget {
    size_t nFiles = 1024;                   // Inline and texture files read
    uint64_t nBytes = uint64_t{512} << 20;  // read from disk, plus the text gzip inflates to
    size_t nNodes = 2'000'000;              // nodes built from Inline files
    std::chrono::milliseconds time{20'000}; // spent reading, inflating, building, decoding
};

// The roots an Inline file holds, the file's full path, and the key every spelling of that
// path shares.
struct InlineModel {
    std::vector<CComPtr<INodeObject>> roots;
    std::wstring file;
    std::wstring key;
};

class SceneFiles {
public:
    SceneFiles(IEngine* pEngine, SceneFileBudget budget) noexcept
        : m_pEngine(pEngine), m_budget(budget) {}

    // The world starts again: what was read is forgotten (it lives on while drawn) and the
    // budget is whole again.
    void NewWorld();

    // The model of the VRML file at path; null when the file is refused, missing, not VRML or
    // over the budget.
    std::shared_ptr<const InlineModel> Model(const std::wstring& path);
    // The image of the texture file at path with the given repeat flags; null as for Model.
    std::shared_ptr<const TextureImage> Image(const std::wstring& path, bool bRepeatS,
                                              bool bRepeatT);

private:
    bool MayRead() const noexcept;
    uint64_t BytesLeft() const noexcept;
    void Spend(std::chrono::steady_clock::time_point start);

    IEngine* m_pEngine;
    SceneFileBudget m_budget;
    SceneFileBudget m_spent{0, 0, 0, std::chrono::milliseconds(0)};
    // By key (and repeat flags): what the world read and still holds, and the files that
    // failed, which are not tried again in this world.
    std::map<std::wstring, std::weak_ptr<const InlineModel>> m_models;
    std::map<std::pair<std::wstring, int>, std::weak_ptr<const TextureImage>> m_images;
    std::set<std::wstring> m_failed;
};

} // namespace standin
