// Loading, drawing and releasing models: every message of a missing file, in order.
#include <gtest/gtest.h>

#include <string>

#include "play/player_ship.h"
#include "render/mesh_model.h"
#include "support/temp_folder.h"
#include "support/test_device.h"

namespace {

using test::writeFile;
using test::writePng;
using test::xWithMaterials;

class MeshModelTest : public test::DeviceTest {
 protected:
  std::string load(MeshModel& model, TextureFallback fallback) {
    testing::internal::CaptureStderr();
    loadModel(device_, "model.x", model, "mesh message", "texture message", fallback);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(MeshModelTest, MessagesForMissingFilesFollowTheFallback) {
  struct {
    const char* name;
    bool mesh, textureHere, textureInParent;
    TextureFallback fallback;
    const char* messages;
    bool textureLoaded;
  } cases[] = {
      {"missing mesh", false, false, false, TextureFallback::ParentFolder, "Ruzaza.exe: mesh message\n", false},
      {"all there", true, true, false, TextureFallback::ParentFolder, "", true},
      {"texture in the parent folder", true, false, true, TextureFallback::ParentFolder, "", true},
      {"texture nowhere", true, false, false, TextureFallback::ParentFolder, "Ruzaza.exe: texture message\n", false},
      {"enemy texture in the parent folder", true, false, true, TextureFallback::NameBox,
       "Ruzaza.exe: texture message\nRuzaza.exe: skin.png\n", false},
      {"enemy texture here", true, true, false, TextureFallback::NameBox, "", true},
  };
  for (const auto& k : cases) {
    test::TempFolder folder("mesh-model");
    if (k.mesh) writeFile("model.x", xWithMaterials(3, {"skin.png", "", "-"}));
    if (k.textureHere) writePng("skin.png", 0xFFFF0000);
    if (k.textureInParent) writePng(folder.root() / "skin.png", 0xFFFF0000);
    MeshModel model;
    EXPECT_EQ(load(model, k.fallback), k.messages) << k.name;
    if (!k.mesh) {
      EXPECT_EQ(model.mesh, nullptr) << k.name;
      EXPECT_EQ(model.materialCount, 0u) << k.name;
      EXPECT_EQ(model.materials, nullptr) << k.name;
      continue;
    }
    ASSERT_EQ(model.materialCount, 3u) << k.name;
    EXPECT_EQ(model.textures[0] != nullptr, k.textureLoaded) << k.name;
    EXPECT_EQ(model.textures[1], nullptr) << k.name;  // empty name: no attempt
    EXPECT_EQ(model.textures[2], nullptr) << k.name;  // no name
    // Ambient takes the diffuse colour.
    EXPECT_FLOAT_EQ(model.materials[0].Ambient.r, 0.5f);
    EXPECT_FLOAT_EQ(model.materials[0].Ambient.g, 0.25f);
    EXPECT_FLOAT_EQ(model.materials[0].Ambient.a, 1.0f);
    releaseModel(model);
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_EQ(model.textures, nullptr);
    EXPECT_EQ(model.materialCount, 0u);
  }
}

TEST_F(MeshModelTest, ParentFolderPathIsCutToFitMaxPath) {
  test::TempFolder folder("mesh-model-long");
  std::string longName(300, 'a');
  writeFile("model.x", xWithMaterials(1, {longName}));
  MeshModel model;
  EXPECT_EQ(load(model, TextureFallback::ParentFolder), "Ruzaza.exe: texture message\n");
  releaseModel(model);
}

TEST_F(MeshModelTest, ShipLoadsItsTwoModelsWithTheirMessagesInOrder) {
  struct {
    bool ship, explosion, shipTexture, explosionTexture;
    const char* messages;
  } cases[] = {
      {false, false, false, false,
       "Ruzaza.exe: Could not find .x file myship\nRuzaza.exe: Could not find .x file myship\n"},
      {true, true, false, false,
       "Ruzaza.exe: Could not find texture map myship\nRuzaza.exe: Could not find texture map myship m\n"},
      {true, false, true, false, "Ruzaza.exe: Could not find .x file myship\n"},
      {true, true, true, true, ""},
  };
  for (const auto& k : cases) {
    test::TempFolder folder("ship-models");
    if (k.ship) writeFile("myship_2.x", xWithMaterials(1, {"hull.png"}));
    if (k.explosion) writeFile("bao_1.x", xWithMaterials(1, {"fire.png"}));
    if (k.shipTexture) writePng("hull.png", 0xFF808080);
    if (k.explosionTexture) writePng("fire.png", 0xFFFF8000);
    PlayerShip ship(device_);
    testing::internal::CaptureStderr();
    ship.loadModels();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.messages);
    EXPECT_EQ(ship.shipModel.mesh != nullptr, k.ship);
    EXPECT_EQ(ship.explosionModel.mesh != nullptr, k.explosion);
  }
}

TEST_F(MeshModelTest, DrawModelSetsEachMaterialAndTextureBeforeItsSubset) {
  test::TempFolder folder("mesh-model-draw");
  writeFile("model.x", xWithMaterials(2, {"skin.png", "-"}));
  writePng("skin.png", 0xFFFF0000);
  MeshModel model;
  load(model, TextureFallback::ParentFolder);
  ASSERT_EQ(model.materialCount, 2u);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  drawModel(device_, model);
  device_->EndScene();
  // The last subset's material and texture stay set.
  D3DMATERIAL9 current;
  device_->GetMaterial(&current);
  EXPECT_FLOAT_EQ(current.Diffuse.g, model.materials[1].Diffuse.g);
  IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(1));
  device_->GetTexture(0, &texture);
  EXPECT_EQ(texture, nullptr);
  device_->SetMaterial(&model.materials[0]);
  releaseModel(model);
}

}  // namespace
