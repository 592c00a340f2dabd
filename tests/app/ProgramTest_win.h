#pragma once
// A test of the real program: each case starts from a clean profile and data folder, starts
// Tovrel.exe with Launch(), and ends with the program gone and the state cleaned again.
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <memory>

namespace uidriver {

class CProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void Launch() {
        m_app = std::make_unique<CTovrelProcess>();
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        ASSERT_NE(m_app->WaitMainWindow(30000), nullptr) << "no shown main dialog within 30 s";
    }

    std::unique_ptr<CTovrelProcess> m_app;
};

}  // namespace uidriver
