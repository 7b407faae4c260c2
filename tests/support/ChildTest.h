#pragma once

#include <gtest/gtest.h>

#include <QProcessEnvironment>

namespace earsight::testing {

// Runs the current test again in a child process of this test program, with
// `environment` (a sound server is found through the process's environment,
// which a test does not change under running threads, so a test of another
// server runs in a child). The child tells itself by
// the variable `childMark`, which this sets. Passes when the child's test
// passed; the child's output comes with a failure, and goes to `output` if given.
::testing::AssertionResult PassesInChild(QProcessEnvironment environment, const char* childMark, int limitMs,
                                         QString* output = nullptr);

}  // namespace earsight::testing
