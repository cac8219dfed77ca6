// Shared fixtures of the model tests: a figure manager over packs written at
// test time, a recording drawing-half factory and a recording animation owner.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/settings.h"
#include "foundation/base_manager.h"
#include "foundation/error_report.h"
#include "models/animation_system.h"
#include "models/figure_manager.h"
#include "models/figure_half.h"
#include "test_support.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"

namespace modeltest {

// A half that draws nothing: Init reports success with 1, and Done only drops the link to the
// figure.
class FakeFigureHalf : public CFigureSpecific {
public:
    int Init() override { return 1; }
    void Done() override { figure_ = nullptr; }
    const char* GetClassName() const override { return "FakeFigureHalf"; }
    int GetClassCode() const override { return 54; }
};

// Stands in for the client world's half factory: makes kind-69 halves.
class FakeHalfManager : public CBaseManager, public CFigureHalfFactory {
public:
    CBaseObject* CreateInstant(int type) override { return type == 69 ? new FakeFigureHalf : nullptr; }
    const char* GetClassName() const override { return "FakeHalfManager"; }
    int GetClassCode() const override { return 901; }
    CFigureSpecific* RegisterFigureHalf() override {
        // Counted before the half is made, so the number covers calls that end in null too.
        ++requests;
        return dynamic_cast<CFigureSpecific*>(RegisterInstant(69, -1));
    }
    int requests = 0;
};

class FakeOwner : public CAnimationOwner {
public:
    std::string GetModelName() const override { return model; }
    void GetBuildCoefficients(float& a, float& b, float& c) const override {
        a = coefficients[0];
        b = coefficients[1];
        c = coefficients[2];
    }
    Vector3 GetRootOffset() const override { return rootOffset; }
    float GetSizeFactor(float coefficient) override {
        // Queries are kept in call order, so a test can check which coefficients were asked for;
        // the answer is the same fixed factor whatever the coefficient.
        sizeFactorQueries.push_back(coefficient);
        return sizeFactor;
    }

    std::string model = "hero";
    float coefficients[3] = {0, 0, 0};
    Vector3 rootOffset{0, 0, 0};
    float sizeFactor = 1.0f;
    std::vector<float> sizeFactorQueries;
};

// Writes the packs, points the resources path at them and starts a manager.
class FigurePackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old handler and path are saved for TearDown, because both outlive the test and would
        // otherwise carry over into the next one.
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        previousPath_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
    }
    void TearDown() override {
        // The manager is destroyed first, while the path and the handler it ran under are still in
        // force.
        manager_.reset();
        GetSettings().resourcesPath = previousPath_;
        SetFatalHandler(previousHandler_);
    }

    // Writes figures.res from `figures` and a menus.res holding `menus`.
    void WritePacks(const reswriter::ResPackWriter& figures, const figurewriter::Bytes& menus) {
        figures.WriteFile(dir_.file("figures.res"));
        reswriter::ResPackWriter pack;
        pack.Add("menus.reg", menus);
        pack.WriteFile(dir_.file("menus.res"));
    }
    void WritePacks(const reswriter::ResPackWriter& figures) {
        WritePacks(figures, figurewriter::WriteMenuRects());
    }

    // The half factory is set before Create, so it is already there while the manager starts. A
    // failed start marks the test as failed but does not stop it: the caller still gets a
    // reference to the manager. Call this after WritePacks.
    CFigureManager& StartManager() {
        manager_ = std::make_unique<CFigureManager>();
        manager_->SetHalfFactory(&halves_);
        if (!manager_->Create(nullptr))
            ADD_FAILURE() << "the figure manager did not start";
        return *manager_;
    }

    testsupport::TempDir dir_;
    // Declared before manager_ and therefore destroyed after it, since the manager is given this
    // object's address.
    FakeHalfManager halves_;
    std::unique_ptr<CFigureManager> manager_;
    FatalHandler previousHandler_ = nullptr;
    std::string previousPath_;
};

// Gives every coordinate in the block a different value, so a swapped axis or vertex shows up.
// Block(0) has x 0 to 3, y 10 to 13 and z 20 to 23.
inline figurewriter::PosBlock Block(float base) {
    figurewriter::PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = base + float(j);
        b.y[j] = base + 10.0f + float(j);
        b.z[j] = base + 20.0f + float(j);
    }
    return b;
}

} // namespace modeltest
