// Walks the scene graph and flattens it into a draw list: grouping nodes become world
// matrices, Switch and LOD pick their child, Inline files are read, Shapes become draw items
// with their meshes, appearance and lights. Meshes, textures and inlined scenes are kept
// between walks and rebuilt only when one of their nodes was written; what the scene no longer
// holds is let go at the end of each walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DrawList.h"
#include "SceneFiles.h"
#include "SceneReader.h"

namespace standin {

// Where the scene is seen from, in world space: LOD and Billboard depend on it.
struct ViewerPosition {
    glm::vec3 eye{0, 0, 10};
    glm::vec3 up{0, 1, 0};
};

class SceneCompiler {
public:
    // pEngine (borrowed, may be null) tells which Viewpoint, NavigationInfo, Background and Fog
    // are bound, and reads Inline files; their relative urls, and those of
    // textures, are taken from baseFolder outside Inline files. The files a world reads share
    // budget; a world starts again when a walk finds none of the last walk's roots.
    SceneCompiler(IEngine* pEngine, std::wstring baseFolder, SceneFileBudget budget = {});

    DrawList Compile(const std::vector<CComPtr<INodeObject>>& roots, const ViewerPosition& viewer);

    // Meshes, textures and inlined scenes held now.
    size_t CachedCount() const noexcept;

private:
    struct Walk;
    template <class T> struct Cached {
        uint64_t nKey;
        T value;
        CComPtr<INodeObject> spNode; // keeps the key's node alive while the entry lives
        uint32_t nLastWalk;
    };
    template <class T> using Cache = std::unordered_map<INodeObject*, Cached<T>>;

    void VisitChildren(const std::vector<CComPtr<INodeObject>>& children, Walk& walk);
    void Visit(INodeObject* pNode, Walk& walk);
    void VisitGrouping(const SceneNode& node, Walk& walk);
    // What the bound Viewpoint, NavigationInfo, Background and Fog give the list.
    void AddBoundNodes(Walk& walk);
    // The first image of each panorama field that loads.
    void LoadPanorama(const SceneNode& background, const std::wstring& folder,
                      BackgroundSphere& sphere);
    void AddLight(const SceneNode& node, Walk& walk);
    void AddShape(const SceneNode& node, Walk& walk);
    std::shared_ptr<const Mesh> MeshOf(const SceneNode& geometry);
    std::shared_ptr<const TextureImage> TextureOf(const SceneNode& texture,
                                                  const std::wstring& folder);
    const std::shared_ptr<const InlineModel>& InlineOf(const SceneNode& node,
                                                       const std::wstring& folder);
    template <class T, class Make>
    const T& Lookup(Cache<T>& cache, const SceneNode& node, uint64_t nKey, Make make);

    IEngine* m_pEngine;
    std::wstring m_baseFolder;
    uint32_t m_nWalk = 0;
    Cache<std::shared_ptr<const Mesh>> m_meshes;
    Cache<std::shared_ptr<const TextureImage>> m_textures;
    Cache<std::shared_ptr<const InlineModel>> m_inlines;
    SceneFiles m_files;
    std::vector<CComPtr<INodeObject>> m_lastRoots;
};

} // namespace standin
