// Element-by-element checks of vectors and matrices, naming the element that
// differs.
#pragma once
#include <gtest/gtest.h>

#include "render/vec.h"

namespace vecexpect {

// EXPECT lets one call report each element that differs, where ASSERT would stop at the first.
inline void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tol, const char* what) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " at [" << i << "][" << j << "]";
}

// The comparison is exact: 0 equals -0, but a NaN fails even against a NaN.
inline void ExpectMatrixEq(const Matrix& a, const Matrix& b, const char* what) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      EXPECT_EQ(a.m[i][j], b.m[i][j]) << what << " at [" << i << "][" << j << "]";
}

// The tolerance holds for each component, not for the distance between the two points.
inline void ExpectVecNear(const Vector& a, const Vector& b, float tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

inline void ExpectVecEq(const Vector& a, const Vector& b, const char* what = "") {
  EXPECT_EQ(a.x, b.x) << what;
  EXPECT_EQ(a.y, b.y) << what;
  EXPECT_EQ(a.z, b.z) << what;
}

}  // namespace vecexpect
