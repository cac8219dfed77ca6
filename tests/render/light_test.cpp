/*
 * Checks CLight and CLightManager through their public calls, with inputs small enough that the
 * results can be worked out by hand. A light is built with a type, given colour and placement by
 * SetPoint or SetDirectional, optionally limited by SetRange, and then queried through State,
 * GetLuminanceAt or the shading calls. The setup has to come first, because the later results
 * depend on the colour, direction and range it stores. The manager tests cover which type codes
 * yield an object and how the key list changes.
 */
#include <bit>
#include <cfloat>

#include <gtest/gtest.h>

#include "render/light.h"
#include "render/material.h"

namespace {

TEST(Light, ConstructionValues) {
    CLight light(kLightTypePoint);
    const LightState& s = light.State();
    EXPECT_EQ(light.GetType(), kLightTypePoint);
    // The kind is still 0 although the type is already point; SetPoint or SetDirectional fills it
    // in.
    EXPECT_EQ(s.description.kind, 0);
    // This is the largest float below 2^64, so its square stays finite. Comparing bits rather than
    // a decimal literal pins the exact value.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.description.range), 0x5F7FFFFFu);
    EXPECT_EQ(s.description.falloff, 1.0f);
    EXPECT_EQ(s.description.attenuation0, 1.0f);
    EXPECT_EQ(s.description.attenuation1, 0.0f);
    EXPECT_EQ(s.rangeSquared, FLT_MAX);
    // These bits are 2^-128, the rounded reciprocal of FLT_MAX. It is a subnormal number, so
    // flushing subnormals to zero would fail this check.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.reciprocalRangeSquared), 0x00200000u);
    EXPECT_EQ(s.spareWord, 0);
    EXPECT_STREQ(light.GetClassName(), "CLight");
    EXPECT_EQ(light.GetClassCode(), 10);
    EXPECT_EQ(light.Init(), 1);
}

TEST(Light, SetUpOperations) {
    CLight light(kLightTypePoint);
    EXPECT_EQ(light.SetPoint({1, 0.5f, 0.25f}, {3, 4, 5}), 1);
    EXPECT_EQ(light.State().description.kind, kLightKindPoint);
    EXPECT_EQ(light.State().description.diffuse[1], 0.5f);
    EXPECT_EQ(light.State().description.position[2], 5.0f);
    EXPECT_EQ(light.GetLocalPosition().x, 3.0f);
    EXPECT_EQ(light.GetFlags() & CLight::kFlagSetUp, CLight::kFlagSetUp);

    CLight sun;
    EXPECT_EQ(sun.SetDirectional({1, 1, 1}, {5, 5, -8}), 1);
    EXPECT_EQ(sun.State().description.kind, kLightKindDirectional);
    EXPECT_EQ(sun.State().description.direction[2], -8.0f);
    EXPECT_NE(sun.GetLocalOrientation().w, 1.0f); // turned part of the way towards the direction
    // The live flag is set by hand so that Done has something to clear; the set-up flag must
    // survive.
    sun.SetFlags(sun.GetFlags() | CLight::kFlagLive);
    sun.Done();
    EXPECT_EQ(sun.GetFlags() & CLight::kFlagLive, 0);
    EXPECT_EQ(sun.GetFlags() & CLight::kFlagSetUp, CLight::kFlagSetUp);
}

TEST(Light, MaterialProducts) {
    CLight light;
    light.SetDirectional({0.5f, 1, 0.25f}, {0, 0, -1});
    CMaterial material;
    // Description gives a reference, so the copies below write straight into the material that
    // SetMaterialColours reads.
    MaterialDescription& d = material.Description();
    const float diffuse[4] = {0.5f, 0.25f, 1, 0.75f}, specular[4] = {1, 0.5f, 0.5f, 0};
    std::copy(diffuse, diffuse + 4, d.diffuse);
    std::copy(specular, specular + 4, d.specular);
    light.SetMaterialColours(material, 2.0f);
    const LightState& s = light.State();
    EXPECT_EQ(s.diffuseProduct[0], 0.5f); // 2 x 0.5 x 0.5
    EXPECT_EQ(s.diffuseProduct[1], 0.5f); // 2 x 0.25 x 1
    EXPECT_EQ(s.diffuseProduct[2], 0.5f); // 2 x 1 x 0.25
    // Alpha is the material's own 0.75, not scaled by the factor 2.
    EXPECT_EQ(s.diffuseProduct[3], 0.75f);
    EXPECT_EQ(s.specularProduct[0], 1.0f); // 0.5 x 2 x 1
    EXPECT_EQ(s.specularProduct[1], 1.0f);
    EXPECT_EQ(s.specularProduct[2], 0.25f);
    // Specular alpha comes out as 1 even though the material holds 0 there.
    EXPECT_EQ(s.specularProduct[3], 1.0f);
}

TEST(Light, Luminance) {
    CLight white(kLightTypeDirectional);
    white.SetDirectional({1, 1, 1}, {0, 0, -1});
    EXPECT_NEAR(white.GetLuminanceAt({100, 100, 100}), 1.0f, 1e-6f);

    CLight torch(kLightTypePoint);
    torch.SetPoint({1, 0, 0}, {0, 0, 0});
    torch.SetRange(10);
    // The distance is 5 of a range of 10, so attenuation is 1 - 25/100 = 0.75; pure red weighs
    // 0.3.
    EXPECT_FLOAT_EQ(torch.GetLuminanceAt({3, 4, 0}), 0.75f * 0.3f);
    EXPECT_EQ(torch.GetLuminanceAt({10, 0, 0}), 0.0f);
    EXPECT_EQ(torch.GetLuminanceAt({0, 0, 11}), 0.0f);
}

TEST(Light, ShadeDirectional) {
    CLight light;
    light.SetDirectional({1, 0.5f, 0}, {0, 0, -1});
    const float base[4] = {0.2f, 0.2f, 0.2f, 0.7f};
    float out[4];
    light.ShadeDirectional(out, 0.5f, base, {0, 0, 1});
    // The normal opposes the light's direction, so the surface is fully lit: 0.2 + 0.5 x 1.
    EXPECT_FLOAT_EQ(out[0], 0.7f);
    EXPECT_FLOAT_EQ(out[1], 0.45f);
    EXPECT_FLOAT_EQ(out[2], 0.2f);
    // A lit result has alpha 0, while the unlit one below keeps all of base, alpha included.
    EXPECT_EQ(out[3], 0.0f);
    light.ShadeDirectional(out, 0.5f, base, {0, 0, -1});
    EXPECT_EQ(out[0], 0.2f);
    EXPECT_EQ(out[3], 0.7f);
    light.ShadeDirectional(out, 5.0f, base, {0, 0, 1}); // limited to 1
    EXPECT_EQ(out[0], 1.0f);
}

TEST(Light, ShadePoint) {
    CLight torch(kLightTypePoint);
    torch.SetPoint({1, 0.5f, 0.25f}, {0, 0, 0});
    torch.SetRange(4);
    const float base[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    float out[4];
    torch.ShadePoint(out, 1.0f, base, {0, 0, 1}, {0, 0, 1}, 5.0f); // beyond the range
    EXPECT_EQ(out[0], 0.1f);
    EXPECT_EQ(out[3], 0.5f);
    torch.ShadePoint(out, 0.5f, base, {0, 0, 1}, {0, 0, 1}, 0.0f); // attenuation 1
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.35f);
    EXPECT_EQ(out[3], 0.0f);
    // The last argument is a plain distance: 1 - (2/4)^2 = 0.75, which times green 0.5 adds 0.375.
    torch.ShadePoint(out, 1.0f, base, {0, 0, 1}, {0, 0, 1}, 2.0f); // t = 0.75
    EXPECT_FLOAT_EQ(out[1], 0.1f + 0.375f);
    // Facing away by a . b = -0.5: half the front-facing contribution.
    torch.ShadePoint(out, 0.5f, base, {0, 0, 1}, {0, 0, -0.5f}, 0.0f);
    // 0.1 + 0.25: unlike directional shading, a point light still adds light to a surface turned
    // away.
    EXPECT_FLOAT_EQ(out[0], 0.35f);
}

TEST(LightManager, CreatesOnlyLightTypes) {
    CLightManager manager;
    EXPECT_STREQ(manager.GetClassName(), "CLightManager");
    EXPECT_EQ(manager.GetClassCode(), 41);
    EXPECT_EQ(manager.GetFlagWord(), 1);
    EXPECT_EQ(manager.CreateInstant(47), nullptr);
    CBaseObject* point = manager.CreateInstant(kLightTypePoint);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetType(), kLightTypePoint);
    // The caller owns what CreateInstant returns, whereas the light registered below is not
    // deleted here.
    delete point;
    ASSERT_EQ(manager.Init(), 1);
    auto* light = static_cast<CLight*>(manager.RegisterInstant(kLightTypeDirectional, -1));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetFlags() & CLight::kFlagOff, 0);
    EXPECT_GT(light->GetKey(), 0);
}

TEST(LightManager, LightKeys) {
    CLightManager manager;
    manager.AddLightKey(4);
    manager.AddLightKey(7);
    manager.AddLightKey(4);
    manager.RemoveLightKey(4);
    // Key 4 was added twice, yet one removal leaves none of it. This holds whether the duplicate
    // was refused or both copies were dropped.
    ASSERT_EQ(manager.GetLightKeys().size(), 1u);
    EXPECT_EQ(manager.GetLightKeys()[0], 7);
}

} // namespace
