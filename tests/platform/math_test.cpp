// D3DX matrix and vector helpers against known values.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr float kTolerance = 1e-5f;

void expectMatrix(const D3DXMATRIX& actual, const D3DXMATRIX& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(actual.m[i][j], expected.m[i][j], kTolerance) << what << " [" << i << "][" << j << "]";
}

D3DXVECTOR3 transform(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

TEST(D3dxMatrix, BuildersGiveTheStandardMatrices) {
  const float s = std::sin(0.5f), c = std::cos(0.5f);
  struct Case {
    std::string name;
    std::function<void(D3DXMATRIX*)> build;
    D3DXMATRIX expected;
  } cases[] = {
      {"translation", [](D3DXMATRIX* m) { D3DXMatrixTranslation(m, 2, -3, 4); },
       D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -3, 4, 1)},
      {"scaling", [](D3DXMATRIX* m) { D3DXMatrixScaling(m, 2, 3, -1); },
       D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
      {"rotation x", [](D3DXMATRIX* m) { D3DXMatrixRotationX(m, 0.5f); },
       D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1)},
      {"rotation y", [](D3DXMATRIX* m) { D3DXMatrixRotationY(m, 0.5f); },
       D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1)},
      {"ortho 75x100 1..1000", [](D3DXMATRIX* m) { D3DXMatrixOrthoLH(m, 75, 100, 1, 1000); },
       D3DXMATRIX(2 / 75.0f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 1 / 999.0f, 0, 0, 0, -1 / 999.0f, 1)},
      {"look-at of the playfield camera",
       [](D3DXMATRIX* m) {
         D3DXVECTOR3 eye(37.5f, 50, 100), at(37.5f, 50, 0), up(0, -1, 0);
         D3DXMatrixLookAtLH(m, &eye, &at, &up);
       },
       D3DXMATRIX(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, -37.5f, 50, 100, 1)},
  };
  for (const Case& k : cases) {
    D3DXMATRIX m;
    k.build(&m);
    expectMatrix(m, k.expected, k.name);
  }
}

TEST(D3dxMatrix, RotationsTurnTheAxesAsInALeftHandedSystem) {
  D3DXMATRIX rx, ry;
  D3DXMatrixRotationX(&rx, 1.5707964f);
  D3DXMatrixRotationY(&ry, 3.1415927f);
  // A quarter turn about x takes +z to -y (the ship's nose up the screen in the game's view).
  D3DXVECTOR3 z = transform({0, 0, 1}, rx);
  EXPECT_NEAR(z.x, 0, kTolerance);
  EXPECT_NEAR(z.y, -1, kTolerance);
  EXPECT_NEAR(z.z, 0, kTolerance);
  D3DXVECTOR3 x = transform({1, 0, 0}, ry);
  EXPECT_NEAR(x.x, -1, kTolerance);
  EXPECT_NEAR(x.z, 0, kTolerance);
}

TEST(D3dxMatrix, MultiplyAppliesTheLeftFactorFirstAndMayAlias) {
  D3DXMATRIX rotation, translation, product;
  D3DXMatrixRotationX(&rotation, 1.5707964f);
  D3DXMatrixTranslation(&translation, 50, 95, 0);
  D3DXMatrixMultiply(&product, &rotation, &translation);
  D3DXVECTOR3 p = transform({0, 0, 1}, product);  // turned first, then moved
  EXPECT_NEAR(p.x, 50, kTolerance);
  EXPECT_NEAR(p.y, 94, kTolerance);
  EXPECT_NEAR(p.z, 0, kTolerance);

  D3DXMATRIX a = rotation;
  D3DXMatrixMultiply(&a, &a, &translation);  // out is the left input
  expectMatrix(a, product, "out aliases m1");
  D3DXMATRIX b = translation;
  D3DXMatrixMultiply(&b, &rotation, &b);  // out is the right input
  expectMatrix(b, product, "out aliases m2");
  D3DXMATRIX sq = translation;
  D3DXMatrixMultiply(&sq, &sq, &sq);
  EXPECT_FLOAT_EQ(sq._41, 100);
  EXPECT_FLOAT_EQ(sq._42, 190);
}

TEST(D3dxVector, NormalizeGivesUnitLengthAndKeepsZero) {
  struct {
    D3DXVECTOR3 in, out;
  } cases[] = {
      {{-1, -1, -1}, {-0.57735027f, -0.57735027f, -0.57735027f}},
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, 0, 0}, {0, 0, 0}},
      {{0, -2, 0}, {0, -1, 0}},
  };
  for (const auto& k : cases) {
    D3DXVECTOR3 r;
    EXPECT_EQ(D3DXVec3Normalize(&r, &k.in), &r);
    EXPECT_NEAR(r.x, k.out.x, kTolerance);
    EXPECT_NEAR(r.y, k.out.y, kTolerance);
    EXPECT_NEAR(r.z, k.out.z, kTolerance);
  }
}

}  // namespace
