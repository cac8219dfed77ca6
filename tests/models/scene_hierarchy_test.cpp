/*
 * Checks how scene objects become a tree of nodes that poses figures. ResolveNodesAMF moves each
 * mesh into the local space of the object with its name, fills in the objects' orientations and
 * builds the hierarchy. AttachFigures then ties parts to nodes by name and takes a reference on
 * each, and Pose writes positions and orientations into the attached parts. Reset or Clear gives
 * the references back, which has to happen before the parts are destroyed. Further tests cover
 * refused scenes, name clashes, very large trees and the linking step by itself.
 */
#include "models/scene_hierarchy.h"

#include <cmath>

#include <gtest/gtest.h>

#include "models/figure.h"
#include "scene_fixtures.h"

using namespace scenetest;

namespace {

constexpr float kPi = 3.14159265f;

// Makes an object with one position key and one rotation key, both at frame 0. The defaults stand
// for no move and no turn. A test that needs another frame, a pivot or morph frames changes the
// result afterwards.
AmfSceneObject Object(const std::string& name, const std::string& parent, Vector3 position = {},
                      Vector3 axis = {0, 0, 1}, float angle = 0.0f) {
    AmfSceneObject o;
    o.name = name;
    o.parentName = parent;
    o.positionKeys = {{0, position}};
    o.rotationKeys = {{0, angle, axis}};
    return o;
}

std::unique_ptr<CFakeFigure> Mesh(const std::string& name, std::vector<Vector3> positions) {
    auto f = std::make_unique<CFakeFigure>();
    f->name = name;
    f->positions = std::move(positions);
    return f;
}

// The caller owns the part through the unique_ptr. The reference count only follows the nodes:
// tests still read it after it has dropped to 0.
std::unique_ptr<CCopiedFigure> Part(const std::string& name) {
    auto f = std::make_unique<CCopiedFigure>();
    f->Init();
    f->SetName(name);
    return f;
}

void ExpectVector(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// Compares component by component, so q and -q count as different although they describe the same
// turn; the sign of the result matters.
void ExpectQuaternion(const Quaternion& q, const Quaternion& e) {
    EXPECT_NEAR(q.w, e.w, 1e-5f);
    EXPECT_NEAR(q.x, e.x, 1e-5f);
    EXPECT_NEAR(q.y, e.y, 1e-5f);
    EXPECT_NEAR(q.z, e.z, 1e-5f);
}

// Components are in the order w, x, y, z and use half the angle: a quarter turn gives about
// (0.7071, 0, 0, 0.7071).
Quaternion AboutZ(float angle) {
    return Quaternion{std::cos(angle / 2), 0.0f, 0.0f, std::sin(angle / 2)};
}

// The order of the factors matters: i * j is k, but j * i is -k. In the last case w is 1*5 - 2*6 -
// 3*7 - 4*8 = -60.
TEST(QuaternionProductTest, HamiltonProduct) {
    const Quaternion i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
    ExpectQuaternion(QuaternionProduct(i, j), k);
    ExpectQuaternion(QuaternionProduct(j, i), Quaternion{0, 0, 0, -1});
    ExpectQuaternion(QuaternionProduct(Quaternion{1, 2, 3, 4}, Quaternion{5, 6, 7, 8}),
                     Quaternion{-60, 12, 30, 24});
}

TEST(SceneNodes, OneObjectEndsAtTheOriginTurnedBackByItsFirstRotation) {
    CFakeFigureArray meshes;
    meshes.push_back(Mesh("Hut", {{6, 6, 7}, {5, 6, 7}}));
    // The axis has length 2 on purpose: the turn must come out the same as for a unit axis.
    std::vector<AmfSceneObject> objects{Object("Hut", "", {5, 6, 7}, {0, 0, 2}, kPi / 2)};
    objects[0].morphFrames = {{0, {{1, 1, 1}, {2, 2, 2}}}};
    CSceneHierarchy hierarchy;
    EXPECT_EQ(ResolveNodesAMF(meshes, objects, 4, hierarchy), 1);

    // Into local space: R(q)(v - p), q a quarter turn about z.
    ExpectVector(meshes[0]->positions[0], 0, 1, 0);
    // The first vertex is (1, 0, 0) from the object's position, and a quarter turn takes it to (0,
    // 1, 0). The second lies on the position itself and becomes the origin.
    ExpectVector(meshes[0]->positions[1], 0, 0, 0);
    ExpectQuaternion(objects[0].initialOrientation, AboutZ(-kPi / 2));
    ExpectQuaternion(objects[0].restOrientation, AboutZ(kPi / 2));

    auto part = Part("Hut");
    hierarchy.AttachFigures({part.get()});
    hierarchy.Pose();
    ASSERT_NE(hierarchy.GetRoot(), nullptr);
    EXPECT_EQ(hierarchy.GetRoot()->figure, part.get());
    EXPECT_EQ(part->GetRefCount(), 1);
    ExpectVector(part->GetLocalPosition(), 0, 0, 0);
    ExpectQuaternion(part->GetLocalOrientation(), AboutZ(-kPi / 2));
    // The posed mesh stands where the scene had it, less the object's position.
    Vector3 world;
    // The part's orientation undoes the turn put into the mesh: (0, 1, 0) turned back a quarter is
    // (1, 0, 0), which equals (6, 6, 7) - (5, 6, 7).
    QuaternionRotateVector(world, part->GetLocalOrientation(), meshes[0]->positions[0]);
    ExpectVector(world, 1, 0, 0);
    // Morph offsets: zeros, one per vertex of the first morph frame.
    ASSERT_EQ(part->GetVertexOffsetCount(), 2);
    ExpectVector(part->GetVertexOffsets()[1], 0, 0, 0);

    hierarchy.Reset();
    EXPECT_EQ(part->GetRefCount(), 0);
}

TEST(SceneNodes, AFirstRotationKeyAfterFrameZeroLeavesTheIdentity) {
    CFakeFigureArray meshes;
    meshes.push_back(Mesh("A", {{3, 0, 0}}));
    std::vector<AmfSceneObject> objects{Object("A", "", {1, 0, 0}, {0, 0, 1}, kPi / 2)};
    // Only a key at frame 0 counts as the initial rotation. With the key at frame 2 the mesh is
    // just shifted, 3 - 1 = 2, and the quarter turn leaves no trace in the angle or the
    // orientation.
    objects[0].rotationKeys[0].frame = 2;
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    ExpectVector(meshes[0]->positions[0], 2, 0, 0);
    ExpectQuaternion(objects[0].initialOrientation, kIdentityQuaternion);
    EXPECT_EQ(objects[0].firstRotationAngle, 0.0f);
}

TEST(SceneNodes, AChildOfAnUnturnedParentKeepsItsOwnTurnAndRelativePlace) {
    CFakeFigureArray meshes;
    meshes.push_back(Mesh("Root", {{1, 0, 0}}));
    meshes.push_back(Mesh("Door", {{4, 0, 0}}));
    std::vector<AmfSceneObject> objects{Object("Root", "", {1, 0, 0}),
                                        Object("Door", "Root", {4, 0, 0}, {0, 0, 1}, kPi / 2)};
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    // Declared after the hierarchy, so they are destroyed before it; that is why the nodes must
    // let go of them at the end of the test.
    auto root = Part("Root"), door = Part("Door");
    hierarchy.AttachFigures({root.get(), door.get()});
    hierarchy.Pose();

    const CSceneNode* node = hierarchy.GetRoot();
    ASSERT_EQ(node->children.size(), 1u);
    const CSceneNode* child = node->children[0].get();
    EXPECT_EQ(child->parent, node);
    // The root has no turn, so the offset is the plain difference of the scene positions, 4 - 1 =
    // 3.
    ExpectVector(child->offset, 3, 0, 0);
    ExpectVector(child->restPosition, 3, 0, 0);
    ExpectVector(door->GetLocalPosition(), 3, 0, 0);
    ExpectQuaternion(door->GetLocalOrientation(), AboutZ(-kPi / 2));
    ExpectQuaternion(root->GetLocalOrientation(), kIdentityQuaternion);
    hierarchy.Clear(); // the nodes hold references to the parts
}

TEST(SceneNodes, AChildTurnedLikeItsParentHasNoTurnOfItsOwn) {
    CFakeFigureArray meshes;
    // Both turn a quarter about z, the child with an axis of length 3, so the relative turn is
    // none.
    std::vector<AmfSceneObject> objects{Object("Root", "", {0, 0, 0}, {0, 0, 1}, kPi / 2),
                                        Object("Arm", "Root", {0, 2, 0}, {0, 0, 3}, kPi / 2)};
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    const CSceneNode* arm = hierarchy.GetRoot()->children[0].get();
    ExpectQuaternion(arm->rotations[0].rotation, kIdentityQuaternion);
    // The offset is the scene difference turned by the parent's inverse rest turn.
    ExpectVector(arm->offset, 2, 0, 0);
    ExpectQuaternion(arm->restOrientation, kIdentityQuaternion);
    // A child turned a further quarter: its entry turns back by that quarter.
    objects[1].rotationKeys[0].angle = kPi;
    // Build alone picks up the changed key. The child is fetched again from the root, because the
    // earlier pointer belongs to the tree built before.
    hierarchy.Build(objects, 0, 0);
    ExpectQuaternion(hierarchy.GetRoot()->children[0]->rotations[0].rotation, AboutZ(-kPi / 2));
}

TEST(SceneNodes, AnObjectWithAMissingParentGetsNoNode) {
    CFakeFigureArray meshes;
    meshes.push_back(Mesh("Root", {}));
    meshes.push_back(Mesh("Lost", {{2, 0, 0}}));
    std::vector<AmfSceneObject> objects{Object("Root", ""), Object("Lost", "Nobody", {1, 0, 0})};
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    EXPECT_TRUE(hierarchy.GetRoot()->children.empty());
    // Its mesh still went into its object's local space.
    ExpectVector(meshes[1]->positions[0], 1, 0, 0);
    auto lost = Part("Lost");
    // A marker position: without a node the part is neither attached nor posed, so it must still
    // be there after Pose.
    lost->SetLocalPosition({9, 9, 9});
    hierarchy.AttachFigures({lost.get()});
    hierarchy.Pose();
    EXPECT_EQ(lost->GetRefCount(), 0);
    ExpectVector(lost->GetLocalPosition(), 9, 9, 9);
}

TEST(SceneNodes, OnlyTheFirstPartWithANodesNameIsAttached) {
    CFakeFigureArray meshes;
    std::vector<AmfSceneObject> objects{Object("Hut", "")};
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    // Two parts with the same name compete for one node; the earlier one in the list wins and the
    // other gets no reference.
    auto first = Part("Hut"), second = Part("Hut");
    hierarchy.AttachFigures({first.get(), second.get()});
    EXPECT_EQ(hierarchy.GetRoot()->figure, first.get());
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 0);
    // Attaching again does not count twice.
    hierarchy.AttachFigures({first.get()});
    EXPECT_EQ(first->GetRefCount(), 1);
    hierarchy.Clear();
    EXPECT_EQ(first->GetRefCount(), 0);
}

TEST(SceneNodes, DataFaultsAreRefusedWithTheirTextsAndLeaveNoTree) {
    FatalAndBoxes guard;
    struct Case {
        const char* name;
        std::vector<AmfSceneObject> objects;
        const char* expected;
    };
    std::vector<AmfSceneObject> late{Object("A", "")};
    late[0].positionKeys[0].frame = 1;
    // The format signs in the name must come out unchanged in the error text, which shows that
    // names are not used as format strings.
    std::vector<AmfSceneObject> pivot{Object("Root", ""), Object("Bad %s%n", "Root")};
    pivot[1].pivot = {1.5f, 0.0f, -2.0f};
    std::vector<AmfSceneObject> rootPivot{Object("Root", ""), Object("Child", "Root")};
    rootPivot[0].pivot = {0.0f, 0.25f, 0.0f};
    const Case cases[] = {
        {"late", late, "ResolveNodesAMF.\n This version requires start from position 0 !\n"},
        {"cycle", {Object("A", "B"), Object("B", "A")}, "Can't find top-level object in hierarchy\n"},
        {"pivot", pivot, "node Bad %s%n have NONULL pivot\nx = 1.5\ty = 0\tz = -2\n"},
        {"root pivot", rootPivot, "node Root have NONULL pivot\nx = 0\ty = 0.25\tz = 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeFigureArray meshes;
        CSceneHierarchy hierarchy;
        // A tree from an earlier scene does not survive the refusal.
        std::vector<AmfSceneObject> good{Object("Old", "")};
        // A tree is built first, so the null root checked below proves that the refusal removed
        // it.
        ASSERT_EQ(ResolveNodesAMF(meshes, good, 0, hierarchy), 1);
        ASSERT_NE(hierarchy.GetRoot(), nullptr);
        // Worked on as a copy, because ResolveNodesAMF writes into the objects and the cases are
        // const.
        std::vector<AmfSceneObject> objects = c.objects;
        std::string error;
        // With an error string passed in, a refusal is reported by the result 0 and the text
        // alone: no fatal report is thrown and no message box is shown.
        EXPECT_EQ(FatalText([&] { EXPECT_EQ(ResolveNodesAMF(meshes, objects, 0, hierarchy, &error), 0); }), "");
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(hierarchy.GetRoot(), nullptr);
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST(SceneNodes, CyclesAndDuplicateNamesEnd) {
    // "Root" appears twice; the second names "Mid" as parent, and "Mid" is a
    // child of every "Root": each object is used once.
    std::vector<AmfSceneObject> objects{Object("Root", ""), Object("Mid", "Root"), Object("Root", "Mid"),
                                        Object("Self", "Self")};
    CFakeFigureArray meshes;
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    const CSceneNode* root = hierarchy.GetRoot();
    // "Mid" is used up by the first "Root", so the second "Root" below it ends without children.
    // "Self" names itself as parent and is never reached from the root.
    ASSERT_EQ(root->children.size(), 1u);
    const CSceneNode* mid = root->children[0].get();
    EXPECT_EQ(mid->name, "Mid");
    ASSERT_EQ(mid->children.size(), 1u);
    EXPECT_EQ(mid->children[0]->name, "Root");
    EXPECT_TRUE(mid->children[0]->children.empty());

    // A nameless top-level object is its own child by name.
    std::vector<AmfSceneObject> nameless{Object("", ""), Object("Leaf", "")};
    nameless[1].parentName = "";
    nameless.pop_back();
    ResolveNodesAMF(meshes, nameless, 0, hierarchy);
    EXPECT_TRUE(hierarchy.GetRoot()->children.empty());
}

TEST(SceneNodes, ManyObjectsSharingANameShareOneChildList) {
    // 20,000 objects named "X" under the root and 20,000 naming "X" as their
    // parent: every "Y" hangs under the first "X".
    const int n = 20000;
    std::vector<AmfSceneObject> objects{Object("Root", "")};
    for (int i = 0; i < n; ++i)
        objects.push_back(Object("X", "Root"));
    for (int i = 0; i < n; ++i)
        objects.push_back(Object("Y" + std::to_string(i), "X"));
    CFakeFigureArray meshes;
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    const CSceneNode* root = hierarchy.GetRoot();
    ASSERT_EQ(root->children.size(), std::size_t(n));
    EXPECT_EQ(root->children[0]->children.size(), std::size_t(n));
    // Children keep the order of the objects, so the last is "Y19999". The second "X" finds none
    // left.
    EXPECT_EQ(root->children[0]->children[n - 1]->name, "Y" + std::to_string(n - 1));
    EXPECT_TRUE(root->children[1]->children.empty());
}

TEST(SceneNodes, ObjectsWithoutKeysAndZeroAxesStayFinite) {
    // The root has no keys at all and counts as standing unturned at the origin, so the child
    // keeps (1, 2, 3) as its place.
    AmfSceneObject root;
    root.name = "Root";
    // An axis of zero length has no direction, and scaling it to unit length would divide by zero.
    // The angle of 1 must be ignored and the identity used.
    AmfSceneObject child = Object("Child", "Root", {1, 2, 3}, {0, 0, 0}, 1.0f);
    std::vector<AmfSceneObject> objects{root, child};
    CFakeFigureArray meshes;
    meshes.push_back(Mesh("Child", {{2, 2, 3}}));
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    ExpectVector(meshes[0]->positions[0], 1, 0, 0);
    auto part = Part("Child");
    hierarchy.AttachFigures({part.get()});
    hierarchy.Pose();
    ExpectVector(part->GetLocalPosition(), 1, 2, 3);
    const Quaternion q = part->GetLocalOrientation();
    EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    ExpectQuaternion(q, kIdentityQuaternion);
    EXPECT_EQ(part->GetVertexOffsetCount(), 0);
    hierarchy.Clear();
}

TEST(SceneNodes, ADeepChainIsBuiltPosedAndDeletedWithoutRecursion) {
    // With one stack frame per level, building, posing or deleting a chain this deep could exhaust
    // the stack.
    const int depth = 50000;
    std::vector<AmfSceneObject> objects;
    objects.reserve(depth);
    for (int i = 0; i < depth; ++i)
        objects.push_back(
            Object("n" + std::to_string(i), i ? "n" + std::to_string(i - 1) : "", {float(i), 0, 0}));
    CFakeFigureArray meshes;
    CSceneHierarchy hierarchy;
    ResolveNodesAMF(meshes, objects, 0, hierarchy);
    auto last = Part("n" + std::to_string(depth - 1));
    hierarchy.AttachFigures({last.get()});
    hierarchy.Pose();
    // Each object stands 1 further along x than its parent, and Pose adds the offsets up from the
    // root, so the last part ends at 49,999 rather than at 1.
    ExpectVector(last->GetLocalPosition(), float(depth - 1), 0, 0);
    hierarchy.Clear();
    EXPECT_EQ(last->GetRefCount(), 0);
}

// "A" and "B" are both top-level and the result is the index of the later one, 1. Children are
// stored as indices into the same vector.
TEST(SceneNodes, LinkingGivesTheLastTopLevelObjectAndRestsOnlyItsSubtree) {
    std::vector<AmfSceneObject> objects{Object("A", ""), Object("B", ""), Object("C", "B"), Object("D", "A")};
    for (std::size_t i = 0; i < objects.size(); ++i)
        objects[i].initialPosition = {float(i + 1), 0, 0};
    EXPECT_EQ(LinkHierarchyAMF(objects), 1);
    EXPECT_EQ(objects[1].children, std::vector<int>{2});
    EXPECT_EQ(objects[0].children, std::vector<int>{3});
    // "C" lies under the returned object and takes its own initial position, 3, as rest position.
    // "D" lies under "A", so its rest position stays zero although its initial one is 4.
    ExpectVector(objects[2].restPosition, 3, 0, 0);
    ExpectVector(objects[3].restPosition, 0, 0, 0);
    std::vector<AmfSceneObject> none{Object("A", "B")};
    // The only object names a parent that does not exist, so there is no top-level object and the
    // result is -1.
    EXPECT_EQ(LinkHierarchyAMF(none), -1);
}

} // namespace
