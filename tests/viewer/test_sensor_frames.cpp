// One Transform, two readers: the engine's ProximitySensor frame and the matrix the renderer
// draws with must agree, also for rotations and scales that mean nothing (a zero axis, an angle
// that is not a number, a zero scale, a scaleOrientation).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraBase.h"
#include "viewer/engine/NodeObject.h"
#include "viewer/engine/StandinEngine.h"
#include "viewer/render/SceneCompiler.h"

namespace {

using namespace standin;

// A scene loaded into a fresh engine; its roots as the control would hand them to the renderer.
std::vector<CComPtr<INodeObject>> Load(IEngine* pEngine, const std::string& scene) {
    std::vector<CComPtr<INodeObject>> roots;
    CComPtr<IStream> spStream;
    EXPECT_HRESULT_SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, &spStream));
    EXPECT_HRESULT_SUCCEEDED(
        spStream->Write(scene.data(), static_cast<ULONG>(scene.size()), nullptr));
    EXPECT_HRESULT_SUCCEEDED(spStream->Seek({}, STREAM_SEEK_SET, nullptr));
    CComPtr<IMFNodeObject> spModel;
    CComPtr<INodesCollection> spScene;
    LONG nCount = 0;
    if (FAILED(pEngine->CreateNodesFromStream(spStream, &spModel)) ||
        FAILED(pEngine->get_Nodes(&spScene)) || FAILED(spModel->get_Count(&nCount)))
        return roots;
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spRoot;
        EXPECT_HRESULT_SUCCEEDED(spModel->get_Element(i, &spRoot));
        VARIANT before;
        V_VT(&before) = VT_ERROR;
        V_ERROR(&before) = 0;
        EXPECT_HRESULT_SUCCEEDED(spScene->Add(spRoot, &before));
        roots.push_back(spRoot);
    }
    return roots;
}

TEST(SensorFrames, ProximitySensorSeesTheTransformThatIsDrawn) {
    struct Case {
        const char* pszFields; // of the Transform; 1.#QNAN0 reads as NaN, 1e39 as infinity
        bool bTurnOnly;        // its matrix is a rotation and a uniform scale: compare orientations
    };
    const Case cases[] = {
        {"translation 1 2 3 rotation 1 1 0 0.7 scale 2 2 2 center 0 1 0", true},
        {"translation 1 2 3 rotation 0 0 0 1", true},
        {"translation 1 0 0 rotation 0 1 0 1.#QNAN0", true},
        {"rotation 0 1 0 1e39 center 1 1 1", true},
        {"rotation 1.#QNAN0 0 1 0.5", true},
        {"rotation 0 1 0 0.5 scale 0 1 1", false},
        {"scale 2 0.5 1 scaleOrientation 0 0 1 0.7 center 1 1 0", false},
        {"scale 2 1 1 scaleOrientation 0 0 0 1", false},
        {"scale 3 1 1 scaleOrientation 0 0 1 1.#INF00", false},
        {"rotation 0 1 0 0.5 scale 1 1 0 scaleOrientation 1 2 3 0.9", false},
        {"rotation 0 0 1 -2 scale 0.5 0.5 0.5 scaleOrientation 1 0 0 1", true},
    };
    const glm::vec3 eye{1.5f, 0.25f, -2};
    const Rotation look{{0, 1, 0}, 0.3f};
    for (const Case& c : cases) {
        CVelmoraBase host(nullptr);
        CComPtr<IEngine> spEngine;
        ASSERT_HRESULT_SUCCEEDED(CreateStandinEngine(&spEngine));
        const std::vector<CComPtr<INodeObject>> roots =
            Load(spEngine, std::string("#VRML V2.0 utf8\nTransform { ") + c.pszFields +
                               " children [ ProximitySensor { size 1000 1000 1000 } "
                               "Shape { geometry Box {} } ] }");
        ASSERT_EQ(1u, roots.size()) << c.pszFields;
        NodeObject* pTransform = AsStandinNode(roots[0]);
        ASSERT_TRUE(pTransform) << c.pszFields;
        const int nChildren = pTransform->Type().FindField(std::string_view("children"));
        ASSERT_GE(nChildren, 0);
        CComPtr<INodeObject> spSensor = pTransform->Value(static_cast<size_t>(nChildren)).nodes[0];

        MoveEngineCamera(spEngine, eye, look, 1);
        float position[3] = {};
        float orientation[4] = {};
        ASSERT_TRUE(host.OperatorSFVec3fFieldValue(L"position_changed", spSensor, position, true))
            << c.pszFields;
        ASSERT_TRUE(
            host.OperatorSFRotationFieldValue(L"orientation_changed", spSensor, orientation, true))
            << c.pszFields;

        SceneCompiler compiler(spEngine, std::wstring());
        const DrawList list = compiler.Compile(roots, ViewerPosition{});
        ASSERT_EQ(1u, list.items.size()) << c.pszFields;
        const glm::mat4& world = list.items[0].world;

        // Where the drawn box sees the eye; a transform that flattens space keeps it as it is.
        const glm::vec3 expected = TransformPoint(InverseAffine(world), eye);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[i], position[i], 1e-4f) << c.pszFields << ", component " << i;
        if (!c.bTurnOnly)
            continue;
        // The drawn rotation, from the matrix's columns with the scale taken out.
        const glm::mat3 linear(world);
        const glm::quat turn = glm::quat_cast(glm::mat3(
            glm::normalize(linear[0]), glm::normalize(linear[1]), glm::normalize(linear[2])));
        const glm::vec3 probe{0.3f, -0.7f, 0.2f};
        const glm::vec3 seen =
            ToQuaternion(Rotation{glm::make_vec3(orientation), orientation[3]}) * probe;
        const glm::vec3 drawn = glm::conjugate(turn) * (ToQuaternion(look) * probe);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(drawn[i], seen[i], 1e-4f) << c.pszFields << ", orientation " << i;
    }
}

} // namespace
