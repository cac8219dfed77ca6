/*
 * Tests the base object, the object with a placement and the plain reference-counted class. A base
 * object returns to its manager's pool at its last release, while a reference-counted one deletes
 * itself. A placed object holds a local and a world placement, and its transform calls compute the
 * second from the first. Quaternions are written in the order w, x, y, z throughout.
 */
#include "foundation/base_object.h"

#include <array>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/base_manager.h"
#include "foundation/positioned_object.h"
#include "foundation/ref_counted.h"
#include "foundation/stream.h"

namespace {

class Plain : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override { ++doneCalls; }
    const char* GetClassName() const override { return "Plain"; }
    int GetClassCode() const override { return 7; }
    int doneCalls = 0;
};

class Named : public Plain {
public:
    // Overrides the name alone, to show that the description keeps its own default and does not
    // follow the name.
    const char* GetName() const override { return "named"; }
};

class Placed : public CPositionedObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "Placed"; }
    int GetClassCode() const override { return 8; }
};

class PlainManager : public CBaseManager {
public:
    // Any kind but 1 yields null, which the manager must treat as a failed registration.
    CBaseObject* CreateInstant(int type) override { return type == 1 ? new Plain : nullptr; }
    const char* GetClassName() const override { return "PlainManager"; }
    int GetClassCode() const override { return 99; }
};

TEST(BaseObject, NewObjectDefaults) {
    Plain p;
    EXPECT_EQ(p.GetKey(), -1);
    EXPECT_EQ(p.GetRefCount(), 0);
    EXPECT_EQ(p.GetOwner(), nullptr);
    EXPECT_EQ(p.GetFlags(), 0);
    EXPECT_EQ(p.GetType(), 0);
    EXPECT_EQ(p.GetUserWord(), 0);
    EXPECT_STREQ(p.GetName(), "noname");
    EXPECT_STREQ(p.GetDescription(), "nodesc");
    EXPECT_EQ(p.Segment(), 0);
    Named n;
    EXPECT_STREQ(n.GetName(), "named");
    EXPECT_STREQ(n.GetDescription(), "nodesc");
}

TEST(BaseObject, ReleaseFromTwoThenOneGoesToPool) {
    PlainManager m;
    m.Create(nullptr);
    CBaseObject* o = m.RegisterInstant(1, -1);
    ASSERT_NE(o, nullptr);
    // A registered object starts with no references, so these two calls make the count exactly 2.
    o->AddRef();
    o->AddRef();
    o->Release();
    EXPECT_EQ(o->GetRefCount(), 1);
    EXPECT_EQ(o->GetOwner(), &m);
    EXPECT_EQ(m.FindInstant(1), o);
    o->Release();
    // The pointer is still good here because the pool keeps the object; only its key and owner are
    // gone.
    EXPECT_EQ(o->GetKey(), -1);
    EXPECT_EQ(o->GetOwner(), nullptr);
    EXPECT_EQ(m.FindInstant(1), nullptr);
    EXPECT_EQ(m.GetPooledCount(1), 1);
    EXPECT_EQ(static_cast<Plain*>(o)->doneCalls, 1);
    // A release without a reference leaves the pooled object alone.
    o->Release();
    // The count stays at 0 and does not go negative, and the object is not pooled a second time.
    EXPECT_EQ(o->GetRefCount(), 0);
    EXPECT_EQ(m.GetPooledCount(1), 1);
}

TEST(BaseObject, AssignKeepsKeyCountAndOwner) {
    PlainManager m;
    m.Create(nullptr);
    CBaseObject* target = m.RegisterInstant(1, 42);
    target->AddRef();
    // Never registered, so its kind is 0 and it has no key or owner that could be copied.
    Plain source;
    source.SetFlags(0x55);
    source.SetUserWord(1234);
    target->Assign(source);
    EXPECT_EQ(target->GetFlags(), 0x55);
    EXPECT_EQ(target->GetUserWord(), 1234);
    // The kind is copied along with flags and user word: the target was registered as kind 1 and
    // now reports 0. Key, count and owner tie it to its manager and stay.
    EXPECT_EQ(target->GetType(), 0);
    EXPECT_EQ(target->GetKey(), 42);
    EXPECT_EQ(target->GetRefCount(), 1);
    EXPECT_EQ(target->GetOwner(), &m);
}

TEST(BaseObject, WorldOfOwner) {
    PlainManager m;
    auto* world = reinterpret_cast<CWorld*>(&m); // any distinct address serves as a world handle
    m.Create(world);
    CBaseObject* o = m.RegisterInstant(1, -1);
    // An object stores no world through these calls; the answer is the world its manager was
    // created with.
    EXPECT_EQ(o->GetWorld(), world);
    EXPECT_EQ(o->GetWorldChecked(), world);
    PlainManager noWorld;
    noWorld.Create(nullptr);
    EXPECT_EQ(noWorld.RegisterInstant(1, -1)->GetWorldChecked(), nullptr);
}

TEST(PositionedObject, StartsWithIdentityOrientations) {
    Placed p;
    const Quaternion& l = p.GetLocalOrientation();
    const Quaternion& w = p.GetWorldOrientation();
    EXPECT_EQ((std::array<float, 4>{l.w, l.x, l.y, l.z}), (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ((std::array<float, 4>{w.w, w.x, w.y, w.z}), (std::array<float, 4>{1, 0, 0, 0}));
}

TEST(PositionedObject, IdentityTransformCopiesLocalToWorld) {
    Placed p;
    p.SetLocalPosition({1.5f, -2.0f, 3.25f});
    p.SetLocalOrientation({0.5f, 0.5f, 0.5f, 0.5f});
    // Exact comparison is fair here, since these values pass through an identity rotation and a
    // zero shift without rounding.
    p.TransformBy(kIdentityQuaternion, kZeroVector);
    EXPECT_EQ(p.GetWorldPosition().x, 1.5f);
    EXPECT_EQ(p.GetWorldPosition().y, -2.0f);
    EXPECT_EQ(p.GetWorldPosition().z, 3.25f);
    const Quaternion& w = p.GetWorldOrientation();
    EXPECT_EQ((std::array<float, 4>{w.w, w.x, w.y, w.z}), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(PositionedObject, TransformByQuarterTurnAboutZ) {
    // 90 degrees about +z: (1, 0, 0) goes to (0, 1, 0).
    const float h = std::sqrt(0.5f);
    Placed p;
    p.SetLocalPosition({1, 0, 0});
    // A quaternion holds the half angle, so h is both cos 45 and sin 45. The position is turned
    // first and shifted after: (1,0,0) becomes (0,1,0), then (10,21,30).
    p.TransformBy({h, 0, 0, h}, {10, 20, 30});
    EXPECT_NEAR(p.GetWorldPosition().x, 10.0f, 1e-6);
    EXPECT_NEAR(p.GetWorldPosition().y, 21.0f, 1e-6);
    EXPECT_NEAR(p.GetWorldPosition().z, 30.0f, 1e-6);
    const Quaternion& w = p.GetWorldOrientation();
    EXPECT_NEAR(w.w, h, 1e-7);
    EXPECT_NEAR(w.z, h, 1e-7);
}

TEST(PositionedObject, RotateByMultipliesOnTheLeft) {
    // q = 90 degrees about x, local = 90 degrees about z; q (x) local differs from local (x) q.
    const float h = std::sqrt(0.5f);
    Placed p;
    p.SetLocalOrientation({h, 0, 0, h});
    p.RotateBy({h, h, 0, 0});
    const Quaternion& w = p.GetWorldOrientation();
    // (h,h,0,0) (x) (h,0,0,h) = (0.5, 0.5, -0.5, 0.5)
    EXPECT_NEAR(w.w, 0.5f, 1e-6);
    EXPECT_NEAR(w.x, 0.5f, 1e-6);
    // The sign of y is what tells the order apart: the product taken the other way round gives
    // +0.5 here and the same w, x and z.
    EXPECT_NEAR(w.y, -0.5f, 1e-6);
    EXPECT_NEAR(w.z, 0.5f, 1e-6);
}

TEST(PositionedObject, WorldMatrixRows) {
    Placed p;
    p.SetWorldPosition({4, 5, 6});
    Matrix4 m;
    // Filling with 9 first shows that the call writes all sixteen elements, including the zeros
    // and the final 1.
    std::fill(std::begin(m.m), std::end(m.m), 9.0f);
    p.GetWorldMatrix(m);
    // The position sits in the last row, elements 12 to 14, so the matrix is meant for row vectors
    // multiplied from the left.
    const float expect[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expect[i]) << i;

    // Quarter turn about +z: the object's +y axis (row 1) points along world -x.
    const float h = std::sqrt(0.5f);
    p.SetWorldOrientation({h, 0, 0, h});
    p.GetWorldMatrix(m);
    EXPECT_NEAR(m(1, 0), -1.0f, 1e-6);
    EXPECT_NEAR(m(1, 1), 0.0f, 1e-6);
    EXPECT_NEAR(m(0, 1), 1.0f, 1e-6);
    EXPECT_NEAR(m(2, 2), 1.0f, 1e-6);
}

TEST(PositionedObject, WritePositionReadPositionRoundTrip) {
    Placed a, b;
    // Negative zero equals zero under ==, so the test compares bytes, where a lost sign would
    // show.
    a.SetLocalPosition({1.0f, -0.0f, 1e-30f});
    a.SetLocalOrientation({0.1f, 0.2f, 0.3f, 0.4f});
    a.SetWorldPosition({7, 7, 7});
    CMemoryStream s;
    a.WritePosition(s);
    // Seven floats of 4 bytes: three for the local position and four for the local orientation.
    ASSERT_EQ(s.GetSize(), 28);
    const std::uint8_t head[4] = {0x00, 0x00, 0x80, 0x3F}; // 1.0f, little-endian
    EXPECT_EQ(std::memcmp(s.GetBuffer(), head, 4), 0);
    s.Seek(0);
    b.ReadPosition(s);
    CMemoryStream again;
    b.WritePosition(again);
    EXPECT_EQ(std::memcmp(s.GetBuffer(), again.GetBuffer(), 28), 0);
    EXPECT_EQ(b.GetWorldPosition().x, 0.0f); // the world placement is not carried
}

TEST(PositionedObject, ShortReadLeavesPlacement) {
    Placed p;
    p.SetLocalPosition({3, 3, 3});
    CMemoryStream s;
    s.WriteFloat(1.0f);
    s.Seek(0);
    p.ReadPosition(s);
    // The stream holds 4 of the 28 bytes needed. The x it could supply, 1, is not taken over, so a
    // short read never leaves a half-changed placement.
    EXPECT_FALSE(s.IsGood());
    EXPECT_EQ(p.GetLocalPosition().x, 3.0f);
}

class Counted : public CRefCounted {
public:
    // The counter belongs to the caller and must outlive the object, because the destructor writes
    // to it.
    explicit Counted(int* deleted) : deleted_(deleted) {}
    ~Counted() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(RefCounted, DeletedAtZero) {
    int deleted = 0;
    auto* c = new Counted(&deleted);
    c->AddRef();
    c->AddRef();
    // The count starts at 0 and the two AddRef calls make it 2, so this first release leaves one
    // reference and c can still be read.
    ReleaseRefCounted32(c);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(c->GetRefCount(), 1);
    ReleaseRefCounted32(c);
    EXPECT_EQ(deleted, 1);
    // Releasing null is allowed and does nothing, so callers need no check of their own.
    ReleaseRefCounted32(nullptr);
}

} // namespace
